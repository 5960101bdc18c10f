// The smaller platform services: start-up options, the text screen, headless screenshots and
// the operator's bench actions.
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine/memory.h"
#include "machine/operator_action.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"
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
  // The list names the caller's options that take a value. "bench" is in it and gets "box";
  // "board" is not, so it is stored with an empty value and FILE1 after it stays a parameter.
  ASSERT_TRUE(ParsePlatformOptions(12, argv, options, &error, {"bench"})) << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.script, "demo.txt");
  EXPECT_EQ(options.scale, 3);
  EXPECT_EQ(options.hardwareMode, machine::ClockMode::Paced);
  EXPECT_EQ(options.other.at("bench"), "box");
  EXPECT_EQ(options.other.at("board"), "");
  EXPECT_EQ(options.parameters, (std::vector<std::string>{"IMP", "JOB1", "FILE1"}));

  // The limit of 983040 bytes is 15 * 65536, and 983041 is the first value above it. Trailing
  // letters, as in 64k, make a number invalid instead of being cut off, and the message repeats
  // the rejected text.
  struct Bad {
    std::vector<const char*> argv;
    const char* message;
  } bad[] = {
      {{"varo", "--scale", "9"}, "--scale takes 1 to 8, not 9"},
      {{"varo", "--scale=x"}, "--scale takes 1 to 8, not x"},
      {{"varo", "--hardware-speed", "slow"}, "--hardware-speed takes paced or fast, not slow"},
      {{"varo", "--script"}, "--script needs a value"},
      {{"varo", "--memory", "0"}, "--memory takes a number of bytes up to 983040, not 0"},
      {{"varo", "--memory=983041"}, "--memory takes a number of bytes up to 983040, not 983041"},
      {{"varo", "--memory", "-5"}, "--memory takes a number of bytes up to 983040, not -5"},
      {{"varo", "--memory", "64k"}, "--memory takes a number of bytes up to 983040, not 64k"},
      {{"varo", "--workspace="}, "--workspace needs a directory"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(
        ParsePlatformOptions(static_cast<int>(b.argv.size()), b.argv.data(), options, &error));
    EXPECT_EQ(error, b.message);
  }
}

// The platform's own valued options land in their fields, the caller's in `other`; both read
// their value after "=" or from the next argument.
TEST(PlatformOptions, OptionsWithAValueTakeItAfterTheSignOrAsTheNextArgument) {
  struct Case {
    const char* name;
    const char* value;
    std::function<std::string(const PlatformOptions&)> taken;
  } cases[] = {
      {"bench", "rig.ini", [](const PlatformOptions& o) { return o.other.at("bench"); }},
      {"workspace", "/tmp/w", [](const PlatformOptions& o) { return o.programRoot; }},
      {"memory", "300000", [](const PlatformOptions& o) { return std::to_string(o.heapBytes); }},
      {"script", "s.txt", [](const PlatformOptions& o) { return o.script; }},
  };
  for (const Case& c : cases) {
    const std::string option = std::string("--") + c.name;
    const std::string joined = option + "=" + c.value;
    // Both forms hold bare pointers into option and joined, so these strings must live as long as
    // the loop over the forms.
    const std::vector<std::vector<const char*>> forms = {{"varo", option.c_str(), c.value, "JOB1"},
                                                         {"varo", joined.c_str(), "JOB1"}};
    for (const std::vector<const char*>& argv : forms) {
      PlatformOptions options;
      std::string error;
      ASSERT_TRUE(ParsePlatformOptions(static_cast<int>(argv.size()), argv.data(), options, &error,
                                       {"bench"}))
          << error;
      EXPECT_EQ(c.taken(options), c.value) << argv[1];
      EXPECT_EQ(options.parameters, (std::vector<std::string>{"JOB1"})) << argv[1];
    }
    // With the option as the last argument there is no next one to take, and the parser must
    // report that instead of reading past the count.
    const char* alone[] = {"varo", option.c_str()};
    PlatformOptions options;
    std::string error;
    EXPECT_FALSE(ParsePlatformOptions(2, alone, options, &error, {"bench"}));
    EXPECT_EQ(error, option + " needs a value");
  }
  // An option of the caller's that it did not name as valued takes no value: the next argument
  // stays a parameter.
  const char* argv[] = {"varo", "--bench", "rig.ini"};
  PlatformOptions options;
  ASSERT_TRUE(ParsePlatformOptions(3, argv, options));
  EXPECT_EQ(options.other.at("bench"), "");
  EXPECT_EQ(options.parameters, (std::vector<std::string>{"rig.ini"}));
}

