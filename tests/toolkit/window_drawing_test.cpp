/*
 * Checks, pixel by pixel, what the toolkit paints for frames, menu bars, buttons, icons, labels
 * and scroll bars, and how it saves, restores and scrolls parts of the screen. Window tests build
 * a WindowRecord over an array of controls, pass it to ShowWindow or DrawWindow and read colours
 * back with Pixel; others call a drawing function straight on a screen painted beforehand. The
 * record holds a pointer to the controls, so their array must outlive it, and drawing writes
 * resolved placements back into that array. Expected positions are offsets from one window
 * rectangle whose right and bottom edges are inclusive.
 */
#include "toolkit/window_drawing.h"

#include <gtest/gtest.h>

#include "machine/ports.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

char kTitle[] = "TEST WINDOW";
char kDisk[] = "&Disk";
char kMkdir[] = " &Mkdir ";
char kExit[] = " E&xit ";

// The list carries no count, so the kMenuItemEnd entry has to stay last.
MenuItem DiskItems[] = {
    {0, kMkdir, 22, 0},
    {0, kExit, 25, 0},
    {kMenuItemEnd, nullptr, 0, 0},
};
MenuData DiskMenu{kDisk, DiskItems, 0, 0, 0, 0, kNoHighlight, 0};

constexpr int L = 100, T = 50, W = 300, H = 200;

