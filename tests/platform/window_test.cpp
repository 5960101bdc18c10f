// The real SDL window on a private X server, driven by xdotool as an operator would.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hardware/speaker.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "png_pixel.h"
#include "scratch_dir.h"
#include "x_server.h"

// Under LeakSanitizer: the session bus library keeps its connection data until exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\n";
}

namespace platform {
namespace {

using screenshot_check::PngPixel;

using test_support::OnPath;
using test_support::Shell;
using test_support::XServer;

// One server for the whole test program: the window layer keeps its X connection for the
// life of the process.
bool StartSharedServer() {
  static XServer server;
  static bool started = server.Start();
  return started;
}

// Polls the way the program's event loop does, until the keys came or time is up.
std::vector<uint16_t> CollectKeys(size_t count) {
  std::vector<uint16_t> keys;
  uint64_t deadline = machine::TheClock().WallUs() + 10000000;
  while (keys.size() < count && machine::TheClock().WallUs() < deadline) {
    uint16_t key;
    if (BiosKeyAvailable(&key))
      keys.push_back(BiosReadKey());
    else
      machine::TheClock().IdlePass();
  }
  return keys;
}

TEST(Window, KeysAndMouseFromXdotoolReachTheBiosAndThePictureIsShown) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
  ASSERT_TRUE(StartSharedServer());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  ResetPlatform({machine::ClockMode::Paced, machine::ClockMode::Fast});
  gfx::InitGraph();
  gfx::SetFillStyle(gfx::SolidFill, 4);
  gfx::Bar(0, 0, 99, 99);
  MouseRegisters regs;
  regs.ax = 0;
  MouseInterrupt(regs);
  regs.ax = 1;
  MouseInterrupt(regs);
  std::string error;
  ASSERT_TRUE(OpenDisplay({false, 2, false}, &error)) << error;

  std::string window = Shell("xdotool search --sync --name '^VARO$' 2>/dev/null | head -n 1");
  ASSERT_FALSE(window.empty());
  Shell("xdotool windowfocus --sync " + window);
  Shell(
      "xdotool key --delay 30 F1 shift+F4 ctrl+F10 alt+p Escape Tab shift+Tab Return space a "
      "shift+z 1 ctrl+Left Up Delete");
  std::vector<uint16_t> expected = {0x3B00, 0x5700, 0x6700, 0x1900, 0x011B, 0x0F09, 0x0F00, 0x1C0D,
                                    0x3920, 0x1E61, 0x2C5A, 0x0231, 0x7300, 0x4800, 0x5300};
  EXPECT_EQ(CollectKeys(expected.size()), expected);

  // A click at window pixel 200, 150 is screen pixel 100, 75 at scale 2; the press is seen
  // before the release.
  Shell("xdotool mousemove --window " + window + " 200 150 click 1");
  std::vector<uint16_t> buttons;
  uint64_t deadline = machine::TheClock().WallUs() + 10000000;
  while (machine::TheClock().WallUs() < deadline) {
    regs.ax = 3;
    MouseInterrupt(regs);
    if (buttons.empty() ? regs.bx != 0 : buttons.back() != regs.bx) buttons.push_back(regs.bx);
    if (buttons.size() == 2) break;
    machine::TheClock().IdlePass();
  }
  EXPECT_EQ(buttons, (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(regs.cx, 100);
  EXPECT_EQ(regs.dx, 75);

  // What the window shows: the bar in palette colour 4, scaled by 2, and the arrow's first
  // white pixel under the hot spot.
  uint32_t red = gfx::EgaToRgb(gfx::GetPaletteEntry(4)) & 0xFFFFFF;
  uint32_t white = gfx::EgaToRgb(gfx::GetPaletteEntry(15)) & 0xFFFFFF;
  uint32_t background = gfx::EgaToRgb(gfx::GetPaletteEntry(0)) & 0xFFFFFF;
  ASSERT_NE(red, background);
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadWindowPixels(shown, width, height));
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 960);
  EXPECT_EQ(shown[0], red);
  EXPECT_EQ(shown[199 * width + 199], red);  // screen pixel 99, 99
  EXPECT_EQ(shown[200 * width + 201], background);
  EXPECT_EQ(shown[150 * width + 200], white);  // the pointer
  EXPECT_EQ(shown[151 * width + 201], white);

