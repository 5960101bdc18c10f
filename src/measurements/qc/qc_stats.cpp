/*
 * Turns the stored units of a job into figures per measured value, a yield and a plain text table.
 * ComputeQcStats walks a table of columns, each of which knows how to read its value from a unit,
 * whether the unit has it and which limits the job sets. The samples gathered that way go through
 * ValueStats, and QcStatsText prints the result. NaN stands for "no such figure" all the way
 * through, from a missing limit to the dash in the table. Histogram works apart from these, on
 * samples its caller supplies.
 */
#include "measurements/qc/qc_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// NaN compares unequal even to itself, so test for it with std::isnan, not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The values of a unit the statistics take, with the job's limits for each.
struct ValueColumn {
  const char* name;
  double (*take)(const QcUnitRecord& u);
  // A unit that fails this gives no sample, so n can differ from one value to the next and be less
  // than the number of units.
  bool (*present)(const QcUnitRecord& u);
  // Writes only the limits the job has; the caller sets both to NaN beforehand, and one left alone
  // means no limit.
  void (*limits)(const QcJob& job, double& lower, double& upper);
};

bool Always(const QcUnitRecord&) {
  return true;
}

}  // namespace

bool QcResonanceFound(const QcUnitRecord& u) {
  return u.worstWhere != "resonance";
}

namespace {

// The order here is the order of the rows in the text table.
const ValueColumn kColumns[] = {
    {"fs_hz", [](const QcUnitRecord& u) { return u.fs; }, QcResonanceFound,
     [](const QcJob& j, double& lo, double& hi) {
       // The comma joins both assignments into one statement, so the if governs the two of them.
       if (j.fsLimits) lo = j.fsLower, hi = j.fsUpper;
     }},
    {"qts", [](const QcUnitRecord& u) { return u.qts; }, QcResonanceFound,
     [](const QcJob& j, double& lo, double& hi) {
       if (j.qLimits) lo = j.qLower, hi = j.qUpper;
     }},
    {"re_ohm", [](const QcUnitRecord& u) { return u.re; }, Always,
     [](const QcJob&, double&, double&) {}},
    // A unit passes on a margin of zero or more: the margin's lower limit.
    {"worst_margin_pct", [](const QcUnitRecord& u) { return u.worstMargin; }, Always,
     [](const QcJob&, double& lo, double&) { lo = 0; }},
    {"rub_buzz_pct", [](const QcUnitRecord& u) { return u.rubBuzz.value_or(0); },
     [](const QcUnitRecord& u) { return u.rubBuzz.has_value(); },
     [](const QcJob& j, double&, double& hi) {
       if (j.rubBuzz.on) hi = j.rubBuzz.upperPercent;
     }},
    {"polarity", [](const QcUnitRecord& u) { return u.polarity.value_or(0); },
     [](const QcUnitRecord& u) { return u.polarity.has_value(); },
     [](const QcJob&, double& lo, double&) { lo = 0; }},
};

}  // namespace

QcValueStats ValueStats(const std::string& name, const std::vector<double>& samples, double lower,
                        double upper) {
  QcValueStats v;
  v.name = name;
  v.n = static_cast<int>(samples.size());
  v.lower = lower, v.upper = upper;
  // Without samples these stay NaN, while n is 0 and the limits are still reported.
  v.mean = v.sd = v.min = v.max = v.cpk = kNone;
  if (samples.empty()) return v;
  double sum = 0;
  for (double x : samples) sum += x;
  v.mean = sum / v.n;
  double squares = 0;
  for (double x : samples) squares += (x - v.mean) * (x - v.mean);
  // A single sample has no spread; dividing by n - 1 would be 0 / 0.
  v.sd = v.n > 1 ? std::sqrt(squares / (v.n - 1)) : kNone;
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  v.min = *lo, v.max = *hi;
  // The nearer limit decides. Samples 9, 10 and 11 have mean 10 and sd 1; with limits 7 and 12 the
  // distances are 3 and 2, so Cpk is 2 / 3, about 0.67. With the lower limit alone it is 3 / 3 =
  // 1. A mean outside a limit gives a negative Cpk.
  double distance = kNone;
  if (!std::isnan(upper)) distance = upper - v.mean;
  if (!std::isnan(lower))
    distance = std::isnan(distance) ? v.mean - lower : std::min(distance, v.mean - lower);
  // The comparison is false for a NaN sd as well as for zero, so both leave Cpk at NaN.
  if (!std::isnan(distance) && v.sd > 0) v.cpk = distance / (3 * v.sd);
  return v;
}

QcStats ComputeQcStats(const QcJob& job, const std::vector<QcUnitRecord>& units) {
  QcStats s;
  s.units = static_cast<int>(units.size());
  // Only the exact text "PASS" counts as passed.
  for (const QcUnitRecord& u : units) s.passed += u.verdict == "PASS";
  s.yieldPercent = s.units ? 100.0 * s.passed / s.units : kNone;
  for (const ValueColumn& c : kColumns) {
    std::vector<double> samples;
    for (const QcUnitRecord& u : units)
      if (c.present(u)) samples.push_back(c.take(u));
    double lower = kNone, upper = kNone;
    c.limits(job, lower, upper);
    s.values.push_back(ValueStats(c.name, samples, lower, upper));
  }
  return s;
}

std::vector<int> Histogram(const std::vector<double>& samples, double lo, double hi, int bins) {
  // At least one bin is made, so the division and the clamp below hold even for a bins of zero or
  // less.
  std::vector<int> counts(static_cast<size_t>(std::max(bins, 1)), 0);
  const double width = (hi - lo) / counts.size();
  for (double x : samples) {
    const double at = width > 0 ? std::floor((x - lo) / width) : 0;
    // With lo 0, hi 10 and 5 bins the width is 2: a sample of 10 falls on bin 5 and is moved to 4,
    // and -3 falls on -2 and is moved to 0. Samples outside the range are thus counted in the end
    // bins, not dropped.
    counts[static_cast<size_t>(std::clamp<double>(at, 0, counts.size() - 1))]++;
  }
  return counts;
}

std::string QcStatsText(const QcStats& stats) {
  std::string text = "value                n       mean         sd        min        max     Cpk\n";
  auto number = [](double v, const char* format) {
    char cell[32];
    // The dash must be as wide as the number it replaces. The format's first digit tells which:
    // "%10.5g" takes 10 characters and "%7.2f" takes 7, so another format needs this test changed
    // too.
    if (std::isnan(v))
      std::snprintf(cell, sizeof cell, "%*s", format[1] == '1' ? 10 : 7, "-");
    else
      std::snprintf(cell, sizeof cell, format, v);
    return std::string(cell);
  };
  for (const QcValueStats& v : stats.values) {
    char head[40];
    std::snprintf(head, sizeof head, "%-16s %5d", v.name.c_str(), v.n);
    text += head;
    for (double x : {v.mean, v.sd, v.min, v.max}) text += " " + number(x, "%10.5g");
    text += " " + number(v.cpk, "%7.2f") + "\n";
  }
  char yield[96];
  if (stats.units > 0)
    std::snprintf(yield, sizeof yield, "yield %.1f %% (%d of %d units)\n", stats.yieldPercent,
                  stats.passed, stats.units);
  else
    std::snprintf(yield, sizeof yield, "yield - (no units)\n");
  return text + yield;
}
