// Reading archives: every version and placement, lookups, loose files, range windows and every
// corrupt form.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_test_util.h"
#include "core/archive/archive.h"
#include "core/archive/archive_internal.h"
#include "core/errors.h"
#include "core/names/resources.h"
#include "core/sjis/sjis.h"
#include "support/archive_builder.h"
#include "support/le_writer.h"

namespace kova::test {
namespace {

// Twelve entries (so that an 8-byte offset meets a keystream value with bit 31 set), Shift-JIS
// and nested names, an empty entry, and optionally one stored entry of more than 5 MiB.
std::vector<ArchiveEntry> Entries(bool with_big) {
  // Entries go in this order, and a loaded archive must give each the same index: ExpectMatches
  // compares Files(i) with entries[i].
  std::vector<ArchiveEntry> out;
  // Besides name and contents, each entry has a stored flag, a file age and a CRC-of-source flag.
  // ExpectMatches expects the age only from version 101 on and the CRC-of-source flag only from
  // 102 on.
  auto add = [&](std::string name, std::vector<uint8_t> contents, bool stored, int32_t age,
                 bool crc_of_source) {
    ArchiveEntry e;
    e.name = std::move(name);
    e.contents = std::move(contents);
    e.stored = stored;
    e.file_age = age;
    e.crc_of_source = crc_of_source;
    out.push_back(std::move(e));
  };
  add("a.txt", Bytes("hello archive"), false, 0, false);
  add("\x82\xA0\x82\xA2.txt", Bytes("kana name"), true, 1, true);  // "あい.txt"
  add("dir\\sub\\\x95\x5C.bin", Bytes("a trail byte 0x5C in the name"), false, 2, false);
  add("empty.dat", {}, true, 3, false);
  // Seven generated entries. An odd i gives noise bytes of 300 + 50i and sets CRC-of-source. An
  // even i gives text of 2000 + 100i. Entries 0, 3 and 6 are stored, and the ages count up by one
  // from 0x52345678.
  for (int i = 0; i < 7; ++i)
    add("e" + std::to_string(i) + ".txt", i % 2 ? NoiseBytes(300 + 50 * i, i) : TextBytes(2000 + 100 * i, i),
        i % 3 == 0, 0x52345678 + i, i % 2 == 1);
  // With with_big the stored entry is kVrCompressLimit + 3 bytes, three past that limit. Without
  // it the entry is only 40 bytes, which keeps the many placement cases small. Its age of -5 must
  // read back as -5 from version 101 on.
  add("movie.mpg", with_big ? TextBytes(kVrCompressLimit + 3, 9) : TextBytes(40, 9), true, -5, false);
  return out;
}

// Returns the builder, not bytes, so a test can ask it for each entry's StoredBytes and CrcOf and
// can build the same directory in several placements.
ArchiveBuilder MakeArchive(int version, const std::vector<ArchiveEntry>& entries) {
  ArchiveBuilder b(version);
  for (const ArchiveEntry& e : entries) b.Add(e);
  return b;
}

// The entries of the loaded archive match the builder's, field by field, and read back whole.
void ExpectMatches(TVrFileCollection& arc, const ArchiveBuilder& b, int version,
                   const std::vector<ArchiveEntry>& entries) {
  // Count is one more than EntryCount because the end marker, named kVrEofName, is kept as the
  // last item.
  ASSERT_EQ(arc.EntryCount(), static_cast<int32_t>(entries.size()));
  ASSERT_EQ(arc.Count(), arc.EntryCount() + 1);
  EXPECT_EQ(arc.Files(arc.Count() - 1)->Name(), kVrEofName);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& e = entries[i];
    SCOPED_TRACE(e.name);
    TVrFile* f = arc.Files(static_cast<int32_t>(i));
    EXPECT_EQ(f->Name(), e.name);
    EXPECT_EQ(arc.IndexOf(e.name), static_cast<int32_t>(i));
    // Size is the length of the bytes as held in the archive, compressed or stored, not the length
    // of the contents.
    EXPECT_EQ(f->Size, static_cast<int64_t>(b.StoredBytes(i).size()));
    // Archives below version 101 hold no stored flag, CRC or file age, so these read as false or
    // 0. The CRC-of-source flag exists only from 102.
    EXPECT_EQ(f->Stored, version >= 101 && e.stored);
    EXPECT_EQ(f->Crc, version >= 101 ? b.CrcOf(i) : 0u);
    EXPECT_EQ(f->FileAge, version >= 101 ? e.file_age : 0);
    EXPECT_EQ(f->CrcOfSource, version >= 102 && e.crc_of_source);

    // ReadFile must leave the destination at position 0, holding exactly the original contents.
    TMemoryStream m;
    arc.ReadFile(m, e.name);
    EXPECT_EQ(m.GetPosition(), 0);
    EXPECT_EQ(StreamBytes(m), e.contents);
    // OpenRange is a second path to the same bytes. It gives null for a name it cannot find, which
    // the ASSERT guards against.
    auto range = arc.OpenRange(e.name);
    ASSERT_TRUE(range);
    EXPECT_EQ(ReadAll(*range), e.contents);
  }
}

// A stream over bytes that does not show them as memory, so that a directory in it is read
// through reads rather than in place.
class TReadsOnlyStream : public TStream {
 public:
  // The memory stream is kept private, so the reader cannot see the bytes as memory and must go
  // through Read and Seek.
  explicit TReadsOnlyStream(const std::vector<uint8_t>& bytes) : memory_(bytes) {}
  int64_t Read(void* buffer, int64_t count) override { return memory_.Read(buffer, count); }
  // Writes are refused by reporting zero bytes; the reader only reads.
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return memory_.Seek(offset, origin); }
  int64_t GetSize() override { return memory_.GetSize(); }

