/*
 * Feeds small scripts to the platform and checks what a program sees through the BIOS key and
 * mouse calls. LoadScriptText reads the whole text and installs it only if every line is good;
 * later polls and key reads then bring its events in order. Once the script has run out, a further
 * poll requests the quit and runs the quit handler. This state is shared by the process, so each
 * test that loads a script or asks for a quit begins with ResetPlatform.
 */
#include "platform/script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bios.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace platform {
namespace {

// One reading of the mouse: button bits (1 left, 2 right) and the position in screen pixels.
struct MouseSeen {
  uint16_t buttons, x, y;
  bool operator==(const MouseSeen&) const = default;
};

MouseSeen ReadMouse() {
  MouseRegisters regs;
  regs.ax = 3;
  MouseInterrupt(regs);
  return {regs.bx, regs.cx, regs.dx};
}

// Function 0 resets the driver, so the readings that follow do not depend on an earlier test.
void ResetMouse() {
  MouseRegisters regs;
  regs.ax = 0;
  MouseInterrupt(regs);
}

TEST(ScriptKeys, NamesGiveKeyWords) {
  struct Case {
    const char* name;
    // Zero marks an unknown name, as for F11. Case does not matter in "alt+p", but a single letter
    // keeps it: "a" is 0x1E61, "A" is 0x1E41. A hexadecimal number is taken as the word itself.
    uint16_t word;
  } cases[] = {
      {"F1", 0x3B00},     {"Shift+F4", 0x5700},  {"Alt+P", 0x1900},   {"alt+p", 0x1900},
      {"Esc", 283},       {"Enter", 0x1C0D},     {"Tab", 0x0F09},     {"Shift+Tab", 0x0F00},
      {"Space", 0x3920},  {"Ctrl+Left", 0x7300}, {"PgDn", 0x5100},    {"Del", 0x5300},
      {"a", 0x1E61},      {"A", 0x1E41},         {"Shift+1", 0x0221}, {"Alt+2", 0x7900},
      {"0x3B00", 0x3B00}, {"Backspace", 0x0E08}, {"F11", 0},          {"Hyper+X", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptKeyWord(c.name), c.word) << c.name;
}

TEST(Script, BadLinesAreNamedAndNothingIsInstalled) {
  ResetPlatform();
  std::string error;
  EXPECT_FALSE(LoadScriptText("key F1\n\n# fine\nmove 10\n", &error));
  EXPECT_EQ(error, "line 4: move takes X Y");
  EXPECT_FALSE(LoadScriptText("key F99", &error));
  EXPECT_EQ(error, "line 1: unknown key F99");
  EXPECT_FALSE(LoadScriptText("jump 3", &error));
  // The good first line of the first text must not have been kept, or a key would still be pending
  // here.
  EXPECT_TRUE(ScriptFinished());
  PollInput();
  EXPECT_FALSE(QuitRequested());
}

TEST(Script, EventsArriveInOrderOnePerPoll) {
  ResetPlatform();
  // The two escaped bytes are one UTF-8 character, so "Ab" with the space and the omega makes four
  // key words.
  ASSERT_TRUE(LoadScriptText("key F1\ntype Ab \xCE\xA9\nkey Alt+P\n"));
  EXPECT_EQ(BiosReadKey(), 0x3B00);
  EXPECT_EQ(BiosReadKey(), 0x1E41);
  EXPECT_EQ(BiosReadKey(), 0x3062);
  EXPECT_EQ(BiosReadKey(), 0x3920);
  EXPECT_EQ(BiosReadKey(), 0x00EA);  // omega, the ohm sign
  EXPECT_FALSE(QuitRequested());
  EXPECT_EQ(BiosReadKey(), 0x1900);
  // Reading the last key does not end the script; it takes one more poll to find that nothing is
  // left.
  PollInput();
  EXPECT_TRUE(ScriptFinished());
  EXPECT_TRUE(QuitRequested());  // the script has run out: a headless run ends
}

int QuitHandlerCalls = 0;
// Polls again on its way out, as the program's exit path does.
void CountQuit() {
  ++QuitHandlerCalls;
  // This poll must not call the handler again while it is running, which the count of 1 in the
  // tests confirms.
  PollInput();
}

TEST(QuitHandler, RunsOnceAtThePollAfterAQuitRequestAndNotAfterAReset) {
  ResetPlatform();
  QuitHandlerCalls = 0;
  SetQuitHandler(CountQuit);
  PollInput();
  EXPECT_EQ(QuitHandlerCalls, 0);
  RequestQuit();  // what a closed window does
  EXPECT_EQ(QuitHandlerCalls, 0);
  PollInput();
  // The quit is still requested at this second poll, yet the handler must not run again.
  PollInput();
  EXPECT_EQ(QuitHandlerCalls, 1);
  EXPECT_EQ(BiosReadKey(),
            platform::kKeyEsc);  // a handler that came back leaves key reads unwinding

  ResetPlatform();
  RequestQuit();
  PollInput();
  // The counter was not cleared, so 1 is still the call from before the reset.
  EXPECT_EQ(QuitHandlerCalls, 1) << "the reset dropped the handler";
}

TEST(QuitHandler, RunsWhenTheScriptHasRunOut) {
  ResetPlatform();
  QuitHandlerCalls = 0;
  SetQuitHandler(CountQuit);
  ASSERT_TRUE(LoadScriptText("key F1\n"));
  EXPECT_EQ(BiosReadKey(), 0x3B00);
  EXPECT_EQ(QuitHandlerCalls, 0);
  PollInput();
  EXPECT_EQ(QuitHandlerCalls, 1);
}

TEST(Script, ClickIsSeenPressedThenReleasedByAPollingProgram) {
  ResetPlatform();
  ResetMouse();
  // Positions are clamped to the screen: 700, -5 becomes 639, 0. The release has no position of
  // its own and stays at 3, 4.
  ASSERT_TRUE(LoadScriptText("click 100 50\nclick right 700 -5\npress 3 4\nrelease\n"));
  std::vector<MouseSeen> seen;
  for (int i = 0; i < 12; ++i) {
    // What the event loop does on each pass: ask for a key, then for the mouse.
    uint16_t key;
    BiosKeyAvailable(&key);
    MouseSeen now = ReadMouse();
    // Only changes are kept, so idle passes add nothing, while a press lost behind its release
    // would leave the list one entry short.
    if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
  }
  std::vector<MouseSeen> expected = {
      {1, 100, 50}, {0, 100, 50}, {2, 639, 0}, {0, 639, 0}, {1, 3, 4}, {0, 3, 4},
  };
  EXPECT_EQ(seen, expected);
}

TEST(Script, WaitsCountVirtualTimeAndScreenshotsAreWritten) {
  ResetPlatform();
  gfx::InitGraph();
  const test_support::ScratchDir scratch;
  std::string png = scratch.File("varo_script_shot.png");
  ASSERT_TRUE(LoadScriptText("wait 500\nkey Esc\nscreenshot " + png + "\n"));
  uint64_t start = machine::TheClock().NowUs();
  EXPECT_EQ(BiosReadKey(), 283);
  // The time is read from the machine's clock, in microseconds: the wait of 500 ms must take at
  // least 500000, with 10 ms of slack above.
  EXPECT_GE(machine::TheClock().NowUs() - start, 500000u);
  EXPECT_LT(machine::TheClock().NowUs() - start, 510000u);
  // The screenshot line comes after the key, so another poll is needed to carry it out.
  PollInput();
  EXPECT_TRUE(std::filesystem::exists(png));
  EXPECT_GT(std::filesystem::file_size(png), 100u);
}

// A folder where the picture goes: the script goes on, and standard error says what is missing.
TEST(Script, AScreenshotThatCannotBeWrittenIsTold) {
  ResetPlatform();
  gfx::InitGraph();
  const test_support::ScratchDir scratch;
  const std::string png = scratch.File("shot.png");
  // A directory that already has the picture's name makes writing the file fail, whatever
  // permissions the test runs with.
  std::filesystem::create_directory(png);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadScriptText("screenshot " + png + "\nkey Esc\n"));
  EXPECT_EQ(BiosReadKey(), 283);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "screenshot " + png + " could not be written\n");
}

}  // namespace
}  // namespace platform
