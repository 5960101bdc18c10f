// The impedance screen's two settings dialogs: every rule applied at Ok, and what Ok, Cancel,
// Esc and the close icon keep, driven by keys and clicks.
#include "impedance/impedance_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "impedance/impedance_settings.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace {

TEST(SettingsEntries, EveryRuleAtOk) {
  const struct {
    const char* why;
    uint8_t logAxis;
    float max, min, start, stop;
    float wantMax, wantMin, wantStart, wantStop;
    int beeps;
  } cases[] = {
      {"valid", 0, 50, 5, 20, 2000, 50, 5, 20, 2000, 0},
      {"start equals stop", 0, 100, 0, 20, 20, 100, 0, 20, 20, 0},
      {"start above 20 kHz", 0, 100, 0, 30000, 20000, 100, 0, 10, 20000, 1},
      {"stop below start", 0, 100, 0, 500, 200, 100, 0, 10, 20000, 1},
      {"start below 10 Hz", 0, 100, 0, 5, 200, 100, 0, 10, 20000, 1},
      {"no number (0)", 0, 100, 0, 0, 200, 100, 0, 10, 20000, 1},
      {"max equals min", 0, 50, 50, 10, 20000, 100, 0, 10, 20000, 1},
      {"max above 10000", 0, 20000, 0, 10, 20000, 100, 0, 10, 20000, 1},
      {"max below 1", 0, 0.5f, 0, 10, 20000, 100, 0, 10, 20000, 1},
      {"min below 0", 0, 100, -1, 10, 20000, 100, 0, 10, 20000, 1},
      {"both wrong", 0, 5, 50, 500, 200, 100, 0, 10, 20000, 2},
      {"log, min 0", 1, 100, 0, 10, 20000, float(0.01f * std::pow(10.000001f, 4)), 0.01f, 10, 20000,
       0},
      {"log, two decades", 1, 30, 2, 10, 20000, 2.0f * 10.000001f * 10.000001f, 2, 10, 20000, 0},
      {"log, min cut to 4 decimals", 1, 100, 1.23456f, 10, 20000, 1.2345f * 10.000001f * 10.000001f,
       1.2345f, 10, 20000, 0},
      // What the fields show after "log, min 0": the same axis again, not 0.0099 to 990.
      {"log, as shown", 1, 100, 0.01f, 10, 20000, float(0.01f * std::pow(10.000001f, 4)), 0.01f, 10,
       20000, 0},
      {"log, four decimals as typed", 1, 100, 0.0123f, 10, 20000,
       float(0.0123f * std::pow(10.000001f, 4)), 0.0123f, 10, 20000, 0},
  };
  for (const auto& c : cases) {
    ImpedanceSettings s = kDefaultImpedanceSettings;
    s.LogAmplitude = c.logAxis;
    EXPECT_EQ(ApplySettingsEntries(s, c.max, c.min, c.start, c.stop), c.beeps) << c.why;
    EXPECT_NEAR(s.AmplitudeMax, c.wantMax, c.wantMax * 1e-5) << c.why;
    EXPECT_NEAR(s.AmplitudeMin, c.wantMin, 1e-6) << c.why;
    EXPECT_EQ(s.StartFrequency, c.wantStart) << c.why;
    EXPECT_EQ(s.StopFrequency, c.wantStop) << c.why;
  }
}

TEST(SettingsEntries, TheReferenceResistor) {
  const struct {
    float ohms, want;
    int beeps;
  } cases[] = {{1.0f, 1.0f, 0},    {0.01f, 0.01f, 0},    {15000.0f, 15000.0f, 0},
               {0.0f, 1000.0f, 1}, {0.005f, 1000.0f, 1}, {20000.0f, 1000.0f, 1},
               {-5.0f, 1000.0f, 1}};
  for (const auto& c : cases) {
    ImpedanceSettings s = kDefaultImpedanceSettings;
    s.ReferenceResistance = 47.0f;
    EXPECT_EQ(ApplyReferenceEntry(s, c.ohms), c.beeps) << c.ohms;
    EXPECT_EQ(float{s.ReferenceResistance}, c.want) << c.ohms;
  }
}

