// varo-lab: runs one measurement of the program on the emulated machine and bench, from the
// command line, and prints the curve; or runs the calibration sequence and writes its files.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
#include "hardware/analog/audio_analog.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/zma.h"
#include "lab_options.h"
#include "lab_params.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/mls/mls_export.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_line.h"
#include "measurements/response/frequency_response.h"
#include "modules/calibration/calibration.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "modules/mls/mls_measurement.h"
#include "platform/dos.h"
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

// One MLS measurement through the files of the current directory, printed as its response.
int MeasureMlsResponse(const LabOptions& options) {
  MlsSettings settings;
  settings.levelDb = options.levelDb;
  settings.gateStartMs = options.gateStartMs;
  settings.gateEndMs = options.gateEndMs;
  MlsResult result;
  const MlsOutcome outcome = MeasureMls(settings, result);
  if (outcome != MlsOutcome::Ok) {
    const char* line1;
    const char* line2;
    MlsOutcomeText(outcome, line1, line2);
    std::fprintf(stderr, "varo-lab: %s %s\n", line1, line2);
    return 1;
  }
  if (options.frd) {
    std::fputs(MlsFrdText(result, "varo-lab", "").c_str(), stdout);
  } else {
    for (size_t i = 0; i < result.frequency.size(); ++i)
      std::printf("%10.2f %9.3f %9.3f\n", result.frequency[i], ResponseDb(result.response[i]),
                  ResponseDegrees(result.response[i]));
  }
  int peak = 0;
  for (int t = 1; t < kMlsLength; ++t)
    if (std::abs(result.impulse[t]) > std::abs(result.impulse[peak])) peak = t;
  std::fprintf(stderr, "%zu points, impulse peak at %.3f ms, gate %.2f to %.2f ms, range %d\n",
               result.frequency.size(), 1e3 * peak / result.sampleRate, result.gateStartMs,
               result.gateEndMs, result.inputRange);
  return 0;
}

