// The oscilloscope, the FFT analysis and the sinusoidal frequency response measured on the
// bench: a filter section against its exact transfer function, the generator's sine against its
// level and the board's noise, the scope's trace against its divisions; and their files.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "bench/signal_paths.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "hardware/analog/front_end.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/response/frequency_response.h"
#include "measurements/scope/oscilloscope.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "state/mic_calibration.h"

namespace {

constexpr double kPi = std::numbers::pi;

class MeasurementModules : public ::testing::Test {
 protected:
  void Start(const std::string& words) {
    platform::ResetPlatform();
    dos::SetProgramRoot(scratch_.Path().string());
    InitNumeric();
    ResetLevelTables();
    ForgetSineCalibration();
    bench::BenchConfig config;
    const auto problems = bench::ParseBenchWords(words, config);
    ASSERT_TRUE(problems.empty()) << problems.front();
    bench_.reset();
    bench_ = std::make_unique<bench::Bench>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    InstallSineServices();
    FillSineWaveTable();
    LoadLevelCalibration();
    NoBoard = false;
    SetBoardBase(kPrimaryBoardBase);
    StartBoard(0);
    ASSERT_FALSE(NoBoard);
    SineSampleRate = 51200;
    SetSampleRate(51200);
    OutputLevelDb = 0.0f;
    SetOutputLevel(0.0f);
  }

  const hardware::FrontEnd& Front() { return bench_->Machine().Board()->Front(); }

  test_support::ScratchDir scratch_;
  std::unique_ptr<bench::Bench> bench_;
};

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

TEST_F(MeasurementModules, SpectrumOfTheGeneratorSineShowsItsLevel) {
  Start("mode=loopback ideal=yes");
  for (uint8_t window : {kWindowHann, kWindowBlackmanHarris, kWindowFlatTop}) {
    for (uint8_t arithmetic : {kFftFloat, kFftFixed}) {
      FftSettings settings;
      settings.window = window;
      settings.arithmetic = arithmetic;
      settings.generatorHz = 1000.0f;
      FftSpectrum s = MeasureSpectrum(settings);
      const std::string what =
          "window " + std::to_string(window) + " fft " + std::to_string(arithmetic);
      const double expectedDbv = 20 * std::log10(GeneratorPeakVolts() / std::sqrt(2.0));
      EXPECT_NEAR(expectedDbv, -3.01, 0.01);
      EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), expectedDbv, 0.1) << what;
      EXPECT_NEAR(s.peakHz, 1000.0, 0.5) << what;
      // 16-bit arithmetic leaves spurs of its own rounding; float leaves none to speak of.
      EXPECT_LT(s.thdPercent, arithmetic == kFftFloat ? 0.001 : 0.2) << what;
    }
  }
  // Between bins a flat top still reads the level: 1003 Hz with 3.125 Hz bins.
  FftSettings between;
  between.window = kWindowFlatTop;
  between.generatorHz = 1001.6f;
  FftSpectrum s = MeasureSpectrum(between);
  EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), -3.01, 0.1);
  // dB SPL through a sensitivity of 94 dB SPL per volt.
  EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, true, 94.0f), 90.99, 0.1);
}

TEST_F(MeasurementModules, NoiseOfTheSpectrumIsTheBoardsNoise) {
  Start("mode=loopback");
  FftSettings settings;
  settings.window = kWindowHann;
  settings.averages = 4;
  FftSpectrum s = MeasureSpectrum(settings);
  // The front end's noise at the range the analysis chose, and the rounding to whole codes.
  const double codesPerVolt = 1.0 / VoltsPerCode();
  const double noiseCodes = Front().NoiseCodes(codesPerVolt);
  const double predictedCodes = std::sqrt(noiseCodes * noiseCodes + 1.0 / 12.0);
  EXPECT_NEAR(s.noiseVolts * codesPerVolt, predictedCodes, 0.1 * predictedCodes)
      << "range " << InputRange;
  // The level of an uncalibrated board is off by its own output and input errors only.
  EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), -3.01, 0.7);
}

