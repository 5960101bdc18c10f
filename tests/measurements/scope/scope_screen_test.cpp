// The oscilloscope's live mode on the bench: Go (Enter or the button) captures and draws again
// and again until the operator presses a key or clicks, and then the screen takes input as
// before. The long run found live mode never ending: the event loop's input check was off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "machine/clock.h"
#include "measurements/bench_fixture.h"
#include "measurements/scope/oscilloscope.h"
#include "measurements/screen/panel_screen.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/script.h"
#include "toolkit/event_loop.h"

namespace {

class ScopeLive : public test_support::MeasurementModules {
 protected:
  void SetUp() override {
    Start("mode=loopback ideal=yes");
    gfx::InitGraph();
    toolkit::InputCheckOff = true;  // as start-up leaves it
  }
  void TearDown() override {
    alarm(0);
    platform::ClearScript();
  }
};

// Each way of starting live mode, then 300 ms of it, then what stops it and Esc out of the
// screen. A live mode that does not stop never returns: the alarm ends the test program.
TEST_F(ScopeLive, LiveModeRunsUntilAKeyOrAClickAndTheScreenGoesOn) {
  const struct {
    const char* start;
    const char* stop;
  } cases[] = {
      {"key Enter", "key Space"},
      {"key Enter", "click 300 200"},
      {"click 50 459", "key Space"},  // the Go button
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + ", " + c.stop);
    ASSERT_TRUE(platform::LoadScriptText(std::string("wait 100\n") + c.start +
                                         "\nwait 300\nreport live\n" + c.stop +
                                         "\nwait 100\nkey Esc\n"));
    const uint64_t before = machine::TheClock().NowUs();
    alarm(60);
    ::testing::internal::CaptureStderr();
    OscilloscopeWindow();
    const std::string reports = ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_TRUE(platform::ScriptFinished());
    EXPECT_NE(reports.find("report live"), std::string::npos) << "live mode held the script";
    // Live mode went on capturing while the script waited its 300 ms.
    EXPECT_GE(machine::TheClock().NowUs() - before, 500'000u);
    EXPECT_TRUE(toolkit::InputCheckOff) << "the input check is left on after live mode";
  }
}

// The graticule on the screen: the panel's inside begins at (21, 29), the grid 74 pixels in and
// 12 down, ten by eight divisions of 45 pixels.
constexpr int kGridX0 = 21 + 74, kGridY0 = 29 + 12, kGridX1 = kGridX0 + 450,
              kGridY1 = kGridY0 + 360;
constexpr int kPanelBottom = 427;

using ScopeDrawing = ScopeLive;

// A trace of ten times the range on both channels stays inside the graticule: none of its
// colours above it, over the settings line, nor below it but in the legend, which shows each
// channel's colour.
TEST_F(ScopeDrawing, AnOverRangeTraceStaysOnTheGraticuleAndTheLegendNamesTheColours) {
  ScopeSettings s;
  ScopeTrace t;
  t.sampleRate = 48000;
  t.triggered = true;
  for (int i = 0; i < 2000; ++i) {
    const float v = (i / 20) % 2 ? 20.0f : -20.0f;  // 0.5 V a division: 40 divisions away
    t.volts[0].push_back(v);
    t.volts[1].push_back(-v);
  }
  DrawOscilloscopeScreen(s, t);
  int traceInside = 0, legend[16] = {};
  for (int y = kPanelY0 + 1; y <= kPanelBottom; ++y)
    for (int x = kGridX0; x <= kGridX1; ++x) {
      const int c = gfx::GetPixel(x, y);
      if (c != kTraceColour && c != kSecondTraceColour) continue;
      if (y >= kGridY0 && y <= kGridY1)
        ++traceInside;
      else if (y > kGridY1 + 4)
        ++legend[c];
      else
        ADD_FAILURE() << "colour " << c << " at " << x << ", " << y << " off the graticule";
    }
  EXPECT_GT(traceInside, 400);
  EXPECT_GT(legend[kTraceColour], 10) << "no A in the legend";
  EXPECT_GT(legend[kSecondTraceColour], 10) << "no B in the legend";
}

}  // namespace
