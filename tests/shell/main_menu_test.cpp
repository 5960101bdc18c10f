#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/input_settings.h"
#include "dialogs/switch_box.h"
#include "hardware/speaker.h"
#include "machine/ports.h"
#include "measurements/measurement_entries.h"
#include "modules/generator/generator_level.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/keyboard.h"
#include "shell/launch.h"
#include "shell/setup.h"
#include "shell_fixture.h"

namespace {

using namespace toolkit;
using shell_test::ShellTest;

struct Item {
  const char* text;
  int code;
};
struct Title {
  int row, column, flags;
  char hotKey;
  const char* title;
  std::vector<Item> items;  // empty: a direct command
  int directCode;
};

TEST(MainMenuTable, TitlesItemsAndCodes) {
  const Title expected[] = {
      {34,
       10,
       Enabled,
       'D',
       "&Disk",
       {{" &Mkdir ", 22},
        {" C&hdir ", 23},
        {" Set&up ", 24},
        {" &Calibration ", 21},
        {" E&xit ", 25}},
       0},
      {34, 68, Enabled, 'F', "&FFT", {}, 50},
      {34, 118, Enabled, 'M', "&Mls", {{"  &Analyze     ", 60}, {"  &Waterfall   ", 61}}, 0},
      {34,
       168,
       Enabled,
       'S',
       "&Sinusoidal",
       {{"  &FreqResponse ", 70},
        {"  &Impedance    ", 71},
        {"  &Parameters   ", 72},
        {"  &Distortion   ", 73},
        {"  P&olar        ", 74}},
       0},
      {34, 274, Enabled, 'R', "&RTA", {{" &Analyze     ", 80}, {" &IASCA_Scoring  ", 81}}, 0},
      {34, 324, Enabled, 'A', "&Acoustics", {{" &RT60       ", 90}, {" &Leq        ", 91}}, 0},
      {34,
       422,
       Enabled,
       'T',
       "&Tools",
       {{"&GenLev    ", 100}, {"&LCMeter   ", 101}, {"&Scope     ", 102}},
       0},
      {34, 488, Enabled, 'Q', "&QC", {}, 40},
  };
  EXPECT_STREQ(MainWindow.title, "VARO - ELECTRICAL & ACOUSTICAL TESTS");
  EXPECT_EQ(+MainWindow.top, 0);
  EXPECT_EQ(+MainWindow.left, 0);
  EXPECT_EQ(+MainWindow.height, 479);
  EXPECT_EQ(+MainWindow.width, 639);
  EXPECT_EQ(+MainWindow.noFrame, 0);
  for (int i = 0; i < 8; ++i) {
    const ControlRecord& c = MainControls[i];
    const Title& t = expected[i];
    SCOPED_TRACE(t.title);
    EXPECT_EQ(c.kind, MenuTitle);
    EXPECT_EQ(+c.row, t.row);
    EXPECT_EQ(+c.column, t.column);
    EXPECT_EQ(+c.flags, t.flags);
    EXPECT_EQ(+c.hotKey, t.hotKey);
    const auto* menu = static_cast<const MenuData*>(c.data);
    EXPECT_STREQ(menu->title, t.title);
    if (t.items.empty()) {
      EXPECT_TRUE(menu->items == nullptr);
      EXPECT_EQ(menu->menuFlags & kMenuDirectCommand, kMenuDirectCommand);
      EXPECT_EQ(menu->directCode, t.directCode);
      continue;
    }
    size_t n = 0;
    for (const MenuItem* item = menu->items; item->itemFlags != kMenuItemEnd; ++item, ++n) {
      ASSERT_LT(n, t.items.size());
      EXPECT_STREQ(item->text, t.items[n].text);
      EXPECT_EQ(item->code, t.items[n].code);
    }
    EXPECT_EQ(n, t.items.size());
  }
  EXPECT_EQ(MainControls[8].kind, Label);
  EXPECT_EQ(MainControls[9].kind, EndOfTable);
}

// The page under the menu bar says where a first session starts, on one line in the middle.
TEST(MainMenuPage, TheEmptyPageSaysHowToStart) {
  gfx::InitGraph();
  ShowWindow(MainWindow);
  const uint8_t* screen = gfx::Framebuffer();
  int inked = 0, rowsInked = 0;
  for (int y = 100; y < 460; ++y) {
    int inRow = 0;
    for (int x = 20; x < 620; ++x) inRow += screen[y * 640 + x] != screen[100 * 640 + 10];
    inked += inRow;
    rowsInked += inRow > 0;
  }
  EXPECT_GT(inked, 300) << "no text on the page";
  EXPECT_LE(rowsInked, 10) << "more than one line of text";
  const std::string hint = static_cast<const char*>(MainControls[8].data);
  EXPECT_NE(hint.find("Disk, Calibration"), std::string::npos) << hint;
  EXPECT_NE(hint.find("Ctrl+F1"), std::string::npos) << hint;
}

TEST(MainMenuKinds, CommandsSetTheKindOthersClearIt) {
  struct Case {
    int16_t code;
    uint8_t kind;
  };
  const Case cases[] = {{40, 15}, {50, 1},  {60, 3}, {61, 9}, {70, 4},  {71, 5},   {72, 6},
                        {73, 7},  {74, 14}, {80, 8}, {90, 2}, {91, 13}, {100, 16}, {102, 12}};
  for (const Case& c : cases) {
    CurrentKind = 99;
    SetCommand(MainWindow, c.code);
    UpdateCurrentKind();
    EXPECT_EQ(CurrentKind, c.kind) << "code " << c.code;
  }
  // Commands without a kind keep the last one; any other result clears it.
  for (int16_t code : {21, 22, 25, 81, 101}) {
    CurrentKind = 7;
    SetCommand(MainWindow, code);
    UpdateCurrentKind();
    EXPECT_EQ(CurrentKind, 7) << "code " << code;
  }
  MainWindow.resultKind = KeyPress;
  MainWindow.resultCode = 50;
  UpdateCurrentKind();
  EXPECT_EQ(CurrentKind, 0);
}

TEST(MainMenuKinds, LaunchKindsOpenTheirCommands) {
  const int16_t codes[16] = {-1, 50, 90, 60, 70, 71, 72, 73, 80, 61, -1, -1, 102, 91, 74, 40};
  for (uint8_t kind = 0; kind < 16; ++kind) EXPECT_EQ(LaunchCommand(kind), codes[kind]) << +kind;
  EXPECT_EQ(LaunchCommand(16), -1);
}

class MainMenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InitStartupDefaults();
    NoBoard = false;
  }
};