// ---- the dialogs themselves ----

std::deque<uint16_t> Keys;
void TypeNextKey() {
  if (toolkit::KeyWaiting()) return;
  if (Keys.empty()) {
    static int unanswered = 0;
    ADD_FAILURE() << "a dialog still waits after the last key";
    if (++unanswered > 10) std::abort();
    toolkit::PushKey(platform::kKeyEsc);
    return;
  }
  toolkit::PushKey(Keys.front());
  Keys.pop_front();
}
void Type(const std::string& text) {
  for (char c : text) Keys.push_back(static_cast<uint8_t>(c));
}

class SettingsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    gfx::InitGraph();
    ResetImpedanceState();
    ApplyImpedanceSettings();
    Keys.clear();
    toolkit::SetIdleHook(TypeNextKey);
  }
  void TearDown() override { toolkit::SetIdleHook(nullptr); }
};

void Tabs(int n) {
  for (int i = 0; i < n; ++i) Keys.push_back(platform::kKeyTab);
}

TEST_F(SettingsDialogs, OkReadsTheFieldsAndAppliesTheResolution) {
  // Max, Min, then Tab past the check box and the three radio groups to Start and Stop.
  Type("50");
  Keys.push_back(platform::kKeyTab);
  Type("5");
  for (int i = 0; i < 5; ++i) Keys.push_back(platform::kKeyTab);
  Type("20");
  Keys.push_back(platform::kKeyTab);
  Type("2000");
  Tabs(3);  // past the speed group and the settle box to "&Ok"
  Keys.push_back(platform::kKeyEnter);
  ImpedanceSettingsDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_EQ(ImpSettings.AmplitudeMax, 50.0f);
  EXPECT_EQ(ImpSettings.AmplitudeMin, 5.0f);
  EXPECT_EQ(ImpSettings.StartFrequency, 20.0f);
  EXPECT_EQ(ImpSettings.StopFrequency, 2000.0f);
  EXPECT_EQ(SavedImpSettings.AmplitudeMax, 100.0f) << "the copy taken at opening, to compare";
}

// Enter in an edit field is Ok, as the default button: in the settings' Stop field and in the
// mode dialog's R field.
TEST_F(SettingsDialogs, EnterInAFieldIsOk) {
  Type("50");
  Tabs(7);  // to Stop
  Type("3000");
  Keys.push_back(platform::kKeyEnter);
  ImpedanceSettingsDialog();
  EXPECT_TRUE(Keys.empty()) << "Enter did not close the dialog";
  EXPECT_EQ(ImpSettings.AmplitudeMax, 50.0f);
  EXPECT_EQ(ImpSettings.StopFrequency, 3000.0f);

  ImpSettings.ReferenceResistance = 47.0f;
  Keys.push_back(platform::kKeyTab);
  Type("33");
  Keys.push_back(platform::kKeyEnter);
  ImpedanceModeDialog();
  EXPECT_TRUE(Keys.empty()) << "Enter did not close the mode dialog";
  EXPECT_EQ(float{ImpSettings.ReferenceResistance}, 33.0f);
}

// A refused sweep or axis says the range and what was taken, each in a notice of its own.
TEST_F(SettingsDialogs, RefusedEntriesSayTheirRanges) {
  Type("5");
  Keys.push_back(platform::kKeyTab);
  Type("50");  // Min above Max
  Tabs(5);
  Type("5");  // Start below 10 Hz
  Keys.push_back(platform::kKeyEnter);
  Keys.push_back(platform::kKeyEnter);
  Keys.push_back(platform::kKeyEnter);
  ImpedanceSettingsDialog();
  EXPECT_TRUE(Keys.empty()) << "two notices, each taking its Enter";
  EXPECT_EQ(ImpSettings.StartFrequency, 10.0f);
  EXPECT_EQ(ImpSettings.AmplitudeMax, 100.0f);
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[0].data),
               "Max goes from 1 to 10000, above Min; Min from 0.");
}

