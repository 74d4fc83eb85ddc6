// kovalogo: writes the players' opening logo as a C++ source that embeds it. The logo is a game
// archive holding one film of about 1.5 s: a framed box fading in, with a label saying
// "KovaPlayer" sliding into it, and the hand pointer the label shows (the pointer file of the
// test suite's writer). The source registers the archive as the program resource "MADEWITH" of
// type "DATA".
//
// Usage: kovalogo OUT.cpp
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/streams/stream.h"
#include "support/cursor_writer.h"

namespace {

using kova::TVrFileCollection;

// The film file's values, little-endian.
class TFilmBytes {
 public:
  void Raw(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  void Byte(uint8_t v) { bytes_.push_back(v); }
  void Int(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
  void Point(int32_t x, int32_t y) {
    Int(x);
    Int(y);
  }
  void Double(double v) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes_.push_back(uint8_t(bits >> (8 * i)));
  }
  void Str(const std::string& s) {
    Int(int32_t(s.size()));
    Raw(s);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Every track begins with its link, timing, order and flags.
void TrackBase(TFilmBytes& f, int32_t start, int32_t duration, int32_t order) {
  f.Int(-1);        // no link
  f.Int(duration);  // ticks
  f.Int(0);         // reserved
  f.Int(start);
  f.Int(duration);  // cycle
  f.Int(order);
  f.Byte(0);  // flip horizontally
  f.Byte(0);  // flip vertically
  f.Byte(0);  // the other layer
}

void NoClip(TFilmBytes& f) {
  for (int i = 0; i < 4; ++i) f.Point(0, 0);
  f.Byte(0);
  f.Byte(0);
}

constexpr int32_t kWidth = 240, kHeight = 80;
// Ticks of 1/60 s.
constexpr int32_t kLength = 90;

std::vector<uint8_t> LogoFilm() {
  TFilmBytes f;
  f.Raw("KovaCinema108");
  f.Int(kWidth);
  f.Int(kHeight);
  f.Int(-1);  // no background: the film's sprites join the scene
  f.Byte(0);  // not relative
  f.Point(0, 0);
  f.Int(0);  // loop start
  f.Int(2);  // tracks
  // The box: fades in over the first half, framed in white.
  f.Byte(2);
  TrackBase(f, 0, kLength, 0);
  f.Point(0, 0);
  f.Point(0, 0);
  f.Byte(0);
  f.Byte(0);
  f.Int(1);    // alpha start (0 would stand for 255: opaque from the start)
  f.Int(255);  // alpha end
  f.Int(kWidth);
  f.Int(kHeight);
  f.Int(kWidth);
  f.Int(kHeight);
  f.Int(0x402010);  // colour start
  f.Int(0x804020);  // colour end
  f.Int(2);         // border width start, end
  f.Int(2);
  f.Int(0xFFFFFF);  // border colour start, end
  f.Int(0xFFFFFF);
  NoClip(f);
  // The label: slides in from the left while it appears.
  f.Byte(1);
  TrackBase(f, 15, kLength - 15, 1);
  f.Point(0, 0);    // centre
  f.Point(30, 26);  // position start
  f.Point(60, 26);  // position end
  f.Byte(2);        // x eases out
  f.Byte(0);
  f.Int(0);  // rotation start, end
  f.Int(0);
  f.Double(1.0);  // zoom x start, end
  f.Double(1.0);
  f.Byte(0);
  f.Int(1);    // alpha start (as the box's)
  f.Int(255);  // alpha end
  f.Byte(0);   // rotation mode
  NoClip(f);
  f.Double(1.0);  // zoom y start, end
  f.Double(1.0);
  f.Byte(0);
  f.Str("KovaPlayer");
  f.Byte(1);  // antialiased
  f.Str("");  // the default font
  f.Int(24);  // font height
  f.Int(0);   // line space
  f.Byte(1);  // bold
  f.Int(0xFFFFFF);
  f.Byte(0);  // left aligned
  return f.Bytes();
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "kovalogo: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: kovalogo OUT.cpp\n"
      "  writes the opening logo's archive (OUT.cpp.kv) and a source file that carries it (OUT.cpp);\n"
      "  run by the build\n"
      "  -h, --help  show this and end\n"
      "  \"--\" before a file name that starts with \"-\"\n";
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--") {
    args.erase(args.begin());
  } else if (!args.empty() && args[0].starts_with("-")) {
    std::fprintf(stderr, "kovalogo: unknown option %s\n", args[0].c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.size() != 1) {
    std::fputs(args.empty() ? "kovalogo: no output file\n" : "kovalogo: one output file only\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string out = args[0];
  const std::string archive_path = out + ".kv";
  // The film's name in code page 932 ("ロゴ" is 83 8D 83 53).
  const std::string film_name = "MadeWithQuennetLogo\\QN\x83\x8D\x83\x53.kcm";
  try {
    TVrFileCollection arc;
    const std::vector<uint8_t> film = LogoFilm();
    arc.AddData(film_name)->Data->WriteBuffer(film.data(), int64_t(film.size()));
    const std::vector<uint8_t> hand = kova::test::BuildCursor({kova::test::HandCursor()});
    arc.AddData("MadeWithQuennetLogo\\Hand.cur")->Data->WriteBuffer(hand.data(), int64_t(hand.size()));
    if (!arc.SaveToFile(archive_path)) return Fail(archive_path + ": not written");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  std::ifstream in(archive_path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return Fail(archive_path + ": empty");
  std::ofstream src(out, std::ios::trunc);
  src << "// Generated by kovalogo: the opening logo's archive.\n"
         "#include <cstdint>\n\n#include \"core/names/resources.h\"\n\nnamespace {\n\n"
         "const uint8_t kLogoArchive[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    src << (i % 16 == 0 ? "\n    " : " ") << unsigned(bytes[i]) << ',';
  }
  src << "\n};\n\nconst kova::TEmbeddedResource kLogo(\"DATA\", \"MADEWITH\", kLogoArchive);\n\n}  // namespace\n";
  src.close();
  std::error_code ec;
  std::filesystem::remove(archive_path, ec);
  return src ? 0 : Fail(out + ": not written");
}