 private:
  TMemoryStream memory_;
};

// Runs over the four versions the reader accepts. ArchiveCorrupt shows that 99 and 103 are
// refused.
class ArchiveVersions : public ::testing::TestWithParam<int> {};

TEST_P(ArchiveVersions, PlainFileWithABigEntryLoadsExactly) {
  int version = GetParam();
  TempFolder dir;
  auto entries = Entries(true);
  ArchiveBuilder b = MakeArchive(version, entries);
  // Open of a plain file sets Folder to the folder holding it, as dir.Path() gives it with its
  // trailing separator, and FileName to the full path.
  WriteHostFile(dir / "game.dat", b.Build());
  TVrFileCollection arc;
  arc.Open(dir / "game.dat");
  EXPECT_EQ(arc.Folder, dir.Path());
  EXPECT_EQ(arc.FileName, dir / "game.dat");
  ExpectMatches(arc, b, version, entries);
}

// Every placement, each holding the same directory.
TEST_P(ArchiveVersions, EveryPlacementLoads) {
  int version = GetParam();
  auto entries = Entries(false);
  ArchiveBuilder b = MakeArchive(version, entries);
  TempFolder dir;
  // 777 noise bytes that the appended cases place before the archive.
  std::vector<uint8_t> program = NoiseBytes(777, 1);

  struct Case {
    const char* what;
    std::function<void(TVrFileCollection&)> open;
  };
  std::vector<Case> cases = {
      {"directory file beside the data",
       [&](TVrFileCollection& a) {
         // The archive split into a data file and a directory file beside it. Open is given only
         // the .dat name.
         WriteHostFile(dir / "side.dat", b.BuildExtData());
         WriteHostFile(dir / "side.ext", b.BuildExtDirectory());
         a.Open(dir / "side.dat");
       }},
      {"appended to a program (.exe)",
       [&](TVrFileCollection& a) {
         // Here the .EXE and .scr suffixes alone lead Open to the archive behind the program. A
         // name without such a suffix needs OpenEx with TVrPlacement::Appended.
         WriteHostFile(dir / "Player.EXE", b.BuildAppended(program));
         a.Open(dir / "Player.EXE");
       }},
      {"appended to a program (.scr)",
       [&](TVrFileCollection& a) {
         WriteHostFile(dir / "logo.scr", b.BuildAppended(program));
         a.Open(dir / "logo.scr");
       }},
      {"appended, asked for explicitly",
       [&](TVrFileCollection& a) {
         WriteHostFile(dir / "kovaplayer", b.BuildAppended(program));
         a.OpenEx(dir / "kovaplayer", true, TVrPlacement::Appended);
       }},
      {"continued in pieces",
       [&](TVrFileCollection& a) {
         std::vector<uint8_t> all = b.Build();
         // Cuts the archive into pieces of 97 bytes named big.dat, big.001 .. big.009, then
         // big.010 and on. Opening big.dat must read them as one archive.
         for (size_t at = 0, n = 0; at < all.size(); at += 97, ++n) {
           std::string name = n == 0 ? dir / "big.dat" : dir / ("big." + std::string(n < 10 ? "00" : "0") + std::to_string(n));
           WriteHostFile(name, std::vector<uint8_t>(all.begin() + at, all.begin() + std::min(all.size(), at + 97)));
         }
         a.Open(dir / "big.dat");
       }},
      {"a resource of a module",
       [&](TVrFileCollection& a) {
         // OpenResource takes the table by shared pointer, so the table lives as long as the
         // collection needs it.
         auto module = std::make_shared<TResourceTable>();
         module->Add("BINTYPE", "DUMMY", b.Build());
         a.OpenResource(module, "DUMMY", "BINTYPE");
       }},
      {"a resource of the program",
       [&](TVrFileCollection& a) {
         auto program = std::make_shared<TResourceTable>();
         program->Add("DATA", "ARCTEST", b.Build());
         // An empty module name means the table in Modules.program.
         a.Modules.program = program;
         a.OpenResource("", "ARCTEST", "DATA");
       }},
      {"memory",
       [&](TVrFileCollection& a) {
         std::vector<uint8_t> all = b.Build();
         // OpenStream takes ownership of the stream.
         a.OpenStream(std::make_unique<TMemoryStream>(all));
       }},
  };
  // Each case writes its own files into the shared folder and opens a fresh collection, which must
  // match the builder exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVrFileCollection arc;
    c.open(arc);
    ExpectMatches(arc, b, version, entries);
  }
}

