/*
 * Samples a SoundField at 48 kHz and checks the volts it gives for tones, noise and bursts, then
 * checks how bench words and bench files configure it. Frames turns a field into a vector of
 * volts, and RmsDb and BandPower reduce such a vector to a level or a band's power, so the
 * expected values don't come from the field's own arithmetic. The last two tests go through the
 * configuration parser, where an empty list of problems means success, and one builds a whole
 * Bench to see which input gets the field.
 */
#include "bench/sound_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"

namespace bench {
namespace {

constexpr uint32_t kRate = 48000;

// The time is worked out from the absolute sample index, so a block that starts at `first` holds
// the same volts as that stretch of a longer block.
std::vector<double> Frames(const SoundField& field, size_t count, size_t first = 0) {
  std::vector<double> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = field.VoltsAt(double(first + i) / kRate, kRate);
  return v;
}

// Inverts the microphone's conversion: RMS volts over volts per pascal gives pascals, which are
// then taken relative to the reference pressure. At 12.5 mV/Pa, 0.0125 V RMS is 1 Pa, or about 94
// dB.
double RmsDb(const std::vector<double>& v, double mvPerPa) {
  double sum = 0;
  for (double x : v) sum += x * x;
  return 20 * std::log10(std::sqrt(sum / double(v.size())) / (mvPerPa * 1e-3) / kReferencePascal);
}

// Power of v between two frequencies, by a direct transform of whole bins.
double BandPower(const std::vector<double>& v, double lowHz, double highHz) {
  const double binHz = double(kRate) / double(v.size());
  double power = 0;
  // The upper limit is exclusive, so neighbouring bands share no bin. With 8192 frames a bin is
  // 5.86 Hz: 250 to 500 Hz takes bins 43 to 85, and 4000 to 8000 Hz takes bins 683 to 1365.
  for (size_t k = size_t(std::ceil(lowHz / binHz)); double(k) * binHz < highHz; ++k) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < v.size(); ++i)
      sum += v[i] *
             std::polar(1.0, -2 * std::numbers::pi * double(k * i % v.size()) / double(v.size()));
    // The sum is not normalised by the block length, so only ratios between bands of equally long
    // blocks mean anything.
    power += std::norm(sum);
  }
  return power;
}

TEST(SoundField, EveryKindHasItsLevelInDbSplAtTheMicrophone) {
  const struct {
    FieldKind kind;
    double level, sensitivity;
  } cases[] = {{FieldKind::Tone, 94, 12.5},
               {FieldKind::Tone, 74, 50},
               {FieldKind::Pink, 80, 12.5},
               {FieldKind::White, 60, 30}};
  for (const auto& c : cases) {
    FieldConfig config;
    config.kind = c.kind;
    config.level = c.level;
    config.sensitivity = c.sensitivity;
    const SoundField field(config);
    // The tone over whole periods; the noise over its whole period.
    const size_t frames = c.kind == FieldKind::Tone ? kRate : kFieldNoiseFrames;
    EXPECT_NEAR(RmsDb(Frames(field, frames), c.sensitivity), c.level, 0.01)
        << "kind " << int(c.kind) << " at " << c.level << " dB";
  }
  EXPECT_NEAR(FieldVolts(94, 12.5), 0.0125, 0.0125 * 3e-3) << "94 dB SPL is about 1 Pa";
}

TEST(SoundField, PinkNoiseHasEqualPowerPerOctaveAndWhiteEqualPowerPerHertz) {
  FieldConfig config;
  config.kind = FieldKind::Pink;
  const std::vector<double> pink = Frames(SoundField(config), 8192);
  config.kind = FieldKind::White;
  const std::vector<double> white = Frames(SoundField(config), 8192);
  // A block much shorter than the period: the octaves hold many bins of random phase each.
  const double pinkLow = BandPower(pink, 250, 500), pinkHigh = BandPower(pink, 4000, 8000);
  const double whiteLow = BandPower(white, 250, 500), whiteHigh = BandPower(white, 4000, 8000);
  EXPECT_NEAR(10 * std::log10(pinkHigh / pinkLow), 0.0, 1.5);
  // The upper octave is 16 times as wide in hertz, so white noise holds about 12 dB more power
  // there.
  EXPECT_NEAR(10 * std::log10(whiteHigh / whiteLow), 10 * std::log10(16.0), 1.5);
}