// The gate warning takes one key (Enter on its Ok); the module's window takes Esc. A key left
// in the ring afterwards shows which windows did not open.
TEST_F(MainMenuTest, SineCommandsAreGatedBySinCal) {
  for (int16_t code : {70, 71, 72, 73, 74, 101}) {
    SCOPED_TRACE(code);
    dos::DeleteFile("SIN.CAL");
    std::strcpy(MeasurementTag, "mls");
    Keys({platform::kKeyEnter, platform::kKeyEsc});
    DispatchCommand(code);
    EXPECT_STREQ(MeasurementTag, "mls") << "no tag without the file";
    ASSERT_TRUE(KeyWaiting()) << "the module opened anyway";
    EXPECT_EQ(ReadKey(), platform::kKeyEsc);

    Touch("SIN.CAL");
    Keys({platform::kKeyEsc});
    DispatchCommand(code);
    EXPECT_FALSE(KeyWaiting()) << "the module's window did not take Esc";
  }
}

TEST_F(MainMenuTest, TagsAreSetBeforeTheModuleRuns) {
  Touch("mls1.cal");
  Touch("rta.cal");
  struct Case {
    int16_t code;
    const char* tag;
  };
  for (const Case& c : {Case{50, "fft"}, Case{60, "mls"}, Case{61, "wtf"}, Case{80, "rta"},
                        Case{90, "t60"}, Case{91, "leq"}, Case{102, "spe"}}) {
    std::strcpy(MeasurementTag, "---");
    Keys({platform::kKeyEsc});
    DispatchCommand(c.code);
    EXPECT_STREQ(MeasurementTag, c.tag) << "code " << c.code;
    EXPECT_FALSE(KeyWaiting()) << "code " << c.code;
  }
  // These set no tag.
  for (int16_t code : {40, 81, 100}) {
    std::strcpy(MeasurementTag, "---");
    Keys({platform::kKeyEsc});
    DispatchCommand(code);
    EXPECT_STREQ(MeasurementTag, "---") << "code " << code;
  }
}

TEST_F(MainMenuTest, ExitEndsTheLoopAndUnknownCodesDoNothing) {
  QuitRequested = false;
  for (int16_t code : {0, 20, 26, 103, 255}) DispatchCommand(code);
  EXPECT_FALSE(QuitRequested);
  DispatchCommand(25);
  EXPECT_TRUE(QuitRequested);
}