// A directory of thousands of names, some far longer than the others, some differing only in
// case, some empty, and more name bytes than one block of the reader holds: read in place and
// through reads it gives the same entries, each found by name, duplicates most recent first.
TEST_P(ArchiveVersions, ManyNamesLoadAlikeInPlaceAndThroughReads) {
  const int version = GetParam();
  ArchiveBuilder b(version);
  std::vector<std::string> names;
  // Every 97th name gets a tail of 300 to 306 repeated letters. Every 11th ends with a two-byte
  // Shift-JIS character. Names 3, 503, ..., 3503 are empty.
  for (int i = 0; i < 4000; ++i) {
    std::string name = "cg\\ev" + std::to_string(i);
    if (i % 97 == 0) name += std::string(300 + i % 7, static_cast<char>('a' + i % 26));
    if (i % 11 == 0) name += "\x82\xA0";
    if (i % 500 == 3) name.clear();
    names.push_back(name);
  }
  // Becomes entry 4000 and differs from names[10] only in case.
  names.push_back("CG\\EV10");  // a second "cg\ev10", named later
  // Entry i holds i % 5 letters x and is stored when i is even, so cg\ev4 holds "xxxx".
  for (size_t i = 0; i < names.size(); ++i) b.Add(names[i], std::string(i % 5, 'x'), i % 2 == 0);
  const std::vector<uint8_t> bytes = b.Build();

  TVrFileCollection in_place;
  in_place.OpenStream(std::make_unique<TMemoryStream>(bytes));
  TVrFileCollection read;
  // The same bytes, with the directory read in place from memory in one collection and through
  // Read calls in the other.
  read.OpenStream(std::make_unique<TReadsOnlyStream>(bytes));
  for (TVrFileCollection* arc : {&in_place, &read}) {
    SCOPED_TRACE(arc == &read ? "through reads" : "in place");
    ASSERT_EQ(arc->EntryCount(), static_cast<int32_t>(names.size()));
    EXPECT_EQ(arc->Files(arc->Count() - 1)->Name(), kVrEofName);
    // Nothing follows the data in a built archive, so the end marker's Offset is the whole length.
    EXPECT_EQ(arc->Files(arc->Count() - 1)->Offset, static_cast<int64_t>(bytes.size()));  // the data's end
    for (size_t i = 0; i < names.size(); ++i) {
      const TVrFile* f = arc->Files(static_cast<int32_t>(i));
      ASSERT_EQ(f->Name(), names[i]) << i;
      EXPECT_EQ(f->Size, static_cast<int64_t>(b.StoredBytes(i).size())) << i;
      EXPECT_EQ(f->Stored, version >= 101 && i % 2 == 0) << i;
      EXPECT_EQ(f->Crc, version >= 101 ? b.CrcOf(i) : 0u) << i;
    }
    // Of two names that differ only in case, lookups find the later entry.
    EXPECT_EQ(arc->IndexOf("cg\\ev10"), static_cast<int32_t>(names.size() - 1));
    // FindItem ignores case as well, and NextSameName leads from the later entry back to the
    // earlier one.
    EXPECT_EQ(arc->FindItem("Cg\\Ev10")->NextSameName(), arc->Files(10));
    EXPECT_EQ(arc->IndexOf("CG\\EV3999"), 3999);
    EXPECT_EQ(arc->IndexOf(names[97]), 97);
    // The end marker is an item of Files, but its name is not found.
    EXPECT_EQ(arc->IndexOf(std::string(kVrEofName)), -1);
    TMemoryStream m;
    arc->ReadFile(m, "cg\\ev4");
    EXPECT_EQ(StreamBytes(m), Bytes("xxxx"));
  }
  // Both ways of reading give every item, end marker included, the same offset.
  for (int32_t i = 0; i < in_place.Count(); ++i) EXPECT_EQ(in_place.Files(i)->Offset, read.Files(i)->Offset) << i;
}

INSTANTIATE_TEST_SUITE_P(Versions, ArchiveVersions, ::testing::Values(0, 100, 101, 102));

// The same hand-computed bytes that the ArchiveBuilder self-test compares its output with.
TEST(ArchiveRead, GoldenArchiveLoads) {
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(HexBytes(
      "76 66 66 00 00 00 01 00 00 00 01 00 00 00 1c 54 e8 9b 55 00 00 00 00"
      " c2 72 a7 01 00 00 00 00 01 00 00 00 00 67 ba 8e eb 00 78 79 7a")));
  ASSERT_EQ(arc.EntryCount(), 1);
  TVrFile* f = arc.Files(0);
  EXPECT_EQ(f->Name(), "a");
  // The single entry's data starts at 41 and takes 3 bytes, so the end marker is at 41 + 3 = 44.
  EXPECT_EQ(f->Offset, 41);
  EXPECT_EQ(f->Size, 3);
  EXPECT_TRUE(f->Stored);
  EXPECT_EQ(f->Crc, 0xEB8EBA67u);
  EXPECT_FALSE(f->CrcOfSource);
  EXPECT_EQ(arc.Files(1)->Offset, 44);
  TMemoryStream m;
  // The name "A" finds entry "a".
  arc.ReadFile(m, "A");
  EXPECT_EQ(StreamBytes(m), Bytes("xyz"));
}

