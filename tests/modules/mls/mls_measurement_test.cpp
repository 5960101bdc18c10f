// The MLS measurement through the whole stack: the sequence played by DMA, captured, transformed,
// divided by the loopback of "mls1.cal", against the bench's exact response; the refusals when a
// file it needs is missing.
#include "modules/mls/mls_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/devices.h"
#include "bench/signal_paths.h"
#include "modules/calibration/card_calibration.h"
#include "modules/mls/mls_bench_fixture.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

namespace {

using namespace mls_testing;

// The model's direct sound as the board samples it (its spectrum up to half the rate over one
// period), through the gate of a measurement: what that measurement can at best read.
class GatedDirectModel {
 public:
  GatedDirectModel(const bench::BenchConfig& config, const MlsResult& r) : rate_(r.sampleRate) {
    const int n = kMlsLength;
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
      bins[k] = bench::AcousticDirectResponse(config.device, config.wiring.amplifierGain,
                                              config.acoustic, k * rate_ / n);
    t0_ = static_cast<int>((r.gateStartMs - 1.0) * 1e-3 * rate_);
    const int t1 = static_cast<int>((r.gateEndMs + 0.1) * 1e-3 * rate_);
    for (int t = t0_; t < t1; ++t) {
      double sum = bins[0].real();
      for (int k = 1; k <= n / 2; ++k)
        sum += 2.0 * (bins[k] * std::polar(1.0, 2.0 * kPi * k * t / n)).real();
      taps_.push_back(sum / n * GateWeight(t, r.sampleRate, r.gateStartMs, r.gateEndMs));
    }
  }
  std::complex<double> At(double hz) const {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < taps_.size(); ++i)
      sum += taps_[i] * std::polar(1.0, -2 * kPi * hz * (t0_ + static_cast<int>(i)) / rate_);
    return sum;
  }

 private:
  double rate_;
  int t0_ = 0;
  std::vector<double> taps_;
};

// 100.1 ohms of the generator and a capacitor across channel A: a first-order low-pass at
// 1 / (2 pi 100.1 C), exact in the bench. Gate over the whole period, as for electronics.
TEST_F(MlsAnalysisTest, ACapacitorAfterTheSourceResistanceIsItsLowPass) {
  Start("device.kind=capacitor device.C=10e-6");
  MlsSettings settings;
  settings.gateEndMs = 300.0f;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  ASSERT_FALSE(result.frequency.empty());
  const std::complex<double> dc = Exact(10.0);
  int checked = 0;
  for (size_t i = 0; i < result.frequency.size(); ++i) {
    const double hz = result.frequency[i];
    const std::complex<double> exact = Exact(hz);
    if (Db(exact) - Db(dc) < -40.0) break;
    if (hz < 20.0) continue;
    const std::complex<double> measured(result.response[i].re, result.response[i].im);
    EXPECT_NEAR(Db(measured), Db(exact), 0.1) << hz << " Hz";
    EXPECT_NEAR(PhaseDifference(Degrees(measured), Degrees(exact)), 0.0, 1.0) << hz << " Hz";
    ++checked;
  }
  EXPECT_GT(checked, 200);
}

// A resistor divides by R / (R + 100.1) at every frequency; its impulse is one tap at time 0
// once the loopback's latency is taken off.
TEST_F(MlsAnalysisTest, AResistorIsADividerAndItsImpulseStandsAtTimeZero) {
  Start("device.kind=resistor device.R=100");
  MlsSettings settings;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  int peak = 0;
  for (int t = 1; t < kImpulseLength; ++t)
    if (std::abs(result.impulse[t]) > std::abs(result.impulse[peak])) peak = t;
  EXPECT_EQ(peak, 0);
  const double exact = Db(Exact(1000.0));
  for (size_t i = 0; i < result.frequency.size(); ++i)
    if (result.frequency[i] > 20.0 && result.frequency[i] < 20000.0) {
      EXPECT_NEAR(ResponseDb(result.response[i]), exact, 0.1) << result.frequency[i];
    }
}

