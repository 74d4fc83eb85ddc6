// Writes the seed corpora of the fuzz targets (tools/fuzz) from the fixture writers: run with
// KOVA_WRITE_FUZZ_CORPUS=1 after changing a writer or a target's input layout. The test build
// replays the corpora (FuzzReplay.*); this file only makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/event_queue.h"
#include "script/tables/db_manager.h"
#include "script/values/data_budget.h"
#include "script/variables/param_collection.h"
#include "support/archive_builder.h"
#include "support/cd_image_writer.h"
#include "support/cursor_writer.h"
#include "support/expr_builder.h"
#include "support/frame_driver.h"
#include "support/game_tree.h"
#include "support/install_set_builder.h"
#include "support/le_writer.h"
#include "support/map_file_writer.h"
#include "support/midi_writer.h"
#include "support/page_writer.h"
#include "support/png_writer.h"
#include "support/prev_menu_writer.h"
#include "support/project_writer.h"
#include "support/sound_writer.h"
#include "support/text_cost_fixtures.h"
#include "support/video_writer.h"

namespace kova::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the seed inputs of the fuzz targets and writes each as a file under the corpus root, in
// one folder per target. Each Write* helper assembles its seeds from the test support writers or,
// for saves, from the engine's own savers, then hands the bytes to Write. Several targets read one
// or more leading head bytes before the payload, so Prefixed puts those in front of the built
// bytes. The single test runs the helpers one after another only when the environment variable is
// exactly "1". Each helper writes to its own target folders, so their order does not affect the
// output.
std::filesystem::path CorpusRoot() { return std::filesystem::path(KOVA_TESTS_DIR) / "fuzz" / "corpus"; }

