/*
 * Turns impedance curves into text lines of frequency, ohms and degrees, and reads such text back.
 * On import the text is first parsed into checked samples. Samples that already lie on a sweep
 * grid are kept as they are; others are interpolated onto the 1/48-octave grid. The caller's curve
 * is written only after every check has passed, so a failed import leaves it unchanged.
 */
#include "impedance/zma.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos.h"

namespace {

using Extended = long double;

constexpr const char* kLineEnd = "\r\n";
constexpr int kMaxCurvePoints = kCurvePoints - 1;  // one point is kept for the end mark
// Relative, far below the finest step (1.4 %) and above the 0.1 % by which a played frequency
// may miss its grid point.
constexpr Extended kGridTolerance = 2.0e-3L;
constexpr Extended kLowestGridHz = 10.0L;
constexpr float kHighestGridHz = 20000.0f;

// One data line in polar form, phase in degrees. Interpolation works on magnitude and phase; real
// and imaginary parts appear only in ToPoint.
struct Sample {
  Extended frequency, magnitude, phase;
};

const char* ModeText(uint8_t mode) {
  static const char* const kModes[] = {"Internal", "Constant I", "Constant V"};
  return mode <= 2 ? kModes[mode] : "unknown";
}

// The array may be full without a terminating zero, so its capacity bounds the length.
std::string TrimmedText(const char* text, size_t capacity) {
  std::string s(text, strnlen(text, capacity));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string LineLabel(int line) {
  return "line " + std::to_string(line) + ": ";
}

// A run of separators counts as one, so "20,,8" gives two fields, not three. A comma always
// separates: "20,5" is two numbers.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

// The whole field must be consumed, so "8.1x" fails. "inf" and "nan" pass here, which is why
// ParseSamples also tests for finite values.
bool ParseNumber(const std::string& field, Extended& value) {
  char* end = nullptr;
  value = std::strtold(field.c_str(), &end);
  return end != field.c_str() && *end == '\0';
}

// The data lines of the text as samples, or the reason they cannot be.
FileCheck ParseSamples(const std::string& text, std::vector<Sample>& samples) {
  bool sawTitles = false;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed ends at the text's end; start then passes the size and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so error messages give the line's
    // position in the whole text.
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\x1A')) line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || std::strchr("*#;", line[first]) != nullptr) continue;
    const std::vector<std::string> fields = SplitFields(line);
    Extended values[3] = {};
    int numbers = 0;
    for (size_t i = 0; i < fields.size() && i < 3; ++i)
      if (ParseNumber(fields[i], values[i])) ++numbers;
    // Only one line without a number among its first three fields is accepted as titles, and only
    // before the first sample. A second one falls through to the checks below.
    if (numbers == 0 && samples.empty() && !sawTitles) {
      sawTitles = true;  // column titles before the first point
      continue;
    }
    if (fields.size() != 3)
      return FileCheck{false, LineLabel(lineNumber) + std::to_string(fields.size()) +
                                  " columns; three are expected (frequency, ohms, degrees)"};
    for (size_t i = 0; i < 3; ++i) {
      Extended v;
      if (!ParseNumber(fields[i], v) || !std::isfinite(v))
        return FileCheck{false, LineLabel(lineNumber) + "\"" + fields[i] + "\" is not a number"};
    }
    const Sample s = {values[0], values[1], values[2]};
    // The logarithms taken later need a frequency above zero.
    if (!(s.frequency > 0.0L))
      return FileCheck{false, LineLabel(lineNumber) + "the frequency is not positive"};
    // Strictly rising: two equal frequencies would make Interpolate divide by log(1) = 0.
    if (!samples.empty() && !(s.frequency > samples.back().frequency))
      return FileCheck{false, LineLabel(lineNumber) + "the frequency does not rise"};
    if (s.magnitude < 0.0L)
      return FileCheck{false, LineLabel(lineNumber) + "the magnitude is negative"};
    samples.push_back(s);
  }
  if (samples.empty()) return FileCheck{false, "no data lines"};
  return FileCheck{true, {}};
}

// Every frequency within the tolerance of 10 Hz x r^(k0 + i) for one resolution's ratio r.
bool OnSweepGrid(const std::vector<Sample>& samples) {
  if (samples.size() > static_cast<size_t>(kMaxCurvePoints)) return false;
  if (samples.back().frequency > kHighestGridHz * (1.0L + kGridTolerance)) return false;
  for (int resolution = 0; resolution < kResolutionCount; ++resolution) {
    const Extended step = std::log(static_cast<Extended>(FrequencyStepRatios[resolution]));
    // Index of the grid point nearest the first sample; a curve may start anywhere on the grid,
    // and 10 Hz gives 0.
    const Extended k0 = std::nearbyint(std::log(samples[0].frequency / kLowestGridHz) / step);
    if (k0 < 0.0L) continue;
    bool onGrid = true;
    for (size_t i = 0; i < samples.size() && onGrid; ++i) {
      // Sample i must sit at index k0 + i, so a single skipped grid point rules this resolution
      // out. Computing from the index keeps rounding errors from adding up along the curve.
      const Extended grid = kLowestGridHz * std::exp((k0 + i) * step);
      onGrid = std::fabs(std::log(samples[i].frequency / grid)) <= kGridTolerance;
    }
    if (onGrid) return true;
  }
  return false;
}

// Removes jumps of more than half a turn, so interpolation doesn't run the long way round. From
// 179 to -179 the jump is -358, one turn is added and the phase becomes 181. Each sample is
// compared with its already corrected predecessor.
void UnwrapPhases(std::vector<Sample>& samples) {
  // Whole turns at once: a file's phase may be any number, and turn by turn a phase of 1e14
  // degrees would take hours (and one of 1e30, where 360 is below its precision, for ever).
  for (size_t i = 1; i < samples.size(); ++i) {
    const Extended jump = samples[i].phase - samples[i - 1].phase;
    if (jump > 180.0L)
      samples[i].phase -= 360.0L * std::ceil((jump - 180.0L) / 360.0L);
    else if (jump < -180.0L)
      samples[i].phase += 360.0L * std::ceil((-180.0L - jump) / 360.0L);
  }
}

// The 1/48-octave sweep frequencies, multiplied up from 10 Hz in 32-bit reals as the sweep does,
// that lie within the samples' range.
std::vector<float> GridWithin(Extended low, Extended high) {
  const float ratio = FrequencyStepRatios[0];
  std::vector<float> grid;
  for (float f = 10.0f; f <= kHighestGridHz && grid.size() < static_cast<size_t>(kMaxCurvePoints);
       f = f * ratio) {
    // The small margin keeps a grid point at either end that misses the sample's frequency only by
    // rounding.
    if (f >= low * (1.0L - 1.0e-6L) && f <= high * (1.0L + 1.0e-6L)) grid.push_back(f);
  }
  return grid;
}

// Linear in the logarithm of frequency: between 10 Hz, 8 ohms and 40 Hz, 16 ohms, 20 Hz gives t =
// 0.5 and 12 ohms. Needs at least two samples. j only moves forward between calls, so f must rise
// from call to call.
Sample Interpolate(const std::vector<Sample>& samples, size_t& j, Extended f) {
  while (j + 2 < samples.size() && samples[j + 1].frequency < f) ++j;
  const Sample& a = samples[j];
  const Sample& b = samples[j + 1];
  Extended t = std::log(f / a.frequency) / std::log(b.frequency / a.frequency);
  // GridWithin's margin can put f just outside the samples; clamping holds the end value instead
  // of extrapolating.
  t = std::fmin(1.0L, std::fmax(0.0L, t));
  return {f, a.magnitude + t * (b.magnitude - a.magnitude), a.phase + t * (b.phase - a.phase)};
}

CurvePoint ToPoint(const Sample& s, float frequency) {
  const Extended radians = s.phase * 3.14159265358979323846L / 180.0L;
  return {static_cast<float>(s.magnitude * std::cos(radians)),
          static_cast<float>(s.magnitude * std::sin(radians)), frequency};
}

}  // namespace

