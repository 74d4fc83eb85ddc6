// The plain program the player's start-up is measured against: an empty SDL2 program that opens a
// window and presents one frame, opens a font through fontconfig and FreeType and draws a glyph,
// and touches zlib, libpng and libjpeg (what any small game player links), then ends. Its whole
// process (spawn to exit) and its peak memory are the yardstick of the start-up benchmark
// (bench/script/startup_bench.cpp).
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <string_view>
#include <vector>

// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

namespace {

// A font file fontconfig picks for a sans-serif face; empty when none.
std::vector<char> SansFontFile() {
  std::vector<char> path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      for (const FcChar8* c = file; *c; ++c) path.push_back(char(*c));
      path.push_back('\0');
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return path;
}

bool DrawGlyph() {
  const std::vector<char> file = SansFontFile();
  if (file.empty()) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Face(library, file.data(), 0, &face) == 0;
  if (ok) {
    FT_Set_Pixel_Sizes(face, 0, 16);
    ok = FT_Load_Char(face, 'A', FT_LOAD_RENDER) == 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ok;
}

bool TouchImageLibraries() {
  unsigned char text[256] = {};
  unsigned char packed[512];
  uLongf packed_size = sizeof packed;
  if (compress2(packed, &packed_size, text, sizeof text, 6) != Z_OK) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_destroy_write_struct(&png, &info);
  jpeg_decompress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return true;
}

void Usage(FILE* to) {
  std::fputs("usage: kova_plain_sdl_program\n"
             "  opens a window, presents one frame, draws a glyph and touches zlib, libpng and libjpeg,\n"
             "  then ends (the yardstick of the start-up benchmark)\n"
             "  -h, --help  show this and end\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  // The command line the other programs in bin/ share; this one takes no arguments.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--" && i == argc - 1) break;
    std::fprintf(stderr, "kova_plain_sdl_program: %s %s\n", arg.starts_with("-") ? "unknown option" : "unexpected argument",
                 argv[i]);
    Usage(stderr);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  int status = renderer ? 0 : 1;
  if (renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
  }
  if (!DrawGlyph() || !TouchImageLibraries()) status = 1;
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
