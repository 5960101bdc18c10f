// The sweep engine on inputs without signal and on an analogue side that reports a fault: where
// a sweep stops, what it keeps, and what it tells the measurement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/sine_engine.h"
#include "instant_board.h"

namespace {

// The board's inputs: a sine-like peak, silence from one point of the sweep on, or a peak just
// above the silent one.
int QuietFrom = 1 << 30;
int16_t Peak = 10000;
int PointsBegun = 0;
void CountPoints(const CurvePoint*, int, bool measured) {
  if (!measured) ++PointsBegun;
}
const char* Fault = nullptr;
const char* ReportFault() {
  return PointsBegun > 2 ? Fault : nullptr;
}

class SineSignal : public InstantBoard {
 protected:
  void SetUp() override {
    InstantBoard::SetUp();
    QuietFrom = 1 << 30;
    Peak = 10000;
    PointsBegun = 0;
    Fault = nullptr;
    SweepNeedsSignal = false;
    AnalogFaultHook = nullptr;
    SweepStepHook = CountPoints;
    int flip = 0;
    codec->frameSource = [flip]() mutable {
      const int16_t v = PointsBegun > QuietFrom ? 0 : int16_t((flip++ & 1) ? Peak : -Peak);
      return std::pair<int16_t, int16_t>{v, v};
    };
  }
  void TearDown() override {
    SweepStepHook = nullptr;
    AnalogFaultHook = nullptr;
    SweepNeedsSignal = false;
  }
  static int Points(const CurvePoint* curve) {
    int n = 0;
    while (n < kCurvePoints && curve[n].Frequency != 0.0f) ++n;
    return n;
  }
};

// 20, 40, 80, 160, 320 Hz; the input falls silent at the fourth point.
TEST_F(SineSignal, AMeasurementThatNeedsSignalStopsAtThePointWithoutAndKeepsNone) {
  static ImpedanceCurve curve;
  QuietFrom = 3;
  const struct {
    bool needsSignal;
    uint8_t channel;
    int points;  // stored
    bool stopped;
    const char* cause;
  } cases[] = {
      {true, 0, 3, true, "no signal on input A"},
      {true, 1, 3, true, "no signal on input B"},
      {false, 0, 5, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.needsSignal ? "needs signal, input " : "any signal, input ") +
                 char('A' + c.channel));
    PointsBegun = 0;
    SweepNeedsSignal = c.needsSignal;
    SweepSine(20.0f, 300.0f, 2.0f, curve, c.channel, 1, 0, 0);
    EXPECT_EQ(Points(curve), c.points);
    // The points before the silence carry the signal; a silent one is kept only where allowed.
    for (int i = 0; i < 3; ++i) EXPECT_GT(curve[i].Re * curve[i].Re, 0.0f) << i;
    const SweepSignalReport& r = SweepSignal[c.channel];
    EXPECT_EQ(r.stopped, c.stopped);
    EXPECT_STREQ(r.cause, c.cause);
    EXPECT_EQ(r.silentPoints, c.stopped ? 1 : 2);
    EXPECT_FLOAT_EQ(r.firstSilentHz, 160.0f);
    if (c.stopped) {
      EXPECT_EQ(r.stopIndex, 3);
      EXPECT_FLOAT_EQ(r.stopHz, 160.0f);
    }
  }
}

TEST_F(SineSignal, TheAnalogueSidesFaultStopsEverySweepWithItsWords) {
  static ImpedanceCurve curve;
  Fault = "input A lost its connection to 'jig'";
  AnalogFaultHook = ReportFault;
  SweepSine(20.0f, 300.0f, 2.0f, curve, 0, 1, 0, 0);
  EXPECT_EQ(Points(curve), 2);
  ASSERT_NE(SweepStopReport(), nullptr);
  EXPECT_STREQ(SweepStopReport()->cause, "input A lost its connection to 'jig'");
  EXPECT_EQ(SweepStopReport()->stopIndex, 2);
}

TEST_F(SineSignal, OnlyACaptureAtTheSilentPeakOnTheMostSensitiveRangeIsSilent) {
  const struct {
    int16_t peak;
    uint8_t autoRange;
    bool silent;
  } cases[] = {
      {0, 1, true},      {kSilentPeak, 1, true}, {kSilentPeak + 1, 1, false},
      {10000, 1, false}, {0, 0, false},  // a reading at a fixed range says nothing about the input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.peak) + (c.autoRange ? " ranged" : " fixed"));
    Peak = c.peak;
    InputRange = 0;
    SweepFrequency = 1000.0f;
    MeasureSinePoint(c.autoRange, 0, 0, 0);
    EXPECT_EQ(SineCaptureSilent, c.silent);
  }
}

TEST_F(SineSignal, TwoSweepsAndARefusalShareOneReport) {
  static ImpedanceCurve a, b;
  // B stops at its second point while A ran through: a two-channel curve ends there.
  SweepSine(20.0f, 300.0f, 2.0f, a, 0, 1, 0, 0);
  PointsBegun = 0;
  QuietFrom = 1;
  SweepNeedsSignal = true;
  SweepSine(20.0f, 300.0f, 2.0f, b, 1, 1, 0, 0);
  ASSERT_EQ(Points(a), 5);
  CutCurveAtSweepStop(a);
  EXPECT_EQ(Points(a), 1);
  EXPECT_EQ(SweepStopReport(), &SweepSignal[1]);
  // The next measurement begins with A, and forgets what B found.
  QuietFrom = 1 << 30;
  SweepSine(20.0f, 300.0f, 2.0f, a, 0, 1, 0, 0);
  EXPECT_EQ(SweepStopReport(), nullptr);
  EXPECT_EQ(SweepSignal[1].silentPoints, 0);
  RefuseSweep("Internal on a sound card needs a sin.cal made on it");
  ASSERT_NE(SweepStopReport(), nullptr);
  EXPECT_EQ(SweepStopReport()->stopIndex, 0);
  EXPECT_EQ(SweepStopReport()->stopHz, 0.0f);
  CutCurveAtSweepStop(a);
  EXPECT_EQ(Points(a), 0);
}

// The grid counted ahead is the grid swept.
TEST_F(SineSignal, GridPointsCountWhatTheSweepMeasures) {
  static ImpedanceCurve curve;
  const struct {
    float start, stop;
    uint8_t resolution;
  } cases[] = {{10, 20000, 0}, {20, 20000, 2}, {900, 1100, 2}, {10, 20000, 4}, {5000, 90000, 1}};
  for (const auto& c : cases) {
    const float ratio = ResolutionStepRatio(c.resolution);
    SweepSine(c.start, c.stop, ratio, curve, 0, 0, 0, 0);
    EXPECT_EQ(SweepGridPoints(c.start, c.stop, ratio), Points(curve)) << c.start << " " << c.stop;
  }
  EXPECT_EQ(SweepGridPoints(20, 100, 1.0f), 0);
}

}  // namespace
