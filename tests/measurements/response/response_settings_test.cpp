// The frequency response's settings dialog: every rule applied at Ok, and what Ok, Cancel, Esc
// and the close icon keep, driven by keys and clicks as the impedance settings are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/dialogs_fixture.h"
#include "measurements/response/frequency_response.h"
#include "platform/key_words.h"

namespace {

TEST(ResponseEntries, EveryRuleAtOk) {
  const struct {
    const char* why;
    float start, stop, level;
    float wantStart, wantStop, wantLevel;
    int beeps;
  } cases[] = {
      {"valid", 20, 2000, -6, 20, 2000, -6, 0},
      {"the widest range, the loudest level", 10, 20000, 12, 10, 20000, 12, 0},
      {"start equals stop, the quietest level", 500, 500, -63, 500, 500, -63, 0},
      {"start above 20 kHz", 30000, 20000, 0, 10, 20000, 0, 1},
      {"stop below start", 500, 200, 0, 10, 20000, 0, 1},
      {"start below 10 Hz", 5, 200, 0, 10, 20000, 0, 1},
      {"stop above 20 kHz", 100, 25000, 0, 10, 20000, 0, 1},
      {"no number (0)", 0, 200, 0, 10, 20000, 0, 1},
      {"level above +12 dB", 20, 2000, 12.5f, 20, 2000, 0, 1},
      {"level below -63 dB", 20, 2000, -70, 20, 2000, 0, 1},
      {"both wrong", 500, 200, 40, 10, 20000, 0, 2},
  };
  for (const auto& c : cases) {
    ResponseSettings s;
    s.levelDb = -20.0f;
    EXPECT_EQ(ApplyResponseEntries(s, c.start, c.stop, c.level), c.beeps) << c.why;
    EXPECT_EQ(s.startHz, c.wantStart) << c.why;
    EXPECT_EQ(s.stopHz, c.wantStop) << c.why;
    EXPECT_EQ(s.levelDb, c.wantLevel) << c.why;
  }
}

// ---- the dialog itself ----

constexpr uint16_t kUp = platform::ScanKey(platform::kScanUp);
constexpr uint16_t kDown = platform::ScanKey(platform::kScanDown);
constexpr uint16_t kTab = platform::kKeyTab;

class ResponseSettingsDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    OutputLevelDb = 0.0f;
  }
  // Opens the dialog on `s` with the scripted input; the screen under it must come back.
  void Edit() {
    const std::vector<uint8_t> before = Screen();
    ResponseSettingsDialog(s);
    EXPECT_TRUE(toolkit_test::Script().empty()) << "the dialog ended before its input did";
    EXPECT_TRUE(Screen() == before) << "the screen under the dialog is back";
  }
  ResponseSettings s;
};

// Focus order: the resolution group, Start, Stop, Level, the speed group, Ok, Cancel.
TEST_F(ResponseSettingsDialogTest, OkReadsTheFieldsAndSetsTheGeneratorLevel) {
  Keys({kUp, kTab});  // 1/12 to 1/6 octave
  Type("100");
  Keys({kTab});
  Type("5000");
  Keys({kTab});
  Type("-6.5");
  Keys({kTab, kUp, kTab, platform::kKeyEnter});  // "Slow" to "Mid", Ok
  Edit();
  EXPECT_EQ(s.resolution, 1);
  EXPECT_EQ(s.speed, 1);
  EXPECT_EQ(s.startHz, 100.0f);
  EXPECT_EQ(s.stopHz, 5000.0f);
  EXPECT_EQ(s.levelDb, -6.5f);
  EXPECT_EQ(OutputLevelDb, -6.5f) << "the level is the generator's";
  // The fields show the settings at the next opening: Ok at once changes nothing.
  Keys({kTab, kTab, kTab, kTab, kTab, platform::kKeyEnter});
  Edit();
  EXPECT_EQ(s.startHz, 100.0f);
  EXPECT_EQ(s.stopHz, 5000.0f);
  EXPECT_EQ(s.levelDb, -6.5f);
  // And the level shown is the generator's as F7/F8 left it.
  OutputLevelDb = -10.0f;
  Keys({kTab, kTab, kTab, kTab, kTab, platform::kKeyEnter});
  Edit();
  EXPECT_EQ(s.levelDb, -10.0f);
}

TEST_F(ResponseSettingsDialogTest, OutOfRangeEntriesTakeTheirDefaults) {
  Keys({kTab});
  Type("500");
  Keys({kTab});
  Type("200");
  Keys({kTab});
  Type("20");
  Keys({kTab, kTab, platform::kKeyEnter});
  OutputLevelDb = -3.0f;
  Edit();
  EXPECT_EQ(s.startHz, 10.0f);
  EXPECT_EQ(s.stopHz, 20000.0f);
  EXPECT_EQ(s.levelDb, 0.0f);
  EXPECT_EQ(OutputLevelDb, 0.0f);
}

// Esc and the close icon keep the choices made but read no field; Cancel puts everything back.
TEST_F(ResponseSettingsDialogTest, EveryWayOutButOk) {
  const toolkit::WindowRecord& w = ResponseSettingsWindow;
  const int closeX = w.left + w.width - 12, closeY = w.top + 12;
  const struct {
    const char* name;
    bool keepsChoices;
  } cases[] = {{"Esc", true}, {"Cancel", false}, {"close icon", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s = ResponseSettings{};
    OutputLevelDb = -1.0f;
    Keys({kDown, kTab});  // 1/24 octave
    Type("300");
    Keys({kTab, kTab});
    Type("-20");
    Keys({kTab, kUp});  // "Mid"
    if (std::string(c.name) == "Esc") Keys({platform::kKeyEsc});
    // The press closes it; the release is nobody's.
    if (std::string(c.name) == "close icon")
      Script({toolkit_test::WaitSincePress(toolkit::kDoubleClickTicks + 1),
              dialogs_test::Press(closeX, closeY)});
    if (std::string(c.name) == "Cancel") Keys({kTab, kTab, platform::kKeyEnter});
    Edit();
    EXPECT_EQ(s.resolution, c.keepsChoices ? 3 : 2);
    EXPECT_EQ(s.speed, c.keepsChoices ? 1 : 2);
    EXPECT_EQ(s.startHz, 20.0f) << "no field is read";
    EXPECT_EQ(OutputLevelDb, -1.0f);
  }
}

}  // namespace