// The error beep: 1200, 800 and 1000 as timer divisors, 50 ms each, one after the other.
TEST_F(MainMenuTest, CalibrationWithoutABoardOnlyBeeps) {
  hardware::Speaker speaker;
  NoBoard = true;
  Keys({platform::kKeyEsc});
  const std::vector<uint8_t> screen(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  DispatchCommand(21);
  EXPECT_TRUE(KeyWaiting()) << "a window opened without a board";
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), gfx::Framebuffer()));
  const std::vector<hardware::ToneEvent>& heard = speaker.Record();
  ASSERT_EQ(heard.size(), 6u);
  const uint64_t t = heard[0].timeUs;
  const std::vector<hardware::ToneEvent> expected = {
      {t, 1200, true},          {t + 50000, 1200, false}, {t + 50000, 800, true},
      {t + 100000, 800, false}, {t + 100000, 1000, true}, {t + 150000, 1000, false}};
  EXPECT_EQ(heard, expected);

  EXPECT_EQ(ReadKey(), platform::kKeyEsc);

  // With a board the sequence asks first and does not beep.
  speaker.ClearRecord();
  NoBoard = false;
  Keys({platform::kKeyEsc});
  DispatchCommand(21);
  EXPECT_FALSE(KeyWaiting()) << "the confirmation did not take Esc";
  EXPECT_TRUE(speaker.Record().empty());
}

TEST_F(MainMenuTest, CalibrationStopsAtCancelAndAfterAnAbortedPrepare) {
  // Cancel at "Are you sure ?": nothing else opens.
  Keys({platform::kKeyEsc, platform::kKeyEsc});
  DispatchCommand(21);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), platform::kKeyEsc);
  // Confirmed: Prepare opens and aborts, so none of the four steps takes the last Esc.
  Keys({platform::kKeyEnter, platform::kKeyEsc, platform::kKeyEsc});
  DispatchCommand(21);
  ASSERT_TRUE(KeyWaiting()) << "a calibration step ran after the abort";
  EXPECT_EQ(ReadKey(), platform::kKeyEsc);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(MainMenuTest, F1StopsTheGeneratorEvenWhenNoneRuns) {
  for (bool running : {true, false}) {
    GeneratorRunning = running;
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
    DispatchHotKey(platform::kKeyF1);
    EXPECT_FALSE(GeneratorRunning);
    bool masked = false, modeCleared = false;
    for (const machine::PortAccess& a : machine::ThePorts().Trace()) {
      masked |= a.write && a.port == 0x0A && a.value == 0x07;
      modeCleared |= a.write && a.port == 0x0B && a.value == 0x03;
    }
    EXPECT_TRUE(masked);
    EXPECT_TRUE(modeCleared);
  }
}

// The screen as the first window that waits for a key shows it.
std::vector<uint8_t> WaitingScreen;
void TakeWaitingScreen() {
  if (WaitingScreen.empty())
    WaitingScreen.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  shell_test::FailWhenStarved();
}
std::vector<uint8_t> ScreenOfTheWindowThatWaits(const std::function<void()>& open) {
  gfx::InitGraph();
  WaitingScreen.clear();
  SetIdleHook(TakeWaitingScreen);
  open();
  SetIdleHook(shell_test::FailWhenStarved);
  return WaitingScreen;
}

// Each hot key opens its own window, picture for picture: the window of its title, or the
// dialog itself; the pictures differ from each other, so a key that opened another window would
// show.
TEST_F(MainMenuTest, HotKeysOpenTheirWindowsAndOtherKeysNothing) {
  const struct {
    uint16_t key;
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {platform::kKeyF4, "GENERATOR LEVEL", [] { GeneratorLevelDialog(::Setup.Acquisition, 1); }},
      {platform::kKeyF5, "CHANGE DIRECTORY", ChangeDirectoryDialog},
      {platform::kKeyF6, "MAKE DIRECTORY", MakeDirectoryDialog},
      {platform::kKeyShiftF1, "GLOBAL SETTINGS",
       [] {
         uint8_t result = 0;
         EditAcquisitionSettings(::Setup.Acquisition, result);
       }},
      {platform::kKeyShiftF4, "DORIDU CONTROLS", RunSwitchDialog},
      {platform::kKeyCtrlF1, "HELP - MAIN MENU", [] { HelpTopic("MENU"); }}};
  std::vector<std::vector<uint8_t>> seen;
  ::Setup.SwitchPort = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keys({platform::kKeyEsc});
    const std::vector<uint8_t> expected = ScreenOfTheWindowThatWaits(c.open);
    ASSERT_FALSE(expected.empty());
    Keys({platform::kKeyEsc});
    const std::vector<uint8_t> shown = ScreenOfTheWindowThatWaits([&] { DispatchHotKey(c.key); });
    EXPECT_FALSE(KeyWaiting()) << "the window did not take Esc";
    ASSERT_FALSE(shown.empty()) << "no window waited";
    EXPECT_TRUE(shown == expected) << "another window than " << c.name;
    for (const std::vector<uint8_t>& other : seen) EXPECT_FALSE(other == shown);
    seen.push_back(shown);
  }
  // With the switch box off its key opens nothing, like the keys without a use.
  ::Setup.SwitchPort = 0;
  gfx::InitGraph();
  const std::vector<uint8_t> blank(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  for (uint16_t key :
       {platform::kKeyF2, uint16_t{0x1E61} /* 'a' */, platform::kKeyF1, platform::kKeyShiftF4}) {
    Keys({platform::kKeyEsc});
    EXPECT_TRUE(ScreenOfTheWindowThatWaits([&] { DispatchHotKey(key); }).empty())
        << std::hex << key;
    EXPECT_TRUE(KeyWaiting()) << std::hex << key;
    EXPECT_EQ(ReadKey(), platform::kKeyEsc);
    EXPECT_TRUE(std::equal(blank.begin(), blank.end(), gfx::Framebuffer())) << std::hex << key;
  }
}