TEST_F(MeasurementModules, SpectrumFilesAndTextKeepWhatWasMeasured) {
  Start("mode=loopback ideal=yes");
  FftSettings settings;
  settings.size = 4096;
  settings.window = kWindowFlatTop;
  FftSpectrum s = MeasureSpectrum(settings);
  ASSERT_EQ(s.rmsVolts.size(), 2049u);
  ASSERT_TRUE(SaveSpectrumFile("S.FFT", settings, s));
  FftSettings readSettings;
  FftSpectrum read;
  std::string why;
  ASSERT_TRUE(LoadSpectrumFile("S.FFT", readSettings, read, why)) << why;
  EXPECT_EQ(read.rmsVolts, s.rmsVolts);
  EXPECT_EQ(readSettings.size, 4096);
  EXPECT_EQ(readSettings.window, kWindowFlatTop);
  EXPECT_FLOAT_EQ(read.peakHz, s.peakHz);
  const std::string text = SpectrumText(s, false, 0);
  EXPECT_EQ(text.rfind("* VARO FFT analysis, 4096 points at 51200 Hz\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n12.500 "), std::string::npos) << "bin 1 at 12.5 Hz";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile("S.FFT", bytes));
  bytes[0] = 'X';
  ASSERT_TRUE(dos::WriteFile("X.FFT", bytes.data(), uint32_t(bytes.size())));
  EXPECT_FALSE(LoadSpectrumFile("X.FFT", readSettings, read, why));
  EXPECT_EQ(why, "is not a spectrum file");
}

TEST_F(MeasurementModules, ScopeShowsTheSinePeriodAndAmplitudeOnItsDivisions) {
  Start("mode=loopback ideal=yes");
  struct Case {
    float secondsPerDivision, voltsPerDivision, periodDivisions, amplitudeDivisions;
  };
  // 1 kHz at 1 V peak.
  for (Case c : {Case{0.0002f, 0.5f, 5.0f, 2.0f}, Case{0.0005f, 0.2f, 2.0f, 5.0f},
                 Case{0.001f, 1.0f, 1.0f, 1.0f}}) {
    ScopeSettings settings;
    settings.secondsPerDivision = c.secondsPerDivision;
    settings.voltsPerDivision[0] = settings.voltsPerDivision[1] = c.voltsPerDivision;
    ScopeTrace t = CaptureScope(settings);
    ASSERT_TRUE(t.triggered);
    EXPECT_GE(t.volts[0].size(), size_t(c.secondsPerDivision * 10 * 51200));
    EXPECT_NEAR(TracePeriod(t, settings) / c.secondsPerDivision, c.periodDivisions, 0.01);
    EXPECT_NEAR(TraceAmplitude(t, 0, settings) / c.voltsPerDivision, c.amplitudeDivisions, 0.01);
    EXPECT_NEAR(TraceAmplitude(t, 1, settings) / c.voltsPerDivision, c.amplitudeDivisions, 0.01);
    // The trace starts at the trigger: on the level, rising.
    EXPECT_NEAR(t.volts[0][0], 0.0, 2 * kPi * 1000 / 51200 * 1.0);
    EXPECT_GT(t.volts[0][1], t.volts[0][0]);
  }
  StopGeneratorSine();
  // A falling slope at +0.5 V starts the trace there, on the way down.
  ScopeSettings falling;
  falling.risingSlope = false;
  falling.triggerVolts = 0.5f;
  ScopeTrace t = CaptureScope(falling);
  ASSERT_TRUE(t.triggered);
  EXPECT_NEAR(t.volts[0][0], 0.5, 0.07);
  EXPECT_LT(t.volts[0][1], t.volts[0][0]);
  // A level above the sine never triggers.
  falling.triggerVolts = 1.5f;
  EXPECT_FALSE(CaptureScope(falling).triggered);
  StopGeneratorSine();
  ASSERT_TRUE(SaveScopeFile("T.SCP", falling, t));
  ScopeSettings rs;
  ScopeTrace rt;
  std::string why;
  ASSERT_TRUE(LoadScopeFile("T.SCP", rs, rt, why)) << why;
  EXPECT_EQ(rt.volts[0], t.volts[0]);
  EXPECT_EQ(rt.volts[1], t.volts[1]);
  EXPECT_FALSE(rs.risingSlope);
  EXPECT_FLOAT_EQ(rs.triggerVolts, 1.5f);
}

}  // namespace
