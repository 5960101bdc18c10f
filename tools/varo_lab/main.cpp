// varo-lab: runs one measurement of the program on the emulated machine and bench, from the
// command line, and prints the curve; or runs the calibration sequence and writes its files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "hardware/analog/audio_analog.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "lab_options.h"
#include "lab_params.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "machine/operator_action.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"
#include "modules/calibration/card_sweep.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/platform.h"
#include "sound_card_hooks.h"

namespace {

// The impedance mode that measures a bench wiring, both ways; a loopback measures no impedance.
struct WiringMode {
  bench::WiringMode wiring;
  uint8_t mode;
};
// Searched by mode when --wiring is given and by wiring otherwise. A loopback has no entry, so the
// search finds nothing for it.
constexpr WiringMode kWiringModes[] = {
    {bench::WiringMode::Internal, kImpedanceInternal},
    {bench::WiringMode::ConstantCurrent, kImpedanceConstantCurrent},
    {bench::WiringMode::ConstantVoltage, kImpedanceConstantVoltage},
};

int ListAudio() {
  std::vector<hardware::AudioDevice> devices;
  uint32_t rate = 0;
  std::string error;
  if (!hardware::ListAudioDevices(devices, rate, error)) return Fail(error);
  std::printf("audio devices at %u Hz (board.device=NAME):\n", rate);
  for (const hardware::AudioDevice& d : devices)
    std::printf("  %-24s %d playback, %d capture\n", d.name.c_str(), d.playbackPorts,
                d.capturePorts);
  return 0;
}

// The board as the program starts it, with the current directory as the program directory:
// its level tables and sine response apply, as they do when the program starts there.
bool StartMachine(CalibrationFileStatus& sine) {
  if (!AllocateSampleBuffers()) {
    Fail("no room for the sample buffers");
    return false;
  }
  InstallSineServices();
  FillSineWaveTable();
  LoadLevelCalibration();
  sine = LoadSineCalibration();
  if (sine == CalibrationFileStatus::OtherCard)
    std::fprintf(stderr, "varo-lab: %s; it is not used\n", CardCalibrationReason().c_str());
  StartBoard(0);
  if (NoBoard) {
    Fail("no measurement board answered at 0x300 or 0x310");
    return false;
  }
  SineSampleRate = 51200;
  SetSampleRate(SineSampleRate);
  return true;
}

// params, lc and an impedance sweep in the internal wiring read input A against the generator,
// which a card reaches only through sin.cal.
bool InternalAllowed(bool internal) {
  if (CardAllowsSweep(internal)) return true;
  ReportSweepStop();
  return false;
}

int Measure(const LabSetup& setup, const bench::BenchConfig& config, bool rewired) {
  const LabOptions& options = setup.options;
  const std::string& command = options.command;
  ImpSettle = options.settle ? kNewSetupSettle : kSettleOff;
  if (command == "calibrate") return RunCalibrate(setup);
  if (command == "response") return options.mls ? RunMlsResponse(setup) : RunResponse(setup);
  if (command == "spectrum") return RunSpectrum(setup);
  if (RoomCommand(command)) return command == "slm" ? RunSlm(setup) : RunRta(setup);
  if (command == "rt60") return RunRt60(options);
  if (command == "polar") return RunPolar(setup);
  if (command == "distortion") return RunDistortion(setup);
  if (command == "params" || command == "lc") {
    // Both read the device in the internal wiring, as their windows do.
    if (config.wiring.mode != bench::WiringMode::Internal)
      return Fail("params and lc measure in the internal wiring (wiring.mode=internal)");
    if (!InternalAllowed(true)) return 1;
    return command == "params" ? RunParams(options) : RunLc(options);
  }
  if (command == "qc" || command == "qc-learn") {
    ImpSettings.Speed = options.speed;
    if (rewired) ImpSettings.ImpedanceMode = setup.mode;
    // The internal wiring has no reference resistor: the settings keep theirs, which every
    // saved curve carries and the reader checks.
    if (config.wiring.reference > 0)
      ImpSettings.ReferenceResistance = static_cast<float>(config.wiring.reference);
    return command == "qc" ? RunQc(setup, config.batch.units)
                           : RunQcLearn(setup, config.batch.units);
  }
  return RunImpedance(setup);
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
  if (options.listAudio) return ListAudio();
  if (options.command == "qc-stats") return RunQcStats(options);

  bench::BenchConfig config;
  std::vector<std::string> problems;
  if (!options.bench.empty()) problems = bench::ApplyBenchOption(options.bench, config);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo-lab: %s\n", p.c_str());
    return 2;
  }
  // The parameter evaluation of two curve files needs no board and no bench.
  if (options.command == "params" && !options.freeFile.empty()) {
    InitNumeric();
    return RunParams(options);
  }
  // Neither does the analysis of an impulse response in a file.
  if (options.command == "rt60" && !options.irFile.empty()) return RunRt60(options);
  const std::string& command = options.command;
  const bool ownWiring = command == "calibrate" || command == "params" || command == "lc";
  // The two-port measurements take the bench as it is wired.
  const bool twoPort = command == "response" || command == "spectrum" || RoomCommand(command) ||
                       command == "rt60" || command == "polar" || command == "distortion";

  // The bench is rewired for a --wiring; without one its own wiring chooses the mode.
  const WiringMode* chosen = nullptr;
  for (const WiringMode& w : kWiringModes)
    if (options.mode ? w.mode == *options.mode : w.wiring == config.wiring.mode) chosen = &w;
  if (chosen == nullptr && !ownWiring && !twoPort && command != "qc" && command != "qc-learn")
    return Fail("the bench is wired as a loopback; choose a --wiring for an impedance sweep");
  if (chosen != nullptr && !twoPort) config.wiring.mode = chosen->wiring;
  if (options.referenceOhms) config.wiring.reference = *options.referenceOhms;
  options.room.field = config.wiring.mode == bench::WiringMode::Field;

  // On a sound card the bench's wiring only names the mode; the jig is real.
  std::unique_ptr<hardware::ExternalAnalog> card;
  if (config.machine.audioAnalog) {
    card = hardware::OpenAudioAnalog(config.machine.audioDevice, error);
    if (!card) return Fail(error + "; the bench is the default analogue side (analog=bench)");
    ConnectSoundCard(card.get());
  }

  platform::ResetPlatform();
  InitNumeric();
  bench::Bench bench(config);
  if (card) {
    if (hardware::MeasurementBoard* board = bench.Machine().Board())
      board->SetExternalAnalog(card.get());
    machine::SetOperatorActionHandler(nullptr);
  }
  CalibrationFileStatus sine = CalibrationFileStatus::Missing;
  if (!StartMachine(sine)) return 2;
  const uint8_t mode = chosen ? chosen->mode : uint8_t{kImpedanceInternal};
  const LabSetup setup = {options, sine, mode,
                          static_cast<float>(bench::ReferenceOhms(config.wiring))};
  return Measure(setup, config, chosen != nullptr);
}