// The marker named "\EOF\" is never found, in any letter case, by IndexOf, FindItem or OpenRange.
// ReadFile raises the same EFOpenError as for a missing name.
TEST(ArchiveRead, EndMarkerIsInvisibleToLookups) {
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(MakeArchive(102, Entries(false)).Build()));
  EXPECT_EQ(arc.Files(arc.Count() - 1)->Name(), "\\EOF\\");
  EXPECT_EQ(arc.IndexOf("\\EOF\\"), -1);
  EXPECT_EQ(arc.IndexOf("\\eof\\"), -1);
  EXPECT_EQ(arc.FindItem("\\EOF\\"), nullptr);
  EXPECT_EQ(arc.OpenRange("\\EOF\\"), nullptr);
  TMemoryStream m;
  EXPECT_THROW(arc.ReadFile(m, "\\EOF\\"), EFOpenError);
}

// Indices 0 .. 5 hold a.txt, B.txt, A.TXT, a full-width upper A, b.TXT and a full-width lower a.
// Each lookup finds the later of a pair: 2, 4 and 5.
TEST(ArchiveRead, NamesInOtherLetterCasesFindTheLaterEntryAndKeepTheEarlierOnes) {
  // The full-width letters "Ａ" and "ａ" are one name as well.
  const std::vector<std::string> names = {"a.txt", "B.txt", "A.TXT", "\x82\x60", "b.TXT", "\x82\x81"};
  ArchiveBuilder b(102);
  for (const std::string& name : names) b.Add(ArchiveEntry{name, Bytes(name), true, 0, false, {}});
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(b.Build()));
  ASSERT_EQ(arc.EntryCount(), 6);
  EXPECT_EQ(arc.IndexOf("a.txt"), 2);
  EXPECT_EQ(arc.IndexOf("B.TXT"), 4);
  EXPECT_EQ(arc.IndexOf("\x82\x60"), 5);
  ASSERT_NE(arc.FindItem("A.txt")->NextSameName(), nullptr);
  EXPECT_EQ(arc.FindItem("A.txt")->NextSameName()->Index(), 0);
  // The entries leave and change names through the same index they joined.
  arc.Delete(2);
  EXPECT_EQ(arc.IndexOf("a.TXT"), 0);
  arc.Files(3)->SetName("c.txt");  // was "b.TXT"
  EXPECT_EQ(arc.IndexOf("b.txt"), 1);
  EXPECT_EQ(arc.IndexOf("C.TXT"), 3);
  // After the full-width lower a at 4 is deleted, its name finds the full-width upper A at 2,
  // whose contents are its own name.
  arc.Delete(4);
  EXPECT_EQ(arc.IndexOf("\x82\x81"), 2);
  TMemoryStream m;
  arc.ReadFile(m, "\x82\x81");
  EXPECT_EQ(StreamBytes(m), Bytes("\x82\x60"));
}

// The name keystream runs on through all names: names long past its first few hundred bytes
// read back as written, and the writer scrambles them the same way.
TEST(ArchiveRead, LongDirectoriesOfNamesReadAndWriteBackExactly) {
  // Sixty names. One in three has a Shift-JIS folder prefix, the others start with cg\ev. Each
  // carries i * 7919, and odd and even i get different suffixes.
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i)
    names.push_back((i % 3 ? "cg\\ev" : "\x89\xE6\x91\x9C\\") + std::to_string(i * 7919) + (i % 2 ? ".png" : "_Long.WXA"));
  ArchiveBuilder b(102);
  size_t name_bytes = 0;
  for (const std::string& name : names) {
    b.Add(ArchiveEntry{name, Bytes(name), true, 0, false, {}});
    // Each name is counted as a 4-byte length plus its bytes. Over 1000 bytes, the name keystream
    // runs far past its first few hundred values.
    name_bytes += 4 + name.size();
  }
  ASSERT_GT(name_bytes, 1000u);
  const std::vector<uint8_t> built = b.Build();
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(built));
  ASSERT_EQ(arc.EntryCount(), 60);
  for (int32_t i = 0; i < 60; ++i) {
    EXPECT_EQ(arc.Files(i)->Name(), names[size_t(i)]);
    // The upper-case form from SjisUpperCase finds the same index.
    EXPECT_EQ(arc.IndexOf(SjisUpperCase(names[size_t(i)])), i);
  }
  TMemoryStream written;
  ASSERT_TRUE(arc.SaveToStream(written));
  const std::vector<uint8_t> out = StreamBytes(written);
  ASSERT_GE(out.size(), 10 + name_bytes);
  // Ten header bytes ("vf", then version and count as 4 bytes each, as the LeWriter cases build
  // them), then the names. The rewrite must scramble that whole prefix exactly as the builder did.
  EXPECT_TRUE(std::equal(built.begin(), built.begin() + ptrdiff_t(10 + name_bytes), out.begin()));
}