  const test_support::ScratchDir scratch;
  std::string png = scratch.File("varo_window_shot.png");
  ASSERT_TRUE(SaveScreenshot(png, true));
  int pngWidth = 0, pngHeight = 0;
  EXPECT_EQ(PngPixel(png, 50, 50, &pngWidth, &pngHeight), red);
  EXPECT_EQ(pngWidth, 640);
  EXPECT_EQ(pngHeight, 480);
  EXPECT_EQ(PngPixel(png, 100, 75, &pngWidth, &pngHeight), white);
  EXPECT_EQ(PngPixel(png, 300, 300, &pngWidth, &pngHeight), background);

  // An unchanged picture is not presented again, however long the program idles; a change is
  // presented by the idle loop itself.
  uint64_t frames = PresentedFrames();
  for (int i = 0; i < 100; ++i) {
    uint16_t key;
    BiosKeyAvailable(&key);
    machine::TheClock().IdlePass();
  }
  EXPECT_EQ(PresentedFrames(), frames);
  gfx::PutPixel(320, 240, 14);
  for (int i = 0; i < 100; ++i) {
    uint16_t key;
    BiosKeyAvailable(&key);
    machine::TheClock().IdlePass();
  }
  EXPECT_EQ(PresentedFrames(), frames + 1);
  ASSERT_TRUE(ReadWindowPixels(shown, width, height));
  EXPECT_EQ(shown[480 * width + 640], gfx::EgaToRgb(gfx::GetPaletteEntry(14)) & 0xFFFFFF);

  // Closing the window is reported, not acted on.
  EXPECT_FALSE(QuitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  WaitForWindowClose();  // what a tool showing a finished picture does
  EXPECT_TRUE(QuitRequested());
  CloseDisplay();
}

// Pumps the window until its renderer has the size, or time is up.
bool WaitForWindowSize(int width, int height) {
  uint64_t deadline = machine::TheClock().WallUs() + 10000000;
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  while (machine::TheClock().WallUs() < deadline) {
    PollInput();
    machine::TheClock().IdlePass();
    if (ReadWindowPixels(shown, w, h) && w == width && h == height) return true;
  }
  return false;
}

// The button state and position the driver reports once both buttons changes came.
void ClickAndRead(const std::string& window, int x, int y, uint16_t& cx, uint16_t& dx) {
  Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
  MouseRegisters regs;
  std::vector<uint16_t> buttons;
  uint64_t deadline = machine::TheClock().WallUs() + 10000000;
  while (machine::TheClock().WallUs() < deadline && buttons.size() < 2) {
    regs.ax = 3;
    MouseInterrupt(regs);
    if (buttons.empty() ? regs.bx != 0 : buttons.back() != regs.bx) buttons.push_back(regs.bx);
    machine::TheClock().IdlePass();
  }
  cx = regs.cx;
  dx = regs.dx;
}

// A window made larger keeps the picture at a whole scale, centred between black bars, and the
// mouse still lands on the screen pixel under it; Alt+Enter goes to full screen and back
// without reaching the program.
TEST(Window, AResizedWindowKeepsThePictureSharpAndTheMouseMapped) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
  ASSERT_TRUE(StartSharedServer());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ResetPlatform({machine::ClockMode::Paced, machine::ClockMode::Fast});
  gfx::InitGraph();
  gfx::SetFillStyle(gfx::SolidFill, 4);
  gfx::Bar(0, 0, 99, 99);
  MouseRegisters regs;
  regs.ax = 0;
  MouseInterrupt(regs);
  std::string error;
  ASSERT_TRUE(OpenDisplay({false, 1, false}, &error)) << error;
  std::string window = Shell("xdotool search --sync --name '^VARO$' 2>/dev/null | head -n 1");
  ASSERT_FALSE(window.empty());