class WindowDrawingTest : public ToolkitTest {
 protected:
  ControlRecord onlyTerminator[1] = {EndOfControls()};
  ControlRecord withMenu[2] = {{MenuTitle, 34, 10, Enabled, &DiskMenu, 'D'}, EndOfControls()};
  WindowRecord Window(ControlRecord* controls) {
    // The initialisers go by position: top, left, height, width. Swapping a pair still compiles
    // and silently moves the window.
    return WindowRecord{T, L, H, W, kTitle, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
};

TEST_F(WindowDrawingTest, FrameBandAndTitleBarHaveTheirColourRoles) {
  WindowRecord w = Window(onlyTerminator);
  ShowWindow(w);
  const int y = T + 100;
  EXPECT_EQ(Pixel(L, y), FrameColour);
  EXPECT_EQ(Pixel(L + 1, y), FrameBandColour);
  EXPECT_EQ(Pixel(L + 2, y), FrameBandColour);
  EXPECT_EQ(Pixel(L + 3, y), FrameColour);
  EXPECT_EQ(Pixel(L + 4, y), FaceColour);
  // The right edge is inclusive: the frame runs from x = 100 to x = 400 and mirrors the left side,
  // with its inner line at 397.
  EXPECT_EQ(Pixel(L + W, y), FrameColour);
  EXPECT_EQ(Pixel(L + W - 1, y), FrameBandColour);
  EXPECT_EQ(Pixel(L + W - 3, y), FrameColour);
  EXPECT_EQ(Pixel(L + 150, T + H - 1), FrameBandColour);
  // Title bar from T + 4 to T + 20, closed by the line at T + 21.
  EXPECT_EQ(Pixel(L + 8, T + 4), TitleBarColour);
  EXPECT_EQ(Pixel(L + 8, T + 20), TitleBarColour);
  EXPECT_EQ(Pixel(L + 8, T + 21), FrameColour);
  EXPECT_EQ(Pixel(L + 8, T + 22), FaceColour);
  int titleTextPixels = 0;
  for (int x = L + 4; x < L + W - 4; ++x) {
    for (int yy = T + 4; yy <= T + 20; ++yy) titleTextPixels += Pixel(x, yy) == TitleTextColour;
  }
  EXPECT_GT(titleTextPixels, 30);
  // Centred on L + W / 2: the text's ink is balanced around the middle within a glyph.
  int leftInk = L + W, rightInk = 0;
  // Starting leftInk at the right edge and rightInk at 0 makes a title without ink fail too: the
  // middle would be (400 + 0) / 2 = 200 instead of 250.
  for (int x = L + 4; x < L + W - 4; ++x) {
    for (int yy = T + 4; yy <= T + 20; ++yy) {
      if (Pixel(x, yy) == TitleTextColour) {
        leftInk = std::min(leftInk, x);
        rightInk = std::max(rightInk, x);
      }
    }
  }
  EXPECT_NEAR((leftInk + rightInk) / 2.0, L + W / 2, 4.0);
  // Only the terminator: just the frame, focus on the terminator, no controls.
  EXPECT_EQ(+w.focus, 0);
  // The terminator sits at index 0, so the last real control would be at -1.
  EXPECT_EQ(+w.lastIndex, -1);
  EXPECT_EQ(+w.phase, PhaseStart);
  // No menu title: no line at T + 35.
  EXPECT_EQ(Pixel(L + W - 10, T + 35), FaceColour);
}

TEST_F(WindowDrawingTest, AMenuTitleAddsTheMenuBarAndItsLineAtTPlus35) {
  WindowRecord w = Window(withMenu);
  ShowWindow(w);
  EXPECT_EQ(Pixel(L + W - 10, T + 35), FrameColour);
  EXPECT_EQ(Pixel(L + 4, T + 35), FrameColour);
  for (int y = T + 22; y <= T + 34; ++y) EXPECT_EQ(Pixel(L + W - 10, y), MenuBarColour) << y;
  EXPECT_EQ(Pixel(L + W - 10, T + 36), FaceColour);
  // The title's text in TextColour inside its box at T + 22 .. T + 34.
  int ink = 0;
  for (int x = L + 10; x < L + 50; ++x) {
    for (int y = T + 22; y <= T + 34; ++y) ink += Pixel(x, y) == TextColour;
  }
  EXPECT_GT(ink, 20);
}

TEST_F(WindowDrawingTest, DrawingTwiceGivesTheSamePictureAndKeepsResolvedPlacements) {
  ButtonData button{80, 20, "O&k", 1, 0, 0};
  // The -12 in row and column asks for centring: 200 / 2 - 20 / 2 = 90 and 300 / 2 - 80 / 2 = 110,
  // which ShowWindow writes back into this record.
  ControlRecord controls[] = {{PushButton, -12, -12, TabStop | Enabled, &button, 'K'},
                              EndOfControls()};
  WindowRecord w = Window(controls);
  ShowWindow(w);
  EXPECT_EQ(+controls[0].row, H / 2 - 10);
  EXPECT_EQ(+controls[0].column, W / 2 - 40);
  std::vector<uint8_t> first(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  // This pass finds 90 and 110 in the record in place of -12, so it must take them as plain
  // positions and not centre again.
  DrawWindow(w);
  EXPECT_EQ(+controls[0].row, H / 2 - 10);
  EXPECT_EQ(+controls[0].column, W / 2 - 40);
  std::vector<uint8_t> second(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  EXPECT_EQ(first, second);
}

TEST_F(WindowDrawingTest, AHiddenDefaultControlStillGetsShowDefault) {
  // Frameless over a dark screen: Draw is not sent to the hidden button, but ShowDefault
  // reaches it and a hidden button answers by erasing its area.
  Paint(1);
  ButtonData button{40, 12, "Go", 1, 0, 0};
  ControlRecord controls[] = {{PushButton, 40, 40, Hidden | Default | Enabled, &button, 0},
                              EndOfControls()};
  WindowRecord w = Window(controls);
  w.noFrame = 1;
  ShowWindow(w);
  // The erased area reaches 3 pixels past the button: it starts at x = 137, so 136 keeps the
  // painted colour 1.
  EXPECT_EQ(Pixel(L + 40 - 3, T + 40 - 3), FaceColour);
  EXPECT_EQ(Pixel(L + 60, T + 46), FaceColour);
  EXPECT_EQ(Pixel(L + 40 - 4, T + 40), 1);

  // With KeepArea the hidden button leaves the screen alone.
  Paint(1);
  controls[0].flags = Hidden | KeepArea | Default | Enabled;
  DrawWindow(w);
  EXPECT_EQ(Pixel(L + 60, T + 46), 1);
}

TEST_F(WindowDrawingTest, IconButtonBevelsAndCloseCross) {
  Paint(1);
  // An icon covers 17 x 17 pixels, here 200..216 by 100..116. The light edge takes top and left up
  // to 215 and 115, the frame line takes the last column and row, and the shadow lies just inside
  // that line.
  DrawIconButton(200, 100, kGlyphClose);
  EXPECT_EQ(Pixel(200, 100), BevelLightColour);
  EXPECT_EQ(Pixel(200, 115), BevelLightColour);
  EXPECT_EQ(Pixel(215, 100), BevelLightColour);
  EXPECT_EQ(Pixel(216, 100), ButtonFrameColour);
  EXPECT_EQ(Pixel(216, 116), ButtonFrameColour);
  EXPECT_EQ(Pixel(200, 116), ButtonFrameColour);
  EXPECT_EQ(Pixel(215, 8 + 100), ShadowColour);
  EXPECT_EQ(Pixel(208, 115), ShadowColour);
  EXPECT_EQ(Pixel(202, 102), ButtonPressedColour);
  // The cross's four strokes.
  EXPECT_EQ(Pixel(204, 105), ButtonFrameColour);
  EXPECT_EQ(Pixel(211, 111), ButtonFrameColour);
  EXPECT_EQ(Pixel(210, 105), ButtonFrameColour);
  EXPECT_EQ(Pixel(205, 111), ButtonFrameColour);
  EXPECT_EQ(Pixel(217, 100), 1);
}

TEST_F(WindowDrawingTest, FolderDisketteAndPrinterStayInsideTheirIconAndDiffer) {
  std::vector<std::vector<uint8_t>> faces;
  for (int glyph : {kGlyphLoad, kGlyphSave, kGlyphPrint, kGlyphThumb}) {
    Paint(1);
    DrawIconButton(300, 200, glyph);
    std::vector<uint8_t> face;
    // The scan takes in 5 pixels of margin around the icon, so paint that spills out is caught.
    // Icon pixels are gathered in the same order for each glyph, 289 apiece, which makes the faces
    // comparable as vectors.
    for (int y = 195; y < 222; ++y) {
      for (int x = 295; x < 322; ++x) {
        const bool inside = x >= 300 && x <= 316 && y >= 200 && y <= 216;
        if (inside) {
          face.push_back(static_cast<uint8_t>(Pixel(x, y)));
        } else {
          EXPECT_EQ(Pixel(x, y), 1) << glyph << " at " << x << "," << y;
        }
      }
    }
    faces.push_back(face);
  }
  EXPECT_NE(faces[0], faces[3]);
  EXPECT_NE(faces[1], faces[3]);
  EXPECT_NE(faces[2], faces[3]);
  EXPECT_NE(faces[0], faces[1]);
  EXPECT_NE(faces[1], faces[2]);
  // The folder uses the latched colour; every picture has shadow in it.
  EXPECT_NE(std::count(faces[0].begin(), faces[0].end(), ButtonLatchedColour), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(std::count(faces[i].begin(), faces[i].end(), ShadowColour), 17) << i;
  }
}

TEST_F(WindowDrawingTest, ScrollBarThumbAtTheEndsAndThePageHitTests) {
  WindowRecord w = Window(onlyTerminator);
  ShowWindow(w);
  // The second argument is a percentage. The thumb's top travels from T + 39 to T + H - 37 = T +
  // 163, a way of 124 pixels, so 50 moves it by 62.
  DrawScrollBar(w, 0);
  EXPECT_EQ(ScrollThumbTop(w), T + 39);
  EXPECT_EQ(Pixel(L + W - 20, T + 39), BevelLightColour);
  EXPECT_EQ(Pixel(L + W - 20, T + 55), ButtonFrameColour);
  DrawScrollBar(w, 100);
  EXPECT_EQ(ScrollThumbTop(w), T + H - 37);
  DrawScrollBar(w, 50);
  EXPECT_EQ(ScrollThumbTop(w), T + 39 + 62);  // 0.5 x 124

  struct HitCase {
    int x, y;
    bool up, down, pageUp, pageDown, close;
  };
  const int x = L + W - 12;
  // The cases rest on the last DrawScrollBar: at 50 the thumb covers T + 101 to T + 117, so T + 60
  // lies above it and T + 119 below. x = 388 is inside the icon column, while 380 is on its
  // border.
  const HitCase cases[] = {
      {x, T + 30, true, false, false, false, false},
      {x, T + H - 10, false, true, false, false, false},
      {x, T + 60, false, false, true, false, false},
      {x, T + 39 + 62 + 8, false, false, false, false, false},  // on the thumb
      {x, T + 39 + 62 + 18, false, false, false, true, false},
      {x, T + 10, false, false, false, false, true},
      {L + W - 20, T + 30, false, false, false, false, false},  // bounds are strict
  };
  for (const HitCase& c : cases) {
    // The hit tests take the click from the window record itself: x from resultExtra, y from
    // resultCode.
    w.resultExtra = static_cast<int16_t>(c.x);
    w.resultCode = static_cast<int16_t>(c.y);
    EXPECT_EQ(HitScrollUp(w), c.up) << c.y;
    EXPECT_EQ(HitScrollDown(w), c.down) << c.y;
    EXPECT_EQ(HitPageUp(w), c.pageUp) << c.y;
    EXPECT_EQ(HitPageDown(w), c.pageDown) << c.y;
    EXPECT_EQ(HitCloseIcon(w), c.close) << c.y;
  }
  w.resultExtra = L + 10;
  w.resultCode = T + 10;
  EXPECT_TRUE(HitLoadIcon(w));
  EXPECT_FALSE(HitSaveIcon(w));
  w.resultExtra = L + 30;
  EXPECT_TRUE(HitSaveIcon(w));
  w.resultExtra = L + 45;
  EXPECT_TRUE(HitPrintIcon(w));
  w.resultExtra = L + W - 30;
  EXPECT_TRUE(HitHelpIcon(w));
}

TEST_F(WindowDrawingTest, FrameIconsSitInTheTitleBar) {
  WindowRecord w = Window(onlyTerminator);
  ShowWindow(w);
  DrawFrameIcons(w, true, false);
  EXPECT_EQ(Pixel(L + W - 20, T + 4), BevelLightColour);  // close
  EXPECT_EQ(Pixel(L + W - 37, T + 4), BevelLightColour);  // help
  EXPECT_EQ(Pixel(L + 4, T + 4), TitleBarColour);         // no file icons
  DrawFrameIcons(w, false, true);
  // Icons 17 pixels wide stand side by side, so their left edges are at 4, 21 and 38.
  EXPECT_EQ(Pixel(L + 4, T + 4), BevelLightColour);
  EXPECT_EQ(Pixel(L + 21, T + 4), BevelLightColour);
  EXPECT_EQ(Pixel(L + 38, T + 4), BevelLightColour);
}

TEST_F(WindowDrawingTest, LabelBoxDropsTheAmpersandAndUnderlinesTheHotLetter) {
  Paint(1);
  DrawLabelBox(100, 100, 112, 140, 2, 4, "O&k", FaceColour, TextColour);
  // Cells are 8 pixels wide: 'O' takes x = 104..111 and 'k' 112..119, so the underline spans the
  // second cell on the text's last row.
  for (int x = 112; x <= 119; ++x) EXPECT_EQ(Pixel(x, 110), TextColour) << x;
  EXPECT_EQ(Pixel(100, 100), FaceColour);
  EXPECT_EQ(Pixel(140, 112), FaceColour);
  EXPECT_EQ(Pixel(141, 112), 1);
  // The text keeps its length: a blank where the 'k' was shifted from.
  for (int x = 120; x <= 127; ++x) {
    for (int y = 103; y <= 110; ++y) EXPECT_EQ(Pixel(x, y), FaceColour);
  }
  // "Ok": ink in the first two cells.
  int ink = 0;
  for (int x = 104; x < 112; ++x) {
    for (int y = 103; y < 110; ++y) ink += Pixel(x, y) == TextColour;
  }
  EXPECT_GT(ink, 5);
}

// Colours run from 1 to 7, so no painted pixel is mistaken for the 0 used to clear the screen.
// Because 8 is not a multiple of 7, a picture put back one byte too far left or right shows wrong
// colours too.
void PaintStripes() {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) gfx::PutPixel(x, y, (x + y) % 7 + 1);
  }
}

TEST_F(WindowDrawingTest, SaveAreaWidensToBytesAndAddsEightRows) {
  PaintStripes();
  std::vector<uint8_t> original(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  machine::ThePorts().SetTrace(true);
  SaveScreenArea(100, 13, 50, 100);
  Paint(0);
  RestoreScreenArea(100, 13, 50, 100);
  // x = 13 saves from pixel 8; width 100 is 14 bytes = 112 pixels; height 50 is 58 rows.
  for (int y = 99; y <= 158; ++y) {
    for (int x = 6; x <= 121; ++x) {
      const bool saved = y >= 100 && y <= 157 && x >= 8 && x <= 119;
      EXPECT_EQ(Pixel(x, y), saved ? original[y * 640 + x] : 0) << x << "," << y;
    }
  }
  // The bit mask register is set to 0 through the graphics controller's ports.
  bool maskZeroed = false;
  const auto& trace = machine::ThePorts().Trace();
  // Looks for an index write directly followed by its data write. The bound i + 1 keeps the pair
  // inside the trace, and an empty trace leaves maskZeroed false. With mask 0 a VGA takes the
  // written bits from its latches.
  for (size_t i = 0; i + 1 < trace.size(); ++i) {
    if (trace[i].write && trace[i].port == 0x3CE && trace[i].value == 8 && trace[i + 1].write &&
        trace[i + 1].port == 0x3CF && trace[i + 1].value == 0) {
      maskZeroed = true;
    }
  }
  EXPECT_TRUE(maskZeroed);
}

TEST_F(WindowDrawingTest, ASecondSaveReplacesTheFirstAndRestoringTwiceRepeats) {
  Paint(2);
  SaveScreenArea(10, 0, 20, 40);
  Paint(5);
  SaveScreenArea(200, 0, 20, 40);
  Paint(0);
  RestoreScreenArea(10, 0, 20, 40);
  EXPECT_EQ(Pixel(5, 15), 5);  // the second picture, at the first rectangle
  Paint(0);
  // Restoring leaves the saved picture in place, so it can be put back again after clearing.
  RestoreScreenArea(10, 0, 20, 40);
  EXPECT_EQ(Pixel(5, 15), 5);
}

TEST_F(WindowDrawingTest, ScrollBandsMoveWholeBytesByTheGivenDistance) {
  // Each row painted with its own colour so moved rows can be recognised.
  for (int y = 0; y < 480; ++y) {
    // Colours repeat every 15 rows. The distance of 10 used below is no multiple of that, so a row
    // that did not move cannot pass for a moved one.
    gfx::SetColor(y % 15 + 1);
    gfx::Line(0, y, 639, y);
  }
  auto rowColour = [](int y) { return y % 15 + 1; };
  // x = 20 (not a multiple of 8), width 40: c0 = 3, n = 4, columns 2..6 = pixels 16..55.
  ScrollAreaUp(20, 100, 40, 30, 10);
  // Source rows 100..129 and target rows 90..119 overlap, so copying in the wrong order would
  // repeat rows. Row 90, for instance, must show row 100's colour, 11, and no longer its own, 1.
  for (int y = 90; y <= 119; ++y) {
    EXPECT_EQ(Pixel(16, y), rowColour(y + 10)) << y;
    EXPECT_EQ(Pixel(55, y), rowColour(y + 10)) << y;
    EXPECT_EQ(Pixel(15, y), rowColour(y)) << y;
    EXPECT_EQ(Pixel(56, y), rowColour(y)) << y;
  }
  EXPECT_EQ(Pixel(30, 120), rowColour(120));  // rows below the band keep their picture

  for (int y = 0; y < 480; ++y) {
    gfx::SetColor(y % 15 + 1);
    gfx::Line(0, y, 639, y);
  }
  // Down: rows y + rows .. y + 1 land on y + rows + distance .. y + 1 + distance.
  ScrollAreaDown(16, 200, 32, 20, 10);  // aligned: columns 1..5 = pixels 8..47
  for (int y = 211; y <= 230; ++y) {
    EXPECT_EQ(Pixel(8, y), rowColour(y - 10)) << y;
    EXPECT_EQ(Pixel(47, y), rowColour(y - 10)) << y;
    EXPECT_EQ(Pixel(48, y), rowColour(y)) << y;
  }
  // The sources start at y + 1 = 201, so the first target is row 211 and row 210 keeps its
  // picture.
  EXPECT_EQ(Pixel(20, 210), rowColour(210));
}

}  // namespace
}  // namespace toolkit_test