// Creates the target folder when it is missing and writes the bytes in binary mode, so nothing is
// translated on the way out; a file of the same name is truncated and replaced, which makes a
// rerun overwrite the seeds instead of adding to them.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path folder = CorpusRoot() / target;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Head bytes come first and the body follows unchanged; for example, Prefixed({0, 22}, body)
// yields 0, 22 and then every byte of body.
Bytes Prefixed(std::initializer_list<uint8_t> head, const Bytes& body) {
  Bytes out(head);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Copies exactly Size() bytes starting at Memory(), so the seed holds the stream's written
// contents.
Bytes Of(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// Three entries: a short named page, a 300-byte entry in a subfolder that is the only one added
// with true, and an empty file, so each version's seed has a zero-length entry as well.
ArchiveBuilder SmallArchive(int version) {
  ArchiveBuilder a(version);
  a.Add("start.ksb", "page bytes", false);
  a.Add("bg\\title.wxa", std::string(300, 'x'), true);
  a.Add("empty.txt", "", false);
  return a;
}

void WriteArchives() {
  // One seed per archive version, named after it, for example "v102".
  for (int v : {0, 100, 101, 102}) Write("archive", "v" + std::to_string(v), SmallArchive(v).Build());
  const ArchiveBuilder a = SmallArchive(102);
  // The archive_place seeds start with three head bytes whose first byte selects the layout, 0 to
  // 3 here; this one puts 40 bytes in front of the archive.
  Write("archive_place", "appended", Prefixed({0, 0, 0}, a.BuildAppended(Bytes(40, 0x90))));
  const Bytes dir = a.BuildExtDirectory(), data = a.BuildExtData();
  // The second and third head bytes hold the directory's size, low byte first; a 300-byte
  // directory gives 44 and 1, so sizes only up to 65535 fit.
  Bytes split = Prefixed({1, uint8_t(dir.size()), uint8_t(dir.size() >> 8)}, dir);
  split.insert(split.end(), data.begin(), data.end());
  Write("archive_place", "sidecar", split);
  Write("archive_place", "pieces", Prefixed({2, 63, 0}, a.Build()));
  // The same appended layout under selector 3, with 7 other leading bytes.
  Write("archive_place", "appended_asked", Prefixed({3, 0, 0}, a.BuildAppended(Bytes(7, 0x4D))));
}

void WriteInstallSets() {
  // Each version gets the same contents, with one record and lists of one and two names, so only
  // the version number differs between these seeds.
  for (int v : {0, 100, 103, 105, 107}) {
    InstallSetBuilder b;
    b.version = v;
    b.game_key = "KOVA-FUZZ";
    b.disk_index = 1;
    b.complete = 1;
    b.records = {{1, 2, 3, 4}};
    b.first_list = {"a"};
    b.second_list = {"b", "c"};
    Write("install_set", "v" + std::to_string(v), b.Build());
  }
}

void WritePages() {
  PageWriter loop;
  loop.VarNew("i", 1, Value(I(0)));
  loop.VarNew("s", 4, Value(S("")));
  // Traced through: i starts at 0 and, while i < 5, is raised by one and appended to s. The body
  // runs five times, leaving i at 5 and s at "12345", so the If below takes the labelled branch
  // and the Else jump is not taken.
  loop.While(Compare(ExprBuilder::Small, V("i"), I(5)), 6);
  loop.Indent(1).Calc(Step("i", ExprBuilder::Plus, I(1)));
  loop.Calc(Step("s", ExprBuilder::ComboStr, V("i")));
  loop.Wait(NoResult(), Value(I(16)));
  loop.Indent(0).WhileLoop(NoResult(), 2);
  loop.If(Compare(ExprBuilder::Equal, V("s"), S("12345"))).Indent(1).Label("done");
  loop.Indent(0).Else().Indent(1).Jump("", 0, No());
  loop.Indent(0).Terminate();
  Write("page", "loop", loop.Bytes());

  // Built with 107, as the seed's name records, to cover the calls, property and event commands
  // under that argument.
  PageWriter calls(107);
  calls.VarNew("r", 1, Value(I(0)));
  calls.Call("start.ksb", 9, "r", {Value(I(3))});
  calls.Label("sub");
  calls.Exit(No());
  calls.GetProp(Value(S("obj")), Value(I(1)), "r");
  calls.SetProp(Value(S("obj")), Value(I(1)), Value(I(2)));
  calls.DoEvent();
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int, so this is the smallest
  // 32-bit wait value.
  calls.Wait(Yes(), Value(I(-2147483647 - 1)));
  Write("page", "calls_v107", calls.Bytes());

  PageWriter components;
  // The first component gets two property entries and the second gets one; the delete, reset and
  // variable delete that follow then act on named items.
  components.Component(8, {{0, Value(S("box"))}, {3, Value(I(10))}});
  components.Component(11, {{0, Value(S("timer"))}});
  components.ObjDel(Value(S("box")));
  components.PCReset("", 0, false);
  components.VarDel("r");
  Write("page", "components", components.Bytes());

  PageWriter sets(103);
  // Built with 103, matching the seed's name, and adds 61 property records.
  sets.PropRecords(61);
  sets.Calc(Assign("x", I(1)));
  Write("page", "sets_v103", sets.Bytes());

  // A 0.3 KB page that builds a 2 MiB string and sets it as a message window's text.
  Write("page", "long_text", LongTextPage(10, 21).Bytes());
  // Small pages that make twenty thousand boxes, and a chain of boxes deeper than a scene allows.
  Write("page", "many_boxes", BoxesPage(20000, false).Bytes());
  // The true argument chains the boxes, while the many_boxes seed above makes them without a
  // chain.
  Write("page", "box_chain", BoxesPage(5000, true).Bytes());
}

void WriteProjects() {
  for (int v : {103, 104, 106, 109}) {
    ProjectBuilder p;
    p.version = v;
    // One variable of each kind is repeated for every project version, so the seeds differ only in
    // the version's layout.
    p.Var(ProjectVariable::Int("n", 3)).Var(ProjectVariable::Str("s", "x")).Var(ProjectVariable::Float("f", 1.5L));
    p.Var(ProjectVariable::Flag("b", true));
    p.folder_lines = {"disc1", "disc2"};
    Write("project", "v" + std::to_string(v), p.Build());
  }
}

// The defaults entry of the game's archive: the project's head and variables, then folder and
// disk pairs.
void WriteProjectDefaults() {
  for (int v : {103, 106, 109}) {
    ProjectBuilder p;
    p.version = v;
    p.Var(ProjectVariable::Int("n", 3)).Var(ProjectVariable::Str("s", "x"));
    // Includes a nested folder and a pair with disk 0 alongside disks 1 and 2.
    p.folder_disks = {{"disc1", 1}, {"disc2\\sub", 2}, {"common", 0}};
    Write("project_defaults", "v" + std::to_string(v), p.BuildDefaults());
  }
}

// The save sections are written by the engine's own savers from a small populated state.
void WriteSaves() {
  {
    TParamCollection store;
    TDBManager tables;
    // One global and one status variable, so the status and game sections each carry a value.
    store.Declare("g", PT_INT, TVarScope::Global)->SetInt(7);
    store.Declare("st", PT_STR, TVarScope::Status)->SetStr("status");
    // The status stream takes the variables and then the status tables, and the game stream takes
    // the variables and then the game tables, in the same order the savers are called.
    TMemoryStream status, game;
    store.SaveStatus(status);
    tables.SaveStatusTables(status);
    store.SaveToStream(game);
    tables.SaveGameTables(game);
    // The first head byte picks the section, 0 to 3 across these seeds, and the second byte is 22
    // for each save seed except queue_v113.
    Write("save", "status", Prefixed({0, 22}, Of(status)));
    Write("save", "game", Prefixed({1, 22}, Of(game)));
  }
  {
    FrameDriver d;
    PageWriter main;
    main.Wait(NoResult(), Value(I(500)));
    d.AddPage("main.ksb", main);
    // The page is started and two frames are run before saving, so the saved interpreter comes
    // from a running page with a pending wait instead of an idle one.
    d.callman.Start("main.ksb");
    d.Frames(2);
    const TObjectHandle obj = d.scene.Add("obj");
    TArrayString params;
    params.Add("1");
    // A scene object is added first so the queued event has a handle to refer to; it carries a
    // one-item parameter list and the value 36.
    d.queue.AddEvent(obj, "h.kss", &params, 36);
    TMemoryStream interpreter, queue;
    d.callman.SaveToStream(interpreter);
    d.queue.SaveToStream(queue);
    Write("save", "interpreter", Prefixed({2, 22}, Of(interpreter)));
    Write("save", "queue", Prefixed({3, 22}, Of(queue)));
    // The same queue bytes again, with 6 in place of 22 as the second head byte.
    Write("save", "queue_v113", Prefixed({3, 6}, Of(queue)));
  }
}

void WriteTables() {
  LeWriter table;  // one table record: name, kind, columns, records, current record
  // Table "t" of kind 0 with two columns, as the count 2 says.
  table.Str("t").U8(0).I32(2);
  table.I32(4).Str("n").U8(1);   // integer column
  table.I32(9).Str("s").U8(4);   // string column of 8 bytes and the terminator
  table.I32(2);
  // First record: key 5 and "abc" padded with zeros to the column's 9 bytes, 8 characters plus the
  // terminator.
  table.I32(5).Raw(std::string("abc\0\0\0\0\0\0", 9));
  // Second record: key -1 and a string of bytes above 0x7F, again padded to 9 bytes.
  table.I32(-1).Raw(std::string("\x82\xA0\0\0\0\0\0\0\0", 9));
  table.I32(0);
  const Bytes one = table.Bytes();
  LeWriter manager;
  // The game form repeats the table's name after the table record; the status form below stops at
  // the record.
  manager.I32(100).I32(1).U8(0).Raw(std::string(one.begin(), one.end())).Str("t");
  Write("db", "game_tables", Prefixed({0}, manager.Bytes()));
  LeWriter status;
  status.I32(100).I32(1).U8(0).Raw(std::string(one.begin(), one.end()));
  Write("db", "status_tables", Prefixed({1}, status.Bytes()));
  Write("db", "table", Prefixed({2}, one));
  // Covers a negative number, a decimal, TRUE and FALSE, and a quoted field holding a
  // backslash-escaped quote.
  const std::string tsv = "n\ts\tf\tb\n1\tabc\t1.5\tTRUE\n-2\t\"q\\\"x\"\t0\tFALSE\n";
  Write("db", "tsv", Prefixed({3}, Bytes(tsv.begin(), tsv.end())));
  const std::string wide = WideTsv();  // wide columns over tab-only lines
  Write("db", "tsv_wide", Prefixed({3}, Bytes(wide.begin(), wide.end())));
}

void WriteSounds() {
  // The second argument sets 8 bits per sample here; the 16-bit seeds leave it out.
  Write("wav", "pcm8_mono_22k", WavTone({1, 22050, 120, 440.0, 0.5}, {8}));
  Write("wav", "pcm16_stereo_44k", WavTone({2, 44100, 60, 440.0, 0.5}));
  Write("wav", "extensible_stereo_22k", WavTone({2, 22050, 40, 440.0, 0.5}, {16, true}));
  Write("wav", "pcm16_mono_48k", WavTone({1, 48000, 90, 440.0, 0.5}));
  Bytes listed = WavTone({1, 44100, 33, 440.0, 0.5}, {8});  // an odd chunk before the format
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 12 is just past the RIFF header (tag, size, form tag), so the LIST chunk comes before
  // the format chunk. Its 3-byte body is followed by one pad byte, which keeps the next chunk at
  // an even offset: 8 + 3 + 1 = 12 bytes.
  listed.insert(listed.begin() + 12, list.begin(), list.end());
  Write("wav", "odd_chunk_first", listed);
  Write("ogg", "mono_22k", OggTone({1, 22050, 2205, 440.0, 0.5}));
  Write("ogg", "stereo_48k", OggTone({2, 48000, 1200, 880.0, 0.5}));
}

void WriteMidi() {
  const uint8_t name[] = {'b', 'a', 's', 's'}, rhythm[] = {3, 2, 24, 8};
  const Bytes gs = GsResetBytes();
  TMidiWriter zero(0, 96);
  // The GS reset bytes go in with their first byte dropped.
  zero.Track().Meta(0, 0x03, name).Tempo(0, 450000).SysEx(0, std::span<const uint8_t>(gs).subspan(1));
  // Event(48, {43, 90}) has no status byte, so it relies on running status from the note-on. The
  // next event has delta 0x90 = 144 and velocity 0.
  zero.Program(0, 0, 33).NoteOn(0, 0, 40, 100).Event(48, {43, 90}).Event(0x90, {40, 0}).Control(0, 0, 7, 100);
  // The delta 0x4000 = 16384 needs three variable-length bytes, 81 80 00. The 0xF7 event puts raw
  // bytes into the track.
  zero.Event(0, {0xE0, 0, 64}).Event(0x4000, {0xD0, 20}).Event(12, {0xF7, 2, 0xF8, 0xFA}).NoteOff(1, 0, 43);
  Write("midi", "format0_running_status", zero.EndOfTrack(10).Bytes());
  TMidiWriter one(1, 480);
  one.Track().Meta(0, 0x58, rhythm).Tempo(0, 500000).Tempo(960, 250000).EndOfTrack(960);
  one.Track().Meta(0, 0x03, name).NoteOn(0, 1, 60, 100).NoteOff(480, 1, 60).NoteOn(0, 1, 62, 0).EndOfTrack(480);
  one.Track().Control(0, 9, 7, 127).NoteOn(240, 9, 36, 120).NoteOff(240, 9, 36).EndOfTrack();
  Write("midi", "format1_tempo_changes", one.Bytes());
  // A negative high byte selects time-code division: uint8_t(-25) = 0xE7, so the value is 0xE728,
  // meaning 25 frames with 40 ticks each.
  TMidiWriter smpte(0, uint8_t(-25) << 8 | 40);
  smpte.Track().Tempo(0, 300000).NoteOn(0, 0, 60, 100).NoteOff(1000, 0, 60).EndOfTrack();
  Write("midi", "smpte_25fps", smpte.Bytes());
  TMidiWriter open_end(1, 96);
  // The first track stops without an end-of-track event. The second track's stated length is
  // overridden to 400, which differs from the bytes actually written.
  open_end.Track().NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60);  // no end of track
  open_end.Track().NoteOn(0, 1, 60, 100).EndOfTrack(0).TrackLengthOverride(400);
  Write("midi", "missing_end_of_track", open_end.Bytes());
}

void WritePrevMenus() {
  PrevMenuButton full;
  // Every field of a button is filled, including a parent-relative sub path and a cursor file.
  full.x = 40, full.y = 60, full.image = "start.bmp", full.flag = 1, full.name = "start", full.alt1 = "start_hover.bmp";
  full.alt2 = "start_leave.bmp", full.alt3 = "start_click.kmt", full.alt4 = "start_off.bmp", full.sub = "..\\sub.bmp";
  full.sub2 = "sub_leave.bmp", full.extra = "sub_click.bmp", full.sub_x = 8, full.sub_y = 4, full.cursor = "hand.cur";
  PrevMenuButton plain;
  // A button with only a position and an absolute image path, leaving the other fields at their
  // defaults.
  plain.x = 200, plain.y = 60, plain.image = "\\abs\\load.bmp";
  PrevMenuFile v101;
  v101.width = 640, v101.height = 480, v101.buttons = {full, plain};
  Write("prev_menu", "version101_two_buttons", PrevMenuBytes(v101));
  PrevMenuFile v100 = v101;
  // The same two buttons under version string "100".
  v100.version = "100";
  Write("prev_menu", "version100_no_fifth_picture", PrevMenuBytes(v100));
  PrevMenuFile counted = v101;
  counted.count = 3;  // one more than the records
  Write("prev_menu", "count_beyond_records", PrevMenuBytes(counted));
}

// Small pointers of every kind the reader draws: each bitmap depth with its mask, a PNG image,
// several images to choose from, an icon directory and an animated pointer.
void WriteCursors() {
  // Deeper images use 0x80000000 | i * 0x010203; for example, pixel 2 gives 0x80020406. Images of
  // 8 bits or fewer store i modulo 2^bits, and every third pixel is set in the mask.
  auto image = [](int32_t side, uint16_t bits, uint16_t hot) {
    CursorImage c;
    c.width = c.height = side;
    c.bits = bits;
    c.hot_x = c.hot_y = hot;
    for (int32_t i = 0; i < side * side; ++i) {
      c.pixels.push_back(bits <= 8 ? uint32_t(i) % (1u << bits) : 0x80000000u | uint32_t(i) * 0x010203u);
      c.mask.push_back(uint8_t(i % 3 == 0));
    }
    if (bits <= 8)
      for (uint32_t k = 0; k < (1u << bits) && k < 16; ++k) c.palette.push_back(k * 0x111111u);
    return c;
  };
  for (uint16_t bits : {1, 4, 8, 24, 32}) Write("cursor", "bits" + std::to_string(bits), BuildCursor({image(5, bits, 2)}));
  CursorImage no_alpha = image(4, 32, 1);
  // Clearing the top byte leaves every pixel with zero alpha, so only the mask shapes this
  // pointer.
  for (uint32_t& p : no_alpha.pixels) p &= 0xFFFFFF;
  Write("cursor", "bits32_masked", BuildCursor({no_alpha}));
  PngDesc png_desc;
  png_desc.width = png_desc.height = 4;
  png_desc.color_type = 6;
  // Colour type 6 has four samples per pixel, and 4 × 4 pixels × 4 gives the 64 samples.
  for (uint16_t i = 0; i < 64; ++i) png_desc.samples.push_back(uint16_t(i * 4));
  CursorImage png;
  png.width = png.height = 4;
  png.png = BuildPng(png_desc);
  png.hot_x = 3;
  Write("cursor", "png", BuildCursor({png}));
  // Four images of different sizes and depths, one of them PNG, in one file.
  Write("cursor", "choice", BuildCursor({image(3, 8, 1), image(4, 32, 2), png, image(6, 4, 0)}));
  Write("cursor", "icon", BuildCursor({image(4, 24, 0)}, 1));
  Write("cursor", "animated", BuildAnimatedCursor({BuildCursor({image(3, 32, 1)}), BuildCursor({image(3, 1, 0)})}));
}

void WriteSettings() {
  // The files cover CRLF and LF line ends, a byte-order mark, padded and quoted values, a key
  // before any section, an empty section name, a section name made of bytes above 0x7F and a
  // section header left unclosed.
  const std::string files[][2] = {
      {"sound_crlf", "[Sound]\r\nDirectSound=0\r\nDelayTime=300\r\n\r\n[Software\\KOVA-FUZZ]\r\nCDDrive=E:\r\n"},
      {"bom_lf_quoted", "\xEF\xBB\xBF; settings\n[sound]\n  delaytime = \"200\" \nDirectSound='1'\n[A]\nB=1"},
      {"sjis_sections", "k=0\n[]\nk=1\n[Software\\\x83\x65\x83\x58\x83\x67]\nCDDrive=F\n[Sound\nDelayTime=+5\n"},
      // A line ended by stray carriage returns keeps its meaning when the file is written again.
      {"stray_carriage_returns", "$\xBF\xBF\xBF\xBF\xBF\xBF\n\n[\r\r"},
  };
  for (const auto& [name, text] : files) Write("ini", name, Bytes(text.begin(), text.end()));
}

void WriteMaps() {
  MapFileWriter shapes;
  shapes.Rect("r", 0, 0, 15, 15).Ellipse("e", 10, 10, 40, 30).Polygon("p", {{0, 40}, {30, 60}, {5, 70}});
  Write("map", "shapes", shapes.Bytes());
  MapFileWriter odd;  // a star drawn in one stroke, an ellipse of one pixel, boxes turned round
  odd.Polygon("star", {{50, 0}, {80, 90}, {0, 30}, {100, 30}, {20, 90}});
  // A two-point polygon is the only one here given a trailing argument, 7.
  odd.Ellipse("dot", 5, 5, 5, 5).Rect("back", 30, 30, 10, 10).Polygon("line", {{0, 0}, {9, 9}}, 7);
  Write("map", "odd_shapes", odd.Bytes());
  MapFileWriter far;  // shapes far off the picture and as wide as numbers go
  // The rectangle starts at the smallest 32-bit value, and the polygon points reach ±2000000000.
  far.Rect("wide", -2147483647 - 1, -5, 2147483647, 5).Ellipse("off", 100000, 100000, 100400, 100300);
  far.Polygon("huge", {{-2000000000, -2000000000}, {2000000000, 0}, {0, 2000000000}});
  Write("map", "far_shapes", far.Bytes());
}

void WriteVideos() {
  VideoSpec asf;
  asf.colours = {0xff0000, 0x00ff00};
  asf.pictures_per_colour = 2;
  Write("video", "asf_sound", VideoBytes(asf));
  VideoSpec avi = asf;
  avi.container = "avi";
  avi.sound = false;
  Write("video", "avi", VideoBytes(avi));
  VideoSpec resized = avi;
  // The picture size changes to 24 × 8 from index 2 onward.
  resized.resize_at = 2;
  resized.resized_width = 24;
  resized.resized_height = 8;
  Write("video", "avi_resized", VideoBytes(resized));
  VideoSpec narrow = avi;  // a width the converter's groups of pixels do not divide
  narrow.width = 18;
  narrow.height = 10;
  Write("video", "avi_width_18", VideoBytes(narrow));
  Write("wma", "mono_22k", WmaTone({1, 22050, 4410, 440.0, 0.5}));
  Write("wma", "stereo_44k", WmaTone({2, 44100, 4410, 660.0, 0.5}));
}

void WriteCueSheets() {
  GameTree tree;
  // Each sheet is written through CdImageWriter into the tree and read back. Its head byte is the
  // total sector count, for example 20 + 30 = 50, and totals keep only their low 8 bits.
  const auto sheet = [&](const std::vector<CdImageTrack>& tracks) {
    const std::vector<uint8_t> text = GameTree::ReadHostFile(CdImageWriter::Write(tree, "d", tracks));
    int32_t sectors = 0;
    for (const CdImageTrack& t : tracks) sectors += t.sectors;
    return Prefixed({uint8_t(sectors)}, text);
  };
  Write("cue", "two_tracks", sheet({{20}, {30, true}}));
  Write("cue", "one_track", sheet({{5}}));
  const std::string mixed =
      "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
      "    PREGAP 00:02:00\n    INDEX 00 00:00:10\n    INDEX 01 00:00:20\n";
  // A hand-written sheet with a pregap and two indexes on the audio track, with 40 given directly
  // as its head byte.
  Write("cue", "data_then_audio", Prefixed({40}, Bytes(mixed.begin(), mixed.end())));
}

// Web servers' answers: with and without a length, a header-less page, a relocation, an error,
// EUC-JP text with every kind of character, line ends of every kind.
void WriteHttpResponses() {
  // EUC-JP bytes of each width, two-byte, 0x8E-led and 0x8F-led, followed by ASCII.
  const std::string euc = "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF \x8E\xB1\x8E\xB2 \x8F\xB0\xA1 abc";
  const std::string answers[][2] = {
      {"length", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\nA\r\nB\r\nC"},
      {"no_length", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nline one\nline two\rline three\r\n"},
      {"headerless", "<HTML><BODY>page</BODY></HTML>\r\n"},
      {"relocation", "HTTP/1.0 302 Found\r\nLocation: /elsewhere?x=1\r\nContent-Length: 0\r\n\r\n"},
      {"not_found", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here\n"},
      {"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
      {"euc_text", "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=EUC-JP\r\n\r\n" + euc + "\r\n" + euc},
      {"short_body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this"},
  };
  for (const auto& [name, text] : answers) Write("http_response", name, Bytes(text.begin(), text.end()));
}

TEST(FuzzCorpus, WriteSeeds) {
  const char* enabled = std::getenv("KOVA_WRITE_FUZZ_CORPUS");
  // Any other value, or an unset variable, skips the test, so ordinary test runs never touch the
  // corpus files.
  if (!enabled || std::string(enabled) != "1") GTEST_SKIP() << "set KOVA_WRITE_FUZZ_CORPUS=1 to rewrite the seeds";
  WriteArchives();
  WriteInstallSets();
  WritePages();
  WriteProjects();
  WriteProjectDefaults();
  WriteSaves();
  WriteTables();
  WriteSounds();
  WriteMidi();
  WritePrevMenus();
  WriteCursors();
  WriteSettings();
  WriteMaps();
  WriteVideos();
  WriteCueSheets();
  WriteHttpResponses();
}

}  // namespace
}  // namespace kova::test
