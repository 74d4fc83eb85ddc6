/*
 * Tests the loading of TKovaInstallSet and the lookups of TFolderDiskList. The install set tests
 * build byte images with InstallSetBuilder and read them back through a span stream. They check
 * which fields each version carries, that a set without a signature counts as version 0, and how
 * truncated images and oversized counts are handled. The folder tests check that a path maps to
 * the disk of its deepest listed folder, that the stream form round-trips, and that bad counts are
 * handled differently in checked and lenient reading.
 */
#include "core/archive/install_set.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/streams/stream.h"
#include "support/install_set_builder.h"
#include "support/le_writer.h"

namespace kova {
namespace {

using test::InstallSetBuilder;
using test::LeWriter;

// A set whose every field differs from zero, so that a field read from the wrong place shows.
InstallSetBuilder FullSet(int version) {
  InstallSetBuilder b;
  b.version = version;
  b.disk_index = 2;
  b.game_key = "KEY-\x82\xA0";
  b.texts = {"t1", "t2", "t3"};
  b.flag1 = 11;
  b.text4 = "t4";
  b.flag2 = 12;
  b.text5 = "t5";
  b.value1 = -7;
  b.flag3 = 13;
  b.flag4 = 14;
  b.texts2 = {"u1", "u2"};
  b.records = {{0xFFFFFFFFu, 1, 2, 3}, {0x100000004ull, 5, 6, 7}};
  b.totals = {8, 9, 0x80000000u, 0x1000000000ull};
  b.flag5 = 15;
  b.flag6 = 16;
  b.first_list = {"f1", "f2"};
  b.complete = 1;
  b.flag7 = 17;
  b.flag8 = 18;
  b.second_list = {"s1", "", "s2"};
  b.text6 = "t6";
  return b;
}

// Every test that loads through here also checks that the reader stopped exactly at the end of the
// image, including the truncated and wild-count cases.
TKovaInstallSet Load(const std::vector<uint8_t>& bytes) {
  TSpanStream stream(bytes);
  TKovaInstallSet set;
  set.LoadFromStream(stream);
  EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(bytes.size()));
  return set;
}

std::vector<std::string> ListOf(const TStringList& list) {
  std::vector<std::string> out;
  for (const TStringItem& item : list.Items()) out.push_back(item.Str);
  return out;
}

// The parameter is the version written into the image by FullSet.
class InstallSetVersions : public ::testing::TestWithParam<int> {};

TEST_P(InstallSetVersions, ReadsTheFieldsOfItsVersionAndLeavesTheOthersEmpty) {
  const int v = GetParam();
  const TKovaInstallSet set = Load(FullSet(v).Build());
  EXPECT_EQ(set.Version, v);
  EXPECT_EQ(set.DiskIndex, 2);
  EXPECT_EQ(set.GameKey, "KEY-\x82\xA0");
  EXPECT_EQ(set.Texts[2], "t3");
  EXPECT_EQ(set.Flag2, 12);
  EXPECT_EQ(set.RecordCount, 2);
  EXPECT_EQ(set.Value1, -7);
  EXPECT_EQ(set.Texts2[1], "u2");
  ASSERT_EQ(set.Records.size(), 2u);
  // Below version 100 the numbers are 4 bytes, widened without sign.
  EXPECT_EQ(set.Records[0][0], 0xFFFFFFFFu);
  // Below version 100 only the low 32 bits of 0x100000004 are expected to arrive, so the value is
  // 4.
  EXPECT_EQ(set.Records[1][0], v >= 100 ? 0x100000004ull : 4u);
  EXPECT_EQ(set.Totals[2], 0x80000000u);
  // The low 32 bits of 0x1000000000 are all zero, so an older version reads 0 here.
  EXPECT_EQ(set.Totals[3], v >= 100 ? 0x1000000000ull : 0u);
  EXPECT_EQ(set.Flag5, 15);
  // From Flag6 on, each later field starts at its own version, one step apart from 101 to 107, and
  // is zero or empty below that version.
  EXPECT_EQ(set.Flag6, v >= 101 ? 16 : 0);
  using Strings = std::vector<std::string>;
  EXPECT_EQ(ListOf(set.FirstList), (v >= 102 ? Strings{"f1", "f2"} : Strings{}));
  EXPECT_EQ(set.Complete, v >= 103 ? 1 : 0);
  EXPECT_EQ(set.Flag7, v >= 104 ? 17 : 0);
  EXPECT_EQ(set.Flag8, v >= 105 ? 18 : 0);
  EXPECT_EQ(ListOf(set.SecondList), (v >= 106 ? Strings{"s1", "", "s2"} : Strings{}));
  EXPECT_EQ(set.Text6, v >= 107 ? "t6" : "");
}

// Version 0 is the form without a signature; each value from 100 to 107 is the first version that
// adds a field.
INSTANTIATE_TEST_SUITE_P(AllVersions, InstallSetVersions,
                         ::testing::Values(0, 100, 101, 102, 103, 104, 105, 106, 107));

TEST(InstallSet, WithoutSignatureReadsFromTheFirstByte) {
  // Version 0 has no signature: its first bytes are the disk index.
  LeWriter w;
  w.I32(0x6973).Str("k");  // begins with the bytes "si": no signature
  // Loaded directly rather than through Load, so the end position is not checked here.
  const TKovaInstallSet set = [&] {
    TSpanStream s(w.Bytes());
    TKovaInstallSet r;
    r.LoadFromStream(s);
    return r;
  }();
  EXPECT_EQ(set.Version, 0);
  EXPECT_EQ(set.DiskIndex, 0x6973);
  EXPECT_EQ(set.GameKey, "k");
}

TEST(InstallSet, SignatureDigitsThatAreNoNumberGiveVersionZero) {
  // Each of these has three characters after "is" that do not all parse as digits.
  for (const char* sig : {"is1x3", "is 12", "is-01"}) {
    InstallSetBuilder b = FullSet(0);
    b.signature = sig;
    const TKovaInstallSet set = Load(b.Build());
    EXPECT_EQ(set.Version, 0) << sig;
    EXPECT_EQ(set.GameKey, "KEY-\x82\xA0") << sig;  // the signature was consumed
    // Version 0 takes the 4-byte path, so the second record again reads 4, as in the version test.
    EXPECT_EQ(set.Records[1][0], 4u) << sig;
  }
}

TEST(InstallSet, FirstListDropsEmptyStrings) {
  InstallSetBuilder b = FullSet(102);
  // The leading empty string is dropped here, unlike SecondList, which keeps its empty entry.
  b.first_list = {"", "second"};
  EXPECT_EQ(ListOf(Load(b.Build()).FirstList), std::vector<std::string>{"second"});
}

TEST(InstallSet, ReloadingForgetsTheEarlierSet) {
  TKovaInstallSet set;
  const std::vector<uint8_t> full = FullSet(107).Build();
  TSpanStream s1(full);
  set.LoadFromStream(s1);
  const std::vector<uint8_t> old = FullSet(0).Build();
  TSpanStream s2(old);
  // The second image is version 0, so every field that exists only in later versions must be reset
  // rather than kept from the first load.
  set.LoadFromStream(s2);
  EXPECT_EQ(set.Complete, 0);
  EXPECT_TRUE(set.SecondList.Empty());
  EXPECT_EQ(set.Text6, "");
}

TEST(InstallSet, TruncatedFileReadsWhatItHas) {
  const InstallSetBuilder b = FullSet(107);
  const std::vector<uint8_t> full = b.Build();
  const TKovaInstallSet whole = Load(full);
  // Every cut from an empty image up to one byte short of the whole is tried.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const TKovaInstallSet set = Load(b.BuildTruncated(cut));
    // Past the signature, every field is read whole, cut short (a string) or still empty; none is
    // read from the wrong place.
    if (cut >= 5) {
      // Five bytes are enough for the signature, so the version is known from then on.
      EXPECT_EQ(set.Version, 107);
      EXPECT_TRUE(set.DiskIndex == whole.DiskIndex || set.DiskIndex == 0);
    }
    EXPECT_TRUE(set.Complete == whole.Complete || set.Complete == 0);
    // compare returns 0 only when set.Text6 matches the start of whole.Text6, which means a cut
    // text must be a prefix of the full one.
    EXPECT_EQ(whole.Text6.compare(0, set.Text6.size(), set.Text6), 0);
    EXPECT_LE(set.Records.size(), 2u);
  }
  // Cut just before the complete flag: the lists are there, the flag is not.
  InstallSetBuilder before = b;
  before.complete = 0;
  before.flag7 = before.flag8 = 0;
  before.second_list.clear();
  before.text6.clear();
  // This image matches the full one up to the complete flag, so its size minus the bytes of the
  // trailing fields gives the offset at which to cut the full image.
  const std::vector<uint8_t> head = before.Build();
  const size_t flag_at = head.size() - 4 - 4 - 3;  // complete, flag7, flag8, count 0, empty text6
  const TKovaInstallSet set = Load(b.BuildTruncated(flag_at));
  EXPECT_EQ(ListOf(set.FirstList), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(set.Complete, 0);
  EXPECT_EQ(set.GameKey, whole.GameKey);
}

TEST(InstallSet, WildCountsNeverReachPastTheEnd) {
  InstallSetBuilder b = FullSet(107);
  // This count claims far more records than the image can hold.
  b.record_count = 0x7FFFFFFF;
  const TKovaInstallSet huge = Load(b.Build());
  EXPECT_EQ(huge.RecordCount, 0x7FFFFFFF);
  // At most one record is accepted for every 32 bytes of the image, so records can only come from
  // bytes that are actually present.
  EXPECT_LE(huge.Records.size(), b.Build().size() / 32 + 1);

  InstallSetBuilder neg = FullSet(107);
  neg.first_list.clear();
  // A negative count reads no strings, and reading goes on at the next field.
  neg.first_count = -5;
  neg.second_count = 1000000000;
  neg.second_list = {"only"};
  neg.text6.clear();
  const TKovaInstallSet set = Load(neg.Build());
  EXPECT_TRUE(set.FirstList.Empty());
  EXPECT_EQ(set.Complete, 1);  // read from its place after the negative count
  // The count asks for more: the empty last string of the file is taken as the next one.
  EXPECT_EQ(ListOf(set.SecondList), (std::vector<std::string>{"only", ""}));
  EXPECT_EQ(set.Text6, "");
}

TEST(InstallSet, MissingFileRaises) {
  TKovaInstallSet set;
  // Opening a path that does not exist raises EStreamError, not a read error.
  EXPECT_THROW(set.LoadFromFile("/nonexistent/install.dat"), EStreamError);
}

// ---- TFolderDiskList ----

TFolderDiskList SampleFolders() {
  TFolderDiskList list;
  list.AddFolder("BGM", 2);
  list.AddFolder("data\\movie", 3);
  list.AddFolder("Data\\Movie\\op\\", 4);
  list.AddFolder("\x95\x5C", 5);  // a folder whose last byte is the trail byte 0x5C
  return list;
}

TEST(FolderDiskList, DiskOfFindsTheDeepestListedFolder) {
  const TFolderDiskList list = SampleFolders();
  const struct {
    const char* path;
    int32_t disk;
  } cases[] = {
      {"bgm\\a.ogg", 2},
      {"BGM", 2},
      {"bgm/sub/a.ogg", 2},
      {"bgm2\\a.ogg", 0},
      {"data\\movie\\x.mpg", 3},
      {"DATA\\MOVIE\\OP\\x.mpg", 4},
      {"data\\movie\\open\\x.mpg", 3},
      {"data\\movie\\sub\\deep\\x.mpg", 3},
      {"data\\x.mpg", 0},
      {"a.ogg", 0},
      {"", 0},
      {"\x95\x5C\\pic.bmp", 5},
      {"\x95\x5Cpic.bmp", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(list.DiskOf(c.path), c.disk) << c.path;
  // An empty list maps every path to disk 0.
  EXPECT_EQ(TFolderDiskList().DiskOf("bgm\\a.ogg"), 0);
}

TEST(FolderDiskList, StreamFormRoundTrips) {
  const TFolderDiskList list = SampleFolders();
  TMemoryStream stream;
  list.SaveToStream(stream);
  LeWriter expected;
  // The stream form is the count followed by each folder name and its 32-bit disk, in the order
  // they were added.
  expected.I32(4).Str("BGM").I32(2).Str("data\\movie").I32(3).Str("Data\\Movie\\op\\").I32(4)
      .Str("\x95\x5C").I32(5);
  EXPECT_EQ(std::vector<uint8_t>(stream.Bytes().begin(), stream.Bytes().end()), expected.Bytes());

  TFolderDiskList loaded;
  // Loading must replace this entry, so the count after loading is 4, not 5.
  loaded.AddFolder("stale", 9);
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.Count(), 4);
  EXPECT_EQ(loaded.Strings(1), "data\\movie");
  EXPECT_EQ(loaded.Disks(3), 5);
  EXPECT_EQ(loaded.DiskOf("data\\movie\\x"), 3);
}

TEST(FolderDiskList, BadCountsRaiseWhenCheckedAndStopWhenLenient) {
  LeWriter w;
  // The count claims 1000 entries, but only one follows.
  w.I32(1000).Str("a").I32(1);
  TSpanStream checked(w.Bytes());
  TFolderDiskList list;
  EXPECT_THROW(list.LoadFromStream(checked), EReadError);

  TSpanStream lenient(w.Bytes());
  // Lenient reading stops at the end of the data and keeps the one complete entry.
  list.LoadFromStream(lenient, TReadMode::Lenient);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Disks(0), 1);

  LeWriter neg;
  // A negative count raises an error in the default checked mode.
  neg.I32(-1);
  TSpanStream negative(neg.Bytes());
  EXPECT_THROW(list.LoadFromStream(negative), EReadError);
}

}  // namespace
}  // namespace kova
