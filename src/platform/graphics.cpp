// Graphics kernel: state, palette, viewports, pixels, clearing, images and display memory.
// Lines, shapes and fills are in graphics_draw.cpp, text in graphics_text.cpp.
#include <algorithm>
#include <cstring>

#include "platform/graphics_state.h"

namespace gfx {
namespace detail {

// One byte per pixel. ClearDevice wipes the first kScreenWidth * kScreenHeight bytes, while
// InitGraph wipes the whole array.
uint8_t gCells[kCellCount * kCellPixels];
uint64_t gFrameSerial = 1;
State gState;

}  // namespace detail

using namespace detail;

void SetColor(int color) {
  gState.color = color & kMaxColor;
}
int GetColor() {
  return gState.color;
}

// Copies the chosen entry's present code into entry 0 and leaves the pixels alone, so cells
// holding 0 change colour without being redrawn. A later SetPalette on the chosen entry does not
// reach entry 0.
void SetBkColor(int color) {
  gState.bkColor = color & kMaxColor;
  gState.palette[0] = gState.palette[gState.bkColor];
  Touch();
}
int GetBkColor() {
  return gState.bkColor;
}

void SetPalette(int index, int egaCode) {
  if (index < 0 || index > kMaxColor) return;
  gState.palette[index] = egaCode & 0x3F;
  Touch();
}

int GetPaletteEntry(int index) {
  if (index < 0 || index > kMaxColor) return 0;
  return gState.palette[index];
}

void SetAllPalette(const uint8_t codes[16]) {
  for (int i = 0; i < 16; ++i) gState.palette[i] = codes[i] & 0x3F;
  Touch();
}

// Code 0x14 has bits 2 and 4 set: red gets 0xAA, green 0x55, blue 0, giving 0xAA5500.
uint32_t EgaToRgb(int egaCode) {
  // Bits 0-2 are blue, green, red at two thirds, bits 3-5 the same at one third.
  auto channel = [egaCode](int high, int low) -> uint32_t {
    return ((egaCode >> high) & 1 ? 0xAA : 0) + ((egaCode >> low) & 1 ? 0x55 : 0);
  };
  return channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3);
}

void PutPixel(int x, int y, int color) {
  const int ax = AbsX(x), ay = AbsY(y);
  if (!ActiveClip().Contains(ax, ay)) return;
  *PixelAt(ax, ay) = color & kMaxColor;
  Touch();
}

int GetPixel(int x, int y) {
  const int ax = AbsX(x), ay = AbsY(y);
  // Tested against the screen and not the clip, so pixels outside the viewport can be read back;
  // off the screen the result is 0.
  if (ax < 0 || ax > kMaxX || ay < 0 || ay > kMaxY) return 0;
  return *PixelAt(ax, ay);
}

void SetViewPort(int left, int top, int right, int bottom, bool clip) {
  // An impossible viewport is refused; the current one stays.
  if (left < 0 || top < 0 || right > kMaxX || bottom > kMaxY || left > right || top > bottom)
    return;
  gState.view = {left, top, right, bottom, clip};
  gState.cpX = gState.cpY = 0;
}

ViewPort GetViewSettings() {
  return gState.view;
}

void ClearViewPort() {
  const ViewPort& v = gState.view;
  // Needs no bounds check because SetViewPort refuses rectangles that leave the screen. Both edges
  // are inclusive, hence the + 1.
  for (int y = v.top; y <= v.bottom; ++y) std::memset(PixelAt(v.left, y), 0, v.right - v.left + 1);
  gState.cpX = gState.cpY = 0;
  Touch();
}

void ClearDevice() {
  std::memset(gCells, 0, kScreenWidth * kScreenHeight);
  gState.cpX = gState.cpY = 0;
  Touch();
}

uint32_t ImageSize(int x1, int y1, int x2, int y2) {
  const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  // Four header bytes, then rows rounded up to whole bytes: 9 by 3 pixels take 4 + 5 * 3 = 19.
  return 4 + uint32_t((w + 1) / 2) * h;
}

// The image keeps two pixels per byte, the left one in the high nibble, rows padded to
// whole bytes.
void GetImage(int x1, int y1, int x2, int y2, void* buffer) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  auto* out = static_cast<uint8_t*>(buffer);
  // The header holds width and height less one, low byte first; PutImage adds the one back.
  out[0] = (w - 1) & 0xFF, out[1] = (w - 1) >> 8;
  out[2] = (h - 1) & 0xFF, out[3] = (h - 1) >> 8;
  uint8_t* p = out + 4;
  const int rowBytes = (w + 1) / 2;
  for (int r = 0; r < h; ++r, p += rowBytes) {
    // The pixels are ORed in as nibbles, so the row must start at zero; an odd width leaves the
    // last low nibble 0.
    std::memset(p, 0, rowBytes);
    for (int c = 0; c < w; ++c) {
      const uint8_t v = GetPixel(x1 + c, y1 + r);
      p[c / 2] |= (c & 1) ? v : v << 4;
    }
  }
}

void PutImage(int x, int y, const void* buffer, int op) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  const int w = (in[0] | in[1] << 8) + 1, h = (in[2] | in[3] << 8) + 1;
  const int rowBytes = (w + 1) / 2;
  const Clip clip = ActiveClip();
  const int ax = AbsX(x), ay = AbsY(y);
  // Cut the block to the clip once; the copy below then runs unchecked.
  const int c0 = std::max(0, clip.x1 - ax), c1 = std::min(w - 1, clip.x2 - ax);
  const int r0 = std::max(0, clip.y1 - ay), r1 = std::min(h - 1, clip.y2 - ay);
  for (int r = r0; r <= r1; ++r) {
    const uint8_t* row = in + 4 + r * rowBytes;
    for (int c = c0; c <= c1; ++c) {
      const uint8_t v = (c & 1) ? row[c / 2] & 0x0F : row[c / 2] >> 4;
      Plot(ax + c, ay + r, v, op);
    }
  }
  Touch();
}

void InitGraph() {
  std::memset(gCells, 0, sizeof gCells);
  gState = State{};
  Touch();
}

void CloseGraph() {
  Touch();
}

// Writes through this pointer bypass the clip and do not call Touch.
uint8_t* DisplayCells() {
  return gCells;
}

// Cells are counted from the start of gCells, regardless of viewport and clip; both numbers must
// be below kCellCount.
void LatchCopyCell(uint16_t destinationCell, uint16_t sourceCell) {
  std::memcpy(gCells + destinationCell * kCellPixels, gCells + sourceCell * kCellPixels,
              kCellPixels);
  Touch();
}

const uint8_t* Framebuffer() {
  return gCells;
}

uint64_t FrameSerial() {
  return gFrameSerial;
}

}  // namespace gfx
