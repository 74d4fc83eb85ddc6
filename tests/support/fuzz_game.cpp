/*
 * Builds the whole file set of the small fuzz game in memory, as a map from names to bytes: a
 * project, an install set, a start page, a page of text commands, and the media files those texts
 * and saved sections name. Each anonymous helper builds one media file with the test writers, and
 * FuzzGame stores its bytes under the name the header declares.
 */
#include "support/fuzz_game.h"

#include "support/bmp_writer.h"
#include "support/film_writer.h"
#include "support/glyph_list_writer.h"
#include "support/install_set_builder.h"
#include "support/map_file_writer.h"
#include "support/page_writer.h"
#include "support/project_writer.h"
#include "support/sound_writer.h"

namespace kova::test {

namespace {

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Text i of the text page: a glyph list of one of the versions, two rows and, from the second on,
// a link, an event, a variable and the picture.
std::vector<uint8_t> Text(int32_t i) {
  // Index i picks the stored version, so i must stay below kFuzzTextCount; -1 writes no version
  // head, so Text(0) takes the oldest layout.
  static const int kVersions[kFuzzTextCount] = {-1, 100, 101, 102};
  GlyphListWriter text(kVersions[i]);
  DecorateRecord plain;
  DecorateRecord styled;
  styled.border = 1;
  styled.ruby = "\x82\xA9\x82\xC8";  // "かな"
  if (kVersions[i] >= 100) styled.shadow = 2;
  text.Decorate(plain).Decorate(styled);
  text.Char('A', 0).Char(0x82A0, 1, 20).Return().Char('B', 0);
  // Text(0) keeps only the plain rows; the versioned texts add the link, event, indented row,
  // variable and inline picture.
  if (i > 0) {
    text.Char('L', 1, 0, "link").Event("ev").Indent().Char('C', 0).Undent();
    text.Var(0, 0, "", "v").Img(kFuzzPicture, 1).Return(true).Char('D', 0);
  }
  return text.Bytes();
}

std::vector<uint8_t> Picture() {
  BmpFields bmp;
  bmp.width = 8;
  bmp.height = 8;
  // For all 64 pixels, p * 0x040810 stays below 0x1000000 (63 gives 0xFDFBF0), so every pixel gets
  // a distinct colour; p = 2 gives 0x081020.
  for (uint32_t p = 0; p < 64; ++p) bmp.pixels.push_back((p * 0x040810u) & 0xFFFFFF);
  return BuildBmp(bmp);
}

std::vector<uint8_t> Film() {
  FilmWriter film;
  FilmImage image;
  image.base.duration = 20;
  image.file_name = kFuzzPicture;
  film.Add(image);
  FilmBox box;
  box.base.link = 0;
  box.base.duration = 10;
  film.Add(box);
  return film.Bytes();
}

std::vector<uint8_t> Map() {
  MapFileWriter map;
  map.Rect("r", 0, 0, 15, 15).Ellipse("e", 10, 10, 40, 30).Polygon("p", {{0, 40}, {30, 60}, {5, 70}});
  return map.Bytes();
}

}  // namespace

FuzzGameFiles FuzzGame(const std::vector<uint8_t>& start_page) {
  FuzzGameFiles files;
  ProjectBuilder project;
  // A small screen: every frame the targets run draws it whole.
  project.screen_width = 160;
  project.screen_height = 120;
  project.key_text = "KOVA-FUZZ";
  project.Var(ProjectVariable::Int("v", 7)).Var(ProjectVariable::Str("s", "x"));
  files["kova.kpb"] = project.Build();
  InstallSetBuilder set;
  // The install set's game key is the same string as the project's key text.
  set.game_key = "KOVA-FUZZ";
  set.complete = 1;
  files["install.dat"] = set.Build();
  if (start_page.empty()) {
    PageWriter start;
    // 1 << 30 ms is 1073741824 ms, about twelve days, so in practice the default start page never
    // ends its wait.
    start.Wait(NoResult(), Value(I(1 << 30)));
    files["start.ksb"] = start.Bytes();
  } else {
    files["start.ksb"] = start_page;
  }
  PageWriter texts;
  // Command i of the text page carries Text(i), addressed to the window kFuzzMessageWindow.
  for (int32_t i = 0; i < kFuzzTextCount; ++i) {
    texts.TextIns(AsString(Text(i)), Value(S(kFuzzMessageWindow)), NoResult(), NoResult());
  }
  files[kFuzzTextPage] = texts.Bytes();
  files[kFuzzPicture] = Picture();
  files[kFuzzFilm] = Film();
  files[kFuzzMap] = Map();
  files[kFuzzSound] = WavTone({1, 22050, 2205, 440.0, 0.5});
  return files;
}

}  // namespace kova::test
