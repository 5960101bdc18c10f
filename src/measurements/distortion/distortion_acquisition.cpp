// The distortion measurement on the board. The stepped sine runs on the sine engine, which plays,
// settles, ranges and captures each point; the analysis of the point reads the capture the engine
// leaves in SinePeriodBuffer before it moves on. The log sweep plays its period round and round
// and captures one, ranged on the sweep's peak.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "board/board_registers.h"
#include "board/curve_point.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "measurements/distortion/distortion_imd.h"
#include "measurements/distortion/distortion_log_sweep.h"
#include "measurements/distortion/distortion_measurement.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "modules/log_sweep/log_sweep_capture.h"

void (*DistortionStepHook)(float hz) = nullptr;

namespace {

DistortionCurve* Sweeping = nullptr;
DistortionSettings SweepSettings;
void (*OuterStepHook)(const CurvePoint*, int, bool) = nullptr;

// The capture the engine took, and as many more of the same tone on the same range as the
// settings average; each starts in step with the generator, so their sum is coherent.
std::vector<double> AveragedCapture() {
  const int32_t n = SineSampleCount;
  std::vector<double> volts(size_t(n), 0.0);
  for (int m = 0; m < SweepSettings.averages; ++m) {
    if (m > 0) MeasureSinePoint(0, 0, SweepSettings.speed, kTransferChannelA);
    const double scale = VoltsPerCode() / SweepSettings.averages;
    for (int32_t j = 0; j < n; ++j) volts[size_t(j)] += SinePeriodBuffer[j] * scale;
  }
  return volts;
}

DistortionPoint AnalysePoint(float hz) {
  const std::vector<double> volts = AveragedCapture();
  DistortionPoint p =
      AnalyseHarmonics(volts.data(), SineSampleCount, SinePeriodCount, SweepSettings.harmonics);
  p.frequency = hz;
  p.generatorDb = OutputLevelDb;
  return p;
}

// The point measured again, on the same tone, at the level its shortfall from the target asks
// for. Once one try fell short and another overshot, the next lies between them on the line
// through both: an output step whose real gain is off its nominal one leaves a jump in the
// level, which the tries then close in on from both sides. The try nearest the target stays.
DistortionPoint DriveToTarget(DistortionPoint p) {
  struct Try {
    double level, shortfall;
  };
  Try quiet{0, 0}, loud{0, 0};
  bool haveQuiet = false, haveLoud = false;
  DistortionPoint best = p;
  double bestMiss = HUGE_VAL;
  for (int step = 0; step <= kSplSteps; ++step) {
    const Try now{OutputLevelDb, SweepSettings.targetSplDb - FundamentalLevelDb(p, SweepSettings)};
    if (!std::isfinite(now.shortfall)) break;
    if (std::fabs(now.shortfall) < bestMiss) best = p, bestMiss = std::fabs(now.shortfall);
    if (bestMiss <= kSplTolerance || step == kSplSteps) break;
    (now.shortfall > 0 ? quiet : loud) = now;
    (now.shortfall > 0 ? haveQuiet : haveLoud) = true;
    double next = now.level + now.shortfall;
    if (haveQuiet && haveLoud)
      next = quiet.level +
             (loud.level - quiet.level) * quiet.shortfall / (quiet.shortfall - loud.shortfall);
    const float level = float(std::clamp(next, -63.0, 6.0));
    if (level == OutputLevelDb) break;
    OutputLevelDb = level;
    SetOutputLevel(level);
    MeasureSinePoint(1, 0, SweepSettings.speed, kTransferChannelA);
    p = AnalysePoint(p.frequency);
  }
  return best;
}

void AnalyseStep(const CurvePoint* points, int index, bool measured) {
  if (OuterStepHook) OuterStepHook(points, index, measured);
  if (!measured) {
    if (DistortionStepHook) DistortionStepHook(SweepFrequency);
    return;
  }
  if (index >= kDistortionPoints) return;
  DistortionPoint p = AnalysePoint(points[index].Frequency);
  if (SplUnits(SweepSettings)) p = DriveToTarget(p);
  Sweeping->points[index] = p;
  Sweeping->count = index + 1;
}

// Each sample of the pass from the sine itself, at the amplitude the table would give: the
// table's phase steps leave harmonics of their own some 80 dB down, more than a distortion
// measurement may add.
void FillExactPass(int16_t* play, int32_t n, int16_t k) {
  const double amplitude = kSineTableAmplitude * std::min(OutputFineFactor, 1.0f);
  for (int32_t j = 0; j < n; ++j) {
    const double turns = double(int64_t(j) * k % n) / double(n);
    play[j] = int16_t(std::lrint(amplitude * std::sin(2 * std::numbers::pi * turns)));
  }
}

// The engine's services with the exact pass, while the sweep lasts.
class ExactPassKeeper {
 public:
  ExactPassKeeper() : kept_(SineServices.fillPass) { SineServices.fillPass = FillExactPass; }
  ~ExactPassKeeper() { SineServices.fillPass = kept_; }
  ExactPassKeeper(const ExactPassKeeper&) = delete;
  ExactPassKeeper& operator=(const ExactPassKeeper&) = delete;

