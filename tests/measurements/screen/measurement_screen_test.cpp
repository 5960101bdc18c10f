// The frame every measurement screen stands on, driven by scripted keys and clicks on the bench:
// for each of the six screens, the shared keys do what they say (F1 stops the generator, F4
// opens the generator panel on the screen's own settings, F5/F6 change and make the job folder,
// F7/F8 and Shift+F7/F8 step the screen's level on whole tenths and stop at -63 and +12 dB, F10
// takes a more sensitive range, Ctrl+F1 shows the screen's help, Alt+P prints and the Formfeed
// option ends the page, Esc leaves), the title bar's icons do what their keys do, and saving
// over a file asks "Replace it ?" and keeps the file on No.
#include "measurements/screen/measurement_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "impedance/impedance_graph.h"
#include "machine/clock.h"
#include "measurements/bench_fixture.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/impedance/impedance_screen.h"
#include "measurements/measurement_entries.h"
#include "measurements/response/frequency_response.h"
#include "measurements/scope/oscilloscope.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "modules/mls/mls_session.h"
#include "modules/printing.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "scratch_dir.h"
#include "state/mic_calibration.h"
#include "state/run_state.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

// Checks run when the script reaches a "report" line, in order; the screen is waiting for
// input then, so a check sees what the keys before it did.
std::deque<std::function<void()>>& Checks() {
  static std::deque<std::function<void()>> checks;
  return checks;
}
std::string RunNextCheck() {
  if (Checks().empty()) {
    ADD_FAILURE() << "a report line without a check";
    return "";
  }
  const std::function<void()> check = std::move(Checks().front());
  Checks().pop_front();
  EXPECT_FALSE(platform::BiosPeekKey(nullptr)) << "a check came while keys were still waiting";
  check();
  return "";
}