// Header lines start with "*", which ParseSamples skips, so name, mode and date are not read back.
std::string ZmaText(const CurvePoint* curve, const char* name, const char* comment,
                    const MeasurementConditions& conditions) {
  std::string text = std::string("* VARO impedance curve") + kLineEnd;
  text += "* Name: " + TrimmedText(name, kCurveNameLength) + kLineEnd;
  text += "* Comment: " + TrimmedText(comment, kCurveCommentLength) + kLineEnd;
  text += std::string("* Mode: ") + ModeText(conditions.Mode);
  if (conditions.Mode != 0) {
    char reference[48];
    std::snprintf(reference, sizeof reference, ", reference %.2f ohms",
                  static_cast<double>(conditions.ReferenceOhms));
    text += reference;
  }
  text += kLineEnd;
  char date[48] = "unknown";
  if (conditions.Year != 0)
    std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", conditions.Year,
                  conditions.Month, conditions.Day, conditions.Hour, conditions.Minute,
                  conditions.Second);
  text += std::string("* Date: ") + date + kLineEnd;
  text += std::string("* Freq[Hz] Ohm Deg") + kLineEnd;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const ComplexValue z = {curve[i].Re, curve[i].Im};
    char row[96];
    // Four decimals shift a frequency of 10 Hz by at most 5e-6 of its value, far inside
    // kGridTolerance, so rounding does not push a sweep point off the grid.
    std::snprintf(row, sizeof row, "%.4f %.6f %.4f", static_cast<double>(curve[i].Frequency),
                  static_cast<double>(ComplexAbs(z)), static_cast<double>(ComplexPhase(z)));
    text += row;
    text += kLineEnd;
  }
  return text;
}

