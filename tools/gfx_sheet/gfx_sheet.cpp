// gfx-sheet [OUT.png]: the graphics kernel's reference sheet, in a window, or with a file name
// written headless into that PNG. It draws every primitive,
// every font at several sizes and justifications, the code page 437 table and the 16
// colours of the default palette, so that a look at one picture shows whether the kernel
// draws what the program expects.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "shell/palette.h"
#include "tool_command_line.h"

namespace {

using namespace gfx;

// The setup's default palette (number 4), taken from the program's own palette table.
const uint8_t* const kPalette4 = PaletteTable[4 - 1];
constexpr int kFace = 15, kInk = 0, kBand = 8, kTitleBar = 3, kTitleText = 11;

// The text stands on y because of BottomText. Justification, text style and ink colour stay set
// for whatever the caller draws next.
void Label(int x, int y, const char* text, int font = SmallFont, int size = 4) {
  SetTextStyle(font, HorizDir, size);
  SetTextJustify(LeftText, BottomText);
  SetColor(kInk);
  OutTextXY(x, y, text);
}

// A framed panel with a heading, like the program's windows but without controls.
void Panel(int x1, int y1, int x2, int y2, const char* title) {
  // A panel begins by undoing what the one before may have left behind: a viewport, a patterned or
  // thick line, XOR writing. Its caller can then draw in full-screen coordinates with solid, thin
  // lines.
  SetViewPort(0, 0, kMaxX, kMaxY, true);
  SetLineStyle(SolidLn, 0, 1);
  SetWriteMode(CopyPut);
  SetColor(kInk);
  Rectangle(x1, y1, x2, y2);
  SetTextStyle(DefaultFont, HorizDir, 1);
  SetTextJustify(LeftText, CenterText);
  // The width is measured in the current font, so the style has to be set first. The bar then cuts
  // a gap in the top line behind the heading: "LINES" is 40 pixels wide, so at x1 = 10 the gap
  // runs from 16 to 60 and the text starts at 18.
  const int tw = TextWidth(title);
  SetFillStyle(SolidFill, kFace);
  Bar(x1 + 6, y1 - 4, x1 + 10 + tw, y1 + 4);
  SetColor(kInk);
  OutTextXY(x1 + 8, y1, title);
}

void DrawFrame() {
  SetFillStyle(SolidFill, kFace);
  Bar(0, 0, kMaxX, kMaxY);
  SetColor(kInk);
  Rectangle(0, 0, kMaxX, kMaxY);
  Rectangle(3, 3, kMaxX - 3, kMaxY - 3);
  // This line closes the title bar. The fills below spread until they meet kInk, so without it the
  // one seeded at (5, 4) would run over the whole inside.
  Line(3, 21, kMaxX - 3, 21);
  SetFillStyle(SolidFill, kBand);
  FloodFill(1, 1, kInk);  // the band between the two frames
  SetFillStyle(SolidFill, kTitleBar);
  FloodFill(5, 4, kInk);  // the title bar
  SetColor(kTitleText);
  SetTextStyle(DefaultFont, HorizDir, 1);
  SetTextJustify(CenterText, CenterText);
  OutTextXY(kMaxX / 2, 13, "VARO - GRAPHICS REFERENCE SHEET");
}

void DrawLines(int x, int y) {
  Panel(x, y, x + 200, y + 118, "LINES");
  struct Style {
    int style;
    uint16_t pattern;
    int thickness;
    const char* name;
  };
  const Style styles[] = {{SolidLn, 0, 1, "solid"},         {DottedLn, 0, 1, "dotted"},
                          {CenterLn, 0, 1, "center"},       {DashedLn, 0, 1, "dashed"},
                          {UserBitLn, 0xAAAA, 1, "0xAAAA"}, {SolidLn, 0, 3, "thick"}};
  int row = y + 12;
  for (const Style& s : styles) {
    SetLineStyle(s.style, s.pattern, s.thickness);
    SetColor(kInk);
    Line(x + 8, row, x + 80, row);
    Label(x + 86, row + 3, s.name);
    row += 10;
  }
  // A fan of solid lines shows the slopes.
  SetLineStyle(SolidLn, 0, 1);
  SetColor(9);
  const int cx = x + 166, cy = y + 78;
  for (int k = 0; k < 24; ++k) {
    // A step of pi / 12 is 15 degrees, so 24 rays go once round. Rounding keeps each tip within
    // half a pixel of radius 30 in x and in y.
    const double a = k * 3.14159265 / 12;
    Line(cx, cy, cx + int(std::lround(30 * std::cos(a))), cy + int(std::lround(30 * std::sin(a))));
  }
  // XOR: the second pass over the left half erases it again.
  SetColor(kInk);
  Label(x + 8, y + 76, "XOR: line drawn twice is gone");
  // XOR with colour 5 turns the face colour 15 into 10, and a second pass turns 10 back into 15.
  // Where the two rectangles cross, the pixel therefore shows the face again.
  SetWriteMode(XorPut);
  SetColor(5);
  Rectangle(x + 8, y + 82, x + 70, y + 104);
  Rectangle(x + 30, y + 90, x + 110, y + 112);
  Line(x + 8, y + 82, x + 70, y + 104);
  Line(x + 8, y + 82, x + 70, y + 104);
  SetWriteMode(CopyPut);
}

void DrawRectanglesAndShapes(int x, int y) {
  Panel(x, y, x + 200, y + 118, "SHAPES");
  SetColor(kInk);
  SetLineStyle(SolidLn, 0, 1);
  Rectangle(x + 8, y + 12, x + 48, y + 40);
  SetLineStyle(UserBitLn, 0xAAAA, 1);
  Rectangle(x + 56, y + 12, x + 96, y + 40);  // the focus rectangle
  SetLineStyle(SolidLn, 0, 3);
  Rectangle(x + 106, y + 14, x + 144, y + 38);
  SetLineStyle(SolidLn, 0, 1);
  // Radio buttons: outline radius 6, dot radius 3, and an erased one.
  for (int k = 0; k < 2; ++k) {
    SetColor(kInk);
    Circle(x + 164 + k * 18, y + 20, 6);
  }
  SetFillStyle(SolidFill, kInk);
  FillEllipse(x + 164, y + 20, 3, 3);
  SetFillStyle(SolidFill, 6);
  // The seed is the centre of the second circle, x + 164 + 18. The circle's ink outline holds the
  // fill, so it has to be closed and drawn first.
  FloodFill(x + 182, y + 20, kInk);
  SetColor(kInk);
  Circle(x + 30, y + 76, 24);
  SetFillStyle(HatchFill, 2);
  FillEllipse(x + 90, y + 76, 30, 18);
  SetColor(9);
  SetLineStyle(SolidLn, 0, 3);
  Circle(x + 160, y + 76, 20);
  SetLineStyle(SolidLn, 0, 1);
  // A flood fill spreads around an obstacle and stops at the border colour only.
  SetColor(kInk);
  Rectangle(x + 8, y + 102, x + 190, y + 114);
  SetColor(4);
  Line(x + 60, y + 104, x + 60, y + 112);  // not touching the border: the fill flows round
  SetFillStyle(SlashFill, 10);
  FloodFill(x + 20, y + 108, kInk);
}

void DrawFills(int x, int y) {
  Panel(x, y, x + 200, y + 92, "FILL STYLES 0-12");
  const uint8_t user[8] = {0x18, 0x3C, 0x7E, 0xFF, 0x7E, 0x3C, 0x18, 0x00};
  for (int p = 0; p <= UserFill; ++p) {
    // Seven boxes to a row, 27 pixels apart, with rows 40 apart: style 8 lands in column 1 of row
    // 1, at x + 35, y + 52.
    const int bx = x + 8 + (p % 7) * 27, by = y + 12 + (p / 7) * 40;
    if (p == UserFill)
      SetFillPattern(user, 9);
    else
      SetFillStyle(p, p == InterleaveFill ? kFace : 9);
    Bar(bx, by, bx + 22, by + 22);
    SetColor(kInk);
    SetLineStyle(SolidLn, 0, 1);
    Rectangle(bx - 1, by - 1, bx + 23, by + 23);
    char n[4];
    std::snprintf(n, sizeof n, "%d", p);
    SetTextStyle(SmallFont, HorizDir, 4);
    SetTextJustify(CenterText, TopText);
    OutTextXY(bx + 11, by + 26, n);
  }
}

void DrawViewports(int x, int y) {
  Panel(x, y, x + 200, y + 92, "VIEWPORTS, IMAGES");
  // Clipping on: the circle and the text are cut at the viewport's edge.
  SetColor(kInk);
  // The outline is drawn in screen coordinates before the viewport is set, one pixel outside it,
  // so that clipping cannot cut it.
  Rectangle(x + 7, y + 11, x + 61, y + 51);
  SetViewPort(x + 8, y + 12, x + 60, y + 50, true);
  SetColor(5);
  // Coordinates now count from the viewport's corner. The circle spans -4..56 across and 0..60
  // down, while the viewport is 0..52 by 0..38, so it is cut at the left, right and bottom.
  Circle(26, 30, 30);
  SetColor(kInk);
  SetTextStyle(DefaultFont, HorizDir, 1);
  SetTextJustify(LeftText, TopText);
  OutTextXY(2, 4, "clip on");
  OutTextXY(2, 16, "clipped text");
  // Without this return to the full screen the next outline would be shifted by the viewport's
  // origin and clipped.
  SetViewPort(0, 0, kMaxX, kMaxY, true);
  SetColor(kInk);
  Rectangle(x + 69, y + 11, x + 123, y + 51);
  SetViewPort(x + 70, y + 12, x + 122, y + 50, false);
  SetColor(5);
  Circle(26, 30, 30);
  SetColor(kInk);
  OutTextXY(2, 4, "clip off");
  SetViewPort(0, 0, kMaxX, kMaxY, true);
  // Get and put: a copy, then an XOR put over a solid square.
  const int sx = x + 140, sy = y + 14;
  SetFillStyle(SolidFill, 6);
  Bar(sx, sy, sx + 15, sy + 15);
  SetColor(kInk);
  Line(sx, sy, sx + 15, sy + 15);
  Line(sx + 15, sy, sx, sy + 15);
  std::vector<uint8_t> image(ImageSize(sx, sy, sx + 15, sy + 15));
  GetImage(sx, sy, sx + 15, sy + 15, image.data());
  PutImage(sx + 24, sy, image.data(), CopyPut);
  SetFillStyle(SolidFill, 9);
  Bar(sx, sy + 24, sx + 15, sy + 39);
  // Image pixels of 6 over 9 give 15, the face colour, and the image's black diagonals leave 9
  // standing, so the square vanishes except for its cross.
  PutImage(sx, sy + 24, image.data(), XorPut);
  PutImage(sx + 24, sy + 24, image.data(), CopyPut);
  PutImage(sx + 24, sy + 24, image.data(), XorPut);  // twice: black again
  Label(x + 8, y + 64, "clipping on and off");
  Label(x + 136, y + 64, "get, put,");
  Label(x + 136, y + 76, "xor, xor x2");
}

void DrawFonts(int x, int y) {
  Panel(x, y, x + 408, y + 206, "FONTS");
  SetColor(kInk);
  SetTextJustify(LeftText, TopText);
  SetTextStyle(DefaultFont, HorizDir, 1);
  OutTextXY(x + 8, y + 10, "Default: Aa09 \xEA\xF8\xE6\xFB \x18\x19\x1E\x1F\x10\x11");
  SetTextStyle(DefaultFont, HorizDir, 2);
  OutTextXY(x + 8, y + 22, "Size 2: 5k\xEA");
  SetTextStyle(SmallFont, HorizDir, 4);
  // The literal is split before F because F is a hex digit and would otherwise be read as part of
  // the \xE6 escape.
  OutTextXY(x + 8, y + 42,
            "Small 4: The quick brown fox 0123 \xE6"
            "F k\xEA 90\xF8");
  SetTextStyle(SmallFont, HorizDir, 6);
  OutTextXY(x + 8, y + 54,
            "Small 6: 12.345 mH \xE6"
            "F");
  SetTextStyle(SmallFont, HorizDir, 10);
  OutTextXY(x + 8, y + 70, "AUTORANGE");
  SetTextStyle(EuropeanFont, HorizDir, 1);
  OutTextXY(x + 8, y + 92, "12.345");
  // Measured while the European font is still selected; after the next SetTextStyle the width
  // would be that of the small font.
  const int valueEnd = x + 8 + TextWidth("12.345") + 6;
  SetTextStyle(SmallFont, HorizDir, 6);
  SetTextJustify(LeftText, BottomText);
  OutTextXY(valueEnd, y + 112,
            "\xE6"
            "F");  // base lines meet
  SetTextJustify(LeftText, TopText);
  SetTextStyle(SmallFont, HorizDir, 4);
  OutTextXY(x + 150, y + 105, "European 9, size 1");
  SetTextStyle(TriplexFont, HorizDir, 2);
  OutTextXY(x + 8, y + 120, "Triplex 2: 8.2\xEA");
  SetTextStyle(TriplexFont, HorizDir, 3);
  OutTextXY(x + 8, y + 134, "Triplex 3");

  // Widths: a bar as wide and high as TextWidth and TextHeight, behind the text.
  const char* sample = "Width";
  const struct {
    int font, size;
  } measured[] = {{DefaultFont, 1}, {SmallFont, 6}, {TriplexFont, 2}, {EuropeanFont, 1}};
  int mx = x + 8;
  for (const auto& m : measured) {
    SetTextStyle(m.font, HorizDir, m.size);
    SetTextJustify(LeftText, TopText);
    SetFillStyle(SolidFill, 14);
    // Bar includes both corners, hence the - 1. A glyph reaching beyond the bar would reveal that
    // the measured size and the drawn text disagree.
    Bar(mx, y + 164, mx + TextWidth(sample) - 1, y + 164 + TextHeight(sample) - 1);
    SetColor(kInk);
    OutTextXY(mx, y + 164, sample);
    mx += TextWidth(sample) + 8;
  }
  SetColor(kInk);
  SetTextStyle(DefaultFont, HorizDir, 1);
  SetTextJustify(LeftText, TopText);
  MoveTo(x + 8, y + 192);
  // OutText moves the current position on by the width of its text, which needs left
  // justification: eight characters of 8 pixels put the second string at x + 72.
  OutText("OutText ");
  OutText("moves on");

  // Justification: every combination around a cross, default font and small font 6.
  const int horiz[3] = {LeftText, CenterText, RightText};
  const int vert[3] = {TopText, CenterText, BottomText};
  for (int grid = 0; grid < 2; ++grid) {
    for (int h = 0; h < 3; ++h) {
      for (int v = 0; v < 3; ++v) {
        // The second grid starts 66 pixels lower. Small font (grid 1), right-aligned (h 2) and
        // vertically centred (v 1) gives x + 382, y + 102.
        const int px = x + 282 + h * 50, py = y + 16 + grid * 66 + v * 20;
        SetColor(4);
        Line(px - 4, py, px + 4, py);
        Line(px, py - 4, px, py + 4);
        SetColor(kInk);
        SetTextStyle(grid ? SmallFont : DefaultFont, HorizDir, grid ? 6 : 1);
        SetTextJustify(horiz[h], vert[v]);
        OutTextXY(px, py, "Hg");
      }
    }
  }
  // Vertical text turns anticlockwise and runs upward from its start.
  SetTextStyle(DefaultFont, VertDir, 1);
  SetTextJustify(LeftText, BottomText);
  SetColor(4);
  Line(x + 268, y + 200, x + 276, y + 200);
  SetColor(kInk);
  OutTextXY(x + 268, y + 200, "Vert 8x8");
  SetTextStyle(SmallFont, VertDir, 6);
  SetTextJustify(CenterText, CenterText);
  OutTextXY(x + 300, y + 176, "Small 6");
  SetColor(4);
  Line(x + 296, y + 176, x + 304, y + 176);
  Line(x + 300, y + 172, x + 300, y + 180);
  SetColor(kInk);
  SetTextStyle(TriplexFont, VertDir, 2);
  SetTextJustify(RightText, TopText);
  SetColor(4);
  Line(x + 336, y + 146, x + 344, y + 146);
  Line(x + 340, y + 142, x + 340, y + 150);
  SetColor(kInk);
  OutTextXY(x + 340, y + 146, "Triplex");
}

void DrawCodePage(int x, int y) {
  Panel(x, y, x + 210, y + 206, "CODE PAGE 437");
  SetColor(kInk);
  SetTextStyle(DefaultFont, HorizDir, 1);
  SetTextJustify(LeftText, TopText);
  for (int c = 0; c < 256; ++c) {
    // Code 0 makes an empty string, so its cell stays blank. The other codes are placed by their
    // two hex digits: 0xEA lands in column 10 of row 14, at x + 142, y + 184.
    const char text[2] = {char(c), 0};
    OutTextXY(x + 32 + (c % 16) * 11, y + 30 + (c / 16) * 11, text);
  }
  for (int i = 0; i < 16; ++i) {
    char n[4];
    std::snprintf(n, sizeof n, "%X", i);
    // The justification changes twice per pass: column heads are centred on x + 36, the middle of
    // the 8-pixel cell starting at x + 32, while row labels end at x + 26, left of the table.
    SetTextJustify(CenterText, BottomText);
    OutTextXY(x + 36 + i * 11, y + 26, n);
    std::snprintf(n, sizeof n, "%X0", i);
    SetTextJustify(RightText, TopText);
    OutTextXY(x + 26, y + 30 + i * 11, n);
  }
}

void DrawPalette(int x, int y) {
  Panel(x, y, x + 626, y + 34, "PALETTE 4");
  for (int i = 0; i < 16; ++i) {
    const int bx = x + 8 + i * 38;
    SetFillStyle(SolidFill, i);
    Bar(bx, y + 10, bx + 30, y + 28);
    SetColor(kInk);
    Rectangle(bx - 1, y + 9, bx + 31, y + 29);
    char n[8];
    // The value is read back from the kernel, so the label shows the palette in force and not the
    // table it was set from.
    std::snprintf(n, sizeof n, "%d:%02X", i, GetPaletteEntry(i));
    // On these swatches the label takes colour 15; on swatch 0 ink would be invisible, since kInk
    // is 0 itself.
    SetColor(i == 0 || i == 1 || i == 13 || i == 4 || i == 8 || i == 3 || i == 5 ? 15 : kInk);
    SetTextStyle(SmallFont, HorizDir, 4);
    SetTextJustify(CenterText, CenterText);
    OutTextXY(bx + 15, y + 19, n);
  }
}

void DrawSheet() {
  InitGraph();
  SetAllPalette(kPalette4);
  // The frame's first bar covers the whole screen, so it has to come before the panels.
  DrawFrame();
  DrawLines(10, 32);
  DrawRectanglesAndShapes(218, 32);
  DrawFills(426, 32);
  DrawViewports(426, 134);
  DrawFonts(10, 160);
  DrawCodePage(426, 236 - 0 * 1 + 0);
  DrawPalette(10, 442 - 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words = tool::Words(
      argc, argv, "gfx-sheet", "usage: gfx-sheet [OUT.png]\n", 1,
      "\nDraws the graphics kernel's reference sheet: in a window (Esc or closing it ends the\n"
      "tool), or into OUT.png when a file is named or there is no display.\n");
  platform::ResetPlatform({machine::ClockMode::Paced, machine::ClockMode::Paced});
  // Drawing needs no open display: the finished sheet is there for either the window or
  // SaveScreenshot to take.
  DrawSheet();
  // This text stands when OpenDisplay is not tried at all; a call that fails is given the string
  // to put its own reason in.
  std::string why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  // The tests run left to right: a named file or a missing display skips OpenDisplay, so no window
  // appears. A failed opening ends up in this branch too and falls back to gfx-sheet.png.
  if (!words.empty() || !haveDisplay ||
      !platform::OpenDisplay({.headless = false, .scale = 2, .sound = false}, &why)) {
    const std::string out = !words.empty() ? words[0] : "gfx-sheet.png";
    if (words.empty())
      std::printf("gfx-sheet: no window (%s); writing %s instead\n", why.c_str(), out.c_str());
    if (!platform::SaveScreenshot(out)) {
      std::fprintf(stderr, "gfx-sheet: cannot write %s\n", out.c_str());
      return 1;
    }
    return 0;
  }
  // The sheet stays until the window is closed or Esc is pressed.
  while (!platform::QuitRequested()) {
    platform::PollInput();
    uint16_t key;
    // BiosKeyAvailable reports the key but leaves it waiting, so BiosReadKey has to take it off.
    // Otherwise the same key would come back on the next pass and an Esc typed after it would not
    // be reached.
    if (platform::BiosKeyAvailable(&key)) {
      platform::BiosReadKey();
      if (key == platform::kKeyEsc) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::CloseDisplay();
  return 0;
}