TEST(ArchiveRead, EmptyEntriesReadAsEmptyEvenWhenMarkedCompressed) {
  // A compressed entry of no bytes at all (not even a zlib header).
  ArchiveBuilder b(102);
  // Add returns the builder, so calls chain. An entry added without the stored flag is compressed,
  // as the Stored check below shows.
  b.Add("a", "x").Add("zero", "").Add("b", "y");
  // Makes entry 1's data zero bytes, with no zlib header, while it stays marked compressed.
  b.OverrideData(1, {});
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(b.Build()));
  ASSERT_EQ(arc.Files(1)->Size, 0);
  ASSERT_FALSE(arc.Files(1)->Stored);
  TMemoryStream m;
  // m starts as "old", so the size check shows that ReadFile replaces the destination's contents,
  // not appends to them.
  m.WriteBytes(Bytes("old"));
  arc.ReadFile(m, "zero");
  EXPECT_EQ(m.Size(), 0);
  auto range = arc.OpenRange("zero");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->GetSize(), 0);
}

TEST(ArchiveRead, MissingNamesRaiseTheFileNotFoundMessage) {
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(MakeArchive(102, Entries(false)).Build()));
  TMemoryStream m;
  try {
    arc.ReadFile(m, "\x82\xA4.txt");
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    // The message is the asked name followed by the FileNotFound text without its first two
    // characters.
    EXPECT_EQ(e.Message(), "\x82\xA4.txt" + MsgText(TMsg::FileNotFound).substr(2));
  }
  EXPECT_EQ(arc.OpenRange("nothing"), nullptr);
}

// A loose A.TXT in the folder is read instead of the archive's a.txt. The archive file itself is
// never taken as a loose file, so GAME.DAT reads the entry of that name.
TEST(ArchiveRead, LooseFilesInTheFolderComeFirstExceptTheArchiveItself) {
  TempFolder dir;
  ArchiveBuilder b(102);
  b.Add("a.txt", "from the archive").Add("game.dat", "entry named like the archive").Add("b.txt", "only in the archive");
  WriteHostFile(dir / "game.dat", b.Build());
  WriteHostFile(dir / "A.TXT", Bytes("loose"));

  TVrFileCollection arc;
  arc.Open(dir / "game.dat");
  TMemoryStream m;
  arc.ReadFile(m, "a.txt");
  EXPECT_EQ(StreamBytes(m), Bytes("loose"));
  arc.ReadFile(m, "GAME.DAT");
  EXPECT_EQ(StreamBytes(m), Bytes("entry named like the archive"));
  arc.ReadFile(m, "b.txt");
  EXPECT_EQ(StreamBytes(m), Bytes("only in the archive"));
  // Into a stream that is not a memory stream.
  {
    // ReadFile also writes into a file stream, not only into memory.
    TFileStream out(dir / "copy.out", plat::TFileMode::Create);
    arc.ReadFile(out, "a.txt");
    EXPECT_EQ(ReadAll(out), Bytes("loose"));
  }
}

// The loose files of an archive lie inside its folder: a link that leads out reaches nothing (the
// entry of that name is read instead, or the name is missing), one that stays inside is followed,
// and a rewrite never takes an entry's bytes from a file outside.
TEST(ArchiveRead, LooseFilesReachedThroughLinksLeadingOutAreMissing) {
  TempFolder dir;
  WriteHostFile(dir / "secret.txt", Bytes("secret"));
  std::filesystem::create_directory(dir / "game");
  ArchiveBuilder b(102);
  b.Add("a.txt", "from the archive");
  WriteHostFile(dir / "game/game.dat", b.Build());
  WriteHostFile(dir / "game/in.txt", Bytes("inside"));
  // Four links. ld leads to the folder above. a.txt, which shares an entry's name, and lf.txt lead
  // to the file outside. link.txt leads to in.txt inside the archive's folder.
  for (const auto& [name, target] : {std::pair<const char*, const char*>{"game/ld", ".."}, {"game/a.txt", "../secret.txt"},
                                     {"game/lf.txt", "../secret.txt"}, {"game/link.txt", "in.txt"}}) {
    ASSERT_EQ(::symlink(target, (dir / name).c_str()), 0) << name;
  }

  TVrFileCollection arc;
  arc.Open(dir / "game/game.dat");
  TMemoryStream m;
  // The loose a.txt leads out, so the archive's entry is read instead.
  arc.ReadFile(m, "a.txt");
  EXPECT_EQ(StreamBytes(m), Bytes("from the archive"));
  // These names have no entry, so through links leading out they are missing: EFOpenError, and no
  // loose path.
  for (const char* name : {"ld\\secret.txt", "lf.txt"}) {
    EXPECT_THROW(arc.ReadFile(m, name), EFOpenError) << name;
    EXPECT_EQ(arc.LooseFilePath(name), std::nullopt) << name;
  }
  arc.ReadFile(m, "LINK.TXT");
  EXPECT_EQ(StreamBytes(m), Bytes("inside"));

  TVrFileCollection rewrite;
  // Opening a folder path gives a collection of loose files. SaveToStream must fetch lf.txt's
  // bytes and refuses the link that leads out.
  rewrite.Open(dir.Path() + "game");  // a folder of loose files
  rewrite.Add("lf.txt");
  TMemoryStream packed;
  EXPECT_THROW(rewrite.SaveToStream(packed), EFOpenError);
}

