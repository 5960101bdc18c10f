// The sinusoidal frequency response measured on the bench: a filter section against its exact
// transfer function, a microphone's own response taken out by mic.cal, and the response files.
#include "measurements/response/frequency_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "bench/signal_paths.h"
#include "measurements/bench_fixture.h"
#include "state/mic_calibration.h"

namespace {

using test_support::MeasurementModules;
constexpr double kPi = std::numbers::pi;

TEST_F(MeasurementModules, SteppedSineOfASecondOrderLowPassIsItsTransferFunction) {
  Start("mode=network type=lowpass2 ideal=yes");
  static ImpedanceCurve curve;
  ResponseSettings settings;
  settings.startHz = 20.0f;
  settings.stopHz = 20000.0f;
  settings.resolution = 2;
  SweepFrequencyResponse(curve, settings);
  bench::NetworkConfig network;  // the bench's default section: 1 kHz Butterworth into 8 ohms
  int compared = 0;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const std::complex<double> exact = bench::NetworkResponse(network, curve[i].Frequency);
    const double exactDb = 20 * std::log10(std::abs(exact));
    if (exactDb < -40.0) continue;
    ++compared;
    EXPECT_NEAR(ResponseDb(curve[i], settings), exactDb, 0.1) << curve[i].Frequency;
    double dPhase = ResponseDegrees(curve[i]) - std::arg(exact) * 180 / kPi;
    dPhase = std::remainder(dPhase, 360.0);
    EXPECT_NEAR(dPhase, 0.0, 1.0) << curve[i].Frequency;
  }
  EXPECT_GT(compared, 100) << "the passband and the slope down to -40 dB, at 1/12 octave";

  // The .frd text has the '*' header and one "Hz dB degrees" line per point.
  const std::string frd = FrdText(curve, settings, "low-pass");
  EXPECT_EQ(frd.rfind("* VARO frequency response\r\n* low-pass\r\n", 0), 0u);
  ASSERT_TRUE(WriteFrdFile("LP2.FRD", curve, settings, "low-pass"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile("LP2.FRD", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), frd);
  float hz, db, deg;
  const size_t first = frd.find("\r\n", frd.find("* Hz dB degrees")) + 2;
  ASSERT_EQ(std::sscanf(frd.c_str() + first, "%f %f %f", &hz, &db, &deg), 3);
  EXPECT_NEAR(hz, curve[0].Frequency, 1e-3);
  EXPECT_NEAR(db, ResponseDb(curve[0], settings), 1e-3);
}

TEST_F(MeasurementModules, MicCalTakesTheMicrophonesOwnResponseOutOfTheAcousticPath) {
  // The bench's microphone has a response; mic.cal describes the same one, so the corrected
  // sweep is the loudspeaker and the air alone.
  const std::string table =
      "Test microphone, dB and degrees\n94 0 0\n20 -2 20\n200 0 0\n2000 1 -5\n20000 -4 -40\n";
  const std::string file = (scratch_.Path() / "micresp.txt").string();
  std::ofstream(file, std::ios::binary) << table;
  Start("mode=acoustic height=0 distance=1 ideal=yes response=" + file);
  ParseMicCalibration(table.c_str(), uint32_t(table.size()));
  ASSERT_EQ(MicCalCount, 4);
  static ImpedanceCurve curve;
  ResponseSettings settings;
  settings.startHz = 50.0f;
  settings.stopHz = 10000.0f;
  settings.resolution = 1;
  settings.micCorrection = true;
  SweepFrequencyResponse(curve, settings);
  const bench::BenchConfig& config = bench_->Config();
  const bench::Rational h = bench::AcousticRational(config.device, config.wiring.amplifierGain);
  int compared = 0;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i, ++compared) {
    // A point carries the frequency the tone played (k whole periods in N samples), which over
    // the 2.9 ms of the direct sound differs from the grid's by a few degrees at some kHz.
    const double w = 2 * kPi * double(curve[i].Frequency);
    std::complex<double> expected = 0;
    // The direct sound's delay as the sample clock rounds it.
    for (const hardware::ChannelTap& t : bench::AcousticTaps(config.acoustic))
      expected += h.At(w) * t.gain * std::polar(1.0, -w * std::round(t.delaySec * 51200) / 51200);
    const std::complex<double> ratio = std::complex<double>(curve[i].Re, curve[i].Im) / expected;
    EXPECT_NEAR(20 * std::log10(std::abs(ratio)), 0.0, 0.1) << curve[i].Frequency;
    EXPECT_NEAR(std::arg(ratio) * 180 / kPi, 0.0, 1.0) << curve[i].Frequency;
  }
  EXPECT_GT(compared, 30);
}

TEST_F(MeasurementModules, ResponseFilesRoundTripAndRefuseWhatTheyAreNot) {
  Start("mode=network ideal=yes");
  static ImpedanceCurve curve, back;
  for (int i = 0; i < kCurvePoints; ++i)
    curve[i] = {0.5f * i, -0.25f * i, i < 200 ? 20.0f + i : 0.0f};
  ResponseSettings settings;
  settings.startHz = 31.5f;
  settings.micCorrection = true;
  settings.sensitivityDb = 87.5f;
  ASSERT_TRUE(SaveResponseFile("A.FRQ", curve, settings, "first try"));
  ResponseSettings read;
  std::string comment, why;
  ASSERT_TRUE(LoadResponseFile("A.FRQ", back, read, comment, why)) << why;
  EXPECT_EQ(std::memcmp(curve, back, sizeof curve), 0);
  EXPECT_EQ(comment, "first try");
  EXPECT_FLOAT_EQ(read.startHz, 31.5f);
  EXPECT_TRUE(read.micCorrection);
  EXPECT_FLOAT_EQ(read.sensitivityDb, 87.5f);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile("A.FRQ", bytes));
  std::vector<uint8_t> shortFile(bytes.begin(), bytes.end() - 5);
  ASSERT_TRUE(dos::WriteFile("S.FRQ", shortFile.data(), uint32_t(shortFile.size())));
  EXPECT_FALSE(LoadResponseFile("S.FRQ", back, read, comment, why));
  EXPECT_EQ(why, "is short");
  bytes[8] = 9;  // version
  ASSERT_TRUE(dos::WriteFile("V.FRQ", bytes.data(), uint32_t(bytes.size())));
  EXPECT_FALSE(LoadResponseFile("V.FRQ", back, read, comment, why));
  EXPECT_EQ(why, "has a version this program does not read");
  EXPECT_FALSE(LoadResponseFile("NONE.FRQ", back, read, comment, why));
}

}  // namespace
