// The smaller platform services: start-up options, the text screen, headless screenshots and
// the operator's bench actions.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/mouse.h"
#include "machine/operator_action.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "png_pixel.h"
#include "scratch_dir.h"

namespace platform {
namespace {

using screenshot_check::PngPixel;

TEST(PlatformOptions, DoubleDashOptionsAreTakenAndTheRestIsTheProgramsCommandLine) {
  const char* argv[] = {"varo",  "--headless",  "IMP",     "--script=demo.txt",
                        "JOB1",  "--scale",     "3",       "--hardware-speed",
                        "paced", "--bench=box", "--board", "FILE1"};
  PlatformOptions options;
  std::string error;
  ASSERT_TRUE(ParsePlatformOptions(12, argv, options, &error)) << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.script, "demo.txt");
  EXPECT_EQ(options.scale, 3);
  EXPECT_EQ(options.hardwareMode, machine::ClockMode::Paced);
  EXPECT_EQ(options.other.at("bench"), "box");
  EXPECT_EQ(options.other.at("board"), "");
  EXPECT_EQ(options.parameters, (std::vector<std::string>{"IMP", "JOB1", "FILE1"}));

  struct Bad {
    std::vector<const char*> argv;
    const char* message;
  } bad[] = {
      {{"varo", "--scale", "9"}, "--scale takes 1 to 8, not 9"},
      {{"varo", "--scale=x"}, "--scale takes 1 to 8, not x"},
      {{"varo", "--hardware-speed", "slow"}, "--hardware-speed takes paced or fast, not slow"},
      {{"varo", "--script"}, "--script needs a value"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(
        ParsePlatformOptions(static_cast<int>(b.argv.size()), b.argv.data(), options, &error));
    EXPECT_EQ(error, b.message);
  }
}

TEST(PlatformOptions, OptionsWithAValueTakeItAfterTheSignOrAsTheNextArgument) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{"bench", "rig.ini"}, {"workspace", "/tmp/w"}, {"memory", "300000"}};
  for (const Case& c : cases) {
    const std::string option = std::string("--") + c.name;
    const std::string joined = option + "=" + c.value;
    const std::vector<std::vector<const char*>> forms = {{"varo", option.c_str(), c.value, "JOB1"},
                                                         {"varo", joined.c_str(), "JOB1"}};
    for (const std::vector<const char*>& argv : forms) {
      PlatformOptions options;
      std::string error;
      ASSERT_TRUE(ParsePlatformOptions(static_cast<int>(argv.size()), argv.data(), options, &error))
          << error;
      EXPECT_EQ(options.other.at(c.name), c.value) << argv[1];
      EXPECT_EQ(options.parameters, (std::vector<std::string>{"JOB1"})) << argv[1];
    }
    const char* alone[] = {"varo", option.c_str()};
    PlatformOptions options;
    std::string error;
    EXPECT_FALSE(ParsePlatformOptions(2, alone, options, &error));
    EXPECT_EQ(error, option + " needs a value");
  }
}

TEST(PlatformOptions, HeadlessStartRunsFastWithTheScriptAndParameters) {
  const test_support::ScratchDir scratch;
  std::string script = scratch.File("varo_start_script.txt");
  std::FILE* file = std::fopen(script.c_str(), "w");
  std::fputs("key F1\n", file);
  std::fclose(file);
  PlatformOptions options;
  options.headless = true;
  options.script = script;
  options.parameters = {"IMP"};
  std::string error;
  ASSERT_TRUE(StartPlatform(options, &error)) << error;
  EXPECT_FALSE(DisplayIsWindow());
  EXPECT_EQ(machine::TheClock().UiMode(), machine::ClockMode::Fast);
  EXPECT_EQ(dos::ParamStr(1), "IMP");
  EXPECT_EQ(BiosReadKey(), 0x3B00);
  options.script = script + ".missing";
  EXPECT_FALSE(StartPlatform(options, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(TextScreen, PrintsLinesAndDoesNotWaitWithoutATerminal) {
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  TextScreenWriteLine("Not enough memory: 12 \xEA");
  EXPECT_EQ(TextScreenWaitKey(), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Not enough memory: 12 \u03A9\n");
  ASSERT_EQ(TextScreenLines().size(), 1u);
  EXPECT_EQ(TextScreenLines()[0], "Not enough memory: 12 \xEA");
}

// On a terminal the wait takes one key, without Enter.
TEST(TextScreen, WaitsForOneKeyOnATerminal) {
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(5);  // a wait that never ends fails the test instead of hanging it
    _exit(TextScreenWaitKey() == 'x' ? 0 : 1);
  }
  usleep(100000);  // let the child switch the terminal to single keys first
  ASSERT_EQ(write(master, "x", 1), 1);
  int status = -1;
  waitpid(child, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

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

TEST(OperatorActions, GoToTheInstalledBenchOrNowhere) {
  machine::OperatorAction(machine::OperatorActionKind::AttachMass, 10.0);  // nobody installed: nothing happens
  std::vector<std::pair<machine::OperatorActionKind, double>> seen;
  machine::SetOperatorActionHandler([&](machine::OperatorActionKind kind, double value) {
    seen.push_back({kind, value});
  });
  machine::OperatorAction(machine::OperatorActionKind::MountInBox, 25.5);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, machine::OperatorActionKind::MountInBox);
  EXPECT_EQ(seen[0].second, 25.5);
  EXPECT_EQ(seen[1].first, machine::OperatorActionKind::RestoreDevice);
  machine::SetOperatorActionHandler(nullptr);
}

}  // namespace
}  // namespace platform