 private:
  void (*kept_)(int16_t*, int32_t, int16_t);
};

}  // namespace

void SweepSteppedDistortion(const DistortionSettings& s, DistortionCurve& curve) {
  curve.count = 0;
  Sweeping = &curve;
  SweepSettings = s;
  if (SweepSettings.averages < 1) SweepSettings.averages = 1;
  OuterStepHook = SweepStepHook;
  SweepStepHook = AnalyseStep;
  std::vector<CurvePoint> points(kCurvePoints);
  const ExactPassKeeper exact;
  const float keptLevel = OutputLevelDb;
  SweepSine(s.startHz, s.stopHz, ResolutionStepRatio(s.resolution), points.data(),
            kTransferChannelA, 1, 0, s.speed);
  if (OutputLevelDb != keptLevel) {
    OutputLevelDb = keptLevel;
    SetOutputLevel(keptLevel);
  }
  SweepStepHook = OuterStepHook;
  OuterStepHook = nullptr;
  Sweeping = nullptr;
}

namespace {

// A period of 2^14 samples at the rate, three quarters of it sweeping: the advance of H9 and the
// fundamental's tail both fit the quarter of silence and the room before the sweep wraps.
constexpr size_t kSweepPeriod = 16384;
constexpr double kSweepShare = 0.75;
constexpr uint16_t kSweepRates[] = {51200, 25600, 12800, 6400, 3200, 1600};
constexpr float kLowSweepStartHz = 200.0f;
constexpr float kLowSweepSeconds = 1.28f;

// The points hz[0 .. count) read from one sweep at `rate` (the board's), from a third of the
// first point up.
void SweepBand(const DistortionSettings& s, uint16_t rate, const float* hz, int count,
               DistortionPoint* out) {
  const double f1 = std::max(5.0, hz[0] / 3.0);
  const LogSweep sweep = MakeLogSweep(f1, 0.48 * rate, kSweepPeriod, rate, kSweepShare);
  const std::vector<double> volts = CaptureLogSweepVolts(sweep);
  AnalyseLogSweep(sweep, volts, GeneratorPeakVolts(), hz, count, s.harmonics, out);
  for (int i = 0; i < count; ++i) out[i].generatorDb = OutputLevelDb;
}

}  // namespace

uint16_t LogSweepRate(const DistortionSettings& s) {
  const float start = SweepGridStart(s.startHz, ResolutionStepRatio(s.resolution));
  const double seconds = s.sweepSeconds > 0.0f      ? s.sweepSeconds
                         : start < kLowSweepStartHz ? kLowSweepSeconds
                                                    : 0.0;
  for (uint16_t rate : kSweepRates)
    if (double(kSweepPeriod) / rate >= seconds - 1e-6) return rate;
  return kSweepRates[std::size(kSweepRates) - 1];
}

void SweepLogDistortion(const DistortionSettings& s, DistortionCurve& curve) {
  curve.count = 0;
  SineServices.f1Service();
  const uint16_t fast = SineSampleRate;
  std::vector<float> grid;
  const float ratio = ResolutionStepRatio(s.resolution);
  float f = SweepGridStart(s.startHz, ratio);
  do {
    grid.push_back(f);
    f *= ratio;
  } while (SweepGridGoesOn(f, s.stopHz, ratio, int(grid.size())) &&
           int(grid.size()) < kDistortionPoints);
  if (DistortionStepHook)
    for (float hz : grid) DistortionStepHook(hz);
  const int count = int(grid.size());
  // The long sweep's points: those whose harmonics its band reads (as AnalyseLogSweep judges a
  // band: up to 0.9 f2).
  const uint16_t slow = std::min(LogSweepRate(s), fast);
  int low = 0;
  if (slow < fast)
    while (low < count && s.harmonics * grid[size_t(low)] <= 0.9 * 0.48 * slow) ++low;
  if (low > 0) {
    SetSampleRate(slow);
    SweepBand(s, slow, grid.data(), low, curve.points);
    SetSampleRate(fast);
  }
  if (low < count) SweepBand(s, fast, grid.data() + low, count - low, curve.points + low);
  curve.count = count;
}

namespace {

// A block of input A in volts for one two-tone stimulus at the generator level.
std::vector<double> CaptureTwoTone(const TwoTone& tones) {
  const double amplitude = kSineTableAmplitude * std::min(OutputFineFactor, 1.0f);
  const std::vector<int16_t> period =
      CaptureRangedPeriod(TwoToneBlock(tones, amplitude, SineSampleRate));
  std::vector<double> volts(period.size());
  const double voltsPerCode = VoltsPerCode();
  for (size_t j = 0; j < period.size(); ++j) volts[j] = period[j] * voltsPerCode;
  return volts;
}

}  // namespace

ImdResult MeasureImd() {
  ImdResult r;
  SineServices.f1Service();
  if (SineSampleRate != 51200) return r;
  r.smptePercent = float(SmptePercent(CaptureTwoTone(kSmpte), SineSampleRate));
  r.ccifPercent = float(CcifPercent(CaptureTwoTone(kCcif), SineSampleRate));
  r.valid = true;
  return r;
}
