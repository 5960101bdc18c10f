#include "modules/calibration/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "dsp/mls.h"
#include "dsp/mls_sequence.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

// "lev.cal" is the three level tables back to back, as the program has always read it.
static_assert(sizeof(LevelCalibrationFile) == 352);
static_assert(offsetof(LevelCalibrationFile, outputStepGains) == 32);
static_assert(offsetof(LevelCalibrationFile, gainSteps) == 288);

bool CalibrationUnattended = false;
void (*CalibrationProgressHook)(const char* step, int done, int total) = nullptr;
const char* const kCalibrationFileNames[4] = {"lev.cal", "sin.cal", "mls1.cal", "rta.cal"};

namespace {

// ---------------------------------------------------------------------------------------------
// The run of the sequence

struct Sequence {
  bool running = false;  // Prepare let the steps go on and nothing has stopped them since
  CalibrationOutcome outcome;
};
Sequence& Run() {
  static Sequence sequence;
  return sequence;
}

// The operator takes the loopback away again, and the analysis goes back to what is on disk.
void EndSequence() {
  Run().running = false;
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  LoadSineCalibration();
}

void StopSequence() {
  Run().outcome.aborted = true;
  EndSequence();
}

// A step runs only while the sequence does and the board is there.
bool StepMayRun() {
  if (!Run().running) return false;
  if (NoBoard) {
    StopSequence();
    return false;
  }
  return true;
}

bool EscPressed() {
  uint16_t key = 0;
  while (platform::BiosKeyAvailable(&key)) {
    key = platform::BiosReadKey();
    if (key == platform::kKeyEsc) return true;
  }
  return false;
}

void Warn(const char* line1, const char* line2) {
  if (CalibrationUnattended) return;
  toolkit::MessageBox(toolkit::kBoxOk, "CALIBRATION", line1, line2, true, -1, -1);
}

// Writes a step's file in one piece; a file that cannot be written stops the sequence, since the
// later steps would measure through tables that are not on disk.
bool WriteCalibrationFile(int index, const void* data, size_t bytes) {
  const char* name = kCalibrationFileNames[index];
  if (!dos::WriteFile(name, data, static_cast<uint32_t>(bytes))) {
    Warn("The calibration file cannot be written:", name);
    StopSequence();
    return false;
  }
  Run().outcome.written[index] = true;
  // A loopback file measured on a sound card holds its round trip: the card's record goes beside
  // it (and on the board a record of an older file goes).
  if (CardRecordNameFor(name) != nullptr) {
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    RecordCalibrationCard(name, std::vector<uint8_t>(begin, begin + bytes));
  }
  return true;
}

// The end of the sequence is told, with the files it wrote: nothing else on the screen says it.
void SayDone() {
  std::string files;
  for (int i = 0; i < 4; ++i)
    if (Run().outcome.written[i])
      files += std::string(files.empty() ? "" : ", ") + kCalibrationFileNames[i];
  const std::string line2 = "It wrote " + files + " in the program directory.";
  Warn("The calibration is done.", line2.c_str());
}

// The progress box of one step, with the screen under it given back however the step ends.
class Progress {
 public:
  Progress(const char* text, int total) : text_(text), total_(total > 0 ? total : 1) {
    if (CalibrationUnattended) return;
    const toolkit::WindowRecord& w = toolkit::ProgressWindow;
    toolkit::SaveScreenArea(w.top, w.left, w.height + 1, w.width + 1);
    uint8_t counted[64];
    const size_t length = std::min<size_t>(std::strlen(text), sizeof counted - 1);
    counted[0] = static_cast<uint8_t>(length);
    std::memcpy(counted + 1, text, length);
    toolkit::ProgressBox(counted, 0, toolkit::ProgressOpen);
    toolkit::ProgressBox(nullptr, 0, toolkit::ProgressUpdate);
    shown_ = true;
  }
  ~Progress() {
    if (!shown_) return;
    const toolkit::WindowRecord& w = toolkit::ProgressWindow;
    toolkit::ProgressBox(nullptr, 0, toolkit::ProgressClose);
    toolkit::RestoreScreenArea(w.top, w.left, w.height + 1, w.width + 1);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more reading done; false when the operator pressed Esc or the sound card failed, whose
  // readings from then on are silence and no file may hold.
  bool Advance() {
    ++done_;
    const int percent = static_cast<int>(100L * std::min(done_, total_) / total_);
    if (shown_ && percent != percent_)
      toolkit::ProgressBox(nullptr, percent, toolkit::ProgressUpdate);
    percent_ = percent;
    if (CalibrationProgressHook) CalibrationProgressHook(text_, done_, total_);
    if (const char* fault = AnalogFaultHook ? AnalogFaultHook() : nullptr) {
      Run().outcome.fault = fault;
      Warn("The calibration stopped; this step wrote nothing:", fault);
      return false;
    }
    return !EscPressed();
  }

 private:
  const char* text_;
  int total_;
  int done_ = 0;
  int percent_ = 0;
  bool shown_ = false;
};

// The output level and input range the operator had; each step gives them back.
class BoardLevelsKept {
 public:
  BoardLevelsKept() : levelDb_(OutputLevelDb), range_(InputRange) {}
  ~BoardLevelsKept() {
    ModuleF1Service();
    InputRange = range_;
    SetInputRange(range_);
    OutputLevelDb = levelDb_;
    SetOutputLevel(levelDb_);
  }
  BoardLevelsKept(const BoardLevelsKept&) = delete;
  BoardLevelsKept& operator=(const BoardLevelsKept&) = delete;