// The frequency response module's sweep: A against the generator on B.
int Response(const LabOptions& options, CalibrationFileStatus sine) {
  static ImpedanceCurve curve;
  ResponseSettings settings;
  settings.startHz = options.startHz;
  settings.stopHz = options.stopHz;
  settings.resolution = options.resolution;
  settings.speed = options.speed;
  settings.levelDb = OutputLevelDb;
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

// The quality-control job on the bench's units, with one line per unit and the summary.
int Qc(const LabOptions& options, int batchUnits) {
  dos::SetProgramRoot(std::filesystem::current_path().string());
  std::string dosName = options.jobFile;
  for (char& c : dosName)
    if (c == '/') c = '\\';
  QcJob job;
  const std::vector<std::string> problems = LoadQcJob(dosName.c_str(), job);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo-lab: %s\n", p.c_str());
    std::fprintf(stderr, "varo-lab: the job did not start\n");
    return 2;
  }
  if (!job.notUsed.empty()) {
    std::string list;
    for (const std::string& k : job.notUsed) list += (list.empty() ? "" : " ") + k;
    std::fprintf(stderr, "varo-lab: %s: not used here (no such test in this system): %s\n",
                 options.jobFile.c_str(), list.c_str());
  }
  StartQcLine(job);
  const int units = options.units > 0 ? options.units : batchUnits > 0 ? batchUnits : 1;
  static ImpedanceCurve curve;
  int status = 0;
  for (int i = 0; i < units && status == 0; ++i) {
    const QcUnitResult r = TestNextUnit(curve);
    if (TheQcLine.noUnitLeft) {
      std::printf("%s; the line stops\n", QcNoUnitLeftText().c_str());
      break;
    }
    std::printf("%6u %s Fs %7.2f Hz Qts %6.3f worst %7.2f %% %s%s%s\n", r.counter,
                r.pass ? "PASS" : "FAIL", r.fs, r.qts, r.worstMargin,
                r.worstWhere.empty() ? "-" : r.worstWhere.c_str(), r.savedAs.empty() ? "" : " ",
                r.savedAs.c_str());
    std::fflush(stdout);
    // Nobody watches the tool's line: a unit whose files are missing ends it.
    for (const std::string& name : r.notWritten) {
      std::fprintf(stderr, "varo-lab: unit %u: %s could not be written; the line stops\n",
                   r.counter, name.c_str());
      status = 1;
    }
  }
  std::printf("%s\n", QcSummary().c_str());
  return status;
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
  // The parameter evaluation of two curve files needs no board and no bench.
  if (options.command == "params" && !options.freeFile.empty()) {
    InitNumeric();
    return RunParams(options);
  }
  const bool ownWiring = calibrate || options.command == "params" || options.command == "lc";
  // The two-port measurements take the bench as it is wired.
  const bool twoPort = options.command == "response" || options.command == "spectrum";
  const bool qc = options.command == "qc";

  // The bench is rewired for a --wiring; without one its own wiring chooses the mode.
  const WiringMode* chosen = nullptr;
  for (const WiringMode& w : kWiringModes)
    if (options.mode ? w.mode == *options.mode : w.wiring == config.wiring.mode) chosen = &w;
  if (chosen == nullptr && !ownWiring && !twoPort && !qc)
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
  if (options.command == "response" && options.mls) return MeasureMlsResponse(options);
  if (options.command == "response") return Response(options, sine);
  if (options.command == "spectrum") return Spectrum(options);
  if (options.command == "params" || options.command == "lc") {
    // Both read the device in the internal wiring, as their windows do.
    if (config.wiring.mode != bench::WiringMode::Internal)
      return Fail("params and lc measure in the internal wiring (wiring.mode=internal)");
    return options.command == "params" ? RunParams(options) : RunLc(options);
  }
  if (options.command == "qc") {
    ImpSettings.Speed = options.speed;
    if (chosen != nullptr) ImpSettings.ImpedanceMode = chosen->mode;
    ImpSettings.ReferenceResistance = static_cast<float>(config.wiring.reference);
    return Qc(options, config.batch.units);
  }
  const uint8_t mode = chosen->mode;

  static ImpedanceCurve curve;
  machine::Clock& clock = machine::TheClock();
  const uint64_t virtualStart = clock.NowUs();
  const auto wallStart = std::chrono::steady_clock::now();
  SweepImpedance(curve, mode, options.startHz, options.stopHz,
                 ResolutionStepRatio(options.resolution), options.speed,
                 static_cast<float>(bench::ReferenceOhms(config.wiring)));
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double virtualSeconds = (clock.NowUs() - virtualStart) / 1e6;

  int points = 0;
  while (points < kCurvePoints && curve[points].Frequency != 0.0f) ++points;
  if (options.zma) {
    // The .zma the impedance screen's save dialog writes, header and all.
    ImpSettings.ImpedanceMode = mode;
    ImpSettings.ReferenceResistance = static_cast<float>(bench::ReferenceOhms(config.wiring));
    StampCurveConditions(OutputLevelDb, SineSampleRate);
    const std::string text = ZmaText(curve, "NONAME", "", CurveConditions);
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    for (int i = 0; i < points; ++i) {
      const ComplexValue z = {curve[i].Re, curve[i].Im};
      std::printf("%10.2f %12.4f %9.3f\n", curve[i].Frequency, ComplexAbs(z), ComplexPhase(z));
    }
  }
  if (!options.saveFile.empty()) {
    // A host path, as the user gives any tool one; DOS names are for the program's own files.
    ImpedanceFileData data;
    data.settings = ImpSettings;
    std::memcpy(data.curve, curve, sizeof data.curve);
    const std::vector<uint8_t> bytes = EncodeImpedanceFile(data);
    if (!dos::WriteHostFile(options.saveFile, bytes.data(), bytes.size()))
      return Fail("cannot write " + options.saveFile);
  }
  std::fprintf(stderr, "%d points, %.3f s instrument time, %.3f s wall time, sin.cal %s\n", points,
               virtualSeconds, wallSeconds,
               sine == CalibrationFileStatus::Ok ? "in use" : CalibrationFileStatusText(sine));
  return 0;
}