// A script built in the order it runs: keys, other lines, and checks between them. An event
// reaches the program at the poll after the script gave it, so a check waits a little first.
class Script {
 public:
  Script& Key(const std::string& name) { return Lines("key " + name + "\n"); }
  Script& Keys(const std::string& name, int times) {
    for (int i = 0; i < times; ++i) Key(name);
    return *this;
  }
  // After a pause longer than a double click's, so that two clicks stay two.
  Script& Click(int x, int y) {
    return Lines("wait 400\nclick " + std::to_string(x) + " " + std::to_string(y) + "\n");
  }
  Script& Lines(const std::string& lines) {
    text_ += lines;
    return *this;
  }
  Script& Then(std::function<void()> check) {
    Checks().push_back(std::move(check));
    return Lines("wait 100\nreport\n");
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::vector<uint8_t> Screen() {
  return {gfx::Framebuffer(), gfx::Framebuffer() + gfx::kScreenWidth * 480};
}

// A measurement with an impulse the waterfall can slice and a response the MLS window draws.
void LastMlsMeasurement() {
  MlsResult r;
  r.sampleRate = 51200;
  r.levelDb = -6.0f;
  r.gateEndMs = 20.0f;
  r.impulse.assign(kImpulseLength, 0.0f);
  for (int t = 0; t < kImpulseLength; ++t)
    r.impulse[t] = std::exp(-0.01f * t) * std::sin(0.05f * t);
  for (int i = 0; i < 40; ++i) {
    r.frequency.push_back(10.0f * std::pow(2.0f, i / 4.0f));
    r.response.push_back({0.5f - 0.01f * i, -0.02f * i});
  }
  LastMlsResult = r;
  LastMlsValid = true;
}
void Waterfall() {
  bool again = false;
  WaterfallModule(again);
}

// A name for the screen's save prompt: the module screens' and the impedance screen's file
// dialog starts empty, the MLS windows' prompt holds the last name.
std::string DialogName(const std::string& name) {
  return "type " + name + "\nkey Enter\n";
}
std::string PromptName(const std::string& name) {
  std::string keys = "key End\n";
  for (int i = 0; i < 12; ++i) keys += "key Backspace\n";
  return keys + DialogName(name);
}

struct ScreenCase {
  const char* name;
  void (*run)();
  MeasurementKind kind;
  const char* measure;  // the script that gives it something to save
  bool mlsLevel;        // F7/F8 step the MLS level, not the generator's
  int settingsSlot;
  const char* helpTopic;
  const char* extension;  // of its own file
  std::string (*saveName)(const std::string& name);
};

const ScreenCase kScreens[] = {
    {"oscilloscope", OscilloscopeWindow, KindScope, "key Alt+1\nkey Enter\nwait 300\n", false,
     kSineModuleSettings, "SCOPE", "SCP", DialogName},
    {"FFT analysis", FftAnalysisWindow, KindFft, "key Enter\nwait 300\n", false,
     kSineModuleSettings, "FFT", "FFT", DialogName},
    {"frequency response", FrequencyResponseWindow, KindFrequencyResponse,
     "key Enter\nwait 100000\n", false, kSineModuleSettings, "FRS", "FRQ", DialogName},
    {"MLS analysis", MlsModule, KindMls, "", true, kMlsModuleSettings, "MLS", "MLR", PromptName},
    {"waterfall", Waterfall, KindWaterfall, "", true, kMlsModuleSettings, "WTF", "WTF", PromptName},
    {"impedance", RunImpedanceModule, KindImpedance, "key G\nwait 400000\n", false,
     kSineModuleSettings, "IMP", "IMP", DialogName},
};

class ScreenFrame : public test_support::MeasurementModules {
 protected:
  void TearDown() override {
    alarm(0);
    platform::ClearScript();
    platform::SetScriptReport(nullptr);
  }

  // A fresh bench and screen for `screen`, as the main menu leaves them: the job JOB1 alone in
  // data\, the generator at 0 dB, the MLS level at -6 dB, every module at 51.2 kHz.
  void Prepare(const ScreenCase& screen) {
    Start("mode=loopback ideal=yes");
    gfx::InitGraph();
    toolkit::MouseReset();
    SetDefaultSetup(::Setup);
    SetCountedText(::Setup.JobName, "JOB1");
    fs::remove_all(scratch_.Path() / "DATA");
    fs::create_directories(scratch_.Path() / "DATA" / "JOB1");
    for (AcquisitionSettings& a : ModuleSettings) a.SampleRate = 51200;
    ModuleMlsSettings = MlsSettings{};
    LastMlsMeasurement();
    InputRange = 0;
    GeneratorRunning = false;
    CurrentKind = screen.kind;
    toolkit::InputCheckOff = true;  // as start-up leaves it
    // The toolkit keeps the time of the last click from case to case while every case starts a
    // fresh clock: each starts ten seconds later than the one before, so that no click of it
    // makes a double click with one of the case before.
    static uint64_t cases = 0;
    machine::TheClock().DelayUs(++cases * 10'000'000);
    Checks().clear();
    platform::SetScriptReport(RunNextCheck);
  }

  // Runs the screen through the script; it must leave by the end of it.
  void Run(const ScreenCase& screen, const Script& script) {
    ASSERT_TRUE(platform::LoadScriptText("wait 100\n" + script.Text()));
    alarm(120);
    ::testing::internal::CaptureStderr();  // the report lines
    screen.run();
    ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_TRUE(platform::ScriptFinished()) << "the screen left before the script's end";
    EXPECT_TRUE(Checks().empty()) << "the screen left before every check ran";
  }

  // A file of the job folder, or "" when it is not there.
  std::string JobFileBytes(const std::string& name) {
    std::string host;
    if (!dos::HostPath(("data\\JOB1\\" + name).c_str(), host)) return {};
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

float& LevelOf(const ScreenCase& screen) {
  return screen.mlsLevel ? ModuleMlsSettings.levelDb : OutputLevelDb;
}

TEST_F(ScreenFrame, F1StopsTheGeneratorAndF4OpensThePanelOnTheScreensOwnSettings) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    // In the panel, a click on its 12800 latch.
    Run(screen, Script()
                    .Then([] { GeneratorRunning = true; })
                    .Key("F1")
                    .Then([] { EXPECT_FALSE(GeneratorRunning); })
                    .Key("F4")
                    .Click(372, 217)
                    .Key("Esc")
                    .Then([&] {
                      for (int slot = 0; slot < kModuleSettingsCount; ++slot)
                        EXPECT_EQ(ModuleSettings[slot].SampleRate,
                                  slot == screen.settingsSlot ? 12800 : 51200)
                            << "slot " << slot;
                    })
                    .Key("Esc"));
  }
}

TEST_F(ScreenFrame, LevelKeysStepOnWholeTenthsAndStopAtBothEnds) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    float& level = LevelOf(screen);
    float& other = screen.mlsLevel ? OutputLevelDb : ModuleMlsSettings.levelDb;
    const float otherBefore = other;
    const float fineBefore = OutputFineFactor;
    Script script;
    auto set = [&](float db) { script.Then([&, db] { level = db; }); };
    auto expect = [&](float db) { script.Then([&, db] { EXPECT_EQ(level, db); }); };
    set(11.5f);
    script.Key("F8");
    expect(12.0f);
    script.Key("F8");
    expect(12.0f);
    script.Then([&] {
      // The generator plays what the key set: +12 dB is the attenuator's top step.
      EXPECT_FLOAT_EQ(OutputFineFactor, screen.mlsLevel ? fineBefore : 1.0f);
    });
    script.Key("Shift+F7");
    expect(11.9f);
    set(-62.5f);
    script.Key("F7");
    expect(-63.0f);
    script.Key("Shift+F7");
    expect(-63.0f);
    script.Key("Shift+F8");
    expect(-62.9f);
    // Ten tenths make one dB to the bit, and a dB down from there is 0 again.
    set(0.0f);
    script.Keys("Shift+F8", 10);
    expect(1.0f);
    script.Key("F7");
    expect(0.0f);
    script.Keys("Shift+F8", 3);
    expect(0.3f);
    script.Then([&] { EXPECT_EQ(other, otherBefore); }).Key("Esc");
    Run(screen, script);
  }
}

