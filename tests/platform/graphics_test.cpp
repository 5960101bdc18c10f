// The graphics kernel's state: viewports, images, the palette and the display memory.
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "graphics_fixture.h"

namespace {

using namespace gfx;
using graphics_test::GraphicsTest;
using graphics_test::Pixels;

// Drawing calls and GetPixel take coordinates relative to the viewport, while At and Lit read
// absolute screen positions, so relative (0, 10) is screen (100, 60).
TEST_F(GraphicsTest, ViewportOffsetsAndClips) {
  SetViewPort(100, 50, 199, 99, true);
  SetColor(9);
  Line(-20, 10, 150, 10);  // crosses both side edges
  PutPixel(0, 0, 4);
  // Relative 100 is screen column 200, one past the inclusive right edge 199.
  PutPixel(100, 0, 4);  // outside: dropped
  Pixels expected;
  for (int x = 100; x <= 199; ++x) expected.insert({x, 60});
  expected.insert({100, 50});
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(GetPixel(0, 0), 4);
  EXPECT_EQ(GetPixel(0, 10), 9);

  // Without clipping the same calls draw beyond the viewport, still relative to it.
  InitGraph();
  SetViewPort(100, 50, 199, 99, false);
  SetColor(9);
  Line(-20, 10, 150, 10);
  EXPECT_EQ(At(80, 60), 9);
  EXPECT_EQ(At(250, 60), 9);
  // The line starts at 100 - 20 = 80, so column 79 is the first one left dark.
  EXPECT_EQ(At(79, 60), 0);
  // The screen edge always cuts.
  Line(-200, 20, 700, 20);
  EXPECT_EQ(At(0, 70), 9);
  EXPECT_EQ(At(kMaxX, 70), 9);
}

TEST_F(GraphicsTest, GetAndPutImage) {
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 13; ++x) PutPixel(40 + x, 60 + y, (x * 3 + y) & 15);
  // A 4-byte header, then 20 rows of 13 pixels packed two to a byte and rounded up to 7 bytes: 144
  // in all.
  EXPECT_EQ(ImageSize(40, 60, 52, 79), 4u + 7u * 20u);
  std::vector<uint8_t> image(ImageSize(40, 60, 52, 79));
  GetImage(40, 60, 52, 79, image.data());
  // The header holds width - 1 and height - 1 as 16-bit words, low byte first.
  EXPECT_EQ(image[0] | image[1] << 8, 12);
  EXPECT_EQ(image[2] | image[3] << 8, 19);
  PutImage(300, 200, image.data(), CopyPut);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(At(300 + x, 200 + y), (x * 3 + y) & 15);
  EXPECT_EQ(At(313, 200), 0);  // the padding nibble is not drawn

  const auto before = Snapshot();
  // Placed to overlap the copy at (300, 200), so the XOR meets drawn pixels as well as blank ones.
  PutImage(305, 190, image.data(), XorPut);
  EXPECT_NE(Snapshot(), before);
  PutImage(305, 190, image.data(), XorPut);
  EXPECT_EQ(Snapshot(), before);

  // Put is cut at the viewport.
  InitGraph();
  SetViewPort(0, 0, 5, 5, true);
  PutImage(0, 0, image.data(), CopyPut);
  for (const auto& [x, y] : Lit()) EXPECT_TRUE(x <= 5 && y <= 5);
}

TEST_F(GraphicsTest, PaletteColoursAndFrameSerial) {
  EXPECT_EQ(GetPaletteEntry(6), 20);
  EXPECT_EQ(GetPaletteEntry(15), 63);
  // Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55 to the same three. 0x14 sets
  // bits 2 and 4, giving red 0xAA and green 0x55.
  EXPECT_EQ(EgaToRgb(0x3F), 0xFFFFFFu);
  EXPECT_EQ(EgaToRgb(0x07), 0xAAAAAAu);
  EXPECT_EQ(EgaToRgb(0x38), 0x555555u);
  EXPECT_EQ(EgaToRgb(0x14), 0xAA5500u);  // brown
  EXPECT_EQ(EgaToRgb(0x24), 0xFF0000u);

  // The serial is read afresh before each change, so each one has to raise it by itself.
  uint64_t serial = FrameSerial();
  SetPalette(3, 0x2A);
  EXPECT_EQ(GetPaletteEntry(3), 0x2A);
  EXPECT_GT(FrameSerial(), serial);
  serial = FrameSerial();
  SetColor(1);
  Line(0, 0, 5, 5);
  EXPECT_GT(FrameSerial(), serial);
  serial = FrameSerial();
  // The screen takes up cells 0 to 38399, so this copy lands outside the picture and still counts
  // as a change.
  LatchCopyCell(40000, 0);
  EXPECT_GT(FrameSerial(), serial);
  EXPECT_EQ(GetColor(), 1);

  // Entry 0 takes over the code that register 3 was given above, while GetBkColor reports the
  // index.
  SetBkColor(3);
  EXPECT_EQ(GetPaletteEntry(0), 0x2A);
  EXPECT_EQ(GetBkColor(), 3);

  // A new start of the graphics brings every register back to its start-up code.
  InitGraph();
  const int startUp[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPaletteEntry(i), startUp[i]) << "register " << i;
  EXPECT_EQ(GetBkColor(), 0);
}

TEST_F(GraphicsTest, LatchCopyMovesAllEightPixelsOfACell) {
  for (int x = 0; x < 8; ++x) PutPixel(16 + x, 1, x + 1);  // cell 80 + 2
  // Destination comes first, then source: the cell goes off the screen and back to cell 5, columns
  // 40 to 47 of row 0.
  LatchCopyCell(40768, 82);
  LatchCopyCell(5, 40768);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(DisplayCells()[40768 * 8 + x], x + 1);
    EXPECT_EQ(At(40 + x, 0), x + 1);
  }
}

TEST_F(GraphicsTest, ClearViewPortClearsOnlyTheViewportAndRefusesBadOnes) {
  SetFillStyle(SolidFill, 5);
  Bar(0, 0, kMaxX, kMaxY);
  SetViewPort(10, 10, 19, 14, true);
  // With the pen off the origin, the zero below shows that the clear brings it home.
  MoveTo(3, 3);
  ClearViewPort();
  EXPECT_EQ(GetX(), 0);
  SetViewPort(0, 0, kMaxX, kMaxY, true);
  size_t cleared = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) cleared += At(x, y) == 0;
  // The viewport's edges are inclusive: 10 columns by 5 rows.
  EXPECT_EQ(cleared, 50u);
  EXPECT_EQ(At(10, 10), 0);
  EXPECT_EQ(At(20, 10), 5);

  // Both calls must leave the full-screen viewport set above in force.
  SetViewPort(50, 50, 40, 60, true);  // left beyond right
  SetViewPort(0, 0, 700, 10, true);   // off the screen
  const ViewPort v = GetViewSettings();
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.right, kMaxX);
  EXPECT_EQ(v.bottom, kMaxY);
}

}  // namespace
