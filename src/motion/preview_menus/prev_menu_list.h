// The buttons of a preview menu: per button its eight pictures by role, the place of its linked
// second image, its name and index, and its image (and linked image) in the scene, named by
// handle so that an image freed elsewhere is never reached; and the pictures the list holds in
// the image cache, each once, while the buttons stand (a film: the pictures of its image tracks).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object_handle.h"

namespace kova {

class TContSelButton;
class TKovaBaseList;
class TKovaPrevImages;
class TWexaItem;

// The roles of a button's pictures, in the order of the file's names.
enum class TPrevPicture : uint8_t {
  Normal,        // the picture at rest
  Hover,         // under the pointer (the normal one when empty)
  Leave,         // once, as the pointer leaves
  Clicked,       // once, as the button is selected
  Disabled,      // while the button is disabled
  LinkedHover,   // the linked second image under the pointer (no linked image when empty)
  LinkedLeave,   // ... once, as the pointer leaves
  LinkedClicked  // ... once, as the button is selected
};

struct TPrevMenuButton {
  // The button taken from a record of the menu file.
  TPrevMenuButton(const TContSelButton& record, int32_t button_index);

  const std::string& Picture(TPrevPicture role) const { return pictures[size_t(role)]; }

  std::array<std::string, 8> pictures;
  int32_t linked_x = 0, linked_y = 0;
  std::string name;
  int32_t index = 0;
  // The button's image; its linked second image (the null handle while it has none).
  TObjectHandle image;
  TObjectHandle linked;
};

class TPrevMenuList {
 public:
  // The images live in `root` (which outlives the list; nullptr: a list that holds nothing).
  explicit TPrevMenuList(TKovaBaseList* root) : root_(root) {}
  // Clear.
  ~TPrevMenuList();
  TPrevMenuList(const TPrevMenuList&) = delete;
  TPrevMenuList& operator=(const TPrevMenuList&) = delete;

  // Frees every button's images at once and lets go of the pictures held.
  void Clear();
  void Add(TPrevMenuButton button) { buttons_.push_back(std::move(button)); }
  int32_t Count() const { return int32_t(buttons_.size()); }
  TPrevMenuButton& operator[](int32_t i) { return buttons_.at(size_t(i)); }
  const TPrevMenuButton& operator[](int32_t i) const { return buttons_.at(size_t(i)); }

  // Button i's image, respectively its linked image, while it lives in the scene; else nullptr.
  TKovaPrevImages* Image(int32_t i) const;
  TKovaPrevImages* Linked(int32_t i) const;
  // The button whose image or linked image `image` is (`linked` tells which); -1 when none.
  int32_t IndexOf(const TKovaPrevImages& image, bool& linked) const;

  // Takes `name` into the image cache for the list, once; a film name takes the pictures of the
  // film's image and tile tracks instead. An empty name, or a film that does not exist, takes
  // nothing; a damaged picture or film raises its reader's error.
  void HoldPicture(const std::string& name);
  // The cached pictures the list holds.
  const std::vector<TWexaItem*>& Held() const { return held_; }

 private:
  TKovaPrevImages* Resolve(TObjectHandle handle) const;
  void Hold(const std::string& name);

  TKovaBaseList* root_;
  std::vector<TPrevMenuButton> buttons_;
  std::vector<TWexaItem*> held_;
};

}  // namespace kova