TEST(ArchiveRead, MissingFileIsAFolderOfLooseFilesOrAnEmptyArchive) {
  TempFolder dir;
  WriteHostFile(dir / "x.txt", Bytes("loose x"));

  TVrFileCollection folder;
  // The folder path without its trailing separator. Opening it gives no stream and no items, and
  // Folder gets the separator back.
  std::string folder_path = dir.Path().substr(0, dir.Path().size() - 1);
  folder.Open(folder_path);
  EXPECT_EQ(folder.Folder, dir.Path());
  EXPECT_FALSE(folder.HasStream());
  EXPECT_EQ(folder.Count(), 0);
  TMemoryStream m;
  folder.ReadFile(m, "X.txt");
  EXPECT_EQ(StreamBytes(m), Bytes("loose x"));

  TVrFileCollection missing;
  // OpenEx with true on a missing file gives no exception and no stream. Loose files in the folder
  // are still read.
  missing.OpenEx(dir / "nope.dat", true);
  EXPECT_FALSE(missing.HasStream());
  EXPECT_EQ(missing.Folder, dir.Path());
  missing.ReadFile(m, "x.txt");
  EXPECT_EQ(StreamBytes(m), Bytes("loose x"));
}

TEST(ArchiveRead, RangesOfStoredEntriesReadInPlaceAndCompressedOnesInflated) {
  TempFolder dir;
  ArchiveBuilder b(102);
  b.Add("voice.ogg", "stored bytes of a voice", true).Add("page.txt", "compressed page text");
  WriteHostFile(dir / "game.dat", b.Build());
  TVrFileCollection arc;
  arc.Open(dir / "game.dat");

  auto stored = arc.OpenRange("VOICE.OGG");
  ASSERT_TRUE(stored);
  // A stored entry's range is a window onto the archive file starting at the entry's Offset. Seeks
  // count from the window's start, so 7 bytes in comes "bytes".
  EXPECT_EQ(stored->Offset(), arc.Files(0)->Offset);  // a window onto the archive file itself
  stored->Seek(7, TSeekOrigin::Beginning);
  char buf[6] = {};
  EXPECT_EQ(stored->Read(buf, 5), 5);
  EXPECT_EQ(std::string(buf), "bytes");
  auto inflated = arc.OpenRange("page.txt");
  // A compressed entry's range holds the inflated contents.
  ASSERT_TRUE(inflated);
  EXPECT_EQ(ReadAll(*inflated), Bytes("compressed page text"));

  // The window outlives the archive.
  arc.Close();
  EXPECT_EQ(ReadAll(*stored), Bytes("stored bytes of a voice"));
}

// Two tables hold resources of the same type and name. The range must read the module the archive
// was opened from, not Modules.program, even after the collection and the caller's pointer are
// both gone.
TEST(ArchiveRead, ResourceRangesReadTheArchivesOwnModule) {
  ArchiveBuilder b(102);
  b.Add("logo.bmp", "module bytes", true);
  auto module = std::make_shared<TResourceTable>();
  module->Add("DATA", "MADEWITH", b.Build());
  // The program's own module holds a different resource of the same name.
  ArchiveBuilder other(102);
  other.Add("logo.bmp", "program bytes", true);
  auto program = std::make_shared<TResourceTable>();
  program->Add("DATA", "MADEWITH", other.Build());

  std::unique_ptr<TRangeStream> range;
  {
    TVrFileCollection arc;
    arc.Modules.program = program;
    arc.OpenResource(module, "MADEWITH", "DATA");
    module.reset();
    range = arc.OpenRange("logo.bmp");
  }
  ASSERT_TRUE(range);
  EXPECT_EQ(ReadAll(*range), Bytes("module bytes"));  // kept alive by the window
}

TEST(ArchiveRead, ResourceFailures) {
  TVrFileCollection arc;
  try {
    // A resource missing from the program module raises EReadError whose message is exactly the
    // ResourceNotFound text.
    arc.OpenResource("", "NO-SUCH", "BINTYPE");
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), MsgText(TMsg::ResourceNotFound));
  }
  // A module that cannot be loaded leaves the archive empty, without an error.
  EXPECT_NO_THROW(arc.OpenResource("other-module.dll", "DUMMY", "BINTYPE"));
  EXPECT_EQ(arc.Count(), 0);

  ArchiveBuilder b(102);
  b.Add("x", "from a loaded module", true);
  auto module = std::make_shared<TResourceTable>();
  module->Add("BINTYPE", "DUMMY", b.Build());
  // Modules.loader maps a module name to a table. Null means the module cannot be loaded.
  arc.Modules.loader = [&](const std::string& name) {
    return name == "other-module.dll" ? module : nullptr;
  };
  arc.OpenResource("other-module.dll", "DUMMY", "BINTYPE");
  TMemoryStream m;
  arc.ReadFile(m, "x");
  EXPECT_EQ(StreamBytes(m), Bytes("from a loaded module"));
}

