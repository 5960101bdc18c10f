/*
 * Checks the acquisition settings window in two parts: first the plain functions that convert,
 * range-check, format and read a sensitivity, then the window itself. A window test queues its
 * keys and clicks, calls Edit, and then looks at the result code, the settings record, and the
 * texts, flags and last message box that stay readable after the window has closed. The script has
 * to be queued before Edit, because the call returns once the window is closed. The control table,
 * the kind of measurement and the setup are globals, so tests that loop over cases set what they
 * depend on again in each pass.
 */
#include "dialogs/input_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "dialogs_fixture.h"
#include "hardware/machine.h"
#include "hardware/speaker.h"
#include "machine/ports.h"
#include "platform/key_words.h"

namespace dialogs_test {
namespace {

using namespace toolkit;

// The window's corner; controls are placed relative to it.
constexpr int kLeft = 105, kTop = 116;
// Screen points on the faces of some latching buttons and on the close icon.
constexpr int kMilliVoltX = kLeft + 320 + 35, kMilliVoltY = kTop + 124 + 7;
constexpr int kDbVoltX = kLeft + 320 + 35, kDbVoltY = kTop + 147 + 7;
// Row 70 is where the first rate row stands for the kinds that do not show the second one. With
// KindFft that row moves up to 40, and this point would meet the other row.
constexpr int kRate12800X = kLeft + 285 + 27, kRate12800Y = kTop + 70 + 7;
constexpr int kCloseX = kLeft + 430 - 12, kCloseY = kTop + 12;

// From the Ok button, the tab stops run Cancel, the pressure box, then the channel A field.
constexpr uint16_t kTab = platform::kKeyTab;
constexpr uint16_t kSpace = platform::kKeySpace;
// The key word of a typed character.
uint16_t K(char c) {
  return platform::KeyWordForChar(static_cast<uint8_t>(c));
}

// The expected values follow from 0 dB SPL/V lying at 93.9794 dBV/Pa: 93.9794 - 100 = -6.0206. In
// mV/Pa a stored s is half of 10^((160 - s) / 20), so 100 gives 1000 / 2 = 500 and 160 gives 0.5.
TEST(SensitivityUnits, ShownValuesOfTheDefaultAndTheRangeEnds) {
  // A plain TEST has no fixture, so the numeric constants that DialogTest::SetUp would prepare are
  // set up here.
  InitNumeric();
  const struct {
    float stored;
    uint8_t unit;
    float shown;
    const char* text;
  } cases[] = {
      {100.0f, kUnitMilliVoltPerPascal, 500.0f, " 500.00"},  // 0.5 x 10^3
      {100.0f, kUnitDbVoltPerPascal, -6.0206f, "  -6.02"},
      {100.0f, kUnitDbSplPerVolt, 100.0f, " 100.00"},
      {160.0f, kUnitMilliVoltPerPascal, 0.5f, "   0.50"},
      {70.0f, kUnitMilliVoltPerPascal, 15811.4f, "  15811"},  // above 999: no decimals
      {70.0f, kUnitDbVoltPerPascal, 23.9794f, "  23.98"},
      {160.0f, kUnitDbVoltPerPascal, -66.0206f, " -66.02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " in unit " + std::to_string(c.unit));
    const float shown = ShownSensitivity(c.stored, c.unit);
    // The tolerance is relative because the shown values run from 0.5 to 15811: a fixed one would
    // be too loose for the first or too tight for the last.
    EXPECT_NEAR(shown, c.shown, std::fabs(c.shown) * 1e-4f);
    char text[8];
    FormatSensitivity(shown, text);
    EXPECT_STREQ(text, c.text);
    // The way back starts from the unrounded value, not from the text, so this judges the
    // conversion apart from the rounding to two decimals.
    EXPECT_NEAR(StoredSensitivity(shown, c.unit), c.stored, 1e-3f) << "and back";
  }
}

// The direct conversions between display units agree with going through dB SPL/V.
TEST(SensitivityUnits, DirectConversionsAgreeWithTheStoredValue) {
  InitNumeric();
  // Both range ends, the default, a value between, and 93.979, which is almost zero in dBV/Pa
  // (0.0004).
  for (float stored : {70.0f, 93.979f, 100.0f, 123.4f, 160.0f})
    for (uint8_t from = 0; from < 3; ++from)
      for (uint8_t to = 0; to < 3; ++to) {
        const float v = ShownSensitivity(stored, from);
        const float expected = ShownSensitivity(stored, to);
        // The absolute 1e-3 is needed for the value near zero: at 0.0004 dBV/Pa the relative part
        // alone would allow less than 1e-7.
        EXPECT_NEAR(ConvertSensitivity(v, from, to), expected, std::fabs(expected) * 2e-4f + 1e-3f)
            << stored << " from " << int(from) << " to " << int(to);
      }
}

// Each end is paired with a value just outside it. The last row has values that are good in one
// unit and not in another, and NAN, which compares false with everything: a check that only looks
// for "too low" or "too high" would let it through.
TEST(SensitivityUnits, AcceptedRangesIncludeTheirEnds) {
  const struct {
    float v;
    // 0 is mV/Pa, 1 is dBV/Pa and 2 is dB SPL/V.
    uint8_t unit;
    bool accepted;
  } cases[] = {
      {0.5f, 0, true},   {0.49f, 0, false},   {16000.0f, 0, true}, {16001.0f, 0, false},
      {-66.0f, 1, true}, {-66.01f, 1, false}, {24.0f, 1, true},    {24.01f, 1, false},
      {70.0f, 2, true},  {69.99f, 2, false},  {160.0f, 2, true},   {160.01f, 2, false},
      {100.0f, 0, true}, {100.0f, 1, false},  {-6.02f, 2, false},  {NAN, 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SensitivityInRange(c.v, c.unit), c.accepted) << c.v << " in unit " << int(c.unit);
}

// Up to 999 there are two decimals, above it none, so 999.5 rounds to 1000. What is still too long
// is cut, not rounded: -1234.56 keeps its first seven characters, -1234.5. A small negative number
// keeps its sign, as -0.00.
TEST(SensitivityUnits, FieldTextsAreSevenCharacters) {
  const struct {
    float v;
    const char* text;
  } cases[] = {{999.0f, " 999.00"},   {999.5f, "   1000"}, {16000.0f, "  16000"},
               {-0.004f, "  -0.00"},  {0.0f, "   0.00"},   {12345678.0f, "1234567"},
               {-1234.56f, "-1234.5"}};
  for (const auto& c : cases) {
    // Seven characters and the closing zero.
    char text[8];
    FormatSensitivity(c.v, text);
    EXPECT_STREQ(text, c.text) << c.v;
  }
}

// The word has to be a number as a whole: "60x" is refused rather than read as 60, and a comma is
// no decimal point. What follows a blank is ignored, so "12 34" is 12.
TEST(SensitivityUnits, OnlyTheFirstWordOfAFieldIsRead) {
  const struct {
    const char* text;
    bool number;
    float value;
  } cases[] = {{" 500.00", true, 500.0f}, {"  12.5 ", true, 12.5f}, {"12 34  ", true, 12.0f},
               {"-6.02  ", true, -6.02f}, {"abc    ", false, 0},    {"1,5    ", false, 0},
               {"       ", false, 0},     {"", false, 0},           {"60x    ", false, 0}};
  for (const auto& c : cases) {
    // No row expects -1, so a reader that reports a number without storing it is noticed. After a
    // refusal the value is not looked at.
    float value = -1.0f;
    EXPECT_EQ(ReadSensitivityText(c.text, value), c.number) << "'" << c.text << "'";
    if (c.number) {
      EXPECT_FLOAT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
}

class InputSettingsTest : public DialogTest {
 protected:
  // The copy comes after the base SetUp, which puts the default setup in place; taken earlier it
  // would hold what a previous test left there.
  void SetUp() override {
    DialogTest::SetUp();
    settings = ::Setup.Acquisition;
  }
  // Runs the window on the settings member with the script queued so far and gives back its result
  // code. The preset 0xFF keeps the code from being read uninitialised.
  uint8_t Edit() {
    uint8_t result = 0xFF;
    EditAcquisitionSettings(settings, result);
    // Actions left over would be played into the next window of the same test, so an early close
    // is reported here.
    EXPECT_TRUE(toolkit_test::Script().empty()) << "the dialog closed before its script ended";
    return result;
  }
  // Reads the global control table, which after Edit still has the flags that the last opening
  // gave it.
  static uint16_t Flags(int entry) { return InputSettingsControls[entry].flags; }
  static int16_t Row(int entry) { return InputSettingsControls[entry].row; }

  AcquisitionSettings settings{};
};

// Compares bytes, which is stricter than comparing with a tolerance: a sensitivity that moved by
// one rounding step through its text counts as different.
bool Same(const AcquisitionSettings& a, const AcquisitionSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Entries: 2-4 the first rate row, 11 the microphone box, 12 "&Globals", 13-15 the channels,
// 16-18 the second rate row.
TEST_F(InputSettingsTest, TheLayoutFollowsTheKindOfMeasurement) {
  // TabStop without Enabled is a control that is shown but does not answer, as "&Globals" for
  // KindNone. KindNone comes again at the end to show that the changes made for the other kinds
  // are undone, since they all work on one control table.
  const struct {
    uint8_t kind;
    const char* title;
    uint16_t globals, rates, secondRates, microphone, channels;
    int16_t rateRow;
  } cases[] = {
      {KindNone, "GLOBAL SETTINGS", TabStop, Enabled, Hidden, TabStop | Enabled, Enabled, 70},
      {KindFft, "LOCAL SETTINGS", TabStop | Enabled, Enabled, Enabled, Hidden, Hidden, 40},
      {KindMls, "LOCAL SETTINGS", TabStop | Enabled, Enabled, Hidden, TabStop | Enabled, Enabled,
       70},
      {KindGeneratorLevel, "LOCAL SETTINGS", TabStop | Enabled, Enabled, Hidden, TabStop | Enabled,
       Enabled, 70},
      {KindPolar, "LOCAL SETTINGS", TabStop | Enabled, TabStop, Hidden, TabStop | Enabled, Enabled,
       70},
      {KindImpedance, "LOCAL SETTINGS", TabStop | Enabled, TabStop, Hidden, TabStop | Enabled,
       Enabled, 70},
      {KindNone, "GLOBAL SETTINGS", TabStop, Enabled, Hidden, TabStop | Enabled, Enabled, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    CurrentKind = c.kind;
    Keys({platform::kKeyEsc});
    EXPECT_EQ(Edit(), kSettingsCancelled);
    EXPECT_STREQ(InputSettingsWindow.title, c.title);
    EXPECT_EQ(Flags(12), c.globals);
    EXPECT_EQ(Flags(11), c.microphone);
    // The second rate row has its place at 70 even while hidden; for KindFft the first row goes to
    // 40 to make room for it.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Flags(2 + i), c.rates) << i;
      EXPECT_EQ(Row(2 + i), c.rateRow) << i;
      EXPECT_EQ(Flags(16 + i), c.secondRates) << i;
      EXPECT_EQ(Row(16 + i), 70) << i;
      EXPECT_EQ(Flags(13 + i), c.channels) << i;
    }
  }
}

// Each rate button by its hot key, where the kind lets the rates be chosen.
TEST_F(InputSettingsTest, RatesAreChosenWhereTheKindAllowsIt) {
  // Where 51200 is expected for a key other than 5, the key must do nothing: KindPolar and
  // KindImpedance have their rates disabled, and 2 and 6 belong to the row that KindNone and
  // KindMls hide.
  const struct {
    uint8_t kind;
    uint16_t key;
    uint16_t rate;
  } cases[] = {
      {KindNone, '1', 12800},  {KindNone, '3', 3200},
      {KindMls, '3', 3200},    {KindGeneratorLevel, '1', 12800},
      {KindFft, '2', 25600},   {KindFft, '4', 6400},
      {KindFft, '6', 1600},    {KindFft, '5', 51200},
      {KindPolar, '1', 51200}, {KindImpedance, '3', 51200},
      {KindNone, '2', 51200},  {KindMls, '6', 51200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)) + " with kind " + std::to_string(c.kind));
    CurrentKind = c.kind;
    settings = ::Setup.Acquisition;
    // Key 5 chooses 51200, so that case starts from 3200; otherwise a key that did nothing would
    // pass.
    settings.SampleRate = c.key == '5' ? 3200 : 51200;
    Keys({K(char(c.key)), platform::kKeyEnter});
    const uint16_t before = settings.SampleRate;
    const uint8_t result = Edit();
    EXPECT_EQ(settings.SampleRate, c.rate);
    EXPECT_EQ(result, c.rate == before ? kSettingsKept : kSettingsChanged);
  }
}

TEST_F(InputSettingsTest, DisabledRatesDoNotAnswerTheMouseEither) {
  CurrentKind = KindPolar;
  Click(kRate12800X, kRate12800Y);
  Keys({platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsKept);
  EXPECT_EQ(settings.SampleRate, 51200);

  // The same click now has to work, which proves that the point lies on the button and that the
  // first half did not simply miss it.
  CurrentKind = KindNone;
  Click(kRate12800X, kRate12800Y);
  Keys({platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsChanged);
  EXPECT_EQ(settings.SampleRate, 12800);
}

TEST_F(InputSettingsTest, TheFieldsShowTheSensitivitiesInTheRecordsUnit) {
  const struct {
    uint8_t unit;
    float a, b;
    const char* textA;
    const char* textB;
  } cases[] = {{kUnitMilliVoltPerPascal, 100.0f, 160.0f, " 500.00", "   0.50"},
               {kUnitDbVoltPerPascal, 100.0f, 70.0f, "  -6.02", "  23.98"},
               {kUnitDbSplPerVolt, 100.0f, 123.456f, " 100.00", " 123.46"}};
  for (const auto& c : cases) {
    settings.SensitivityUnit = c.unit;
    settings.SensitivityA = c.a;
    settings.SensitivityB = c.b;
    Keys({platform::kKeyEsc});
    EXPECT_EQ(Edit(), kSettingsCancelled);
    EXPECT_STREQ(SensitivityTextA, c.textA);
    EXPECT_STREQ(SensitivityTextB, c.textB);
    // Entries 5 to 7 are the unit buttons in the order of the unit numbers, so the index can be
    // compared with the unit itself.
    const ButtonData* units[] = {static_cast<ButtonData*>(InputSettingsControls[5].data),
                                 static_cast<ButtonData*>(InputSettingsControls[6].data),
                                 static_cast<ButtonData*>(InputSettingsControls[7].data)};
    for (int u = 0; u < 3; ++u) EXPECT_EQ(+units[u]->state, u == c.unit ? 1 : 0) << u;
  }
}

// Channel A's field takes a value typed over its text; Enter there chooses Ok.
TEST_F(InputSettingsTest, SixteenThousandMilliVoltsArePossibleAndOneMoreIsNot) {
  hardware::Speaker speaker;
  settings.SensitivityUnit = kUnitMilliVoltPerPascal;
  Keys({kTab, kTab, kTab});
  Type("16000");
  Keys({platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsChanged);
  // 160 - 20 log10 (32000): the field's lower end in dB SPL/V.
  EXPECT_NEAR(settings.SensitivityA, 69.897f, 1e-3f);
  // B was not typed in. Its text " 500.00" stands for 160 - 20 log10 (1000) = 100, so reading it
  // back loses nothing.
  EXPECT_NEAR(settings.SensitivityB, 100.0f, 1e-3f);

  settings = ::Setup.Acquisition;
  settings.SensitivityUnit = kUnitMilliVoltPerPascal;
  Keys({kTab, kTab, kTab});
  Type("16001");
  // Ok beeps and says the range; Enter acknowledges it, and Esc leaves.
  Keys({platform::kKeyEnter, platform::kKeyEnter, platform::kKeyEsc});
  // Cleared just before the window opens, so that only the tones of this run are counted.
  speaker.ClearRecord();
  EXPECT_EQ(Edit(), kSettingsCancelled) << "Ok beeped and stayed; Esc left";
  int tones = 0;
  // Adding the flag counts the tones switched on; the events that switch one off add nothing. One
  // error beep has three tones.
  for (const hardware::ToneEvent& e : speaker.Record()) tones += e.on;
  EXPECT_EQ(tones, 3) << "one error beep";
  EXPECT_EQ(dialogs_test::CurrentBox(),
            (dialogs_test::BoxTexts{kWarningTitle, "This sensitivity is not taken:",
                                    "The sensitivity goes from 0.5 to 16000 mV/Pa."}));
  EXPECT_FLOAT_EQ(settings.SensitivityA, 100.0f);
}

TEST_F(InputSettingsTest, ATextOfLettersIsRefusedInEveryUnit) {
  hardware::Speaker speaker;
  for (uint8_t unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(int(unit));
    settings = ::Setup.Acquisition;
    settings.SensitivityUnit = unit;
    // Taken after the unit is set, as this and not the setup's record is what Esc has to bring
    // back.
    const AcquisitionSettings kept = settings;
    Keys({kTab, kTab, kTab, kTab});  // channel B's field
    Type("abc");
    // The first Enter is Ok, which is refused; the second closes the warning, and Esc leaves the
    // window.
    Keys({platform::kKeyEnter, platform::kKeyEnter, platform::kKeyEsc});
    speaker.ClearRecord();
    EXPECT_EQ(Edit(), kSettingsCancelled);
    int tones = 0;
    for (const hardware::ToneEvent& e : speaker.Record()) tones += e.on;
    EXPECT_EQ(tones, 3);
    EXPECT_TRUE(Same(settings, kept));
    const char* const ranges[] = {"The sensitivity goes from 0.5 to 16000 mV/Pa.",
                                  "The sensitivity goes from -66 to 24 dBV/Pa.",
                                  "The sensitivity goes from 70 to 160 dB SPL/V."};
    EXPECT_EQ(dialogs_test::CurrentBox().line2, ranges[unit]);
  }
}

// A unit button converts both texts; one that is no number in range stays as it was, with a
// beep, and is read in the new unit afterwards.
TEST_F(InputSettingsTest, ARejectedTextStaysAndIsTakenInTheNewUnit) {
  hardware::Speaker speaker;
  Keys({kTab, kTab, kTab});
  Type("60");
  Click(kMilliVoltX, kMilliVoltY);
  // The refusal says the range of the unit the text was in; Enter acknowledges it, then Ok.
  Keys({platform::kKeyEnter, platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsChanged);
  EXPECT_EQ(dialogs_test::CurrentBox().line2, "The sensitivity goes from 70 to 160 dB SPL/V.");
  int tones = 0;
  for (const hardware::ToneEvent& e : speaker.Record()) tones += e.on;
  EXPECT_EQ(tones, 3) << "60 dB SPL/V is out of range";
  EXPECT_EQ(settings.SensitivityUnit, kUnitMilliVoltPerPascal);
  // The refused text keeps its place at the left, filled up with blanks, while a converted one is
  // written anew, aligned to the right.
  EXPECT_STREQ(SensitivityTextA, "60     ");
  EXPECT_STREQ(SensitivityTextB, " 500.00") << "converted";
  // The 60 now counts as mV/Pa: 160 - 20 log10 (2 x 60) is about 118.42 dB SPL/V.
  EXPECT_NEAR(settings.SensitivityA, 160.0f - 20.0f * std::log10(120.0f), 1e-3f);
  EXPECT_NEAR(settings.SensitivityB, 100.0f, 1e-3f);
}

TEST_F(InputSettingsTest, SwitchingTheUnitAloneIsAChange) {
  Click(kDbVoltX, kDbVoltY);
  Keys({platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsChanged);
  EXPECT_EQ(settings.SensitivityUnit, kUnitDbVoltPerPascal);
  EXPECT_STREQ(SensitivityTextA, "  -6.02");
  // -6.02 read back: 99.9994 rather than 100.
  EXPECT_NEAR(settings.SensitivityA, 100.0f, 1e-2f);

  // Pressing the unit that is already chosen converts nothing.
  settings = ::Setup.Acquisition;
  // S is the hot key of dB SPL/V, the default unit. The text " 100.00" reads back as exactly 100,
  // so the record stays the same to the byte.
  Keys({K('S'), platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsKept);
  EXPECT_TRUE(Same(settings, ::Setup.Acquisition));
}

TEST_F(InputSettingsTest, OkWithNothingChangedReportsNoChangeAndLeavesTheBoardAlone) {
  hardware::Machine pc;
  machine::ThePorts().SetTrace(true);
  Keys({platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsKept);
  EXPECT_TRUE(Same(settings, ::Setup.Acquisition));
  // Even writing the unchanged rate again would show up as an access to one of these ports.
  for (const machine::PortAccess& a : machine::ThePorts().Trace())
    EXPECT_FALSE(a.port >= 0x300 && a.port <= 0x304) << std::hex << a.port;
}

TEST_F(InputSettingsTest, ANewRateReachesTheBoardOnlyThroughOk) {
  hardware::Machine pc;
  ASSERT_NE(pc.Board(), nullptr);
  // Gives the board a known rate that differs from the 3200 chosen below, so that both "not
  // changed" and "changed" can be told.
  SetSampleRate(51200);
  Keys({K('3'), K('B'), platform::kKeyEsc});
  EXPECT_EQ(Edit(), kSettingsCancelled);
  EXPECT_EQ(pc.Board()->SampleRate(), 51200u) << "not on Cancel";
  EXPECT_TRUE(Same(settings, ::Setup.Acquisition));

  // The record needs no reset here: the cancelled run has just been shown to put it back.
  Keys({K('3'), K('B'), platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsChanged);
  EXPECT_EQ(settings.SampleRate, 3200);
  EXPECT_EQ(settings.InputChannel, 1);
  EXPECT_EQ(pc.Board()->SampleRate(), 3200u);
}

// Cancel by its button, by Esc and by the close icon: the record is put back whatever changed.
TEST_F(InputSettingsTest, EveryWayOutButOkPutsTheRecordBack) {
  const struct {
    const char* name;
    // Works through a reference to the fixture, which is why DialogTest has Keys, Click and Script
    // public: protected members could not be reached this way.
    std::function<void(InputSettingsTest&)> leave;
  } cases[] = {
      {"Esc", [](InputSettingsTest& t) { t.Keys({platform::kKeyEsc}); }},
      {"Cancel", [](InputSettingsTest& t) { t.Keys({K('C')}); }},
      // The press closes it; the release is nobody's.
      {"close icon",
       [](InputSettingsTest& t) {
         // No release is scripted, because the window is gone by then and the unused action would
         // fail the check in Edit. The wait keeps the press from counting as the second half of a
         // double click.
         t.Script({toolkit_test::WaitSincePress(kDoubleClickTicks + 1), Press(kCloseX, kCloseY)});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A known colour under the window, so that anything left behind on the screen shows up in the
    // comparison.
    toolkit_test::Paint(14);
    const std::vector<uint8_t> before = Screen();
    settings = ::Setup.Acquisition;
    // Changes the rate and ticks both boxes, among others, so that leaving has something to put
    // back.
    Keys({K('1'), K('H'), K('P'), kSpace, K('I'), kSpace, K('M')});
    c.leave(*this);
    EXPECT_EQ(Edit(), kSettingsCancelled);
    EXPECT_TRUE(Same(settings, ::Setup.Acquisition));
    // Compared inside EXPECT_TRUE so that a failure does not print the pixels of two whole
    // screens.
    EXPECT_TRUE(Screen() == before) << "the screen under the dialog is back";
  }
}

TEST_F(InputSettingsTest, PressureModeAndMicrophoneCorrectionSetTheirFields) {
  // A box's hot key gives it the focus; Space then ticks it.
  Keys({K('P'), kSpace, K('I'), kSpace, platform::kKeyEnter});
  // The pressure box changes two fields together: the mode, and the level that goes with it, 110
  // when on and 10 when off.
  EXPECT_EQ(Edit(), kSettingsChanged);
  EXPECT_EQ(settings.PressureMode, 1);
  EXPECT_FLOAT_EQ(settings.ModeLevel, 110.0f);
  EXPECT_EQ(settings.MicCorrection, 1);

  // The window opens on the record the first run left, so the same keys now take both ticks away.
  Keys({K('P'), kSpace, K('I'), kSpace, platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsChanged);
  EXPECT_EQ(settings.PressureMode, 0);
  EXPECT_FLOAT_EQ(settings.ModeLevel, 10.0f);
  EXPECT_EQ(settings.MicCorrection, 0);

  // Switched on and off again: as it was.
  Keys({K('P'), kSpace, kSpace, platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsKept);
}

// "&Globals" takes the setup's values; kinds other than none, FFT and MLS keep 51200 Hz.
TEST_F(InputSettingsTest, GlobalsCopyTheSetupAndSomeKindsKeepTheirRate) {
  ::Setup.Acquisition.SampleRate = 12800;
  ::Setup.Acquisition.InputChannel = 3;
  ::Setup.Acquisition.SensitivityA = 94.0f;
  ::Setup.Acquisition.SensitivityUnit = kUnitDbVoltPerPascal;
  const struct {
    uint8_t kind;
    uint16_t rate;
  } cases[] = {{KindPolar, 51200}, {KindImpedance, 51200}, {KindMls, 12800}, {KindFft, 12800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    CurrentKind = c.kind;
    // Differs from the setup in every field checked below. The rate of 1600 also shows that
    // KindPolar and KindImpedance are set to 51200, not merely left at the rate they had.
    settings = AcquisitionSettings{1600, 1, 120.0f, 80.0f, 0, 1, 110.0f, 1};
    Keys({K('G'), platform::kKeyEnter});
    EXPECT_EQ(Edit(), kSettingsChanged);
    AcquisitionSettings expected = ::Setup.Acquisition;
    expected.SampleRate = c.rate;
    EXPECT_EQ(settings.SampleRate, expected.SampleRate);
    EXPECT_EQ(settings.InputChannel, 3);
    EXPECT_EQ(settings.SensitivityUnit, kUnitDbVoltPerPascal);
    // The value has gone through its text: 93.9794 - 94 = -0.0206 is shown as -0.02 and read back
    // as 93.9994.
    EXPECT_NEAR(settings.SensitivityA, 94.0f, 1e-2f);
    EXPECT_EQ(settings.PressureMode, 0);
    EXPECT_EQ(settings.MicCorrection, 0);
    EXPECT_STREQ(SensitivityTextA, "  -0.02") << "the fields show the setup's values";
  }
  // From the menu the button does not answer.
  CurrentKind = KindNone;
  // 120 and 80 dB SPL/V are 50 and 5000 mV/Pa, which the field texts hold without rounding, so Ok
  // can leave the record the same to the byte.
  settings = AcquisitionSettings{1600, 1, 120.0f, 80.0f, 0, 1, 110.0f, 1};
  const AcquisitionSettings kept = settings;
  Keys({K('G'), platform::kKeyEnter});
  EXPECT_EQ(Edit(), kSettingsKept);
  EXPECT_TRUE(Same(settings, kept));
}

}  // namespace
}  // namespace dialogs_test
