#pragma once
// Where the picture goes: an SDL window (resizable, full screen with Alt+Enter, the picture
// integer-scaled and centred, palette applied, the mouse pointer drawn over it) or nowhere
// (headless). Both take PNG screenshots of the framebuffer.
//
// With a window, the clock's pump and every input poll read the window's events into the input
// queue and present a frame when the picture or the pointer changed, at most ~60 times a second.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DisplayOptions {
  bool headless = false;
  int scale = 2;      // window pixels per screen pixel
  bool sound = true;  // the speaker through SDL audio (window only)
};

// False (with a reason) when no window can be opened, e.g. without a display; the caller may
// then go headless.
bool OpenDisplay(const DisplayOptions& options, std::string* error = nullptr);
void CloseDisplay();
bool DisplayIsWindow();

// Window events into the input queue; a closed window requests quit.
void PumpDisplayEvents();
// A new frame when the picture, the palette or the pointer changed (or when forced).
void PresentFrame(bool force = false);
uint64_t PresentedFrames();

// For tools that show a finished picture: keeps the window alive, idling, until the operator
// closes it. Returns at once without a window.
void WaitForWindowClose();

// The picture with the current palette as 0xRRGGBB, 640 x 480, optionally with the pointer.
std::vector<uint32_t> RenderScreenRgb(bool withPointer);
// Where the 640 x 480 picture goes in a window of `width` x `height` pixels: the largest whole
// multiple that fits, so that every screen pixel is the same square of window pixels, centred
// with black bars; in a window smaller than the picture itself, as large as fits in 4:3.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(int width, int height);
// The screen pixel under a window pixel of that picture, held to the screen at the bars.
void WindowToScreen(const PictureRect& picture, int windowX, int windowY, int& x, int& y);

// Full screen and back, as Alt+Enter does in the window; false without a window.
bool ToggleFullScreen();
bool IsFullScreen();

// PNG screenshot of RenderScreenRgb.
bool SaveScreenshot(const std::string& path, bool withPointer = false);
bool WritePng(const std::string& path, const uint32_t* rgb, int width, int height);
// What the window shows right now, read back from the renderer (window pixels, 0xRRGGBB).
bool ReadWindowPixels(std::vector<uint32_t>& rgb, int& width, int& height);

}  // namespace platform
