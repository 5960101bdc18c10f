// The sinusoidal frequency response: measured on the bench, a filter section against its exact
// transfer function, a microphone's own response taken out by mic.cal, and the response files;
// its arithmetic against the MLS window's, so that the same point reads the same dB and degrees
// in both and the same microphone is divided out by the same rows.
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
#include "modules/mls/mls_measurement.h"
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
    // The direct sound's delay, exact.
    for (const hardware::ChannelTap& t : bench::AcousticTaps(config.acoustic))
      expected += h.At(w) * t.gain * std::polar(1.0, -w * t.delaySec);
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

namespace {

TEST(FrequencyResponse, APointReadsAsTheMlsWindowReadsIt) {
  const ComplexValue values[] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {-0.25f, 0.0f}, {0.003f, -0.04f}};
  for (bool spl : {false, true}) {
    ResponseSettings settings;
    settings.splUnits = spl;
    settings.sensitivityDb = 94.0f;
    MlsResult mls;
    mls.spl = spl;
    mls.sensitivityDb = 94.0f;
    for (const ComplexValue& v : values) {
      const CurvePoint p{v.re, v.im, 1000.0f};
      EXPECT_EQ(ResponseDb(p, settings), MlsLevelDb(mls, v)) << v.re << " " << v.im;
      EXPECT_EQ(ResponseDegrees(p), ResponseDegrees(v)) << v.re << " " << v.im;
    }
  }
  ResponseSettings volts;
  EXPECT_FLOAT_EQ(ResponseDb(CurvePoint{0.0f, 0.0f, 1000.0f}, volts), -160.0f);
}

// A flat device through a microphone of "mic.cal": the correction leaves 1 / the microphone,
// read from the rows of rising frequency only, so a row that goes back down changes nothing.
TEST(FrequencyResponse, TheMicrophoneComesOffByItsRowsOfRisingFrequency) {
  const std::string table = "Mic\n1 2 3\n100 0 0\n1000 -6 -20\n500 9 9\n10000 0 40\n";
  ParseMicCalibration(table.data(), static_cast<uint32_t>(table.size()));
  ImpedanceCurve curve{};
  const float hz[] = {50.0f, 316.227766f, 3162.27766f, 20000.0f};
  const double db[] = {0.0, -3.0, -3.0, 0.0}, degrees[] = {0.0, -10.0, 10.0, 40.0};
  for (int i = 0; i < 4; ++i) curve[i] = {1.0f, 0.0f, hz[i]};
  ApplyMicCorrection(curve);
  for (int i = 0; i < 4; ++i) {
    const std::complex<double> h(curve[i].Re, curve[i].Im);
    EXPECT_NEAR(20.0 * std::log10(std::abs(h)), -db[i], 1e-4) << hz[i];
    EXPECT_NEAR(std::arg(h) * 180.0 / std::numbers::pi, -degrees[i], 1e-3) << hz[i];
  }
  EXPECT_EQ(curve[4].Frequency, 0.0f) << "the curve's end stays where it was";
  MicCalCount = 0;
}

TEST(FrequencyResponse, TheFrdTextHoldsItsHeaderAndOneLinePerPoint) {
  ImpedanceCurve curve{};
  curve[0] = {1.0f, 0.0f, 100.0f};
  curve[1] = {0.0f, -0.5f, 1000.0f};
  ResponseSettings settings;
  EXPECT_EQ(FrdText(curve, settings, "low-pass"),
            "* VARO frequency response\r\n* low-pass\r\n"
            "* dB re generator, stepped sine 20.0 to 20000.0 Hz at 0.0 dB\r\n"
            "* Hz dB degrees\r\n100.0000 0.0000 0.000\r\n1000.0000 -6.0206 -90.000\r\n");
  settings.splUnits = true;
  settings.sensitivityDb = 94.0f;
  EXPECT_EQ(FrdText(curve, settings, ""),
            "* VARO frequency response\r\n"
            "* dB SPL/V, stepped sine 20.0 to 20000.0 Hz at 0.0 dB\r\n"
            "* Hz dB degrees\r\n100.0000 94.0000 0.000\r\n1000.0000 87.9794 -90.000\r\n");
}

}  // namespace