TEST_F(ScreenFrame, F10TakesAMoreSensitiveRangeDownToTheMostSensitive) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    Run(screen, Script()
                    .Then([] { InputRange = -3; })
                    .Key("F10")
                    .Then([] { EXPECT_EQ(InputRange, -4); })
                    .Key("F10")
                    .Then([] { EXPECT_EQ(InputRange, -4); })
                    .Key("Esc"));
  }
}

TEST_F(ScreenFrame, F5AndF6ChangeAndMakeTheJobFolderAndLeaveTheScreenAsItWas) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    fs::create_directories(scratch_.Path() / "DATA" / "ZEBRA");
    std::vector<uint8_t> before;
    // The folder list opens on JOB1; Down is ZEBRA.
    Run(screen, Script()
                    .Then([&] { before = Screen(); })
                    .Key("F5")
                    .Key("Down")
                    .Key("Enter")
                    .Then([&] {
                      EXPECT_EQ(JobName(), "ZEBRA");
                      EXPECT_TRUE(Screen() == before);
                    })
                    .Key("F6")
                    .Lines("type new1\n")
                    .Key("Enter")
                    .Then([&] {
                      EXPECT_EQ(JobName(), "NEW1");
                      EXPECT_TRUE(fs::is_directory(scratch_.Path() / "DATA" / "NEW1"));
                      EXPECT_TRUE(Screen() == before);
                    })
                    .Key("Esc"));
  }
}

// Ctrl+F1 and the help icon show what HelpTopic shows for the screen's topic over the same
// screen, and the screen is as it was afterwards.
TEST_F(ScreenFrame, HelpAndItsIconShowTheScreensTopic) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    ASSERT_NE(FindHelpText(screen.helpTopic), nullptr);
    std::vector<uint8_t> before, byKey, byIcon, direct;
    Run(screen, Script()
                    .Then([&] { before = Screen(); })
                    .Key("Ctrl+F1")
                    .Then([&] { byKey = Screen(); })
                    .Key("Esc")
                    .Click(610, 12)
                    .Then([&] { byIcon = Screen(); })
                    .Key("Esc")
                    .Then([&] { EXPECT_TRUE(Screen() == before); })
                    .Key("Esc"));
    // Leaving draws nothing: the screen is still there for the help to cover.
    ASSERT_TRUE(Screen() == before);
    ASSERT_TRUE(
        platform::LoadScriptText(Script().Then([&] { direct = Screen(); }).Key("Esc").Text()));
    ::testing::internal::CaptureStderr();
    HelpTopic(screen.helpTopic);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(direct == before) << "the help window never showed";
    EXPECT_TRUE(byKey == direct);
    EXPECT_TRUE(byIcon == direct);
  }
}