TEST(PlatformOptions, HeadlessStartRunsFastWithTheScriptAndParameters) {
  const test_support::ScratchDir scratch;
  std::string script = scratch.File("varo_start_script.txt");
  std::FILE* file = std::fopen(script.c_str(), "w");
  std::fputs("key F1\n", file);
  // Closing the file flushes the line to disk before StartPlatform reads the script.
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
  // A script that cannot be read makes the whole start fail, with the reason in error.
  options.script = script + ".missing";
  EXPECT_FALSE(StartPlatform(options, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// The program directory and the heap come from the options and are set once, by the start.
TEST(PlatformOptions, StartSetsTheProgramDirectoryAndTheHeap) {
  const test_support::ScratchDir scratch;
  const std::filesystem::path workspace = scratch.File("varo_workspace");
  std::filesystem::create_directories(workspace);
  PlatformOptions options;
  options.headless = true;
  options.programRoot = workspace.string();
  options.heapBytes = 300000;
  std::string error;
  ASSERT_TRUE(StartPlatform(options, &error)) << error;
  // The root is expected in canonical form, with links and dot segments resolved, so the expected
  // path goes through the same step.
  EXPECT_EQ(std::filesystem::path(dos::ProgramRoot()),
            std::filesystem::weakly_canonical(workspace));
  EXPECT_EQ(machine::TheMemory().FreeBytes(), 300000u);
  // A bare file name must land in the program directory, not in the directory the test runs in.
  ASSERT_TRUE(dos::WriteFile("VARO.STP", "x", 1));
  EXPECT_TRUE(std::filesystem::exists(workspace / "VARO.STP"));

  // Without them: the current directory and the default heap.
  options.programRoot.clear();
  // A heap size of 0 stands for the default from PlatformConfig, as an empty program root stands
  // for the current directory.
  options.heapBytes = 0;
  ASSERT_TRUE(StartPlatform(options, &error)) << error;
  EXPECT_EQ(std::filesystem::path(dos::ProgramRoot()),
            std::filesystem::weakly_canonical(std::filesystem::current_path()));
  EXPECT_EQ(machine::TheMemory().FreeBytes(), PlatformConfig().heapBytes);

  // A missing directory is an error; the start does not create it.
  options.programRoot = (workspace / "missing").string();
  EXPECT_FALSE(StartPlatform(options, &error));
  EXPECT_EQ(error, "the program directory " + options.programRoot + " does not exist");
}

int QuitHandlerCalls = 0;
void CountQuit() {
  ++QuitHandlerCalls;
}

// SIGINT, SIGTERM and SIGHUP end the program the way a closed window does: at the next poll,
// through the quit handler, once.
TEST(QuitSignals, ASignalReachesTheQuitHandlerAtTheNextPoll) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The reset drops the handler and any earlier request, so each signal starts from a clean
    // state and the handler is set again.
    ResetPlatform();
    QuitHandlerCalls = 0;
    SetQuitHandler(CountQuit);
    InstallQuitSignals();
    PollInput();
    EXPECT_FALSE(QuitRequested());
    // raise returns only after the signal handler has run in this thread, so the count of 0 below
    // shows that the signal merely left a request.
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(QuitHandlerCalls, 0) << "the handler runs from a poll, not from the signal";
    // The first poll runs the quit handler; the second must not run it again.
    PollInput();
    PollInput();
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitHandlerCalls, 1) << signal;
  }
  // A fresh machine forgets a signal of the last run.
  ResetPlatform();
  EXPECT_FALSE(QuitRequested());
}

