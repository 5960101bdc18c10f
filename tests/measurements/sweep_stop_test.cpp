// A sound card that fails while a screen measures (its server gone, a cable pulled): each screen
// that sweeps says so in a notice with the card's words, and keeps no point measured after it.
// The card is a stand-in that reports its fault from a given reading on; the board underneath is
// the emulated one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "board/sine_engine.h"
#include "impedance/impedance_modes.h"
#include "impedance/lc_meter.h"
#include "impedance/parameter_module.h"
#include "impedance/parameter_state.h"
#include "impedance/speaker_parameters.h"
#include "machine/clock.h"
#include "measurements/bench_fixture.h"
#include "measurements/impedance/impedance_screen.h"
#include "measurements/response/frequency_response.h"
#include "modules/calibration/card_calibration.h"
#include "modules/calibration/card_sweep.h"
#include "platform/graphics.h"
#include "platform/script.h"
#include "shell/setup.h"
#include "state/run_state.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

namespace {

constexpr const char* kCause = "input A lost its connection to 'jig'";

// The card's fault from its (FaultFrom + 1)-th question on: the sweep engine asks once a point,
// the LC meter once a reading.
int Questions = 0;
int FaultFrom = 0;
const char* CardFault() {
  return Questions++ >= FaultFrom ? kCause : nullptr;
}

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
  check();
  return "";
}

struct Box {
  std::string line1, line2;
};
// The lines of the message box that is up now.
Box ShownBox() {
  auto text = [](const toolkit::ControlRecord& c) {
    return c.data != nullptr ? std::string(static_cast<const char*>(c.data)) : std::string();
  };
  return {text(toolkit::MessageControls[0]), text(toolkit::MessageControls[1])};
}

class CardFaultOnScreen : public test_support::MeasurementModules {
 protected:
  void SetUp() override {
    Questions = 0;
    FaultFrom = 3;
  }
  void TearDown() override {
    alarm(0);
    AnalogFaultHook = nullptr;
    platform::ClearScript();
    platform::SetScriptReport(nullptr);
  }
  void Prepare(const std::string& words) {
    Start(words);
    gfx::InitGraph();
    toolkit::MouseReset();
    SetDefaultSetup(::Setup);
    toolkit::InputCheckOff = true;
    ResetParameterState();
    // The toolkit keeps the last click's time from case to case while each starts a fresh clock.
    static uint64_t cases = 0;
    machine::TheClock().DelayUs(++cases * 10'000'000);
    Checks().clear();
    platform::SetScriptReport(RunNextCheck);
    AnalogFaultHook = CardFault;
  }
};

// The keys that measure on each screen; the notice is up when the script reports, Enter takes
// it away and Esc leaves the screen.
TEST_F(CardFaultOnScreen, EachMeasuringScreenSaysTheCardsFaultInANotice) {
  const struct {
    const char* name;
    void (*run)();
    const char* measure;
    const char* line1;
  } screens[] = {
      {"impedance", RunImpedanceModule, "key G\nwait 400000\n", "The sweep stopped:"},
      {"frequency response", FrequencyResponseWindow, "key Enter\nwait 100000\n",
       "The sweep stopped:"},
      {"parameters", RunParameterModule,
       "key q\ntype MAKER\nkey Enter\ntype MODEL\nkey Enter\ntype 6\nkey Enter\nwait 400000\n",
       "The sweep stopped:"},
      {"LC meter", RunLcMeter, "key L\nwait 400000\n", "The LC meter stopped:"},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    Prepare("device.kind=speaker");
    bool checked = false;
    Checks().push_back([&] {
      checked = true;
      const Box box = ShownBox();
      EXPECT_EQ(box.line1, s.line1);
      EXPECT_EQ(box.line2, kCause);
    });
    ASSERT_TRUE(platform::LoadScriptText(std::string("wait 100\n") + s.measure +
                                         "report\nkey Enter\nwait 100\nkey Esc\n"));
    alarm(120);
    ::testing::internal::CaptureStderr();
    s.run();
    ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_TRUE(checked) << "no notice was up";
    EXPECT_TRUE(platform::ScriptFinished()) << "the screen left before the script's end";
  }
}

bool JigCard(CardSettings& settings) {
  settings = {"jig", 48000, 256};
  return true;
}

// On a sound card the LC meter, which reads the internal wiring, needs a sin.cal of the card's
// settings: without one it says so and measures nothing.
TEST_F(CardFaultOnScreen, TheLcMeterOnACardWithoutItsSinCalSaysSo) {
  Prepare("device.kind=inductor");
  AnalogFaultHook = nullptr;
  CardSettingsHook = JigCard;
  bool checked = false;
  Checks().push_back([&] {
    checked = true;
    const Box box = ShownBox();
    EXPECT_EQ(box.line1, "The LC meter stopped:");
    EXPECT_EQ(box.line2, kInternalNeedsCalibration);
  });
  ASSERT_TRUE(
      platform::LoadScriptText("wait 100\nkey L\nwait 400000\nreport\nkey Enter\nwait "
                               "100\nkey Esc\n"));
  alarm(120);
  RunLcMeter();
  alarm(0);
  CardSettingsHook = nullptr;
  EXPECT_TRUE(checked) << "no notice was up";
  EXPECT_TRUE(platform::ScriptFinished());
}

int Points(const CurvePoint* curve) {
  int n = 0;
  while (n < kCurvePoints && curve[n].Frequency != 0.0f) ++n;
  return n;
}

// Each sweep ends at the point the card failed on: three points of A, and of a two-channel
// curve none that its second input did not measure (the card is still failed when B sweeps).
TEST_F(CardFaultOnScreen, NoPointAfterTheCardsFaultIsStored) {
  static ImpedanceCurve curve;
  const struct {
    const char* name;
    std::function<void()> sweep;
  } sweeps[] = {
      {"frequency response", [] { SweepFrequencyResponse(curve, ResponseSettings{}); }},
      {"parameters' free air", [] { SweepFreeAir(curve); }},
      {"impedance, constant voltage",
       [] { SweepImpedance(curve, kImpedanceConstantVoltage, 20.0f, 20000.0f, 1.5f, 0, 10.0f); }},
  };
  for (const auto& s : sweeps) {
    SCOPED_TRACE(s.name);
    Prepare("device.kind=speaker");
    std::memset(curve, 0xFF, sizeof curve);
    s.sweep();
    ASSERT_NE(SweepStopReport(), nullptr);
    EXPECT_STREQ(SweepStopReport()->cause, kCause);
    const int n = Points(curve);
    EXPECT_LE(n, 3);
    // A point kept is a measured one: a ratio to a reference never measured reads 0.
    for (int i = 0; i < n; ++i) EXPECT_GT(std::hypot(curve[i].Re, curve[i].Im), 0.0f) << i;
    for (int i = n; i < kCurvePoints; ++i) {
      ASSERT_EQ(curve[i].Re, 0.0f) << i;
      ASSERT_EQ(curve[i].Im, 0.0f) << i;
    }
  }
}

}  // namespace
