// The track kinds' construction, their defaults and the values that follow links.
#include "motion/films/film_tracks.h"

#include "components/scene/kova_control.h"

namespace kova {

// The kind byte's bit 7 is masked off first, so 0x85 makes a tile track just as 5 does. Kinds 8 to
// 127, and 136 to 255, fall to the default and answer nullptr, which the caller must check.
std::unique_ptr<TCustomFrameList> CreateFilmTrack(uint8_t kind, IFilmOfTracks* film) {
  switch (kind & 0x7F) {
    case kTrackImage: return std::make_unique<TImageFrameList>(film);
    case kTrackLabel: return std::make_unique<TLabelFrameList>(film);
    case kTrackBox: return std::make_unique<TBoxFrameList>(film);
    case kTrackWipe: return std::make_unique<TWipeFrameList>(film);
    case kTrackSound: return std::make_unique<TSoundFrameList>(film);
    case kTrackTile: return std::make_unique<TTileFrameList>(film);
    case kTrackParticle: return std::make_unique<TParticleFrameList>(film);
    case kTrackFire: return std::make_unique<TFireFrameList>(film);
    default: return nullptr;
  }
}

// The prefix always begins with the character of code 1. With a target named "A" it is code 1,
// "A", code 1, so films drawing for differently named targets get different prefixes.
std::string FilmSpritePrefix(const IFilmOfTracks& film) {
  std::string prefix(1, '\x01');
  if (TKovaControl* target = film.Target()) {
    prefix += target->GetName();
    prefix += '\x01';
  }
  return prefix;
}

// A label track starts 5 ticks long with its one frame. That frame's size comes from LabelWidth
// and LabelHeight, so it reads 0 until the text is measured.
TLabelFrameList::TLabelFrameList(IFilmOfTracks* film) : TCustomImageFrameList(film) {
  Duration = 5;
  Frames.push_back(std::make_unique<TLabelFrame>(*this));
}

TRectFrameList::TRectFrameList(IFilmOfTracks* film) : TCustomFrameList(film) { Duration = 1; }

namespace {

// The link as a track of kind T (nullptr when there is none or it is of another kind).
template <class T>
const T* LinkAs(const TCustomFrameList& track) {
  // dynamic_cast answers nullptr both without a link and for a link of another kind, so each
  // Linked or Get start getter below falls back to the track's own start value in either case.
  return dynamic_cast<const T*>(track.Link());
}

}  // namespace

// A box linked to a fire track (both rectangle tracks) starts at the fire's WidthEnd. Linked to an
// image track, it keeps its own WidthStart.
int32_t TRectFrameList::LinkedWidthStart() const {
  const auto* link = LinkAs<TRectFrameList>(*this);
  return link ? link->WidthEnd : WidthStart;
}
int32_t TRectFrameList::LinkedHeightStart() const {
  const auto* link = LinkAs<TRectFrameList>(*this);
  return link ? link->HeightEnd : HeightStart;
}

TBoxFrameList::TBoxFrameList(IFilmOfTracks* film) : TRectFrameList(film) {
  Frames.push_back(std::make_unique<TBoxFrame>(*this));
}

// Colours and border width follow only a box link. A box linked to a particle track takes that
// track's width and height through the rectangle base but keeps its own colours.
int32_t TBoxFrameList::LinkedColorStart() const {
  const auto* link = LinkAs<TBoxFrameList>(*this);
  return link ? link->ColorEnd : ColorStart;
}
int32_t TBoxFrameList::LinkedBorderWidthStart() const {
  const auto* link = LinkAs<TBoxFrameList>(*this);
  return link ? link->BorderWidthEnd : BorderWidthStart;
}
int32_t TBoxFrameList::LinkedBorderColorStart() const {
  const auto* link = LinkAs<TBoxFrameList>(*this);
  return link ? link->BorderColorEnd : BorderColorStart;
}

// Tile sizes and scrolls follow only a link to another tile track.
int32_t TTileFrameList::GetWidthStart() const {
  const auto* link = LinkAs<TTileFrameList>(*this);
  return link ? link->WidthEnd : WidthStart;
}
int32_t TTileFrameList::GetHeightStart() const {
  const auto* link = LinkAs<TTileFrameList>(*this);
  return link ? link->HeightEnd : HeightStart;
}
int32_t TTileFrameList::GetScrollXStart() const {
  const auto* link = LinkAs<TTileFrameList>(*this);
  return link ? link->ScrollXEnd : ScrollXStart;
}
int32_t TTileFrameList::GetScrollYStart() const {
  const auto* link = LinkAs<TTileFrameList>(*this);
  return link ? link->ScrollYEnd : ScrollYStart;
}

// A wipe track holds a TBoxFrame, but a wipe is not a rectangle track, so that frame's size
// answers 0.
TWipeFrameList::TWipeFrameList(IFilmOfTracks* film) : TCustomFrameList(film) {
  Duration = 1;
  Frames.push_back(std::make_unique<TBoxFrame>(*this));
}

namespace {

// Writing the value already stored leaves the film's running transition alone. Only a real change
// calls ClearCurrentWipe, so the next SetTime starts the transition anew.
template <class T>
void SetAndRestart(IFilmOfTracks* film, T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  if (film) film->ClearCurrentWipe();
}

}  // namespace

void TWipeFrameList::SetWipeKind(uint8_t kind) { SetAndRestart(Film, WipeKind, kind); }
void TWipeFrameList::SetMaskName(std::string name) { SetAndRestart(Film, MaskName, std::move(name)); }
void TWipeFrameList::SetParam0(int32_t v) { SetAndRestart(Film, Param0, v); }
void TWipeFrameList::SetParam1(int32_t v) { SetAndRestart(Film, Param1, v); }
void TWipeFrameList::SetReverse(bool reverse) { SetAndRestart(Film, Reverse, reverse); }

TSoundFrameList::TSoundFrameList(IFilmOfTracks* film) : TCustomFrameList(film) {
  Frames.push_back(std::make_unique<TSoundFrame>(*this));
}

// ChainHead follows links only while they are of the same kind, so the head is a sound track: this
// track itself when its link is of another kind.
std::string TSoundFrameList::GetFileName() const {
  // The first of the chain of sound tracks names the sound.
  return static_cast<const TSoundFrameList*>(ChainHead())->FileName;
}

// Without a film the particle rectangle is 0 by 0.
TParticleFrameList::TParticleFrameList(IFilmOfTracks* film) : TRectFrameList(film) {
  const int32_t w = film ? film->FilmWidth() : 0, h = film ? film->FilmHeight() : 0;
  WidthStart = WidthEnd = w;
  HeightStart = HeightEnd = h;
}

// The width is a quarter of the film's width, truncated, so a 640-pixel film gives 160. The height
// is 30 whatever the film.
TFireFrameList::TFireFrameList(IFilmOfTracks* film) : TRectFrameList(film) {
  WidthStart = WidthEnd = (film ? film->FilmWidth() : 0) / 4;
  HeightStart = HeightEnd = 30;
}

// A box or wipe frame has no size of its own: a rectangle track answers its start size (through
// the link), any other track 0.
int32_t TBoxFrame::Width() const {
  // Only rectangle tracks answer a size here, their start size through the link; wipe tracks
  // answer 0.
  const auto* rect = dynamic_cast<const TRectFrameList*>(&Track);
  return rect ? rect->GetWidthStart() : 0;
}
int32_t TBoxFrame::Height() const {
  const auto* rect = dynamic_cast<const TRectFrameList*>(&Track);
  return rect ? rect->GetHeightStart() : 0;
}

int32_t TLabelFrame::Width() const {
  const auto* label = dynamic_cast<const TLabelFrameList*>(&Track);
  return label ? label->LabelWidth : 0;
}
int32_t TLabelFrame::Height() const {
  const auto* label = dynamic_cast<const TLabelFrameList*>(&Track);
  return label ? label->LabelHeight : 0;
}

// A sound frame has the film's size, or 0 without a film.
int32_t TSoundFrame::Width() const { return Track.Film ? Track.Film->FilmWidth() : 0; }
int32_t TSoundFrame::Height() const { return Track.Film ? Track.Film->FilmHeight() : 0; }

}  // namespace kova