  // Inside the X screen (1400 x 1050), so that the pointer reaches every part of it.
  Shell("xdotool windowmove --sync " + window + " 0 0");
  Shell("xdotool windowsize --sync " + window + " 1380 1000");
  ASSERT_TRUE(WaitForWindowSize(1380, 1000));
  const uint32_t red = gfx::EgaToRgb(gfx::GetPaletteEntry(4)) & 0xFFFFFF;
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadWindowPixels(shown, width, height));
  // Scale 2, centred: the picture's top-left corner at 50, 20.
  EXPECT_EQ(shown[20 * width + 50], red);
  EXPECT_EQ(shown[(20 + 199) * width + 50 + 199], red);  // screen pixel 99, 99
  EXPECT_EQ(shown[20 * width + 49], 0u) << "no bar left of the picture";
  EXPECT_EQ(shown[19 * width + 50], 0u) << "no bar above the picture";
  EXPECT_EQ(shown[(20 + 200) * width + 50 + 200],
            gfx::EgaToRgb(gfx::GetPaletteEntry(0)) & 0xFFFFFF);

  uint16_t x = 0, y = 0;
  ClickAndRead(window, 50 + 200, 20 + 150, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 75);
  ClickAndRead(window, 5, 990, x, y);
  EXPECT_EQ(x, 0) << "a click on the bar is held to the screen's edge";
  EXPECT_EQ(y, 479);

  EXPECT_FALSE(IsFullScreen());
  Shell("xdotool windowfocus --sync " + window);
  Shell("xdotool key --window " + window + " alt+Return");
  uint64_t deadline = machine::TheClock().WallUs() + 10000000;
  while (!IsFullScreen() && machine::TheClock().WallUs() < deadline) {
    PollInput();
    machine::TheClock().IdlePass();
  }
  EXPECT_TRUE(IsFullScreen());
  uint16_t key = 0;
  EXPECT_FALSE(BiosKeyAvailable(&key)) << "the program saw " << std::hex << key;
  EXPECT_TRUE(ToggleFullScreen());
  EXPECT_FALSE(IsFullScreen());
  CloseDisplay();
}

// Polls and idles as the program's event loop does, for `ms` of wall time.
void PumpFor(int ms) {
  const uint64_t end = machine::TheClock().WallUs() + uint64_t(ms) * 1000;
  while (machine::TheClock().WallUs() < end) {
    PollInput();
    machine::TheClock().IdlePass();
  }
}