// --- Corrupt archives -------------------------------------------------------------------------

// The bytes raise the corrupt-archive error and leave the archive empty, whether the directory
// is read in place or through reads.
void ExpectCorrupt(const std::vector<uint8_t>& bytes) {
  // Each corrupt form is tried both ways. The error must carry the ArchiveCorrupt text without its
  // first two characters, and afterwards neither items nor a stream may be left.
  for (bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "in place" : "through reads");
    TVrFileCollection arc;
    try {
      if (in_place)
        arc.OpenStream(std::make_unique<TMemoryStream>(bytes));
      else
        arc.OpenStream(std::make_unique<TReadsOnlyStream>(bytes));
      // Reached only if the bytes loaded.
      ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(MsgText(TMsg::ArchiveCorrupt).substr(2)), std::string::npos) << e.what();
    }
    EXPECT_EQ(arc.Count(), 0);
    EXPECT_FALSE(arc.HasStream());
  }
}

TEST(ArchiveCorrupt, BadDirectoriesRaiseTheCorruptArchiveError) {
  // Three entries give offsets 0 .. 2 for the entries and 3 for the end marker, which the
  // end-offset case overrides.
  auto three = [](int version) {
    ArchiveBuilder b(version);
    b.Add("a", "aaaa").Add("b", "bbbb").Add("c", "cccc");
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The counts test far too many, the largest int32, negative, and at version 0 one more than the
  // three entries. The offset cases break order and bounds.
  std::vector<Case> cases = {
      {"count far beyond the bytes", three(102).OverrideCount(1000000).Build()},
      {"count of 2^31 - 1", three(101).OverrideCount(0x7FFFFFFF).Build()},
      {"negative count", three(102).OverrideCount(-1).Build()},
      {"count one too high", three(0).OverrideCount(4).Build()},
      {"offsets out of order", three(102).OverrideOffset(2, 20).Build()},
      {"end offset past the end", three(100).OverrideOffset(3, 100000).Build()},
      {"entry offset past the end", three(101).OverrideOffset(1, 1 << 30).Build()},
      {"negative first offset", three(102).OverrideOffset(0, -8).Build()},
      {"name length past the end", LeWriter().Raw("vf").I32(102).I32(1).I32(0x7FFFFFF0).Bytes()},
      {"negative name length", LeWriter().Raw("vf").I32(102).I32(1).I32(-2).Raw("ab").Fill(20, 0).Bytes()},
      {"unknown version 103", LeWriter().Raw("vf").I32(103).I32(0).I64(0).Bytes()},
      {"unknown version 99", LeWriter().Raw("vf").I32(99).I32(0).U32(0).Bytes()},
      {"empty stream", {}},
      {"tag only", LeWriter().Raw("vf").Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectCorrupt(c.bytes);
  }
}

TEST(ArchiveCorrupt, EveryTruncationOfASmallArchiveRaises) {
  for (int version : {0, 100, 101, 102}) {
    ArchiveBuilder b(version);
    b.Add("one", "first entry").Add("\x82\xA0", "second", true).Add("three", "");
    std::vector<uint8_t> all = b.Build();
    // Every prefix shorter than the whole archive, the empty one included, must raise.
    for (size_t n = 0; n < all.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", " << n << " bytes");
      ExpectCorrupt(std::vector<uint8_t>(all.begin(), all.begin() + n));
    }
  }
}

// Each byte is XORed with 0x01, 0x80 and 0xFF in turn. An EKovaError from opening or reading is
// accepted. Any other exception, or a crash, fails the test.
TEST(ArchiveCorrupt, AnySingleDamagedByteNeverCrashes) {
  ArchiveBuilder b(102);
  b.Add("one", "first entry, compressed").Add("two", "second", true).Add("three", "third");
  std::vector<uint8_t> all = b.Build();
  for (size_t i = 0; i < all.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = all;
      bytes[i] ^= flip;
      TVrFileCollection arc;
      try {
        arc.OpenStream(std::make_unique<TMemoryStream>(bytes));
        for (int32_t k = 0; k < arc.EntryCount(); ++k) {
          TMemoryStream m;
          try {
            arc.ReadFile(m, arc.Files(k)->Name());
          } catch (const EKovaError&) {
          }
        }
      } catch (const EKovaError&) {
      }
    }
  }
}

