/*
 * Lists CD drives and an optional cue-sheet image through the libcdio table, and opens each entry
 * as a disc. TCdioDrives loads the library and builds its name list on the first call to Names or
 * Open. Physical devices come first; the count that separates them from the image decides whether
 * Open uses cdio_open or cdio_open_cue. Each TCdioDisc owns its CdIo_t handle and uses its own
 * mutex to serialise track queries and sector reads. It reads the track table afresh on every
 * call.
 */
#include "platform/media/cdio_drives.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/media/cdio_library.h"

namespace kova::plat {

namespace {

// A disc's longest honest extent: 100 minutes of sectors.
constexpr int32_t kMaxDiscSectors = 100 * 60 * kCdSectorsPerSecond;

class TCdioDisc : public ICdDisc {
 public:
  // Takes ownership of `cdio`, which the destructor frees.
  TCdioDisc(const TCdioApi& cd, CdIo_t* cdio) : cd_(cd), cdio_(cdio) {}
  ~TCdioDisc() override { cd_.cdio_destroy(cdio_); }
  TCdioDisc(const TCdioDisc&) = delete;
  TCdioDisc& operator=(const TCdioDisc&) = delete;

  // A disc counts as present only when a valid track table can be read.
  bool MediumPresent() override {
    std::lock_guard lock(mutex_);
    return !TracksLocked().empty();
  }
  std::vector<TCdTrack> Tracks() override {
    std::lock_guard lock(mutex_);
    return TracksLocked();
  }
  bool ReadAudio(int32_t first, int32_t count, void* buffer) override {
    // Negative or oversized requests are refused before the drive is touched or the lock is taken.
    if (first < 0 || count <= 0 || count > kMaxDiscSectors || first > kMaxDiscSectors) return false;
    std::lock_guard lock(mutex_);
    try {
      return cd_.cdio_read_audio_sectors(cdio_, buffer, lsn_t(first), uint32_t(count)) == DRIVER_OP_SUCCESS;
    } catch (...) {
      return false;
    }
  }

 private:
  std::vector<TCdTrack> TracksLocked() {
    std::vector<TCdTrack> tracks;
    const track_t first = cd_.cdio_get_first_track_num(cdio_);
    const track_t count = cd_.cdio_get_num_tracks(cdio_);
    // A table that does not start at track 1 is treated as no disc.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || first != 1) return tracks;
    for (int32_t t = 1; t <= std::min<int32_t>(count, kCdMaxTracks); ++t) {
      const lsn_t start = cd_.cdio_get_track_lsn(cdio_, track_t(t));
      const lsn_t last = cd_.cdio_get_track_last_lsn(cdio_, track_t(t));
      // The first track with a bad or out-of-range extent ends the list; the tracks before it are
      // kept.
      if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || start < 0 || last < start ||
          last >= kMaxDiscSectors) {
        break;
      }
      TCdTrack track;
      track.audio = cd_.cdio_get_track_format(cdio_, track_t(t)) == TRACK_FORMAT_AUDIO;
      track.first_sector = int32_t(start);
      // Both ends are inclusive: start 150 and last 16799 give 16650 sectors.
      track.sectors = int32_t(last - start + 1);
      tracks.push_back(track);
    }
    return tracks;
  }

  const TCdioApi& cd_;
  CdIo_t* cdio_;
  std::mutex mutex_;
};

class TCdioDrives : public ICdDrives {
 public:
  TCdioDrives(TCdioLibrary& library, const std::string& image, bool with_devices)
      : library_(library), image_(image), with_devices_(with_devices) {}

  std::vector<std::string> Names() override {
    List();
    return names_;
  }

  std::unique_ptr<ICdDisc> Open(int32_t index) override {
    List();
    // With the library missing, cd_ stays null and no index opens.
    if (index < 0 || index >= int32_t(names_.size()) || !cd_) return nullptr;
    try {
      // With two devices and an image, indices 0 and 1 are drives and index 2 is the cue sheet.
      CdIo_t* cdio = index < devices_ ? cd_->cdio_open(names_[size_t(index)].c_str(), DRIVER_DEVICE)
                                      : cd_->cdio_open_cue(names_[size_t(index)].c_str());
      if (!cdio) return nullptr;
      return std::make_unique<TCdioDisc>(*cd_, cdio);
    } catch (...) {
      return nullptr;
    }
  }

 private:
  // The drives are looked for when first asked for (a game's first CD track), not when the layer
  // is made; without the library there are none.
  void List() {
    if (listed_) return;
    // Set before the load, so a missing library is tried only once.
    listed_ = true;
    cd_ = library_.Load();
    if (!cd_) return;
    if (with_devices_) {
      if (char** devices = cd_->cdio_get_devices(DRIVER_DEVICE)) {
        // At most 26 devices are taken; the list is freed through the library's own call.
        for (char** d = devices; *d && names_.size() < 26; ++d) names_.emplace_back(*d);
        cd_->cdio_free_device_list(devices);
      }
    }
    // Counted before the image is appended, so the image's index equals devices_.
    devices_ = int32_t(names_.size());
    if (!image_.empty()) names_.push_back(image_);
  }

  TCdioLibrary& library_;
  const TCdioApi* cd_ = nullptr;  // once listed, when the library is there
  std::string image_;
  bool with_devices_;
  bool listed_ = false;
  std::vector<std::string> names_;
  int32_t devices_ = 0;
};

}  // namespace

std::unique_ptr<ICdDrives> MakeCdioDrives(TCdioLibrary& library, const std::string& image, bool with_devices) {
  return std::make_unique<TCdioDrives>(library, image, with_devices);
}

}  // namespace kova::plat