 private:
  float levelDb_;
  int16_t range_;
};

// ---------------------------------------------------------------------------------------------
// Readings through the loopback

// The nominal gains the ladder is built to, index range + 4: where the readings can sit.
constexpr double kNominalRangeGains[kInputRangeCount] = {133.352, 33.4965, 10.0,   3.496,
                                                         1.0,     0.316,   0.1059, 0.0316};
constexpr uint8_t kSettlePeriods = 0;  // the loopback has no transients of its own
constexpr float kLevelFrequencyHz = 1000.0f;
constexpr int kLevelRepeats = 4;

double NominalStepGain(int step) {
  return std::pow(10.0, (8 - step) * 1.5 / 20.0);
}

// The generator straight on an attenuator step with the whole sine table.
void PlayOnStep(int step) {
  SetOutputAttenuation(static_cast<uint8_t>(step));
  OutputFineFactor = 1.0f;
  PreviousFineFactor = 1.0f;
}

bool SettingPadded(int setting) {
  return setting >= kInputRangeCount;
}

int16_t SettingRange(int setting) {
  if (!SettingPadded(setting)) return static_cast<int16_t>(setting - 4);
  return setting == kInputRangeCount ? 0 : -1;
}

void ApplySetting(int setting) {
  InputRange = SettingRange(setting);
  if (SettingPadded(setting))
    SetInputRangePadded(InputRange);
  else
    SetInputRange(InputRange);
}

// The nominal-scale amplitude of one channel at hz, averaged over a few captures; range and
// output stay as the caller set them.
ComplexValue Reading(float hz, uint8_t channel, bool padded, int repeats) {
  SweepFrequency = hz;
  double re = 0.0, im = 0.0;
  for (int i = 0; i < repeats; ++i) {
    SineStepPrepare();
    MeasureSinePoint(0, padded ? 1 : 0, kSettlePeriods, channel);
    const ComplexValue v = SineNominalAmplitude();
    re += v.re;
    im += v.im;
  }
  return {static_cast<float>(re / repeats), static_cast<float>(im / repeats)};
}

// ---------------------------------------------------------------------------------------------
// Step 1: the level tables

// A reading of step p on range r: the product of the two gains, as a logarithm.
struct LevelObservation {
  int step;
  int range;
  double logGain;
  double weight;
};

// Which steps each range reads: those that land between 4 % and 75 % of full scale, and on the
// most sensitive range also every quieter one, so that each step and each range is read at least
// once and neighbouring ranges share steps.
std::vector<LevelObservation> PlanLevelReadings() {
  std::vector<LevelObservation> plan;
  for (int range = 3; range >= -4; --range) {
    for (int step = 0; step < kOutputStepCount; ++step) {
      const double fraction = 0.5 * NominalStepGain(step) * kNominalRangeGains[range + 4];
      const bool fits = fraction >= 0.04 && fraction <= 0.75;
      if (fits || (range == -4 && fraction < 0.04)) plan.push_back({step, range, 0.0, 0.0});
    }
  }
  return plan;
}

// Least squares on log m(p, r) = x[p] + y[r] with x[8] = 0 (the steps are relative to step 8):
// the normal equations of the 63 other steps and the 8 ranges, solved by elimination.
bool SolveLevelTables(const std::vector<LevelObservation>& readings, double stepLog[],
                      double rangeLog[]) {
  constexpr int kUnknowns = kOutputStepCount - 1 + kInputRangeCount;
  auto stepColumn = [](int step) { return step < 8 ? step : step - 1; };
  std::vector<double> m(kUnknowns * kUnknowns, 0.0), b(kUnknowns, 0.0);
  for (const LevelObservation& o : readings) {
    int columns[2];
    int count = 0;
    if (o.step != 8) columns[count++] = stepColumn(o.step);
    columns[count++] = kOutputStepCount - 1 + o.range + 4;
    for (int i = 0; i < count; ++i) {
      b[columns[i]] += o.weight * o.logGain;
      for (int j = 0; j < count; ++j) m[columns[i] * kUnknowns + columns[j]] += o.weight;
    }
  }
  for (int col = 0; col < kUnknowns; ++col) {
    int pivot = col;
    for (int row = col + 1; row < kUnknowns; ++row)
      if (std::fabs(m[row * kUnknowns + col]) > std::fabs(m[pivot * kUnknowns + col])) pivot = row;
    if (!(std::fabs(m[pivot * kUnknowns + col]) > 1e-12)) return false;  // a gain never read
    if (pivot != col) {
      for (int k = 0; k < kUnknowns; ++k)
        std::swap(m[col * kUnknowns + k], m[pivot * kUnknowns + k]);
      std::swap(b[col], b[pivot]);
    }
    for (int row = col + 1; row < kUnknowns; ++row) {
      const double f = m[row * kUnknowns + col] / m[col * kUnknowns + col];
      if (f == 0.0) continue;
      for (int k = col; k < kUnknowns; ++k) m[row * kUnknowns + k] -= f * m[col * kUnknowns + k];
      b[row] -= f * b[col];
    }
  }
  std::vector<double> u(kUnknowns);
  for (int row = kUnknowns - 1; row >= 0; --row) {
    double s = b[row];
    for (int k = row + 1; k < kUnknowns; ++k) s -= m[row * kUnknowns + k] * u[k];
    u[row] = s / m[row * kUnknowns + row];
  }
  for (int step = 0; step < kOutputStepCount; ++step)
    stepLog[step] = step == 8 ? 0.0 : u[stepColumn(step)];
  for (int r = 0; r < kInputRangeCount; ++r) rangeLog[r] = u[kOutputStepCount - 1 + r];
  return true;
}

// The gain codes with the attenuator out and no boost, each against code 0, on one step that puts
// code 0 near 5 % and code 15 near 70 % of full scale.
constexpr int kGainCodeStep = 21;

bool ReadGainCodes(Progress& progress, float gains[kGainStepCount]) {
  PlayOnStep(kGainCodeStep);
  SetInputPad(false);
  SetInputBoost(false);
  double codeZero = 0.0;
  for (int code = 0; code < kGainStepCount; ++code) {
    SetInputGain(static_cast<uint8_t>(code));
    const double m =
        ComplexAbs(Reading(kLevelFrequencyHz, kTransferChannelA, false, kLevelRepeats));
    if (code == 0) codeZero = m;
    gains[code] = static_cast<float>(codeZero > 0.0 ? m / codeZero : 0.0);
    if (!progress.Advance()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Step 2: the sine response

// The frequencies a sweep from 10 Hz to 20 kHz visits at 1/12 octave, computed as the sweep
// computes them, so that the calibration and the sweep meet on the very same numbers.
std::vector<float> SweepGrid() {
  const float ratio = Power(10.0f, 0.025f);
  std::vector<float> grid;
  float f = 10.0f;
  do {
    f = f * ratio;
  } while (!(f > 10.0f));
  f = f / ratio;
  do {
    grid.push_back(f);
    f = f * ratio;
  } while (f - 20000.0f * ratio < 0.0f && f <= 20000.0f && grid.size() < kCurvePoints - 1);
  return grid;
}

// The level that puts a setting's reading near half of full scale, within what the generator
// can give, and the amplitude SetOutputLevel makes of it.
float SettingLevelDb(int setting) {
  const float gain = SweepRangeGain(SettingRange(setting), SettingPadded(setting));
  const float levelDb = 20.0f * Log10(1.0f / gain);
  return std::clamp(levelDb, -60.0f, 11.0f);
}

float LevelAmplitude(float levelDb) {
  return std::min(Power(10.0f, levelDb / 20.0f), OutputStepGains[0]);
}

// The least sensitive settings stay well below full scale even at the loudest level; more
// captures bring their noise down to what a half-scale reading has.
int SettingRepeats(int setting, float amplitude) {
  const float fraction =
      0.5f * amplitude * SweepRangeGain(SettingRange(setting), SettingPadded(setting));
  const float repeats = (0.5f / fraction) * (0.5f / fraction);
  return std::clamp(static_cast<int>(std::lrint(repeats)), 1, 4);
}

// ---------------------------------------------------------------------------------------------
// Step 3: the MLS impulse response

constexpr uint16_t kMlsPermutationBytes = 2 * kMlsLength;

struct Permutations {
  std::vector<uint16_t> p1 = std::vector<uint16_t>(kMlsLength);
  std::vector<uint16_t> p2 = std::vector<uint16_t>(kMlsLength);
};

// The transform asks for its permutation files by name; the sequence makes them itself, so the
// calibration does not depend on the files being in the program directory.
int ReadPermutation(void* context, const char* name, void* buffer, size_t bytes) {
  const Permutations& p = *static_cast<const Permutations*>(context);
  char first[11], second[11];
  MlsPermutationName(1, kMlsOrder, first);
  MlsPermutationName(2, kMlsOrder, second);
  const std::vector<uint16_t>* table = nullptr;
  if (std::strcmp(name, first) == 0) table = &p.p1;
  if (std::strcmp(name, second) == 0) table = &p.p2;
  if (table == nullptr) return -1;
  const size_t count = std::min<size_t>(bytes, kMlsPermutationBytes);
  std::memcpy(buffer, table->data(), count);
  return static_cast<int>(count);
}

// ---------------------------------------------------------------------------------------------
// Step 4: the third-octave levels

// The 31 bands from 20 Hz to 20 kHz by their nominal centres; the exact centres are
// 1000 x 10^(n / 10).
constexpr float kBandNominalHz[] = {
    20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr int kBandCount = sizeof kBandNominalHz / sizeof kBandNominalHz[0];
constexpr int kFirstBandExponent = -17;  // 20 Hz is 1000 x 10^-1.7

}  // namespace

const CalibrationOutcome& LastCalibration() {
  return Run().outcome;
}

void CalibrationPrepare(bool& abort) {
  Run() = Sequence{};
  if (NoBoard) {
    Run().outcome.aborted = true;
    abort = true;
    return;
  }
  if (!CalibrationUnattended) {
    const int16_t answer =
        toolkit::MessageBox(toolkit::kBoxOk | toolkit::kBoxCancel | toolkit::kBoxDefaultOk,
                            "CALIBRATION", "Connect the generator output to inputs A and B",
                            "Ok starts the calibration, Esc cancels", true, -1, -1);
    if (answer == toolkit::kCancelCode) {
      Run().outcome.aborted = true;
      abort = true;
      return;
    }
  }
  abort = false;
  machine::OperatorAction(machine::OperatorActionKind::ConnectLoopback);
  Run().running = true;
  // The old response belongs to the old tables; the steps measure with the nominal scale.
  ForgetSineCalibration();
}

namespace {

void MeasureLevelTables() {
  std::vector<LevelObservation> readings = PlanLevelReadings();
  Progress progress("Measuring ranges and steps",
                    static_cast<int>(readings.size()) + kGainStepCount);
  LevelCalibrationFile file = CurrentLevelTables();
  {
    BoardLevelsKept kept;
    SweepPrepare();
    int appliedRange = 99;
    for (LevelObservation& o : readings) {
      if (o.range != appliedRange) {
        appliedRange = o.range;
        ApplySetting(o.range + 4);
      }
      PlayOnStep(o.step);
      const double m =
          ComplexAbs(Reading(kLevelFrequencyHz, kTransferChannelA, false, kLevelRepeats));
      const double fraction = 0.5 * NominalStepGain(o.step) * kNominalRangeGains[o.range + 4];
      o.logGain = std::log(std::max(m, 1e-12));
      o.weight = fraction * fraction;
      if (!progress.Advance()) {
        StopSequence();
        return;
      }
    }
    if (!ReadGainCodes(progress, file.gainSteps)) {
      StopSequence();
      return;
    }
  }
  double stepLog[kOutputStepCount], rangeLog[kInputRangeCount];
  if (!SolveLevelTables(readings, stepLog, rangeLog)) {
    Warn("The loopback gave no usable level readings;", "check the connection.");
    StopSequence();
    return;
  }
  for (int p = 0; p < kOutputStepCount; ++p)
    file.outputStepGains[p] = static_cast<float>(std::exp(stepLog[p]));
  for (int r = 0; r < kInputRangeCount; ++r)
    file.inputRangeGains[r] = static_cast<float>(std::exp(rangeLog[r]));
  if (!WriteCalibrationFile(0, &file, sizeof file)) return;
  // From here on the board runs on what was written, as the next start will.
  LoadLevelCalibration();
  SetOutputLevel(OutputLevelDb);
}

void MeasureSineResponse() {
  const std::vector<float> grid = SweepGrid();
  const int total = kInputSettingCount * kCalibrationChannels * static_cast<int>(grid.size());
  Progress progress("Measuring the sine response", total);
  SineCalibration file;
  file.sampleRate = SineSampleRate;
  file.inputRange = kEverySetting;
  file.levelTablesCrc = LevelTablesCrc();
  file.records.resize(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) file.records[i].frequency = grid[i];
  {
    BoardLevelsKept kept;
    SweepPrepare();
    for (int setting = 0; setting < kInputSettingCount; ++setting) {
      ApplySetting(setting);
      const float levelDb = SettingLevelDb(setting);
      SetOutputLevel(levelDb);
      const float amplitude = LevelAmplitude(levelDb);
      const int repeats = SettingRepeats(setting, amplitude);
      for (uint8_t channel = 0; channel < kCalibrationChannels; ++channel) {
        for (size_t i = 0; i < grid.size(); ++i) {
          const ComplexValue v = Reading(grid[i], channel, SettingPadded(setting), repeats);
          file.records[i].response[setting][channel] = {v.re / amplitude, v.im / amplitude};
          if (!progress.Advance()) {
            StopSequence();
            return;
          }
        }
      }
    }
  }
  const std::vector<uint8_t> bytes = EncodeSineCalibration(file);
  if (!WriteCalibrationFile(1, bytes.data(), bytes.size())) return;
  // The analysis stays on the nominal scale until the sequence ends (the next steps compare
  // against it); LoadSineCalibration then takes up the file.
}

void MeasureMlsResponse() {
  Progress progress("Measuring the MLS response", 2 * kCalibrationChannels);
  std::vector<uint8_t> bits(kMlsLength);
  Permutations permutations;
  if (!MlsSequence(bits.data()) ||
      !MlsPermutations(permutations.p1.data(), permutations.p2.data())) {
    StopSequence();
    return;
  }
  MlsCalibration file;
  file.sampleRate = SineSampleRate;
  file.inputRange = 0;
  file.levelDb = 0.0f;
  file.levelTablesCrc = LevelTablesCrc();
  file.records.resize(kMlsLength);
  {
    BoardLevelsKept kept;
    ApplySetting(4);  // range 0
    PlayOnStep(8);    // 0 dB with the whole amplitude: the open generator gives 1 V
    const int16_t amplitude = 32767;
    std::vector<int16_t> period;
    std::vector<int32_t> workspace(kMlsLength + 1);
    std::vector<uint8_t> data(kMlsDataBytes);
    // Codes in over codes out, times the scales of ADC (16384 per volt at gain 1) and DAC (32768
    // per volt at step 8), over the range gain.
    const double scale = 2.0 / (static_cast<double>(amplitude) * InputRangeGains[4]);
    for (uint8_t channel = 0; channel < kCalibrationChannels; ++channel) {
      CaptureMlsPeriod(bits, amplitude, channel, period);
      CalibrateBoard();
      if (!progress.Advance()) {
        StopSequence();
        return;
      }
      std::memcpy(data.data(), period.data(), 2 * kMlsLength);
      if (MlsTransform(kMlsOrder, data.data(), workspace.data(), ReadPermutation, &permutations) !=
          MlsStatus::kOk) {
        StopSequence();
        return;
      }
      // Captured sample i sounded with play sample i + lead - latency: shifting by the lead puts
      // time 0 where the play sample leaves the DMA, and the latency shows as a delay. Every tap
      // keeps the transform's small common offset, -(sum h) / 16384, to which the converter's DC
      // offset adds: one period of the sequence cannot tell the two apart.
      for (int t = 0; t < kMlsLength; ++t) {
        const int from = (t - kSineLeadFrames + kMlsLength) % kMlsLength;
        float h;
        std::memcpy(&h, data.data() + 4 * from, 4);
        file.records[t].response[channel] = static_cast<float>(h * scale);
      }
      if (!progress.Advance()) {
        StopSequence();
        return;
      }
    }
  }
  const std::vector<uint8_t> bytes = EncodeMlsCalibration(file);
  WriteCalibrationFile(2, bytes.data(), bytes.size());
}

void MeasureBandLevels() {
  Progress progress("Measuring the band levels", kBandCount * kCalibrationChannels);
  RtaCalibration file;
  file.sampleRate = SineSampleRate;
  file.inputRange = 0;
  file.levelDb = 0.0f;
  file.levelTablesCrc = LevelTablesCrc();
  file.records.resize(kBandCount);
  {
    BoardLevelsKept kept;
    SweepPrepare();
    ApplySetting(4);
    PlayOnStep(8);
    for (int band = 0; band < kBandCount; ++band) {
      RtaCalibrationBand& b = file.records[band];
      b.nominalHz = kBandNominalHz[band];
      b.centreHz = static_cast<float>(1000.0 * std::pow(10.0, (kFirstBandExponent + band) / 10.0));
      for (uint8_t channel = 0; channel < kCalibrationChannels; ++channel) {
        const ComplexValue v = Reading(b.centreHz, channel, false, 1);
        const ComplexValue ratio = {v.re / InputRangeGains[4], v.im / InputRangeGains[4]};
        b.levelDb[channel] = ComplexDb(ratio);
        if (!progress.Advance()) {
          StopSequence();
          return;
        }
      }
    }
  }
  const std::vector<uint8_t> bytes = EncodeRtaCalibration(file);
  if (!WriteCalibrationFile(3, bytes.data(), bytes.size())) return;
  EndSequence();
}

// A fault inside a step ends the program through its fault path; the operator still takes the
// loopback away first, and nothing half measured was written.
template <typename Step>
void RunStep(Step step) {
  if (!StepMayRun()) return;
  try {
    step();
  } catch (...) {
    StopSequence();
    throw;
  }
}

}  // namespace

void CalibrationStep1() {
  RunStep(MeasureLevelTables);
}
void CalibrationStep2() {
  RunStep(MeasureSineResponse);
}
void CalibrationStep3() {
  RunStep(MeasureMlsResponse);
}
void CalibrationStep4() {
  RunStep(MeasureBandLevels);
  // Once the step's progress box has given the screen back.
  if (Run().outcome.written[3] && !Run().outcome.aborted) SayDone();
}
