/*
 * Checks the frequency weighting formula against a table of nominal values, the digital filter
 * against both the formula and the table's limits, and then the whole meter on signals whose
 * levels can be worked out by hand. Tone makes the signals as pressures in pascals, and Measure
 * feeds them to a fresh meter, flushes it and only then takes the result. The microphone test
 * drives its own two meters, since one of them needs a response. Levels are in dB above 20
 * micropascals.
 */
#include "measurements/leq/sound_level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "measurements/leq/frequency_weighting.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kRate = 48000;

// The weightings' nominal values and class-1 limits at the third-octave frequencies of the
// sound level meter standard (IEC 61672-1, Table 3).
struct Row {
  // The values are in dB. Both plus and minus are positive distances from the nominal value, and
  // kInf leaves that side without a limit, as any finite level then passes.
  double hz, a, c, plus, minus;
};
constexpr Row kTable3[] = {
    {10, -70.4, -14.3, 3.5, kInf},  {12.5, -63.4, -11.2, 3.0, kInf},
    {16, -56.7, -8.5, 2.5, 4.5},    {20, -50.5, -6.2, 2.5, 2.5},
    {25, -44.7, -4.4, 2.5, 2.0},    {31.5, -39.4, -3.0, 2.0, 2.0},
    {40, -34.6, -2.0, 1.5, 1.5},    {50, -30.2, -1.3, 1.5, 1.5},
    {63, -26.2, -0.8, 1.5, 1.5},    {80, -22.5, -0.5, 1.5, 1.5},
    {100, -19.1, -0.3, 1.5, 1.5},   {125, -16.1, -0.2, 1.5, 1.5},
    {160, -13.4, -0.1, 1.5, 1.5},   {200, -10.9, 0.0, 1.5, 1.5},
    {250, -8.6, 0.0, 1.4, 1.4},     {315, -6.6, 0.0, 1.4, 1.4},
    {400, -4.8, 0.0, 1.4, 1.4},     {500, -3.2, 0.0, 1.4, 1.4},
    {630, -1.9, 0.0, 1.4, 1.4},     {800, -0.8, 0.0, 1.4, 1.4},
    {1000, 0.0, 0.0, 1.1, 1.1},     {1250, 0.6, 0.0, 1.4, 1.4},
    {1600, 1.0, -0.1, 1.6, 1.6},    {2000, 1.2, -0.2, 1.6, 1.6},
    {2500, 1.3, -0.3, 1.6, 1.6},    {3150, 1.2, -0.5, 1.6, 1.6},
    {4000, 1.0, -0.8, 1.6, 1.6},    {5000, 0.5, -1.3, 2.1, 2.1},
    {6300, -0.1, -2.0, 2.1, 2.6},   {8000, -1.1, -3.0, 2.1, 3.1},
    {10000, -2.5, -4.4, 2.6, 3.6},  {12500, -4.3, -6.2, 3.0, 6.0},
    {16000, -6.6, -8.5, 3.5, 17.0}, {20000, -9.3, -11.2, 4.0, kInf},
};

// The table's values hold at the exact base-10 frequency behind each nominal one.
double Exact(double nominalHz) {
  // Rounds to a whole tenth of a decade: 12.5 Hz gives -19.03, rounded to -19, so 1000 * 10^-1.9 =
  // 12.589 Hz.
  return 1000 * std::pow(10.0, std::round(10 * std::log10(nominalHz / 1000)) / 10);
}

TEST(FrequencyWeighting, TheAnalogueFormulaGivesTable3) {
  for (const Row& r : kTable3) {
    // Table 3 rounds to 0.1 dB.
    EXPECT_NEAR(WeightingDb(FrequencyWeighting::A, Exact(r.hz)), r.a, 0.05 + 1e-9) << r.hz;
    EXPECT_NEAR(WeightingDb(FrequencyWeighting::C, Exact(r.hz)), r.c, 0.05 + 1e-9) << r.hz;
    // Z is flat, so the nominal frequency will do here and the zero has to be exact.
    EXPECT_EQ(WeightingDb(FrequencyWeighting::Z, r.hz), 0.0);
  }
}

