#pragma once
// The graphics kernel: the calls of the classic PC graphics library in its 640 x 480,
// 16-colour mode, over an indexed framebuffer. Coordinates are relative to the current
// viewport; with clipping on, drawing outside the viewport is cut.
//
// Display memory is modelled as 65536 byte cells of 8 pixels each (one cell = one byte address
// in all four planes): cells 0..38399 are the visible 640 x 480 picture (80 cells per row),
// the rest is off-screen memory the toolkit uses as its save area.
#include <cstdint>
#include <vector>

namespace gfx {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kMaxX = 639;
constexpr int kMaxY = 479;
constexpr int kMaxColor = 15;

enum Font : int {
  DefaultFont = 0,
  TriplexFont = 1,
  SmallFont = 2,
  SansSerifFont = 3,
  EuropeanFont = 9
};
enum TextDirection : int { HorizDir = 0, VertDir = 1 };
enum HorizJustify : int { LeftText = 0, CenterText = 1, RightText = 2 };
enum VertJustify : int { BottomText = 0, /* CenterText = 1 */ TopText = 2 };
enum LineStyle : int { SolidLn = 0, DottedLn = 1, CenterLn = 2, DashedLn = 3, UserBitLn = 4 };
enum FillPattern : int {
  EmptyFill = 0,
  SolidFill = 1,
  LineFill = 2,
  LtSlashFill = 3,
  SlashFill = 4,
  BkSlashFill = 5,
  LtBkSlashFill = 6,
  HatchFill = 7,
  XHatchFill = 8,
  InterleaveFill = 9,
  WideDotFill = 10,
  CloseDotFill = 11,
  UserFill = 12
};
enum WriteMode : int { CopyPut = 0, XorPut = 1, OrPut = 2, AndPut = 3, NotPut = 4 };

struct ViewPort {
  int left, top, right, bottom;
  bool clip;
};

struct TextSettings {
  int font, direction, charSize, horiz, vert;
};

struct LineSettings {
  int style;
  uint16_t pattern;
  int thickness;
};

struct FillSettings {
  int pattern, color;
};

// Colours and palette (palette registers hold 6-bit EGA codes).
void SetColor(int color);
int GetColor();
void SetBkColor(int color);  // palette entry 0 shows the given colour's EGA code
int GetBkColor();
void SetPalette(int index, int egaCode);
int GetPaletteEntry(int index);
void SetAllPalette(const uint8_t codes[16]);
// 24-bit RGB of a 6-bit EGA code (rgbRGB bit order), for presentation.
uint32_t EgaToRgb(int egaCode);

// Lines.
void SetLineStyle(int style, uint16_t pattern, int thickness);  // thickness 1 or 3
void SetWriteMode(int mode);  // CopyPut or XorPut, for lines and rectangles
int GetWriteMode();
LineSettings GetLineSettings();
void Line(int x1, int y1, int x2, int y2);
void LineTo(int x, int y);
void MoveTo(int x, int y);
int GetX();
int GetY();
void Rectangle(int x1, int y1, int x2, int y2);

// Pixels.
void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);

// Fills.
void SetFillStyle(int pattern, int color);
void SetFillPattern(const uint8_t pattern[8], int color);
FillSettings GetFillSettings();
void Bar(int x1, int y1, int x2, int y2);  // filled, no outline
void FloodFill(int x, int y, int border);
void Circle(int x, int y, int radius);
void FillEllipse(int x, int y, int xRadius, int yRadius);  // outline in colour, inside fill style

// Text. The default font draws 8 x 8 cells scaled by charSize (1..10). The stroked fonts
// (SmallFont, EuropeanFont, TriplexFont) scale linearly: size n is n / 4 of the font's
// natural size, so size 4 is natural; at size 4 a capital is 7 pixels high in the small
// font, 25 in the triplex font and 81 in the European font (which is meant to be used at
// size 1, 21 pixels). TextHeight is the height of a capital; bottom justification puts the
// base line (stroked) or the cell's bottom row (default font) on y, and descenders of the
// stroked fonts reach below it. Other font numbers fall back to the default font.
// Stroked text is drawn in one-pixel solid strokes in copy mode, whatever the line style and
// write mode. With clipping on, a default-font character that does not fit the viewport
// whole is left out; stroked text is cut at the edge.
// VertDir turns text 90 degrees anticlockwise; it runs upward from its start and the
// justification applies to the turned box (horizontal to x, vertical to y).
void SetTextStyle(int font, int direction, int charSize);
void SetTextJustify(int horiz, int vert);
TextSettings GetTextSettings();
void OutTextXY(int x, int y, const char* text);  // code page 437 bytes, NUL-terminated
void OutText(const char* text);                  // at the current position, which it advances
int TextWidth(const char* text);
int TextHeight(const char* text);

// Viewports.
void SetViewPort(int left, int top, int right, int bottom, bool clip);
ViewPort GetViewSettings();
void ClearViewPort();  // fills the viewport with the background colour, moves to 0, 0

// Keeps the viewport as it is when built and puts it back when it goes out of scope, so a piece
// of drawing can set its own and return any way it likes.
class ViewPortKeeper {
 public:
  ViewPortKeeper() : saved_(GetViewSettings()) {}
  ~ViewPortKeeper() {
    SetViewPort(saved_.left, saved_.top, saved_.right, saved_.bottom, saved_.clip);
  }
  ViewPortKeeper(const ViewPortKeeper&) = delete;
  ViewPortKeeper& operator=(const ViewPortKeeper&) = delete;

 private:
  ViewPort saved_;
};
void ClearDevice();

// Images: a block of size ImageSize; first two 16-bit words width - 1, height - 1, then the
// pixels, two per byte (left one in the high nibble), each row padded to a whole byte.
uint32_t ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, void* buffer);
void PutImage(int x, int y, const void* buffer, int op);

// Whole-kernel state.
void InitGraph();  // default palette, colours, styles, full-screen viewport, cleared screen
void CloseGraph();

// Display memory (see above). Reading a cell loads the four latches; writing with the bit
// mask at 0 stores the latches; that is how the save area copies all planes at once.
uint8_t* DisplayCells();  // not for drawing: 65536 cells x 8 pixel indices
void LatchCopyCell(uint16_t destinationCell, uint16_t sourceCell);
const uint8_t* Framebuffer();  // the visible 640 x 480 indices, row-major
// Bumped whenever the picture or the palette changes, so presentation can skip idle frames.
uint64_t FrameSerial();

}  // namespace gfx
