#pragma once
// The bench the MLS tests measure on: the shared bench and board (bench_board_fixture.h), the
// permutation files and a calibration ("lev.cal" and "mls1.cal") in its scratch program
// directory; and the few conversions the comparisons with the bench's exact responses need.
#include <cmath>
#include <complex>
#include <string>

#include "bench_board_fixture.h"
#include "dsp/mls_sequence.h"
#include "machine/operator_action.h"
#include "modules/mls/mls_measurement.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

namespace mls_testing {

constexpr double kPi = 3.14159265358979323846;

class MlsAnalysisTest : public test_support::BenchBoardTest {
 protected:
  void Start(const std::string& words, bool permutations = true, bool calibrate = true) {
    MicCalCount = 0;
    StartBench(words);
    if (permutations) {
      std::string error;
      ASSERT_TRUE(WriteMlsPermutationFiles(scratch_.Path().string().c_str(), error)) << error;
    }
    // The level tables, so that other levels and ranges than the loopback's are known, and the
    // loopback's impulse response into "mls1.cal".
    if (calibrate) {
      CalibrateSteps({CalibrationStep1, CalibrationStep3});
      ASSERT_TRUE(LastCalibration().written[2]);
    }
  }

  // The bench's own ratio of channel A to the open generator over that of the loopback, which
  // "mls1.cal" divides out.
  std::complex<double> Exact(double hz) {
    const double omega = 2 * kPi * hz;
    const std::complex<double> device = bench_->Response(0, omega);
    bench_->Perform(machine::OperatorActionKind::ConnectLoopback, 0.0);
    const std::complex<double> loop = bench_->Response(0, omega);
    bench_->Perform(machine::OperatorActionKind::RestoreDevice, 0.0);
    return device / loop;
  }

  // Seconds from the cone to the microphone, directly and by the floor's image.
  double DirectSeconds() const { return bench_->Config().acoustic.distance / bench::kSoundSpeed; }
  double ImageSeconds() const {
    const bench::AcousticConfig& a = bench_->Config().acoustic;
    return std::hypot(a.distance, 2 * a.height) / bench::kSoundSpeed;
  }
  // A gate from 1 ms before the direct sound to 0.2 ms before the floor's reflection.
  MlsSettings GateBeforeTheFloor() const {
    MlsSettings settings;
    settings.gateStartMs = static_cast<float>(1e3 * DirectSeconds() - 1.0);
    settings.gateEndMs = static_cast<float>(1e3 * ImageSeconds() - 0.2);
    return settings;
  }

  // A "mic.cal" of a flat microphone, loaded as at start-up.
  void FlatMicCal() {
    const std::string table = "Flat microphone\n12.5 0 0\n10 0 0\n20000 0 0\n";
    ASSERT_TRUE(dos::WriteFile("mic.cal", table.data(), static_cast<uint32_t>(table.size())));
    LoadMicCalibration();
    ASSERT_EQ(MicCalCount, 2);
  }

  // The speaker at 1 m with no floor (the whole period is direct sound), a flat microphone of
  // 12.5 mV/Pa and a flat "mic.cal"; settings that gate the whole period and read it in dB SPL
  // through the sensitivity as the input settings hold it (dB SPL that gives 1 V:
  // 160 - 20 log10(2 x 12.5)).
  void StartWithAMicrophone(MlsSettings& settings) {
    Start(
        "wiring.mode=acoustic device.kind=speaker acoustic.distance=1 acoustic.height=0 "
        "acoustic.sensitivity=12.5");
    FlatMicCal();
    settings.gateEndMs = 300.0f;
    settings.micCorrection = true;
    settings.sensitivityDb = static_cast<float>(160.0 - 20.0 * std::log10(2.0 * 12.5));
  }
};

inline double Db(std::complex<double> v) {
  return 20.0 * std::log10(std::abs(v));
}
inline double Degrees(std::complex<double> v) {
  return std::arg(v) * 180.0 / kPi;
}
inline double PhaseDifference(double a, double b) {
  double d = a - b;
  while (d > 180.0) d -= 360.0;
  while (d < -180.0) d += 360.0;
  return d;
}

}  // namespace mls_testing