// Alt+Enter on a server without a window manager, which nobody asks to make the window full
// screen: the window covers the X screen (1400 x 1050) with the whole picture at scale 2, centred,
// and on the second Alt+Enter it has its own size and the whole picture again. The picture's
// corners are marked in yellow.
TEST(Window, AltEnterWithoutAWindowManagerShowsTheWholePictureBothWays) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
  ASSERT_TRUE(StartSharedServer());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ResetPlatform({machine::ClockMode::Paced, machine::ClockMode::Fast});
  gfx::InitGraph();
  gfx::PutPixel(0, 0, 14);
  gfx::PutPixel(gfx::kMaxX, gfx::kMaxY, 14);
  std::string error;
  ASSERT_TRUE(OpenDisplay({false, 1, false}, &error)) << error;
  const std::string window = Shell("xdotool search --sync --name '^VARO$' 2>/dev/null | head -n 1");
  ASSERT_FALSE(window.empty());
  Shell("xdotool windowmove --sync " + window + " 100 100");
  PumpFor(200);
  const uint32_t yellow = gfx::EgaToRgb(gfx::GetPaletteEntry(14)) & 0xFFFFFF;

  struct Case {
    bool full;
    const char* position;  // what the X server has
    const char* geometry;
    int width, height, left, top, scale;
  };
  const Case cases[] = {{true, "0,0", "1400x1050", 1400, 1050, 60, 45, 2},
                        {false, "100,100", "640x480", 640, 480, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full ? "full screen" : "back in the window");
    Shell("xdotool mousemove --window " + window + " 10 10");
    Shell("xdotool key --window " + window + " alt+Return");
    const uint64_t deadline = machine::TheClock().WallUs() + 10000000;
    while (IsFullScreen() != c.full && machine::TheClock().WallUs() < deadline) PumpFor(10);
    ASSERT_EQ(IsFullScreen(), c.full);
    PumpFor(300);
    const std::string geometry = "xdotool getwindowgeometry " + window + " | sed -n ";
    EXPECT_EQ(Shell(geometry + "'s/ *Position: \\([0-9,]*\\).*/\\1/p'"), c.position);
    EXPECT_EQ(Shell(geometry + "'s/ *Geometry: //p'"), c.geometry);
    std::vector<uint32_t> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadWindowPixels(shown, width, height));
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    const int right = c.left + gfx::kScreenWidth * c.scale - 1;
    const int bottom = c.top + gfx::kScreenHeight * c.scale - 1;
    EXPECT_EQ(shown[size_t(c.top) * width + c.left], yellow) << "the top-left corner";
    EXPECT_EQ(shown[size_t(bottom) * width + right], yellow) << "the bottom-right corner";
  }
  uint16_t key = 0;
  EXPECT_FALSE(BiosKeyAvailable(&key)) << "the program saw " << std::hex << key;
  CloseDisplay();
}

// SDL's disk audio driver writes what the window plays into a file: the error beep's first tone,
// which the program switches off at once, is played for its minimum length at its pitch.
TEST(Window, SpeakerTonesArePlayedThroughTheWindowsSound) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
  ASSERT_TRUE(StartSharedServer());
  const test_support::ScratchDir scratch;
  std::string audioFile = scratch.File("varo_audio.raw");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);

  ResetPlatform({machine::ClockMode::Paced, machine::ClockMode::Fast});
  gfx::InitGraph();
  std::string error;
  ASSERT_TRUE(OpenDisplay({false, 1, true}, &error)) << error;
  hardware::Speaker speaker;
  machine::Out(0x43, 0xB6);
  machine::Out(0x42, 1200 & 0xFF);
  machine::Out(0x42, 1200 >> 8);
  machine::Out(0x61, machine::In(0x61) | 3);
  machine::Out(0x61, machine::In(0x61) & ~3);
  // The disk driver writes from its own thread, and on a loaded machine it may write silence
  // far ahead of the tone or lag behind it: read what it wrote until the tone has started and
  // 0.1 s more has been written after it, not for a fixed while.
  auto written = [&] {
    std::vector<int16_t> all;
    if (std::FILE* f = std::fopen(audioFile.c_str(), "rb")) {
      int16_t block[4096];
      size_t got = 0;
      while ((got = std::fread(block, 2, 4096, f)) > 0) all.insert(all.end(), block, block + got);
      std::fclose(f);
    }
    return all;
  };
  auto toneWhole = [](const std::vector<int16_t>& all) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] != 0) return all.size() > i + 4410;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 300 || (!toneWhole(written()) && std::chrono::steady_clock::now() < deadline);
       ++i)
    machine::TheClock().IdlePass();
  CloseDisplay();

  const std::vector<int16_t> samples = written();
  size_t first = 0, last = 0, rises = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i] != 0 && !first) first = i;
    if (samples[i] != 0) last = i;
    if (samples[i - 1] <= 0 && samples[i] > 0) ++rises;
  }
  ASSERT_GT(first, 0u) << "no sound in " << samples.size() << " samples";
  double seconds = (last - first + 1) / 44100.0;
  EXPECT_GE(seconds, 0.039);
  EXPECT_LT(seconds, 0.060);
  EXPECT_NEAR(rises / seconds, 1193182.0 / 1200, 40.0);
}

}  // namespace
}  // namespace platform