TEST(ArchiveCorrupt, BadOrTruncatedZlibDataRaiseAndLeaveNothing) {
  std::vector<uint8_t> good = ZlibCompress(TextBytes(5000, 3));
  ArchiveBuilder b(102);
  b.Add("garbage", "x").Add("cut", "y").Add("ok", "fine");
  // Entry 0 gets six bad bytes and entry 1 the first half of a good compressed stream.
  b.OverrideData(0, {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0x00});
  b.OverrideData(1, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  TVrFileCollection arc;
  arc.OpenStream(std::make_unique<TMemoryStream>(b.Build()));
  for (const char* name : {"garbage", "cut"}) {
    SCOPED_TRACE(name);
    TMemoryStream m;
    // Both ReadFile and OpenRange raise EZDecompressionError, and the destination stays empty. The
    // good entry after them still reads.
    EXPECT_THROW(arc.ReadFile(m, name), EZDecompressionError);
    EXPECT_EQ(m.Size(), 0);
    EXPECT_THROW(arc.OpenRange(name), EZDecompressionError);
  }
  TMemoryStream m;
  arc.ReadFile(m, "ok");
  EXPECT_EQ(StreamBytes(m), Bytes("fine"));
}

// Entries declare no inflated size: an entry inflates to the limit at most, into memory or
// through any other stream, and a memory destination gets its old contents back.
TEST(ArchiveCorrupt, EntriesInflateToTheLimitAtMost) {
  const std::vector<uint8_t> zeros(200000, 0);
  std::vector<uint8_t> packed(compressBound(zeros.size()));
  uLongf packed_len = packed.size();
  // 200000 zero bytes compress at level 9 into far fewer bytes, so the compressed size says
  // nothing of the inflated one.
  ASSERT_EQ(compress2(packed.data(), &packed_len, zeros.data(), zeros.size(), 9), Z_OK);
  packed.resize(packed_len);
  for (bool to_memory : {true, false}) {
    SCOPED_TRACE(to_memory);
    TMemoryStream source(packed);
    TMemoryStream memory(Bytes("kept"));
    // The memory destination holds "kept" and stands at its end, so the check shows that a failed
    // inflate gives back the old contents.
    memory.SetPosition(4);
    TempFolder dir;
    TFileStream file(dir / "out", plat::TFileMode::Create);
    TStream& dest = to_memory ? static_cast<TStream&>(memory) : file;
    // A limit of 150000, below the true 200000, raises. A limit equal to the true size inflates it
    // all.
    EXPECT_THROW(archive_detail::InflateExact(dest, source, int64_t(packed.size()), 150000), EZDecompressionError);
    if (to_memory) {
      EXPECT_EQ(StreamBytes(memory), Bytes("kept"));
    }
    source.SetPosition(0);
    TMemoryStream whole;
    archive_detail::InflateExact(whole, source, int64_t(packed.size()), 200000);
    EXPECT_EQ(whole.Size(), 200000);
  }
}

TEST(ArchiveCorrupt, DataCutAfterOpeningRaiseInsteadOfReadingShort) {
  TempFolder dir;
  ArchiveBuilder b(102);
  b.Add("packed", std::string(3000, 'p')).Add("raw", std::string(3000, 'r'), true);
  std::vector<uint8_t> all = b.Build();
  WriteHostFile(dir / "game.dat", all);
  TVrFileCollection arc;
  arc.Open(dir / "game.dat");
  // The file shrinks under the open archive: both entries lose their tails.
  ASSERT_EQ(::truncate((dir / "game.dat").c_str(), static_cast<off_t>(arc.Files(0)->Offset + 5)), 0);
  // The directory's offsets now point past the file's end.
  TVrFileCollection reopened;  // (a fresh open now refuses the directory)
  EXPECT_THROW(reopened.Open(dir / "game.dat"), EReadError);
  for (const char* name : {"packed", "raw"}) {
    SCOPED_TRACE(name);
    TMemoryStream m;
    // The open archive raises EReadError rather than giving a short read, and leaves m empty.
    EXPECT_THROW(arc.ReadFile(m, name), EReadError);
    EXPECT_EQ(m.Size(), 0);
  }
}

TEST(ArchiveCorrupt, AppendedTrailerIsChecked) {
  TempFolder dir;
  ArchiveBuilder b(102);
  b.Add("a", "x");
  std::vector<uint8_t> file = b.BuildAppended(NoiseBytes(100, 2));
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Each case changes one byte of the trailer behind the appended archive, as the case names
  // describe. Open must raise EReadError and leave no items.
  for (Case c : {Case{"no kv", file.size() - 1, uint8_t('x')},
                 Case{"position past the end", file.size() - 3, uint8_t(0x7F)},
                 Case{"negative position", file.size() - 3, uint8_t(0xFF)}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = file;
    bad[c.at] = c.value;
    WriteHostFile(dir / "p.exe", bad);
    TVrFileCollection arc;
    EXPECT_THROW(arc.Open(dir / "p.exe"), EReadError);
    EXPECT_EQ(arc.Count(), 0);
  }
  // A file of only the two bytes "kv" is too short for a trailer and raises as well.
  WriteHostFile(dir / "tiny.exe", {'k', 'v'});
  TVrFileCollection arc;
  EXPECT_THROW(arc.Open(dir / "tiny.exe"), EReadError);
}

}  // namespace
}  // namespace kova::test
