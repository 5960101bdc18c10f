/*
 * Learns a job's limits from a batch of good units. LearnQcJob measures the units one by one into
 * running sums, and FinishLearning turns these into a mean curve, a tolerance table and windows
 * for Fs and Qts, each k standard deviations wide on either side. Files are written only after
 * every unit has been measured: the reference first, then the table, then the job file with its
 * new windows. EvaluateQFactors passes its results through the shared Speaker record.
 */
#include "measurements/qc/qc_learn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/speaker_parameters.h"
#include "machine/operator_action.h"
#include "measurements/qc/qc_line.h"
#include "measurements/qc/qc_text.h"
#include "platform/dos.h"

namespace {

struct MeanSd {
  double mean, sd;
};

// Sample standard deviation from running sums, so n must be at least 2. Values 8 and 10 have sum
// 18 and squares 164: the mean is 9, the variance (164 - 162) / 1 = 2 and the deviation about
// 1.41.
MeanSd Spread(double sum, double squares, int n) {
  const double mean = sum / n;
  const double variance = (squares - n * mean * mean) / (n - 1);
  // Rounding can push the variance of nearly equal values slightly below zero, and the square root
  // would then be NaN.
  return {mean, std::sqrt(std::max(variance, 0.0))};
}

MeanSd Spread(const std::vector<double>& v) {
  double sum = 0, squares = 0;
  for (double x : v) sum += x, squares += x * x;
  return Spread(sum, squares, static_cast<int>(v.size()));
}

// Four significant digits: 43.256 becomes "43.26".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

}  // namespace

// The first unit fixes the frequency grid, and later ones must match it exactly because the sums
// are kept by index. A false return may come after some points were already added, so the learning
// must then be dropped, as LearnQcJob does.
bool AddGoldenUnit(QcLearning& l, const CurvePoint* curve, double fs, double qts) {
  int n = 0;
  while (n < kCurvePoints && curve[n].Frequency > 0.0f) ++n;
  if (l.units == 0) {
    l.hz.clear();
    for (int i = 0; i < n; ++i) l.hz.push_back(curve[i].Frequency);
    l.sumRe.assign(n, 0), l.sumIm.assign(n, 0), l.sumMag.assign(n, 0);
    l.sumMagSquares.assign(n, 0);
  } else if (n != static_cast<int>(l.hz.size())) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (curve[i].Frequency != l.hz[i]) return false;
    const double mag = std::hypot(curve[i].Re, curve[i].Im);
    l.sumRe[i] += curve[i].Re, l.sumIm[i] += curve[i].Im;
    l.sumMag[i] += mag, l.sumMagSquares[i] += mag * mag;
  }
  l.fs.push_back(fs);
  l.qts.push_back(qts);
  ++l.units;
  return true;
}

QcLearned FinishLearning(const QcLearning& l, double k) {
  QcLearned out;
  const int n = l.units;
  for (size_t i = 0; i < l.hz.size(); ++i) {
    // Real and imaginary parts are averaged separately, so the magnitude of this mean can be
    // smaller than the mean magnitude used for the tolerances.
    out.reference[i] = {float(l.sumRe[i] / n), float(l.sumIm[i] / n), l.hz[i]};
    const MeanSd mag = Spread(l.sumMag[i], l.sumMagSquares[i], n);
    // With mean 9, deviation 1.5 and k = 3 the limits are 13.5 and 4.5 ohms. The lower one stops
    // at zero, as a magnitude cannot be negative.
    out.tolerances.push_back(
        {l.hz[i], float(mag.mean + k * mag.sd), float(std::max(0.0, mag.mean - k * mag.sd))});
  }
  const MeanSd fs = Spread(l.fs), qts = Spread(l.qts);
  out.fsLower = float(fs.mean - k * fs.sd), out.fsUpper = float(fs.mean + k * fs.sd);
  out.qLower = float(qts.mean - k * qts.sd), out.qUpper = float(qts.mean + k * qts.sd);
  return out;
}

// ParseToleranceText must be able to read this back: it skips the comment line and takes ABSOLUTE
// as the first setting, which fits rows that hold whole limits and not offsets.
std::string ToleranceFileText(const std::vector<ToleranceRow>& rows, int units, double k) {
  std::string text = "; learnt from " + std::to_string(units) + " golden units: mean +- " +
                     Number(k) + " standard deviations, ohms\r\nABSOLUTE\r\n";
  for (const ToleranceRow& r : rows) {
    char row[64];
    std::snprintf(row, sizeof row, "%.3f %.4f %.4f\r\n", r.Frequency, r.Upper, r.Lower);
    text += row;
  }
  return text;
}