struct Refusal {
  const char* name;
  bool permutations;
  bool calibrate;
  MlsOutcome outcome;
};
class MlsRefusalTest : public MlsAnalysisTest, public ::testing::WithParamInterface<Refusal> {};

// A missing permutation file or calibration is said, and nothing is measured.
TEST_P(MlsRefusalTest, AMissingFileIsRefusedWithItsNotice) {
  const Refusal& r = GetParam();
  Start("device.kind=resistor device.R=8", r.permutations, r.calibrate);
  MlsResult result;
  EXPECT_EQ(MeasureMls(MlsSettings{}, result), r.outcome);
  EXPECT_TRUE(result.impulse.empty());
  const char* line1 = nullptr;
  const char* line2 = nullptr;
  MlsOutcomeText(r.outcome, line1, line2);
  EXPECT_STRNE(line1, "");
}
bool JigCard(CardSettings& settings) {
  settings = {"jig", 48000, 256};
  return true;
}

// An mls1.cal holds the round trip it was measured through: the board's is refused on a sound
// card until one is recorded for the card's settings, as sin.cal is.
TEST_F(MlsAnalysisTest, AnMls1CalIsTakenOnlyOnTheAnalogueSideItWasMeasuredOn) {
  Start("device.kind=resistor device.R=8");
  CardSettingsHook = JigCard;
  MlsResult result;
  EXPECT_EQ(MeasureMls(MlsSettings{}, result), MlsOutcome::OtherCard);
  EXPECT_TRUE(result.impulse.empty());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile("mls1.cal", bytes));
  ASSERT_TRUE(RecordCalibrationCard("mls1.cal", bytes));
  EXPECT_EQ(MeasureMls(MlsSettings{}, result), MlsOutcome::Ok);
  CardSettingsHook = nullptr;
  EXPECT_EQ(MeasureMls(MlsSettings{}, result), MlsOutcome::OtherCard) << "a card's, on the board";
  const char* line1 = nullptr;
  const char* line2 = nullptr;
  MlsOutcomeText(MlsOutcome::OtherCard, line1, line2);
  EXPECT_NE(std::string(line1).find("mls1.cal"), std::string::npos);
}

