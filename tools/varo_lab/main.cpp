// varo-lab: runs one measurement of the program on the emulated machine and bench, from the
// command line, and prints the curve; or runs the calibration sequence and writes its files.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "dsp/numeric.h"
#include "hardware/audio_analog.h"
#include "impedance/impedance_modes.h"
#include "lab_options.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "modules/calibration.h"
#include "modules/calibration_files.h"
#include "modules/fft_analysis.h"
#include "modules/frequency_response.h"
#include "modules/sine_services.h"
#include "platform/platform.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "varo-lab: %s\n", message.c_str());
  return 2;
}

// The impedance mode that measures a bench wiring, both ways; a loopback measures no impedance.
struct WiringMode {
  bench::WiringMode wiring;
  uint8_t mode;
};
constexpr WiringMode kWiringModes[] = {
    {bench::WiringMode::Internal, kImpedanceInternal},
    {bench::WiringMode::ConstantCurrent, kImpedanceConstantCurrent},
    {bench::WiringMode::ConstantVoltage, kImpedanceConstantVoltage},
};

// The calibration sequence as the program runs it, with the tool standing in for the operator.
int Calibrate() {
  CalibrationUnattended = true;
  const uint64_t virtualStart = machine::TheClock().NowUs();
  const auto wallStart = std::chrono::steady_clock::now();
  bool abort = false;
  CalibrationPrepare(abort);
  if (!abort) {
    CalibrationStep1();
    CalibrationStep2();
    CalibrationStep3();
    CalibrationStep4();
  }
  const CalibrationOutcome& outcome = LastCalibration();
  std::string written;
  for (int i = 0; i < 4; ++i)
    if (outcome.written[i])
      written += std::string(written.empty() ? "" : ", ") + kCalibrationFileNames[i];
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double virtualSeconds = (machine::TheClock().NowUs() - virtualStart) / 1e6;
  std::fprintf(stderr, "calibration %s, %.3f s instrument time, %.3f s wall time; written: %s\n",
               outcome.aborted ? "stopped" : "done", virtualSeconds, wallSeconds,
               written.empty() ? "none" : written.c_str());
  return outcome.aborted ? 1 : 0;
}

// The frequency response module's sweep: A against the generator on B.
int Response(const LabOptions& options, CalibrationFileStatus sine) {
  static ImpedanceCurve curve;
  ResponseSettings settings;
  settings.startHz = options.startHz;
  settings.stopHz = options.stopHz;
  settings.resolution = options.resolution;
  settings.speed = options.speed;
  SweepFrequencyResponse(curve, settings);
  if (options.frd) {
    std::fputs(FrdText(curve, settings, "varo-lab response").c_str(), stdout);
  } else {
    for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i)
      std::printf("%10.2f %10.3f %9.3f\n", curve[i].Frequency, ResponseDb(curve[i], settings),
                  ResponseDegrees(curve[i]));
  }
  std::fprintf(stderr, "sin.cal %s\n",
               sine == CalibrationFileStatus::Ok ? "in use" : CalibrationFileStatusText(sine));
  return 0;
}

int Spectrum(const LabOptions& options) {
  FftSettings settings;
  settings.size = options.fftSize;
  settings.window = options.window;
  settings.arithmetic = options.fixedFft ? kFftFixed : kFftFloat;
  settings.averages = static_cast<uint8_t>(options.averages);
  settings.generatorHz = options.toneHz;
  const FftSpectrum s = MeasureSpectrum(settings);
  std::fputs(SpectrumText(s, false, 0.0f).c_str(), stdout);
  std::fprintf(stderr, "peak %.3f Hz %.3f dBV, THD %.5f %%, noise %.2f dBV\n", s.peakHz,
               SpectrumLevel(s.fundamentalVolts, false, 0.0f), s.thdPercent,
               SpectrumLevel(s.noiseVolts, false, 0.0f));
  return 0;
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
  if (options.help) {
    std::printf("%s%s", kLabUsage, kLabHelp);
    return 0;
  }
  if (options.listAudio) {
    std::vector<hardware::AudioDevice> devices;
    uint32_t rate = 0;
    if (!hardware::ListAudioDevices(devices, rate, error)) return Fail(error);
    std::printf("audio devices at %u Hz (board.device=NAME):\n", rate);
    for (const hardware::AudioDevice& d : devices)
      std::printf("  %-24s %d playback, %d capture\n", d.name.c_str(), d.playbackPorts,
                  d.capturePorts);
    return 0;
  }

  bench::BenchConfig config;
  std::vector<std::string> problems;
  if (!options.bench.empty()) problems = bench::ApplyBenchOption(options.bench, config);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo-lab: %s\n", p.c_str());
    return 2;
  }
  const bool calibrate = options.command == "calibrate";
  // The two-port measurements take the bench as it is wired.
  const bool twoPort = options.command == "response" || options.command == "spectrum";

  // The bench is rewired for a --wiring; without one its own wiring chooses the mode.
  const WiringMode* chosen = nullptr;
  for (const WiringMode& w : kWiringModes)
    if (options.mode ? w.mode == *options.mode : w.wiring == config.wiring.mode) chosen = &w;
  if (chosen == nullptr && !calibrate && !twoPort)
    return Fail("the bench is wired as a loopback; choose a --wiring for an impedance sweep");
  if (chosen != nullptr && !twoPort) config.wiring.mode = chosen->wiring;
  if (options.referenceOhms) config.wiring.reference = *options.referenceOhms;

  // On a sound card the bench's wiring only names the mode; the jig is real.
  std::unique_ptr<hardware::ExternalAnalog> card;
  if (config.machine.audioAnalog) {
    card = hardware::OpenAudioAnalog(config.machine.audioDevice, error);
    if (!card) return Fail(error + "; the bench is the default analogue side (analog=bench)");
  }

  platform::ResetPlatform();
  InitNumeric();
  bench::Bench bench(config);
  if (card) {
    if (hardware::MeasurementBoard* board = bench.Machine().Board())
      board->SetExternalAnalog(card.get());
    machine::SetOperatorActionHandler(nullptr);
  }
  if (!AllocateSampleBuffers()) return Fail("no room for the sample buffers");
  InstallSineServices();
  FillSineWaveTable();
  // The current directory is the program directory: its level tables and sine response apply,
  // as they do when the program starts there.
  LoadLevelCalibration();
  const CalibrationFileStatus sine = LoadSineCalibration();
  StartBoard(0);
  if (NoBoard) return Fail("no measurement board answered at 0x300 or 0x310");
  SineSampleRate = 51200;
  SetSampleRate(SineSampleRate);
  if (calibrate) return Calibrate();
  if (options.command == "response") return Response(options, sine);
  if (options.command == "spectrum") return Spectrum(options);
  const uint8_t mode = chosen->mode;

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
  std::fprintf(stderr, "%d points, %.3f s instrument time, %.3f s wall time, sin.cal %s\n", points,
               virtualSeconds, wallSeconds,
               sine == CalibrationFileStatus::Ok ? "in use" : CalibrationFileStatusText(sine));
  return 0;
}