// Replaces only the four window settings and copies every other line, so the rest of the job keeps
// its order and comments. Each line is written with CR LF, and windows the job did not have are
// appended at the end.
std::string JobTextWithWindows(const std::string& jobText, const QcLearned& learned) {
  const struct {
    const char* key;
    float value;
  } windows[] = {{"IMPFSLOWER", learned.fsLower},
                 {"IMPFSUPPER", learned.fsUpper},
                 {"IMPQLOWER", learned.qLower},
                 {"IMPQUPPER", learned.qUpper}};
  bool placed[4] = {};
  std::string out;
  for (const std::string& line : qc::Lines(jobText)) {
    const std::string setting = qc::StripComment(line);
    const std::string key = qc::Upper(qc::Trim(setting.substr(0, setting.find('='))));
    std::string kept = line;
    for (int w = 0; w < 4; ++w)
      if (setting.find('=') != std::string::npos && key == windows[w].key) {
        // Keeps the comment behind the old value; the search starts past the stripped setting so
        // that a ';' within it is not taken for the comment's start.
        const std::string comment = line.substr(
            line.find(';') == std::string::npos ? line.size() : line.find(';', setting.size()));
        kept = std::string(windows[w].key) + " = " + Number(windows[w].value) +
               (comment.empty() ? "" : " " + comment);
        placed[w] = true;
      }
    out += kept + "\r\n";
  }
  for (int w = 0; w < 4; ++w)
    if (!placed[w]) out += std::string(windows[w].key) + " = " + Number(windows[w].value) + "\r\n";
  return out;
}

namespace {

// One golden unit measured as the job measures its units; "" or what went wrong.
std::string MeasureGoldenUnit(const QcJob& job, int n, CurvePoint* curve, QcLearning& learning) {
  // Asked before the sweep, so n is the number of units already measured.
  if (machine::OperatorAction(machine::OperatorActionKind::NextUnit) ==
      machine::OperatorAnswer::NoUnitLeft)
    return "the batch is used up after " + std::to_string(n) + " golden units";
  SweepUnit(job, curve);
  // The same Re that JudgeUnit sets, so the learnt Qts window is comparable with the values judged
  // later.
  Speaker.Re = job.reDc;
  bool failed = false;
  EvaluateQFactors(curve, failed);
  if (failed)
    return "golden unit " + std::to_string(n + 1) + " shows no resonance: it is no good unit";
  if (!AddGoldenUnit(learning, curve, Speaker.Fs, Speaker.Qts))
    return "golden unit " + std::to_string(n + 1) + " was swept on another grid";
  return "";
}

}  // namespace

std::string LearnQcJob(const QcJob& job, int units, double k, CurvePoint* curve) {
  // One unit has no spread: Spread divides by n - 1.
  if (units < 2) return "the learn mode needs at least two golden units";
  QcLearning learning;
  for (int n = 0; n < units; ++n)
    if (const std::string problem = MeasureGoldenUnit(job, n, curve, learning); !problem.empty())
      return problem;
  const QcLearned learned = FinishLearning(learning, k);
  ImpedanceFileData data;
  // The name inside the file is cut to eight characters, while the file itself is written under
  // the full name.
  std::snprintf(data.name, sizeof data.name, "%.8s", job.referenceFile.c_str());
  std::snprintf(data.comment, sizeof data.comment, "mean of %d golden units", units);
  data.settings = ImpSettings;
  std::memcpy(data.curve, learned.reference, sizeof data.curve);
  const std::string reference = QcFolderFile(job.directory, job.referenceFile);
  if (!WriteImpedanceFile(reference.c_str(), data)) return job.referenceFile + " was not written";
  const std::string table = ToleranceFileText(learned.tolerances, units, k);
  const std::string limits = QcFolderFile(job.directory, job.limitsFile);
  if (!dos::WriteFile(limits.c_str(), table.data(), static_cast<uint32_t>(table.size())))
    return job.limitsFile + " was not written";
  std::vector<uint8_t> bytes;
  // The job file is read again and edited as text, because QcJob does not hold its comments or the
  // values of keywords that are not acted on.
  if (!dos::ReadFile(job.fileName.c_str(), bytes)) return job.fileName + " cannot be read";
  const std::string text = JobTextWithWindows(std::string(bytes.begin(), bytes.end()), learned);
  if (!dos::WriteFile(job.fileName.c_str(), text.data(), static_cast<uint32_t>(text.size())))
    return job.fileName + " was not written";
  return "";
}
