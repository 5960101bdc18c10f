// varo-lab: runs one measurement of the program on the emulated machine and bench, from the
// command line, and prints the curve.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "dsp/numeric.h"
#include "impedance/impedance_modes.h"
#include "lab_options.h"
#include "machine/clock.h"
#include "modules/sine_services.h"
#include "platform/platform.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "varo-lab: %s\n", message.c_str());
  return 2;
}

bench::WiringMode WiringOf(uint8_t mode) {
  switch (mode) {
    case kImpedanceConstantCurrent:
      return bench::WiringMode::ConstantCurrent;
    case kImpedanceConstantVoltage:
      return bench::WiringMode::ConstantVoltage;
    default:
      return bench::WiringMode::Internal;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  LabOptions options;
  std::string error;
  if (!ParseLabOptions(args, options, error)) {
    std::fprintf(stderr, "varo-lab: %s\n%s", error.c_str(), kLabUsage);
    return 2;
  }

  bench::BenchConfig config;
  std::vector<std::string> problems;
  if (!options.benchFile.empty()) problems = bench::LoadBenchFile(options.benchFile, config);
  if (!options.deviceText.empty())
    problems = bench::ParseBenchWords(options.deviceText, config, "--device");
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo-lab: %s\n", p.c_str());
    return 2;
  }

  uint8_t mode;
  if (options.mode) {
    mode = *options.mode;
    config.wiring.mode = WiringOf(mode);
  } else {
    switch (config.wiring.mode) {
      case bench::WiringMode::Internal:
        mode = kImpedanceInternal;
        break;
      case bench::WiringMode::ConstantCurrent:
        mode = kImpedanceConstantCurrent;
        break;
      case bench::WiringMode::ConstantVoltage:
        mode = kImpedanceConstantVoltage;
        break;
      default:
        return Fail("the bench is wired as a loopback; choose a --wiring for an impedance sweep");
    }
  }
  if (options.referenceOhms) config.wiring.reference = *options.referenceOhms;

  platform::ResetPlatform();
  InitNumeric();
  bench::Bench bench(config);
  if (!AllocateSampleBuffers()) return Fail("no room for the sample buffers");
  InstallSineServices();
  FillSineWaveTable();
  StartBoard(0);
  if (NoBoard) return Fail("no measurement board answered at 0x300 or 0x310");
  SineSampleRate = 51200;
  SetSampleRate(SineSampleRate);

  static ImpedanceCurve curve;
  machine::Clock& clock = machine::TheClock();
  const uint64_t virtualStart = clock.NowUs();
  const auto wallStart = std::chrono::steady_clock::now();
  SweepImpedance(curve, mode, options.startHz, options.stopHz,
                 ResolutionStepRatio(options.resolution), options.speed,
                 static_cast<float>(config.wiring.reference));
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double virtualSeconds = (clock.NowUs() - virtualStart) / 1e6;

  int points = 0;
  for (; points < kCurvePoints && curve[points].Frequency != 0.0f; ++points) {
    const ComplexValue z = {curve[points].Re, curve[points].Im};
    if (options.zma)
      std::printf("%.7g %.7g %.4f\n", curve[points].Frequency, ComplexAbs(z), ComplexPhase(z));
    else
      std::printf("%10.2f %12.4f %9.3f\n", curve[points].Frequency, ComplexAbs(z), ComplexPhase(z));
  }
  std::fprintf(stderr, "%d points, %.3f s instrument time, %.3f s wall time\n", points,
               virtualSeconds, wallSeconds);
  return 0;
}