TEST_F(SettingsDialogs, EscKeepsChoicesButNotFieldsCancelKeepsNothing) {
  constexpr uint16_t kKeyUp = platform::ScanKey(platform::kScanUp);
  // A field typed, "Mid" chosen in the speed group (eight Tabs from Max, then Up), then Esc:
  // the choice stays, the field is not read.
  Type("55");
  Tabs(8);
  Keys.push_back(kKeyUp);
  Keys.push_back(platform::kKeyEsc);
  ImpedanceSettingsDialog();
  EXPECT_EQ(ImpSettings.Speed, 1);
  EXPECT_EQ(ImpSettings.AmplitudeMax, 100.0f) << "Esc does not read the fields";

  // The same with "&Cancel" (three Tabs on from the speed group): everything as it was.
  Type("55");
  Tabs(8);
  Keys.push_back(kKeyUp);
  Tabs(3);
  Keys.push_back(platform::kKeyEnter);
  ImpedanceSettingsDialog();
  EXPECT_EQ(ImpSettings.Speed, 1);
  EXPECT_EQ(ImpSettings.AmplitudeMax, 100.0f);
  EXPECT_TRUE(Keys.empty());
}

// The settle box beside the speed group sets the settling check; Cancel gives back the setting
// the dialog opened with, Ok keeps the new one. The speed is not touched by it.
TEST_F(SettingsDialogs, TheSettleBoxSetsTheCheckAndCancelGivesItBack) {
  for (const bool cancel : {true, false}) {
    ImpSettle = kNewSetupSettle;
    Tabs(9);  // from Max past the speed group to the box
    Keys.push_back(platform::kKeySpace);
    Tabs(cancel ? 2 : 1);
    Keys.push_back(platform::kKeyEnter);
    ImpedanceSettingsDialog();
    EXPECT_TRUE(Keys.empty());
    EXPECT_EQ(ImpSettle.On, cancel ? 1 : 0) << (cancel ? "Cancel" : "Ok");
    EXPECT_EQ(ImpSettings.Speed, kDefaultImpedanceSettings.Speed);
  }
  ImpSettle = kSettleOff;
}

// Sett, Log, Ok; then Sett, Ok with nothing changed, again and again; then back to Lin: the axis
// stays 0.01 to 100 ohm while logarithmic and is 0 to 100 ohm again on the linear one.
TEST_F(SettingsDialogs, TheLogarithmicAxisStaysPutAndGivesItsBottomBack) {
  constexpr uint16_t kKeyDown = platform::ScanKey(platform::kScanDown);
  constexpr uint16_t kKeyUp = platform::ScanKey(platform::kScanUp);
  const float top = float(0.01f * std::pow(10.000001f, 4));
  Tabs(3);  // Max, Min, the check box, to the axis group
  Keys.push_back(kKeyDown);
  Tabs(6);  // frequency scale, resolution, Start, Stop, speed, "&Ok"
  Keys.push_back(platform::kKeyEnter);
  ImpedanceSettingsDialog();
  ASSERT_EQ(ImpSettings.LogAmplitude, 1);
  for (int pass = 0; pass < 4; ++pass) {
    EXPECT_EQ(ImpSettings.AmplitudeMin, 0.01f) << "pass " << pass;
    EXPECT_NEAR(ImpSettings.AmplitudeMax, top, top * 1e-6) << "pass " << pass;
    Tabs(9);
    Keys.push_back(platform::kKeyEnter);
    ImpedanceSettingsDialog();
  }
  Tabs(3);
  Keys.push_back(kKeyUp);
  Tabs(6);
  Keys.push_back(platform::kKeyEnter);
  ImpedanceSettingsDialog();
  EXPECT_EQ(ImpSettings.LogAmplitude, 0);
  EXPECT_EQ(ImpSettings.AmplitudeMin, 0.0f);
  EXPECT_EQ(ImpSettings.AmplitudeMax, 100.0f);
  EXPECT_TRUE(Keys.empty());
}