TEST(QuitSignals, TheWaitEndsWithTheSignalAndRequestsQuit) {
  ResetPlatform();
  InstallQuitSignals();
  // The signal is sent to this very thread, so it interrupts the thread that is waiting and not
  // the sender.
  const pthread_t waiter = ::pthread_self();
  std::thread sender([waiter] {
    // The pause gives the main thread time to enter the wait, so that this half tests a signal
    // arriving during it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::pthread_kill(waiter, SIGTERM);
  });
  WaitForQuitSignal();
  sender.join();
  EXPECT_TRUE(QuitRequested());
  // A signal that came before the wait ends it at once.
  ResetPlatform();
  // The signal handlers are not installed again here. They have to outlive ResetPlatform, because
  // the default action of SIGINT would end the test process.
  ASSERT_EQ(::raise(SIGINT), 0);
  WaitForQuitSignal();
  EXPECT_TRUE(QuitRequested());
}

TEST(TextScreen, PrintsLinesAndDoesNotWaitWithoutATerminal) {
  // With standard input on /dev/null there is no terminal to ask, so the wait returns 0 at once.
  // The redirection lasts for the rest of the process.
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  TextScreenWriteLine("Not enough memory: 12 \xEA");
  EXPECT_EQ(TextScreenWaitKey(), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  // The byte EA goes out as the UTF-8 omega, while TextScreenLines keeps the line in code page 437
  // as it was written.
  EXPECT_EQ(printed, "Not enough memory: 12 \u03A9\n");
  ASSERT_EQ(TextScreenLines().size(), 1u);
  EXPECT_EQ(TextScreenLines()[0], "Not enough memory: 12 \xEA");
}

// On a terminal the wait takes one key, without Enter.
TEST(TextScreen, WaitsForOneKeyOnATerminal) {
  int master = -1;
  // forkpty makes a new terminal the child's standard input and gives the parent its other end, so
  // the test does not depend on how it was started.
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(5);  // a wait that never ends fails the test instead of hanging it
    // _exit leaves the child without running the test framework's cleanup a second time; the exit
    // status carries the result to the parent.
    _exit(TextScreenWaitKey() == 'x' ? 0 : 1);
  }
  usleep(100000);  // let the child switch the terminal to single keys first
  // No newline follows, so a terminal still in line mode would hold the key back until the alarm
  // went off.
  ASSERT_EQ(write(master, "x", 1), 1);
  int status = -1;
  waitpid(child, &status, 0);
  close(master);
  // A child killed by the alarm ended through a signal, so WIFEXITED is false and the test stops
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Screenshot, HeadlessPngShowsThePaletteAndOptionallyThePointer) {
  ResetPlatform();
  ASSERT_TRUE(OpenDisplay({true, 2, false}));
  gfx::InitGraph();
  gfx::SetFillStyle(gfx::SolidFill, 2);
  gfx::Bar(10, 10, 19, 19);
  // The palette changes after the bar is drawn. The picture holds colour numbers, so the
  // screenshot must show the bar in the new colour without a redraw.
  gfx::SetPalette(2, 0x3C);  // bright yellow in the rgbRGB code
  MouseRegisters regs;
  // The order matters: function 0 resets the driver and hides and centres the pointer, 4 moves it
  // to 15, 15 inside the bar, and 1 shows it.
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
  // The mask drops the top byte, since PngPixel returns plain 0xRRGGBB. The expected colours come
  // from the platform's own palette functions.
  uint32_t yellow = gfx::EgaToRgb(0x3C) & 0xFFFFFF;
  uint32_t white = gfx::EgaToRgb(gfx::GetPaletteEntry(15)) & 0xFFFFFF;
  EXPECT_EQ(PngPixel(plain, 10, 10), yellow);
  // The pointer is visible by now, yet the first file must show the bar here: it is drawn in only
  // when the second argument asks for it.
  EXPECT_EQ(PngPixel(plain, 15, 15), yellow);
  EXPECT_EQ(PngPixel(pointer, 15, 15), white);  // under the hot spot
  EXPECT_EQ(PngPixel(pointer, 10, 10), yellow);
  EXPECT_FALSE(SaveScreenshot("/nonexistent-dir/x.png"));
}

TEST(OperatorActions, GoToTheInstalledBenchOrNowhere) {
  machine::OperatorAction(machine::OperatorActionKind::AttachMass,
                          10.0);  // nobody installed: nothing happens
  // The handler collects the calls here by reference, in the order in which they arrive.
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
  // The handler refers to the local vector, so it has to be removed before the test returns; a
  // later action would otherwise write to a destroyed object.
  machine::SetOperatorActionHandler(nullptr);
}

}  // namespace
}  // namespace platform
