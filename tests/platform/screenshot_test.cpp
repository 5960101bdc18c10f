// Headless screenshots: the PNG holds the palette as set, and the pointer only when asked.
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "png_pixel.h"
#include "scratch_dir.h"

namespace platform {
namespace {

using screenshot_check::PngPixel;

TEST(Screenshot, HeadlessPngShowsThePaletteAndOptionallyThePointer) {
  ResetPlatform();
  ASSERT_TRUE(OpenDisplay({true, 2, false}));
  gfx::InitGraph();
  gfx::SetFillStyle(gfx::SolidFill, 2);
  gfx::Bar(10, 10, 19, 19);
  gfx::SetPalette(2, 0x3C);  // bright yellow in the rgbRGB code
  MouseRegisters regs;
  regs.ax = 0;
  MouseInterrupt(regs);
  regs.ax = 4;
  regs.cx = 15;
  regs.dx = 15;
  MouseInterrupt(regs);
  regs.ax = 1;
  MouseInterrupt(regs);

  const test_support::ScratchDir scratch;
  std::string plain = scratch.File("varo_plain.png");
  std::string pointer = scratch.File("varo_pointer.png");
  ASSERT_TRUE(SaveScreenshot(plain));
  ASSERT_TRUE(SaveScreenshot(pointer, true));
  uint32_t yellow = gfx::EgaToRgb(0x3C) & 0xFFFFFF;
  uint32_t white = gfx::EgaToRgb(gfx::GetPaletteEntry(15)) & 0xFFFFFF;
  EXPECT_EQ(PngPixel(plain, 10, 10), yellow);
  EXPECT_EQ(PngPixel(plain, 15, 15), yellow);
  EXPECT_EQ(PngPixel(pointer, 15, 15), white);  // under the hot spot
  EXPECT_EQ(PngPixel(pointer, 10, 10), yellow);
  EXPECT_FALSE(SaveScreenshot("/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace platform
