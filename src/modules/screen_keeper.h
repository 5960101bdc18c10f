#pragma once
// A piece of the screen kept aside while a service's window covers it, and put back when the
// service returns. The toolkit's save area has one slot, which the notices a service shows would
// overwrite, so the services keep their own copy with the graphics kernel's image get and put.
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "toolkit/mouse_keyboard.h"

class ScreenKeeper {
 public:
  // The rectangle in screen pixels, corners included.
  ScreenKeeper(int x1, int y1, int x2, int y2) : x_(x1), y_(y1) {
    const gfx::ViewPort saved = gfx::GetViewSettings();
    toolkit::HidePointer();
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    image_.resize(gfx::ImageSize(x1, y1, x2, y2));
    gfx::GetImage(x1, y1, x2, y2, image_.data());
    gfx::SetViewPort(saved.left, saved.top, saved.right, saved.bottom, saved.clip);
    toolkit::ShowPointer();
  }
  ~ScreenKeeper() {
    const gfx::ViewPort saved = gfx::GetViewSettings();
    toolkit::HidePointer();
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    gfx::PutImage(x_, y_, image_.data(), gfx::CopyPut);
    gfx::SetViewPort(saved.left, saved.top, saved.right, saved.bottom, saved.clip);
    toolkit::ShowPointer();
  }
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

 private:
  int x_, y_;
  std::vector<uint8_t> image_;
};