// Shift+F1 edits the setup's own record, whatever kind ran last, and says whether it changed.
TEST_F(MainMenuTest, ShiftF1EditsTheSetupsOwnSettings) {
  const uint16_t three = platform::KeyWordForChar('3');
  CurrentKind = KindImpedance;
  MainWindow.resultKind = KeyPress;
  UpdateCurrentKind();
  Keys({three, platform::kKeyEnter});
  DispatchHotKey(platform::kKeyShiftF1);
  EXPECT_EQ(uint16_t{::Setup.Acquisition.SampleRate}, 3200)
      << "the rates answer only in the global variant";
  EXPECT_TRUE(GlobalSettingsChanged);

  Keys({platform::KeyWordForChar('1'), platform::kKeyEsc});
  DispatchHotKey(platform::kKeyShiftF1);
  EXPECT_EQ(uint16_t{::Setup.Acquisition.SampleRate}, 3200);
  EXPECT_FALSE(GlobalSettingsChanged);
  EXPECT_FALSE(KeyWaiting());
}

// The menu as it is when it first waits after the launched command, then D and X to leave.
std::vector<uint8_t> MenuScreen;
void TakeMenuScreenThenExit() {
  if (MenuScreen.empty() && !KeyWaiting()) {
    MenuScreen.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
    PushKey(0x2064);  // 'd'
    PushKey(0x2D78);  // 'x'
  }
  shell_test::FailWhenStarved();
}

// A launch whose calibration file is missing shows the warning and then the menu, drawn in full
// and answering its keys, as after any other launched command.
TEST_F(MainMenuTest, AGatedLaunchWithoutItsFileEndsAtAWorkingMenu) {
  gfx::InitGraph();
  ShowWindow(MainWindow);
  const std::vector<uint8_t> expected(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  for (uint8_t kind : {KindImpedance, KindMls, KindRta}) {
    SCOPED_TRACE(+kind);
    gfx::InitGraph();
    MainWindow =
        WindowRecord{0, 0, 479, 639, MainWindow.title, 0, MainControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    LaunchMode = true;
    LaunchKind = kind;
    MenuScreen.clear();
    SetIdleHook(TakeMenuScreenThenExit);
    Keys({platform::kKeyEnter});
    RunMainLoop();
    EXPECT_TRUE(QuitRequested) << "Exit did not end the loop";
    ASSERT_FALSE(MenuScreen.empty());
    EXPECT_TRUE(MenuScreen == expected) << "the menu is not on the screen";
    // A window never drawn knows of one control only, so only "&Disk" would answer.
    EXPECT_EQ(MainWindow.lastIndex, 8);
  }
}

// Alt with a letter acts as the letter does: Alt+F opens the FFT window (which takes Esc), Alt+D
// and Alt+X leave by Exit. Alt with anything else stays ignored.
TEST_F(MainMenuTest, AltWithALetterActsAsTheLetter) {
  ShowWindow(MainWindow);
  LaunchMode = false;
  const uint16_t altF = 0x2100, altD = 0x2000, altX = 0x2D00, alt1 = 0x7800;
  EXPECT_EQ(platform::AltLetter(altF), 'F');
  EXPECT_EQ(platform::AltLetter(0x1000), 'Q');
  EXPECT_EQ(platform::AltLetter(0x3200), 'M');
  EXPECT_EQ(platform::AltLetter(0x2166), 0) << "a typed f is no Alt key";
  EXPECT_EQ(platform::AltLetter(alt1), 0);
  EXPECT_EQ(platform::AltLetter(0x1A00), 0) << "Alt+[ is no letter";
  std::strcpy(MeasurementTag, "---");
  Keys({alt1, altF, platform::kKeyEsc, altD, altX});
  EXPECT_NO_THROW(RunMainLoop());
  EXPECT_TRUE(QuitRequested);
  EXPECT_STREQ(MeasurementTag, "fft") << "Alt+F did not start the FFT module";
}

}  // namespace