TEST_F(SettingsDialogs, TheModeDialogValidatesRAndEscCancels) {
  ImpSettings.ImpedanceMode = 0;
  ImpSettings.ReferenceResistance = 47.0f;
  // Tab from the mode group to the R field, 0 ohm: beep, the range said (Enter acknowledges it),
  // 1000 ohm.
  Keys.push_back(platform::kKeyTab);
  Type("0");
  Tabs(1);
  Keys.push_back(platform::kKeyEnter);
  Keys.push_back(platform::kKeyEnter);
  ImpedanceModeDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_EQ(float{ImpSettings.ReferenceResistance}, 1000.0f);
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[0].data),
               "R goes from 0.01 to 15000 \xEA.");
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[1].data), "1000 \xEA is taken.");
  Keys.push_back(platform::kKeyTab);
  Type("1");
  Tabs(1);
  Keys.push_back(platform::kKeyEnter);
  ImpedanceModeDialog();
  EXPECT_EQ(float{ImpSettings.ReferenceResistance}, 1.0f);
  // Esc in the mode dialog is Cancel: the typed R is dropped.
  Keys.push_back(platform::kKeyTab);
  Type("22");
  Keys.push_back(platform::kKeyEsc);
  ImpedanceModeDialog();
  EXPECT_EQ(float{ImpSettings.ReferenceResistance}, 1.0f);
  EXPECT_TRUE(Keys.empty());
}

std::vector<uint8_t> Shown;
// The keys first, then the screen as the dialog waits, then Esc.
void TakeScreenThenEsc() {
  if (!Shown.empty() || toolkit::KeyWaiting()) return;
  if (!Keys.empty()) {
    toolkit::PushKey(Keys.front());
    Keys.pop_front();
    return;
  }
  Shown.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  toolkit::PushKey(platform::kKeyEsc);
}

// The right-hand boxes hold what stands in them: "1000-20000 [Hz]" with its focus frame and the
// Start and Stop fields keep a letter's width blank before the box's right frame, as the radio
// buttons do at its left (window at (75, 70)).
TEST_F(SettingsDialogs, TheRightBoxesHoldTheirLabelsAndFields) {
  Shown.clear();
  Tabs(4);  // to the frequency scales
  Keys.push_back(platform::ScanKey(platform::kScanDown));
  Keys.push_back(platform::ScanKey(platform::kScanDown));
  toolkit::SetIdleHook(TakeScreenThenEsc);
  ImpedanceSettingsDialog();
  ASSERT_EQ(Shown.size(), 640u * 480u);
  constexpr int kLeft = 75, kTop = 70;
  const struct {
    const char* box;
    int x1, y1, y2;
  } boxes[] = {{"Frequency Scale", 190, 40, 160}, {"Limits & Speed", 190, 180, 300}};
  for (const auto& b : boxes) {
    // The right frame: the first column 100 pixels in or further that is frame in every row.
    int frame = -1;
    for (int x = kLeft + b.x1 + 100; x < 640 && frame < 0; ++x) {
      bool all = true;
      for (int y = kTop + b.y1 + 10; y <= kTop + b.y2 - 2; ++y)
        all = all && Shown[y * 640 + x] == toolkit::FrameColour;
      if (all) frame = x;
    }
    ASSERT_GT(frame, 0) << b.box;
    for (int y = kTop + b.y1 + 10; y <= kTop + b.y2 - 2; ++y)
      for (int x = frame - 8; x < frame; ++x)
        ASSERT_EQ(Shown[y * 640 + x], toolkit::FaceColour) << b.box << " at " << x << ", " << y;
  }
}

}  // namespace