TEST(FrequencyWeighting, TheDigitalFilterKeepsTheFormulaWithinATenthOfADbTo20kHz) {
  // 44100 Hz is the tightest case: half of it, 22050 Hz, lies just above the last row's exact
  // 19953 Hz.
  for (double rate : {48000.0, 51200.0, 44100.0}) {
    for (FrequencyWeighting w : {FrequencyWeighting::A, FrequencyWeighting::C}) {
      const WeightingFilter filter(w, rate);
      for (const Row& r : kTable3) {
        const double db = 20 * std::log10(std::abs(filter.ResponseAt(Exact(r.hz))));
        const double nominal = w == FrequencyWeighting::A ? r.a : r.c;
        EXPECT_NEAR(db, WeightingDb(w, Exact(r.hz)), 0.1) << rate << " Hz rate, " << r.hz;
        // The limits are taken about the table's rounded value, not the formula's: at 1 kHz the
        // response must lie between -1.1 and 1.1 dB.
        EXPECT_LE(db, nominal + r.plus) << r.hz;
        EXPECT_GE(db, nominal - r.minus) << r.hz;
      }
    }
  }
}

// The factor sqrt(2) turns the rms into the sine's peak. Each tone starts at phase zero, so one
// can follow a whole number of periods of another without a jump.
std::vector<double> Tone(double hz, double rmsPa, double seconds, double rate = kRate) {
  std::vector<double> v(size_t(seconds * rate));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = std::sqrt(2.0) * rmsPa * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
  return v;
}

// Pieces of 5000 samples do not line up with seconds: the first second ends at sample 48000,
// inside the tenth piece. Eight seconds are 384000 samples, so the last piece holds only 4000.
SoundLevelResult Measure(const SoundLevelSettings& s, const std::vector<double>& signal) {
  SoundLevelMeter meter(s, kRate);
  // In pieces, as captures come.
  for (size_t at = 0; at < signal.size(); at += 5000)
    meter.Add(signal.data() + at, std::min<size_t>(5000, signal.size() - at));
  meter.Flush();
  return meter.Result();
}

TEST(SoundLevelMeter, A94DbToneAt1kHzReads94InEveryWeighting) {
  // 20e-6 * 10^4.7 is 1.002 Pa rms.
  const double pa = 20e-6 * std::pow(10.0, 94 / 20.0);
  for (FrequencyWeighting w : {FrequencyWeighting::A, FrequencyWeighting::C, FrequencyWeighting::Z})
    for (TimeWeighting t : {TimeWeighting::Fast, TimeWeighting::Slow, TimeWeighting::Impulse}) {
      const SoundLevelResult r = Measure({w, t}, Tone(1000, pa, 8));
      EXPECT_NEAR(r.leq, 94.0, 0.1) << int(w) << int(t);
      EXPECT_NEAR(r.level, 94.0, 0.1) << int(w) << int(t);
      // The rise from silence must not count as the lowest level.
      EXPECT_NEAR(r.lmin, 94.0, 0.1) << int(w) << int(t);
      EXPECT_NEAR(r.l50, 94.0, 0.1) << int(w) << int(t);
      EXPECT_NEAR(r.lmax, 94.0, 0.1) << int(w) << int(t);
      // A and C overshoot as the tone starts from nothing.
      if (w == FrequencyWeighting::Z)
        EXPECT_NEAR(r.lpeak, 97.0, 0.05) << "a sine's peak is 3 dB above its rms";
      else
        EXPECT_GE(r.lpeak, 97.0 - 0.05);
      EXPECT_NEAR(r.elapsedSec, 8.0, 1e-9);
      EXPECT_EQ(r.seconds.size(), 8u);
    }
  // 1 Pa is 93.98 dB, so about 74.88 dB is expected.
  const SoundLevelResult a = Measure({FrequencyWeighting::A}, Tone(100, 1.0, 2));
  EXPECT_NEAR(a.leq, 20 * std::log10(1 / 20e-6) - 19.1, 0.1) << "A takes 19.1 dB off 100 Hz";
}

TEST(SoundLevelMeter, ToneBurstsReadAsTheTimeWeightingsOfTheStandard) {
  // 4 kHz bursts from silence: the largest time-weighted level against that of the steady tone.
  const struct {
    TimeWeighting time;
    // The figures follow from exponential averaging, 10 * log10(1 - exp(-T / tau)): 200 ms gives
    // -0.98 dB with Fast's 125 ms and -7.42 dB with Slow's 1 s.
    double burstMs, db;
  } cases[] = {{TimeWeighting::Fast, 1000, 0.0},   {TimeWeighting::Fast, 200, -1.0},
               {TimeWeighting::Fast, 10, -11.1},   {TimeWeighting::Fast, 2, -18.0},
               {TimeWeighting::Fast, 0.25, -27.0}, {TimeWeighting::Slow, 1000, -2.0},
               {TimeWeighting::Slow, 200, -7.4},   {TimeWeighting::Slow, 2, -27.0}};
  const double pa = 1.0;
  for (const auto& c : cases) {
    SoundLevelSettings s;
    s.frequency = FrequencyWeighting::A;
    s.time = c.time;
    // Both readings use the same weighting, so A's gain at 4 kHz cancels in the difference.
    const double steady = Measure(s, Tone(4000, pa, 8)).level;
    std::vector<double> signal(size_t(3 * kRate), 0.0);
    const std::vector<double> burst = Tone(4000, pa, c.burstMs / 1000);
    // The copy does not lengthen the signal, so a burst starting at 0.5 s has to fit in the
    // remaining 2.5 s.
    std::copy(burst.begin(), burst.end(), signal.begin() + long(kRate / 2));
    EXPECT_NEAR(Measure(s, signal).lmax - steady, c.db, 0.3)
        << "burst of " << c.burstMs << " ms, time weighting " << int(c.time);
  }
}

