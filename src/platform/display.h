#pragma once
// Where the picture goes: an SDL window (integer-scaled, palette applied, the mouse pointer
// drawn over it) or nowhere (headless). Both take PNG screenshots of the framebuffer.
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
// PNG screenshot of RenderScreenRgb.
bool SaveScreenshot(const std::string& path, bool withPointer = false);
bool WritePng(const std::string& path, const uint32_t* rgb, int width, int height);
// What the window shows right now, read back from the renderer (window pixels, 0xRRGGBB).
bool ReadWindowPixels(std::vector<uint32_t>& rgb, int& width, int& height);

}  // namespace platform