bool WriteZmaFile(const char* fileName, const CurvePoint* curve, const char* name,
                  const char* comment, const MeasurementConditions& conditions) {
  const std::string text = ZmaText(curve, name, comment, conditions);
  return dos::WriteFile(fileName, text.data(), static_cast<uint32_t>(text.size()));
}

FileCheck ParseZmaText(const std::string& text, CurvePoint* curve) {
  std::vector<Sample> samples;
  FileCheck check = ParseSamples(text, samples);
  if (!check) return check;
  static ImpedanceCurve result;
  // Clears what an earlier call left in the static buffer; the first unused point's zero frequency
  // then marks the end of the curve.
  std::memset(result, 0, sizeof result);
  if (OnSweepGrid(samples)) {
    for (size_t i = 0; i < samples.size(); ++i)
      result[i] = ToPoint(samples[i], static_cast<float>(samples[i].frequency));
  } else {
    const std::vector<float> grid = GridWithin(samples.front().frequency, samples.back().frequency);
    // Tested only off the grid: a single sample that lies on a sweep grid is accepted above, but
    // interpolation needs two.
    if (grid.empty() || samples.size() < 2)
      return FileCheck{false,
                       "the curve covers no frequency of the 1/48-octave grid (10-20000 Hz)"};
    UnwrapPhases(samples);
    size_t j = 0;
    for (size_t i = 0; i < grid.size(); ++i)
      result[i] = ToPoint(Interpolate(samples, j, grid[i]), grid[i]);
  }
  // Copies the full array including the zero tail, so the destination must have room for
  // kCurvePoints points.
  std::memcpy(curve, result, sizeof result);
  return check;
}

FileCheck ImportZmaFile(const char* fileName, CurvePoint* curve) {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(fileName, bytes))
    return FileCheck{false, std::string("cannot read ") + fileName};
  return ParseZmaText(std::string(bytes.begin(), bytes.end()), curve);
}
