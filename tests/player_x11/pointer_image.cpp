/*
 * Reads the X server's current pointer picture through XFIXES on a display connection of its own,
 * or reports that nothing can be read when built without XFIXES. ReadPointer opens the named
 * display, checks for the extension, copies the cursor image's size, hot spot and pixels into a
 * PointerImage, then frees the image and closes the connection.
 */
#include "pointer_image.h"

#ifdef KOVA_HAVE_XFIXES
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#endif

namespace kova::test {

#ifdef KOVA_HAVE_XFIXES

bool CanReadPointer() { return true; }

std::optional<PointerImage> ReadPointer(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  std::optional<PointerImage> out;
  int event_base = 0, error_base = 0;
  if (XFixesQueryExtension(d, &event_base, &error_base)) {
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
      PointerImage p;
      p.width = image->width;
      p.height = image->height;
      p.hot_x = image->xhot;
      p.hot_y = image->yhot;
      // Xlib keeps each pixel in an unsigned long; the value is narrowed to 32 bits here.
      for (size_t i = 0; i < size_t(image->width) * image->height; ++i) p.pixels.push_back(uint32_t(image->pixels[i]));
      out = std::move(p);
      XFree(image);
    }
  }
  XCloseDisplay(d);
  return out;
}

#else

bool CanReadPointer() { return false; }
std::optional<PointerImage> ReadPointer(const std::string&) { return std::nullopt; }

#endif

}  // namespace kova::test
