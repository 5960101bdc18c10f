// The meter's ranging and reading: the simulated part without a board, the decisions at the
// window's edges, and real coils and capacitors on the emulated board.
#include "impedance/lc_meter_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>

#include "bench_session.h"
#include "impedance/lc_meter.h"

namespace {

struct Reading {
  LcRanging ranging;
  int measurements = 0;
  int autoranges = 0;
};

Reading Range(uint8_t mode, const std::function<float(float)>& ratioAt, int pendingAfter = -1) {
  Reading r;
  r.ranging = RangeLcMeter(
      mode,
      [&](float hz) {
        ++r.measurements;
        return ratioAt(hz);
      },
      [&] { return pendingAfter >= 0 && r.measurements >= pendingAfter; }, [&] { ++r.autoranges; });
  return r;
}

std::string Shown(uint8_t mode, float value, const char** unit) {
  char text[24];
  FormatLcValue(mode, value, text, unit);
  return text;
}

TEST(LcMeter, SimulatedPartWithoutABoard) {
  // The coil reads 0.1 at 1000 Hz: no step, 50 ohm there is 7.958 mH.
  Reading l = Range(kMeterInductance, [](float hz) { return SimulatedLcRatio(0, hz); });
  EXPECT_EQ(l.measurements, 1);
  EXPECT_EQ(l.autoranges, 0);
  EXPECT_EQ(l.ranging.measuredHz, 1000.0f);
  EXPECT_NEAR(l.ranging.ratio, 0.1, 1e-7);
  const char* unit = nullptr;
  const auto simulated = [](uint8_t mode, float hz) {
    return static_cast<float>(AnalyseLc(mode, SimulatedLcImpedance(mode), hz).value);
  };
  EXPECT_EQ(Shown(0, simulated(0, l.ranging.measuredHz), &unit), "7.958");
  EXPECT_STREQ(unit, "mH");
  EXPECT_EQ(LcShowFor(l.ranging.ratio), kShowValue);

  // The capacitor climbs in thirds of an octave, still reads 0.25 at 19952.6 Hz, and the step to
  // 25118.9 Hz leaves the range: shown at 20000 Hz, computed with 19952.6 Hz.
  Reading c = Range(kMeterCapacitance, [](float hz) { return SimulatedLcRatio(1, hz); });
  EXPECT_EQ(c.measurements, 14);
  EXPECT_EQ(c.autoranges, 13);
  EXPECT_NEAR(c.ranging.measuredHz, 19952.6, 0.1);
  EXPECT_NEAR(c.ranging.ratio, 0.2506, 1e-4);
  EXPECT_EQ(c.ranging.testHz, 20000.0f);
  EXPECT_EQ(Shown(1, simulated(1, c.ranging.measuredHz), &unit), "0.160");
  EXPECT_STREQ(unit,
               "\xE6"
               "F");
}

TEST(LcMeter, RangingDecisions) {
  const struct {
    const char* what;
    uint8_t mode;
    float ratio;
    int measurements;
    float measuredHz;  // 0: not checked
    float testHz;
  } cases[] = {
      {"in the window at once", 0, 0.15f, 1, 1000.0f, 1000.0f},
      {"window edges count as inside", 1, 0.2f, 1, 1000.0f, 1000.0f},
      // A coil that stays too high steps down to 10 Hz and no further.
      {"coil too high all the way down", 0, 0.5f, 21, 0.0f, 10.0f},
      {"capacitor too low all the way down", 1, 0.05f, 21, 0.0f, 10.0f},
      {"coil too low all the way up", 0, 0.05f, 14, 19952.6f, 20000.0f},
  };
  for (const auto& c : cases) {
    Reading r = Range(c.mode, [&](float) { return c.ratio; });
    EXPECT_EQ(r.measurements, c.measurements) << c.what;
    if (c.measuredHz > 0) {
      EXPECT_NEAR(r.ranging.measuredHz, c.measuredHz, 0.1) << c.what;
    }
    EXPECT_EQ(r.ranging.testHz, c.testHz) << c.what;
    EXPECT_GE(r.ranging.measuredHz, 9.99f) << c.what;
    EXPECT_LE(r.ranging.measuredHz, 20000.0f) << c.what;
  }
  // One step each way from 1000 Hz.
  EXPECT_NEAR(NextLcStep(0, 0.3f, 1000.0f).nextHz, 794.33, 0.01);
  EXPECT_NEAR(NextLcStep(1, 0.3f, 1000.0f).nextHz, 1258.93, 0.01);
  EXPECT_TRUE(NextLcStep(1, 0.3f, 1000.0f).showAutorange);
  EXPECT_TRUE(NextLcStep(1, 0.3f, 1000.0f).again);
  EXPECT_FALSE(NextLcStep(1, 0.3f, 19952.6f).showAutorange);
  EXPECT_FALSE(NextLcStep(1, 0.3f, 19952.6f).again);
}

TEST(LcMeter, AnEventStopsTheRangingBeforeTheNextMeasurement) {
  Reading none = Range(
      0, [](float) { return 0.5f; }, 0);
  EXPECT_EQ(none.measurements, 0);
  EXPECT_FALSE(none.ranging.measured);
  Reading three = Range(
      0, [](float) { return 0.5f; }, 3);
  EXPECT_EQ(three.measurements, 3);
  EXPECT_TRUE(three.ranging.measured);
  EXPECT_NEAR(three.ranging.measuredHz, 1000.0 / std::pow(10.0, 0.2), 0.01);
}

TEST(LcMeter, TooLittleOrTooMuchSignalIsOutOfRange) {
  const struct {
    float ratio;
    uint8_t show;
  } cases[] = {{0.0099f, kShowOutrange},
               {0.01f, kShowValue},
               {0.5f, kShowValue},
               {0.95f, kShowValue},
               {0.951f, kShowOutrange}};
  for (const auto& c : cases) EXPECT_EQ(LcShowFor(c.ratio), c.show) << c.ratio;
}

// Three decimals of mH or uF show nothing of a small part: the unit steps down by thousands
// while the figure would stay below 0.1.
TEST(LcMeter, TheUnitShowsTheDigits) {
  const struct {
    uint8_t mode;
    float value;
    const char* text;
    const char* unit;
    const char* plain;
  } cases[] = {
      {kMeterInductance, 0.007958f, "7.958", "mH", "mH"},
      {kMeterInductance, 0.0001f, "0.100", "mH", "mH"},
      {kMeterInductance, 0.00005f, "50.000",
       "\xE6"
       "H",
       "uH"},
      {kMeterInductance, 1e-6f, "1.000",
       "\xE6"
       "H",
       "uH"},
      {kMeterInductance, 2e-9f, "2.000", "nH", "nH"},
      {kMeterCapacitance, 0.16e-6f, "0.160",
       "\xE6"
       "F",
       "uF"},
      {kMeterCapacitance, 47e-9f, "47.000", "nF", "nF"},
      {kMeterCapacitance, 100e-12f, "0.100", "nF", "nF"},
      {kMeterCapacitance, 47e-12f, "47.000", "pF", "pF"},
      // Below a tenth of the smallest unit it stays there.
      {kMeterCapacitance, 1e-14f, "0.010", "pF", "pF"},
      {kMeterCapacitance, 0.0f, "0.000",
       "\xE6"
       "F",
       "uF"},
  };
  for (const auto& c : cases) {
    const char* unit = nullptr;
    EXPECT_EQ(Shown(c.mode, c.value, &unit), c.text) << c.value;
    EXPECT_STREQ(unit, c.unit) << c.value;
    EXPECT_STREQ(LcUnitFor(c.mode, c.value).plain, c.plain) << c.value;
  }
}

TEST(LcMeter, ComplexImpedanceSplitsIntoReactanceAndLoss) {
  const double hz = 2000.0, w = 2 * std::numbers::pi * hz;
  // 1 mH with 0.5 ohm winding resistance.
  LcComponent coil = AnalyseLc(0, {0.5f, static_cast<float>(w * 0.001)}, hz);
  EXPECT_NEAR(coil.value, 0.001, 1e-8);
  EXPECT_NEAR(coil.seriesOhms, 0.5, 1e-7);
  EXPECT_NEAR(coil.qualityOrLoss, w * 0.001 / 0.5, 1e-4);
  // 1 uF with 0.2 ohm ESR.
  LcComponent cap = AnalyseLc(1, {0.2f, static_cast<float>(-1.0 / (w * 1e-6))}, hz);
  EXPECT_NEAR(cap.value, 1e-6, 1e-11);
  EXPECT_NEAR(cap.seriesOhms, 0.2, 1e-7);
  EXPECT_NEAR(cap.qualityOrLoss, 0.2 * w * 1e-6, 1e-7);
}

// The meter on the board reads the series value from the reactance, as the bench's impedance has
// it at the frequency measured: the coil's or capacitor's own value, and for a loudspeaker the
// voice coil's inductance less what its motion takes off at that frequency. A magnitude reading
// would take the series resistance for reactance (the woofer read 15 % high). A part of the other
// kind is out of range.
TEST(LcMeter, CoilsCapacitorsAndAVoiceCoilOnTheBench) {
  const struct {
    const char* words;
    uint8_t mode;
    double value;    // H or F; 0: only the bench's impedance tells
    double seriesR;  // ohms
    uint8_t show;
  } parts[] = {{"kind=inductor L=0.001 R=0.5", 0, 0.001, 0.5, kShowValue},
               {"kind=inductor L=0.02 R=2", 0, 0.02, 2.0, kShowValue},
               {"kind=inductor L=0.0001 R=0.1", 0, 0.0001, 0.1, kShowValue},
               {"kind=speaker", 0, 0.0, -1.0, kShowValue},
               {"kind=inductor L=0.0005 R=6", 0, 0.0005, 6.0, kShowValue},
               {"kind=capacitor C=0.000001 R=0.2", 1, 1e-6, 0.2, kShowValue},
               {"kind=capacitor C=0.0001", 1, 1e-4, 0.0, kShowValue},
               {"kind=capacitor C=0.0000001 R=1", 1, 1e-7, 1.0, kShowValue},
               // 796 ohm even at 20 kHz: nearly the whole generator across it, so out of range,
               // though the figure itself is still right on an ideal board.
               {"kind=capacitor C=0.00000001 R=5", 1, 1e-8, 5.0, kShowOutrange},
               // A capacitor on the coil meter: its reactance says it is none.
               {"kind=capacitor C=0.00001", 0, 0.0, 0.0, kShowOutrange},
               // 0.126 ohm of reactance beside 10 ohm even at 20 kHz: the resistance alone sets
               // the ratio, and a phase error of a tenth of a degree would be 14 % of the value.
               {"kind=inductor L=0.000001 R=10", 0, 1e-6, 10.0, kShowOutrange},
               // 10 pF: the whole generator across it; its "loss" is the rest of a ratio of 1.
               {"kind=capacitor C=0.00000000001", 1, 0.0, 0.0, kShowOutrange}};
  impedance_test::BenchSession session;
  for (const auto& p : parts) {
    ASSERT_EQ(session.Start(std::string(p.words) + " board.ideal=yes"), "") << p.words;
    const Reading r = Range(p.mode, MeasureLcRatio);
    const LcMeterReading reading = TakeLcReading(p.mode, r.ranging);
    const double hz = r.ranging.measuredHz, w = 2 * std::numbers::pi * hz;
    const std::complex<double> truth = session.Bench().Impedance(hz);
    // With all of the generator across the part the magnitude itself is lost.
    if (r.ranging.ratio <= kLcRatioOver) {
      EXPECT_NEAR(reading.ohms / std::abs(truth), 1.0, 0.002) << p.words;
    }
    EXPECT_EQ(+reading.show, +p.show) << p.words;
    EXPECT_EQ(reading.value, static_cast<float>(reading.parts.value)) << p.words;
    // Beside OUTRANGE the losses are no figures: the window shows none.
    EXPECT_EQ(reading.hasParts, p.show == kShowValue) << p.words;
    if (p.show == kShowOutrange) continue;
    const double fromBench = p.mode == 0 ? truth.imag() / w : -1.0 / (w * truth.imag());
    EXPECT_NEAR(reading.value / fromBench, 1.0, 0.002) << p.words << " at " << hz << " Hz";
    if (p.value > 0) {
      EXPECT_NEAR(reading.value / p.value, 1.0, 0.002) << p.words;
    }
    const double seriesR = p.seriesR >= 0 ? p.seriesR : truth.real();
    EXPECT_NEAR(reading.parts.seriesOhms, seriesR, 0.01 * std::abs(truth)) << p.words;
  }
}

}  // namespace