// Alt+P and the print icon print; a page holds two prints, and with the setup's Formfeed each
// print ends its page. The marker is back on the screen afterwards.
TEST_F(ScreenFrame, PrintAndItsIconPrintAndFormfeedEndsThePage) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    ::Setup.PrinterType = kPrinterHp;
    std::vector<uint8_t> before;
    std::string first, second;
    Script script;
    script.Lines(screen.measure).Then([&] {
      before = Screen();
      ::Setup.FormFeed = 0;
    });
    auto print = [&](bool icon, std::string& into) {
      if (icon)
        script.Click(46, 12);
      else
        script.Key("Alt+P");
      script.Then([&] {
        into = LastPrintFile;
        EXPECT_FALSE(JobFileBytes(into.substr(into.rfind('\\') + 1)).empty()) << into;
        EXPECT_TRUE(Screen() == before);
      });
    };
    print(false, first);
    print(true, second);
    script.Then([&] {
      EXPECT_EQ(second, first) << "two prints on one page";
      ::Setup.FormFeed = 1;
    });
    print(false, first);
    print(true, second);
    script.Then([&] { EXPECT_NE(second, first) << "Formfeed ended the page"; }).Key("Esc");
    Run(screen, script);
  }
}

TEST_F(ScreenFrame, EscAndTheCloseIconLeave) {
  for (const ScreenCase& screen : kScreens) {
    for (const char* leave : {"key Esc\n", "wait 400\nclick 627 12\n"}) {
      SCOPED_TRACE(std::string(screen.name) + ", " + leave);
      Prepare(screen);
      Run(screen, Script().Lines(leave));
    }
  }
}

// Saving under the name of a file that is there asks first: No (the default) keeps the file,
// Yes (Shift+Tab to it) replaces it; a new name asks nothing.
TEST_F(ScreenFrame, SavingOverAFileAsksAndNoKeepsIt) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    const std::string old = std::string("OLD.") + screen.extension;
    const std::string fresh = std::string("FRESH.") + screen.extension;
    std::ofstream(scratch_.Path() / "DATA" / "JOB1" / old, std::ios::binary) << "OLD BYTES";
    Run(screen, Script()
                    .Lines(screen.measure)
                    .Key("F2")
                    .Lines(screen.saveName("OLD"))
                    .Key("Enter")
                    .Then([&] { EXPECT_TRUE(JobFileBytes(old) == "OLD BYTES") << "replaced"; })
                    .Key("F2")
                    .Lines(screen.saveName("OLD"))
                    .Key("Shift+Tab")
                    .Key("Enter")
                    .Then([&] { EXPECT_GT(JobFileBytes(old).size(), 100u) << "kept"; })
                    .Key("F2")
                    .Lines(screen.saveName("FRESH"))
                    .Then([&] { EXPECT_EQ(JobFileBytes(fresh).size(), JobFileBytes(old).size()); })
                    .Key("Esc"));
  }
}

// The load and save icons open what F3 and F2 open. Each dialog is opened and cancelled once
// first, so that key and icon start from the screen a cancelled dialog leaves.
TEST_F(ScreenFrame, TheFileIconsOpenWhatTheirKeysOpen) {
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Prepare(screen);
    std::vector<uint8_t> before, loadKey, loadIcon, saveKey, saveIcon;
    Script script;
    script.Lines(screen.measure).Then([&] { before = Screen(); });
    auto compare = [&](const char* key, int iconX, std::vector<uint8_t>& byKey,
                       std::vector<uint8_t>& byIcon) {
      script.Key(key).Key("Esc").Key(key).Then([&] { byKey = Screen(); }).Key("Esc");
      script.Click(iconX, 12).Then([&] { byIcon = Screen(); }).Key("Esc");
    };
    compare("F3", 12, loadKey, loadIcon);
    compare("F2", 29, saveKey, saveIcon);
    Run(screen, script.Key("Esc"));
    EXPECT_FALSE(loadKey == before) << "F3 opened nothing";
    EXPECT_FALSE(saveKey == before) << "F2 opened nothing";
    EXPECT_TRUE(loadIcon == loadKey);
    EXPECT_TRUE(saveIcon == saveKey);
  }
}

}  // namespace
