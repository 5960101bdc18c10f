#include "shell/disk_setup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/script.h"
#include "shell/palette.h"
#include "shell/setup.h"
#include "shell_fixture.h"

namespace {

using namespace toolkit;
using shell_test::ShellTest;

std::vector<uint8_t> Palette() {
  std::vector<uint8_t> codes;
  for (int i = 0; i < 16; ++i) codes.push_back(static_cast<uint8_t>(gfx::GetPaletteEntry(i)));
  return codes;
}
std::vector<uint8_t> TablePalette(int number) {
  return std::vector<uint8_t>(PaletteTable[number - 1], PaletteTable[number - 1] + 16);
}

// Every palette the screen showed while the dialog waited.
std::set<std::vector<uint8_t>>& SeenPalettes() {
  static std::set<std::vector<uint8_t>> seen;
  return seen;
}
void WatchPalette() {
  SeenPalettes().insert(Palette());
  // Clicks and waits of the script are input too; only a dialog that outlives it is stuck.
  if (!platform::ScriptFinished()) shell_test::IdlePasses() = 0;
  shell_test::FailWhenStarved();
}

class DiskSetupTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MouseReset();
    SetDefaultSetup(::Setup);
    ApplyPalette(::Setup.PaletteNumber);
    SeenPalettes().clear();
    SetIdleHook(WatchPalette);
  }

  // The dialog driven by a script of keys and clicks (screen coordinates).
  void Run(const std::string& script) {
    std::string problem;
    ASSERT_TRUE(platform::LoadScriptText(script, &problem)) << problem;
    RunDiskSetup();
  }

  static std::string ClickOn(int row, int column) {
    return "click " + std::to_string(DiskSetupWindow.left + column + 10) + " " +
           std::to_string(DiskSetupWindow.top + row + 5) + "\nwait 500\n";
  }

  static std::vector<uint8_t> Bytes(const SetupRecord& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
  }
};

struct Choice {
  int row, column;  // of the item, relative to the window
  size_t offset;    // of the field in the record
  uint8_t before, after;
};

// Each item, clicked and kept with "O&k", sets its field to its value and nothing else.
TEST_F(DiskSetupTest, EveryItemSetsItsFieldAndOkKeepsIt) {
  const Choice choices[] = {
      {45, 20, 513, 1, 2},   {65, 20, 513, 2, 1},   {85, 20, 513, 1, 0},   {105, 20, 513, 1, 3},
      {45, 145, 514, 4, 1},  {65, 145, 514, 4, 2},  {85, 145, 514, 4, 3},  {105, 145, 514, 1, 4},
      {125, 145, 514, 4, 5}, {145, 145, 514, 4, 6}, {165, 145, 514, 4, 7}, {145, 20, 535, 2, 1},
      {165, 20, 535, 1, 2},  {125, 265, 536, 0, 1}, {145, 265, 536, 0, 2}, {165, 265, 536, 1, 0},
      {45, 265, 537, 1, 0},  {65, 265, 537, 0, 1},  {85, 265, 537, 0, 2},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " value " + std::to_string(c.after));
    SetDefaultSetup(::Setup);
    reinterpret_cast<uint8_t*>(&::Setup)[c.offset] = c.before;
    std::vector<uint8_t> expected = Bytes(::Setup);
    expected[c.offset] = c.after;
    Run(ClickOn(c.row, c.column) + "key K\n");
    EXPECT_EQ(Bytes(::Setup), expected);
    EXPECT_EQ(Palette(), TablePalette(::Setup.PaletteNumber));
  }
}

TEST_F(DiskSetupTest, TheFormfeedBoxShowsAndSetsTheOption) {
  for (uint8_t before : {1, 0}) {
    SetDefaultSetup(::Setup);
    ::Setup.FormFeed = before;
    Run(ClickOn(125, 24) + "key K\n");
    EXPECT_EQ(::Setup.FormFeed, before ? 0 : 1);
  }
}

// A palette is seen the moment it is chosen; every way out but "O&k" puts the record and the
// palette back as they were when the dialog opened.
TEST_F(DiskSetupTest, CancelEscAndTheCloseIconRestoreRecordAndPalette) {
  const int closeX = DiskSetupWindow.left + DiskSetupWindow.width - 12;
  const int closeY = DiskSetupWindow.top + 12;
  const struct {
    const char* way;
    std::string leave;
  } ways[] = {
      {"Cancel", "key C\n"},
      {"Esc", "key Esc\n"},
      {"close icon", "click " + std::to_string(closeX) + " " + std::to_string(closeY) + "\n"}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    SetDefaultSetup(::Setup);
    ::Setup.SwitchOutput = 0x5A;
    const std::vector<uint8_t> before = Bytes(::Setup);
    SeenPalettes().clear();
    Run(ClickOn(145, 145) + ClickOn(45, 20) + ClickOn(85, 265) + ClickOn(125, 24) + w.leave);
    EXPECT_TRUE(SeenPalettes().contains(TablePalette(6))) << "palette 6 was never on the screen";
    EXPECT_EQ(Bytes(::Setup), before);
    EXPECT_EQ(Palette(), TablePalette(4));
  }
}

// Ctrl+F1 opens the help as the help icon does: its window takes the first Esc, the dialog the
// second.
TEST_F(DiskSetupTest, CtrlF1OpensTheHelp) {
  Keys({0x5E00, platform::kKeyEsc, platform::kKeyEsc, platform::kKeyEnter});
  RunDiskSetup();
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), platform::kKeyEnter) << "an Esc was left over: no help window opened";
}

TEST_F(DiskSetupTest, ValuesWithoutAnItemLeaveTheirGroupsAsTheyWere) {
  // A damaged file: the dialog opens and closes without touching them.
  ::Setup.PrinterType = 9;
  ::Setup.SwitchPort = 7;
  ::Setup.PaletteNumber = 0;
  const std::vector<uint8_t> before = Bytes(::Setup);
  Run("key K\n");
  EXPECT_EQ(Bytes(::Setup), before);
}

// The address line reads the board base detection left in place.
TEST_F(DiskSetupTest, TheAddressLineNamesTheDetectedBase) {
  for (uint16_t base : {kPrimaryBoardBase, kSecondaryBoardBase}) {
    SetBoardBase(base);
    Run("key Esc\n");
    const int x = DiskSetupWindow.left + 24, y = DiskSetupWindow.top + 195;
    const std::string line = std::string("I/O ADDRESS DETECTED: ") +
                             (base == kPrimaryBoardBase ? "300" : "310") + " HEX";
    std::vector<uint8_t> shown, drawn;
    const int width = gfx::TextWidth(line.c_str());
    auto take = [&](std::vector<uint8_t>& into) {
      for (int row = y - 6; row <= y + 6; ++row)
        for (int col = x - 2; col < x + width + 2; ++col)
          into.push_back(gfx::Framebuffer()[row * gfx::kScreenWidth + col]);
    };
    take(shown);
    FillBox(FaceColour, x - 2, y - 6, x + width + 2, y + 6);
    gfx::SetColor(TextColour);
    SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
    gfx::OutTextXY(x, y, line.c_str());
    take(drawn);
    EXPECT_EQ(shown, drawn) << std::hex << base;
  }
}

}  // namespace