// The permutation files are the operator's to make: the notice names the command that does.
TEST(MlsOutcomeTexts, APermutationFileNoticeNamesTheCommandThatMakesThem) {
  for (MlsOutcome outcome : {MlsOutcome::NoPermutationFiles, MlsOutcome::BadPermutationFiles}) {
    const char* line1 = nullptr;
    const char* line2 = nullptr;
    MlsOutcomeText(outcome, line1, line2);
    const std::string said = std::string(line1) + " " + line2;
    EXPECT_NE(said.find("mls-permutations ."), std::string::npos) << said;
    EXPECT_NE(said.find("program directory"), std::string::npos) << said;
  }
}
INSTANTIATE_TEST_SUITE_P(
    Files, MlsRefusalTest,
    ::testing::Values(Refusal{"NoPermutations", false, true, MlsOutcome::NoPermutationFiles},
                      Refusal{"NoCalibration", true, false, MlsOutcome::NoCalibration}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The second-order Butterworth low-pass of the bench (L series, C shunt into 8 ohms, 1 kHz):
// over its passband and down to -40 dB the MLS reads its exact transfer function.
TEST_F(MlsAnalysisTest, ASecondOrderLowPassMatchesItsTransferFunction) {
  Start("wiring.mode=network network.type=lowpass2");
  MlsSettings settings;
  settings.levelDb = 0.0f;
  settings.gateEndMs = 300.0f;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  const bench::NetworkConfig& network = bench_->Config().network;
  const double dc = Db(bench::NetworkResponse(network, 10.0));
  int checked = 0;
  double worstDb = 0.0, worstDegrees = 0.0;
  for (size_t i = 0; i < result.frequency.size(); ++i) {
    const double hz = result.frequency[i];
    const std::complex<double> exact = bench::NetworkResponse(network, hz);
    if (Db(exact) - dc < -40.0) break;
    const std::complex<double> measured(result.response[i].re, result.response[i].im);
    const double dDb = Db(measured) - Db(exact);
    const double dDeg = PhaseDifference(Degrees(measured), Degrees(exact));
    EXPECT_NEAR(dDb, 0.0, 0.1) << hz << " Hz";
    EXPECT_NEAR(dDeg, 0.0, 1.0) << hz << " Hz";
    worstDb = std::max(worstDb, std::abs(dDb));
    worstDegrees = std::max(worstDegrees, std::abs(dDeg));
    ++checked;
  }
  // 10 Hz to 10 kHz, where the section is 40 dB down.
  EXPECT_GT(checked, 470);
  RecordProperty("worst_db", std::to_string(worstDb));
  RecordProperty("worst_degrees", std::to_string(worstDegrees));
}

// High-passes read nothing at DC, so whatever constant the impulse keeps shows over the gate as a
// floor under their stop band, with nulls at multiples of 1 / gate. Down to the converters' noise
// the response is the bench's at every grid frequency: the difference stays 60 dB below the
// passband, on an ideal board and on one with its noise and offsets.
TEST_F(MlsAnalysisTest, HighPassesReadTheirStopBandWithoutAFloor) {
  const char* benches[] = {
      "wiring.mode=network network.type=highpass2 board.ideal=yes",
      "wiring.mode=network network.type=highpass2",
      "wiring.mode=network network.type=highpass1 board.ideal=yes",
      "wiring.mode=network network.type=crossover network.tap=tweeter",
  };
  for (const char* words : benches) {
    Start(words);
    MlsSettings settings;
    settings.levelDb = 0.0f;
    settings.gateEndMs = 300.0f;
    MlsResult result;
    ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok) << words;
    ASSERT_GT(result.frequency.size(), 500u) << words;
    for (size_t i = 0; i < result.frequency.size(); ++i) {
      const double hz = result.frequency[i];
      const std::complex<double> measured(result.response[i].re, result.response[i].im);
      EXPECT_LT(Db(measured - Exact(hz)), -60.0)
          << words << ", " << hz << " Hz: " << Db(measured) << " dB, exact " << Db(Exact(hz));
    }
  }
}

// The loudspeaker heard at 1 m, both 1 m above the floor: the direct sound at 1 m / c, the
// floor's image at sqrt(1 + 2^2) m / c. A gate that closes before the image keeps the direct
// sound alone; the gated response is the model's direct sound through the same gate within
// 0.5 dB from 2 Fs to 5 kHz, and the image stands in the impulse at its delay.
TEST_F(MlsAnalysisTest, TheSpeakerAtOneMetreIsTheModelsDirectSoundAndTheFloorShowsAtItsDelay) {
  Start("wiring.mode=acoustic device.kind=speaker acoustic.distance=1 acoustic.height=1");
  const bench::BenchConfig& config = bench_->Config();
  const double direct = DirectSeconds(), image = ImageSeconds();
  const MlsSettings settings = GateBeforeTheFloor();
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  const double rate = result.sampleRate;

  // The impulse: its largest tap at the direct sound, the largest after it at the image.
  int first = 0;
  for (int t = 1; t < kMlsLength / 2; ++t)
    if (std::abs(result.impulse[t]) > std::abs(result.impulse[first])) first = t;
  EXPECT_NEAR(first, direct * rate, 2.0);
  const int after = first + static_cast<int>(0.002 * rate);
  int echo = after;
  for (int t = after; t < after + static_cast<int>(0.01 * rate); ++t)
    if (std::abs(result.impulse[t]) > std::abs(result.impulse[echo])) echo = t;
  EXPECT_NEAR(echo - first, (image - direct) * rate, 1.0);

  const GatedDirectModel model(config, result);
  const double fs = config.device.Fs;
  int checked = 0;
  double worst = 0.0;
  for (size_t i = 0; i < result.frequency.size(); ++i) {
    const double hz = result.frequency[i];
    if (hz < 2 * fs || hz > 5000.0) continue;
    const double d = ResponseDb(result.response[i]) - Db(model.At(hz));
    EXPECT_NEAR(d, 0.0, 0.5) << hz << " Hz";
    worst = std::max(worst, std::abs(d));
    ++checked;
  }
  EXPECT_GT(checked, 280);
  RecordProperty("worst_gated_db", std::to_string(worst));
  // What the short gate costs against the model's whole direct sound, for the record: a 3.6 ms
  // window cannot hold the low end.
  double ungatedLow = 0.0, ungatedHigh = 0.0;
  for (size_t i = 0; i < result.frequency.size(); ++i) {
    const double hz = result.frequency[i];
    if (hz < 2 * fs || hz > 5000.0) continue;
    const double d =
        std::abs(ResponseDb(result.response[i]) -
                 Db(bench::AcousticDirectResponse(config.device, config.wiring.amplifierGain,
                                                  config.acoustic, hz)));
    (hz < 500.0 ? ungatedLow : ungatedHigh) = std::max(hz < 500.0 ? ungatedLow : ungatedHigh, d);
  }
  RecordProperty("ungated_below_500_db", std::to_string(ungatedLow));
  RecordProperty("ungated_500_to_5000_db", std::to_string(ungatedHigh));
}

}  // namespace