TEST(SoundLevelMeter, PercentilesLeqAndTheLogFollowALevelThatSteps) {
  // 2 s at 60 dB then 8 s at 80 dB: L90 is the quiet level, L10 and L50 the loud one, and Leq
  // the energy mean.
  std::vector<double> signal = Tone(1000, 20e-6 * 1000, 2);
  const std::vector<double> loud = Tone(1000, 20e-6 * 10000, 8);
  signal.insert(signal.end(), loud.begin(), loud.end());
  const SoundLevelResult r = Measure({FrequencyWeighting::Z, TimeWeighting::Fast}, signal);
  EXPECT_NEAR(r.l10, 80, 0.1);
  EXPECT_NEAR(r.l50, 80, 0.1);
  EXPECT_LT(r.l90, 66) << "over 10 % of the run is quiet";
  EXPECT_NEAR(r.lmin, 60, 0.1);
  // 60 and 80 dB are relative energies of 1e6 and 1e8, so the mean over 10 s is 8.02e7, or 79.04
  // dB.
  EXPECT_NEAR(r.leq, 10 * std::log10((2 * 1e6 + 8 * 1e8) / 10), 0.1);
  ASSERT_EQ(r.seconds.size(), 10u);
  EXPECT_NEAR(r.seconds[0].leq, 60, 0.1);
  EXPECT_NEAR(r.seconds[9].leq, 80, 0.1);
  EXPECT_NEAR(r.seconds[9].endSec, 10.0, 1e-9);
}

TEST(SoundLevelMeter, ImpulseRisesFastAndFallsSlowly) {
  // 20 ms of tone: Impulse catches more of it than Fast, and holds it longer after.
  std::vector<double> signal(size_t(2 * kRate), 0.0);
  const std::vector<double> burst = Tone(1000, 1.0, 0.02);
  std::copy(burst.begin(), burst.end(), signal.begin() + long(kRate / 2));
  SoundLevelSettings fast{FrequencyWeighting::Z, TimeWeighting::Fast};
  SoundLevelSettings impulse{FrequencyWeighting::Z, TimeWeighting::Impulse};
  const double steady = 20 * std::log10(1.0 / 20e-6);
  // With a 35 ms time constant the average reaches 0.435 of the steady energy in 20 ms, which is
  // -3.61 dB; Fast's 125 ms reaches 0.148, or -8.30 dB.
  EXPECT_NEAR(Measure(impulse, signal).lmax - steady, 10 * std::log10(1 - std::exp(-0.02 / 0.035)),
              0.1);
  EXPECT_NEAR(Measure(fast, signal).lmax - steady, 10 * std::log10(1 - std::exp(-0.02 / 0.125)),
              0.1);
}

TEST(SoundLevelMeter, AMicrophoneResponseIsDividedOut) {
  // A microphone 6 dB hot above 2 kHz reads 6 dB too high there without the correction.
  auto mic = [](double hz) { return std::complex<double>(hz > 2000 ? 2.0 : 1.0); };
  const std::vector<double> tone = Tone(4000, 1.0, 2);
  // Doubling the samples adds the 6.02 dB that mic gives at 4 kHz, so the corrected meter has to
  // match the plain one on the original tone.
  std::vector<double> heard = tone;
  for (double& x : heard) x *= 2;
  SoundLevelMeter plain({FrequencyWeighting::Z}, kRate),
      corrected({FrequencyWeighting::Z}, kRate, mic);
  plain.Add(tone.data(), tone.size());
  corrected.Add(heard.data(), heard.size());
  plain.Flush();
  corrected.Flush();
  EXPECT_NEAR(corrected.Result().leq, plain.Result().leq, 0.05);
}

}  // namespace
