// What a polar set costs on the emulated board: 37 angles (0 to 180 degrees by 5) of a piston on
// the acoustic bench's turntable, each by the gated MLS, from the first turn to the turntable back
// at 0. "realtime_factor" is seconds of instrument time per second of wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/mls_sequence.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "measurements/polar/polar_measurement.h"
#include "modules/calibration/calibration.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/platform.h"

namespace {

// A program directory of its own with the permutation files and a calibration, and the board
// started on the bench of the words.
struct PolarRig {
  std::filesystem::path dir;
  std::unique_ptr<bench::Bench> bench;

  explicit PolarRig(const char* words) {
    dir = std::filesystem::temp_directory_path() / ("varo-perf-polar-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    platform::ResetPlatform();
    dos::SetProgramRoot(dir.string());
    InitNumeric();
    ResetLevelTables();
    bench::BenchConfig config;
    bench::ParseBenchWords(words, config);
    bench = std::make_unique<bench::Bench>(config);
    AllocateSampleBuffers();
    InstallSineServices();
    FillSineWaveTable();
    NoBoard = false;
    SetBoardBase(kPrimaryBoardBase);
    StartBoard(0);
    SineSampleRate = 51200;
    SetSampleRate(51200);
    std::string error;
    WriteMlsPermutationFiles(dir.string().c_str(), error);
    CalibrationUnattended = true;
    bool abort = true;
    CalibrationPrepare(abort);
    CalibrationStep1();
    CalibrationStep3();
    machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  }
  ~PolarRig() { std::filesystem::remove_all(dir); }
};

void BM_PolarSet37AnglesByMls(benchmark::State& state) {
  PolarRig rig("wiring.mode=acoustic acoustic.height=0 directivity=piston radius=0.05");
  PolarSettings settings;
  settings.fromDeg = 0.0f, settings.toDeg = 180.0f, settings.stepDeg = 5.0f;
  settings.mls.gateStartMs = 1.0f;
  settings.mls.gateEndMs = 30.0f;
  double instrument = 0.0;
  size_t angles = 0;
  for (auto _ : state) {
    const uint64_t start = machine::TheClock().NowUs();
    PolarSet set;
    MlsOutcome mls;
    if (MeasurePolar(settings, set, nullptr, mls) != PolarOutcome::Ok) {
      state.SkipWithError("the set did not finish");
      break;
    }
    angles = set.curves.size();
    instrument += (machine::TheClock().NowUs() - start) / 1e6;
  }
  state.counters["angles"] = double(angles);
  state.counters["realtime_factor"] = benchmark::Counter(instrument, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PolarSet37AnglesByMls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