TEST(SoundField, TheSeedFixesTheNoiseAndAnotherSeedChangesIt) {
  FieldConfig config;
  // No kind is set, so this test needs the default configuration to be one that the seed affects.
  const std::vector<double> a = Frames(SoundField(config), 64, 1000);
  EXPECT_EQ(a, Frames(SoundField(config), 64, 1000)) << "same seed, same volts at the same time";
  config.seed = 2;
  EXPECT_NE(a, Frames(SoundField(config), 64, 1000));
}

TEST(SoundField, ABurstSoundsForItsLengthInEveryPeriodFromAZeroCrossing) {
  FieldConfig config;
  config.kind = FieldKind::Burst;
  config.frequency = 4000;
  config.burstMs = 2;
  config.periodMs = 10;
  const SoundField field(config);
  // At 48 kHz a period is 480 samples and the burst 96, which is eight cycles of 12 samples. A
  // sample therefore falls exactly on the sine's crest, and the largest sample can be compared
  // with the peak.
  const std::vector<double> v = Frames(field, 960);  // two periods
  const double peak = std::sqrt(2.0) * FieldVolts(config.level, config.sensitivity);
  for (size_t period = 0; period < 2; ++period) {
    const size_t start = period * 480;
    EXPECT_NEAR(v[start], 0.0, 1e-9 * peak);
    double onPeak = 0, offPeak = 0;
    for (size_t i = 0; i < 96; ++i) onPeak = std::max(onPeak, std::fabs(v[start + i]));
    // Sample 96 is the burst's end itself, where rounding may put it on either side, so silence is
    // required from sample 97 on.
    for (size_t i = 97; i < 480; ++i) offPeak = std::max(offPeak, std::fabs(v[start + i]));
    EXPECT_NEAR(onPeak, peak, peak * 1e-6);
    EXPECT_EQ(offPeak, 0.0);
  }
  EXPECT_DOUBLE_EQ(field.PeakVolts(kRate), peak);
}

TEST(SoundField, TheFieldWiringPutsItOnInputAAndTheGeneratorOnB) {
  BenchConfig config;
  ASSERT_TRUE(ParseBenchWords("wiring.mode=field field.kind=tone field.level=100 "
                              "field.frequency=250 field.seed=7 field.sensitivity=20",
                              config)
                  .empty());
  EXPECT_EQ(config.field.kind, FieldKind::Tone);
  EXPECT_EQ(config.field.level, 100);
  EXPECT_EQ(config.field.frequency, 250);
  EXPECT_EQ(config.field.seed, 7u);
  EXPECT_EQ(config.field.sensitivity, 20);
  Bench bench(config);
  ASSERT_NE(bench.Model(0).ambient, nullptr);
  EXPECT_EQ(bench.Model(1).ambient, nullptr);
  EXPECT_EQ(bench.Response(0, 1000.0), 0.0) << "the generator does not reach the microphone";
  EXPECT_EQ(bench.Response(1, 1000.0), 1.0);
  // 100 dB is about 2 Pa, which at 20 mV/Pa gives 0.04 V RMS and a peak near 0.057 V.
  EXPECT_NEAR(bench.Model(0).ambient->PeakVolts(kRate), std::sqrt(2.0) * FieldVolts(100, 20),
              1e-12);
  EXPECT_EQ(bench.Description().wiring, "FIELD");
}

TEST(SoundField, KeysItSharesWithOtherSectionsNeedTheirSectionInWords) {
  BenchConfig config;
  EXPECT_TRUE(ParseBenchWords("kind=resistor R=8", config).empty())
      << "kind still names the device";
  EXPECT_EQ(config.device.kind, DeviceKind::Resistor);
  // An unknown kind and a level out of range must each come back as a problem.
  EXPECT_FALSE(ParseBenchWords("field.kind=hum", config).empty());
  EXPECT_FALSE(ParseBenchWords("field.level=200", config).empty());
  BenchConfig file;
  // In a file the section header does the work of the `field.` prefix, so a bare `kind` under
  // [field] sets the field's kind and not the device's.
  EXPECT_TRUE(ParseBenchFile("[wiring]\nmode = field\n[field]\nkind = burst\nburst_ms = 200\n"
                             "period_ms = 1000\n",
                             "bench.ini", file)
                  .empty());
  EXPECT_EQ(file.field.kind, FieldKind::Burst);
  EXPECT_EQ(file.field.burstMs, 200);
  EXPECT_EQ(file.wiring.mode, WiringMode::Field);
}

}  // namespace
}  // namespace bench