namespace {

// A microphone that rises 6 dB and leads 20 degrees towards 20 kHz, on the bench and in
// "mic.cal": with the correction the response is the flat microphone's; without it, the
// microphone's rise shows.
TEST_F(MlsAnalysisTest, MicCalTakesTheMicrophonesOwnResponseOff) {
  const std::string table =
      "Test microphone 12.5 mV/Pa\n12.5 0 0\n10 0 0\n1000 0 0\n"
      "5000 3 10\n20000 6 20\n";
  const std::filesystem::path file = scratch_.Path() / "mic.txt";
  {
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
  }
  Start("wiring.mode=acoustic device.kind=speaker acoustic.height=0 acoustic.response=" +
        file.string());
  ASSERT_TRUE(dos::WriteFile("mic.cal", table.data(), static_cast<uint32_t>(table.size())));
  LoadMicCalibration();
  ASSERT_EQ(MicCalCount, 4);
  bench::AcousticConfig flat = bench_->Config().acoustic;
  flat.response = bench::MicResponse{};
  MlsSettings settings;
  settings.gateEndMs = 300.0f;  // no floor: the whole period is direct sound
  settings.micCorrection = true;
  MlsResult corrected;
  ASSERT_EQ(MeasureMls(settings, corrected), MlsOutcome::Ok);
  EXPECT_TRUE(corrected.micCorrected);
  settings.micCorrection = false;
  MlsResult raw;
  ASSERT_EQ(MeasureMls(settings, raw), MlsOutcome::Ok);
  const bench::BenchConfig& config = bench_->Config();
  int checked = 0;
  for (size_t i = 0; i < corrected.frequency.size(); ++i) {
    const double hz = corrected.frequency[i];
    if (hz < 2 * config.device.Fs || hz > 10000.0) continue;
    const double model =
        Db(bench::AcousticDirectResponse(config.device, config.wiring.amplifierGain, flat, hz));
    const double mic = Db(config.acoustic.response.At(hz));
    EXPECT_NEAR(ResponseDb(corrected.response[i]), model, 0.1) << hz << " Hz";
    EXPECT_NEAR(ResponseDb(raw.response[i]), model + mic, 0.1) << hz << " Hz";
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

}  // namespace

namespace {

// The speaker at 1 m with no floor (the whole period is direct sound), a flat microphone of
// 12.5 mV/Pa and a flat "mic.cal": with the correction on, the response reads the model's sound
// pressure per volt of generator in dB SPL (re 20 uPa) within 0.1 dB from 2 Fs to 5 kHz (above
// that the board's noise reaches 0.1 dB), through the sensitivity as the input
// settings hold it (dB SPL that gives 1 V: 160 - 20 log10(2 x 12.5)); with the correction off,
// the same measurement stays in dB re 1 V/V.
TEST_F(MlsAnalysisTest, WithAMicrophoneTheResponseIsTheModelsSoundPressureInDbSpl) {
  MlsSettings settings;
  StartWithAMicrophone(settings);
  const bench::BenchConfig& config = bench_->Config();
  MlsResult spl;
  ASSERT_EQ(MeasureMls(settings, spl), MlsOutcome::Ok);
  EXPECT_TRUE(spl.spl);
  settings.micCorrection = false;
  MlsResult volts;
  ASSERT_EQ(MeasureMls(settings, volts), MlsOutcome::Ok);
  EXPECT_FALSE(volts.spl);
  int checked = 0;
  double worst = 0.0;
  for (size_t i = 0; i < spl.frequency.size(); ++i) {
    const double hz = spl.frequency[i];
    if (hz < 2 * config.device.Fs || hz > 5000.0) continue;
    // Pascal per volt of generator: the model's volts at input A over the microphone's V/Pa.
    const double pascal = std::abs(bench::AcousticDirectResponse(
                              config.device, config.wiring.amplifierGain, config.acoustic, hz)) /
                          (config.acoustic.sensitivity * 1e-3);
    const double modelSpl = 20.0 * std::log10(pascal / 20e-6);
    const double d = MlsLevelDb(spl, spl.response[i]) - modelSpl;
    EXPECT_NEAR(d, 0.0, 0.1) << hz << " Hz";
    worst = std::max(worst, std::abs(d));
    EXPECT_EQ(MlsLevelDb(volts, volts.response[i]), ResponseDb(volts.response[i]));
    ++checked;
  }
  EXPECT_GT(checked, 280);
  RecordProperty("worst_spl_db", std::to_string(worst));
}

// The same speaker 1 m above the floor, gated before the floor's reflection: from 2 Fs to 5 kHz
// its dB SPL stand where the model's direct sound through the same gate stands, within 0.1 dB;
// against the model's whole direct sound they are off by no more than the gate itself costs.
TEST_F(MlsAnalysisTest, TheGatedSplAtOneMetreIsTheModelsWithinWhatTheGateAllows) {
  Start("wiring.mode=acoustic device.kind=speaker acoustic.distance=1 acoustic.height=1");
  FlatMicCal();
  const bench::BenchConfig& config = bench_->Config();
  MlsSettings settings = GateBeforeTheFloor();
  settings.micCorrection = true;
  settings.sensitivityDb =
      static_cast<float>(160.0 - 20.0 * std::log10(2.0 * config.acoustic.sensitivity));
  MlsResult r;
  ASSERT_EQ(MeasureMls(settings, r), MlsOutcome::Ok);
  ASSERT_TRUE(r.spl);
  const GatedDirectModel gated(config, r);
  const double pascalPerVolt = 1.0 / (config.acoustic.sensitivity * 1e-3);
  int checked = 0;
  double worst = 0.0;
  for (size_t i = 0; i < r.frequency.size(); ++i) {
    const double hz = r.frequency[i];
    if (hz < 2 * config.device.Fs || hz > 5000.0) continue;
    const double gatedSpl = 20.0 * std::log10(std::abs(gated.At(hz)) * pascalPerVolt / 20e-6);
    const double wholeSpl =
        20.0 * std::log10(std::abs(bench::AcousticDirectResponse(
                              config.device, config.wiring.amplifierGain, config.acoustic, hz)) *
                          pascalPerVolt / 20e-6);
    const double measured = MlsLevelDb(r, r.response[i]);
    EXPECT_NEAR(measured, gatedSpl, 0.1) << hz << " Hz";
    EXPECT_LE(std::abs(measured - wholeSpl), std::abs(gatedSpl - wholeSpl) + 0.1) << hz << " Hz";
    worst = std::max(worst, std::abs(measured - gatedSpl));
    ++checked;
  }
  EXPECT_GT(checked, 280);
  RecordProperty("worst_gated_spl_db", std::to_string(worst));
}

}  // namespace
