// Where the picture goes in a window of any size, and which screen pixel a window pixel is.
#include "platform/display.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The scale is the largest whole multiple of 640 x 480 that fits both ways: 1920 x 1080 allows 3
// across but 2 down, giving 1280 x 960 at (320, 60). Odd margins round down, so 1279 x 959 starts
// at (319, 239).
TEST(PictureFit, WholeMultiplesCentredAndSmallWindowsIn4To3) {
  const struct {
    int width, height;
    PictureRect picture;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}}, {1400, 1050, {60, 45, 1280, 960}},
      {2000, 960, {360, 0, 1280, 960}},   {800, 480, {80, 0, 640, 480}},
      {1279, 959, {319, 239, 640, 480}},  {320, 480, {0, 120, 320, 240}},
      {600, 300, {100, 0, 400, 300}},     {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PictureRect got = FitPicture(c.width, c.height);
    EXPECT_EQ(got, c.picture) << c.width << " x " << c.height << ": " << got.x << ", " << got.y
                              << ", " << got.width << " x " << got.height;
  }
}

// Offsets from the picture's corner scale to 640 x 480 and round down: in doubled, (322, 63) is 2
// and 3 pixels in, giving (1, 1). Points on the bars clamp to the nearest edge.
TEST(PictureFit, WindowPixelsMapToScreenPixelsThroughTheScale) {
  const PictureRect doubled{320, 60, 1280, 960};
  // At half size each window pixel steps two screen pixels, so the last one gives 638, 478.
  const PictureRect halved{0, 120, 320, 240};
  const struct {
    PictureRect picture;
    int windowX, windowY, x, y;
  } cases[] = {
      {doubled, 320, 60, 0, 0},      {doubled, 321, 61, 0, 0},
      {doubled, 322, 63, 1, 1},      {doubled, 1599, 1019, 639, 479},
      {doubled, 0, 0, 0, 0},         {doubled, 1919, 1079, 639, 479},  // on the bars
      {doubled, 960, 540, 320, 240}, {halved, 160, 240, 320, 240},
      {halved, 319, 359, 638, 478},  {PictureRect{}, 5, 5, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 exposes an output left unset, since 0 is an expected answer, even for the
    // empty picture.
    int x = -1, y = -1;
    WindowToScreen(c.picture, c.windowX, c.windowY, x, y);
    EXPECT_EQ(x, c.x) << c.windowX << ", " << c.windowY;
    EXPECT_EQ(y, c.y) << c.windowX << ", " << c.windowY;
  }
}

}  // namespace
}  // namespace platform
