/*
 * Draws the statistics of a job's units as one screen and stays there until the operator leaves
 * it. ShowQcStatistics opens the window, has DrawStatistics put up the table, the Fs histogram and
 * the run chart once, then loops on key events, where Alt+P prints. Nothing is redrawn inside the
 * loop, and the units are only read. Positions are fixed pixels on a 640 by 480 screen, so the
 * table, the chart frames and the printed rectangle have to be moved together.
 */
#include "measurements/qc/qc_stats_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "measurements/qc/qc_line.h"
#include "measurements/qc/qc_stats.h"
#include "modules/printing.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr int kRunUnits = 50;  // the run chart's last units
constexpr int kBins = 20;

ControlRecord StatsControls[] = {EndOfControls()};
WindowRecord StatsWindow{
    0, 0, 479, 639, "VARO - QUALITY CONTROL STATISTICS", 0, StatsControls, 0, 0, 0, 0, 0,
    0, 0, 0,   0};

// A chart's frame with its title above it.
struct Chart {
  int left, top, right, bottom;
  const char* title;
};
// Titles are centred 10 pixels above top and labels start 4 below bottom, here y 186 and 444; both
// must stay between kPrintTop and kPrintBottom.
constexpr Chart kHistogram{24, 196, 312, 440, "HISTOGRAM OF Fs (Hz)"};
constexpr Chart kRunChart{340, 196, 616, 440, "WORST MARGIN (%) OF THE LAST UNITS"};
// The printed rectangle: both charts with their titles and labels; the window's face is paper.
constexpr int kPrintLeft = 12, kPrintTop = 174, kPrintRight = 627, kPrintBottom = 456;
// The same colour number DrawChartFrame fills the frames with.
constexpr int16_t kPaperColour = 15;

// Leaves fill colour 15 set, so a caller that draws bars picks its own fill style afterwards.
void DrawChartFrame(const Chart& c) {
  gfx::SetColor(0);
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  gfx::OutTextXY(c.left, c.top - 10, c.title);
  gfx::SetFillStyle(gfx::SolidFill, 15);
  gfx::Bar(c.left, c.top, c.right, c.bottom);
  gfx::Rectangle(c.left, c.top, c.right, c.bottom);
}

// Four significant digits: 41.237 is shown as 41.24.
void Label(int x, int y, double v, int justify) {
  char text[24];
  std::snprintf(text, sizeof text, "%.4g", v);
  gfx::SetTextJustify(justify, gfx::TopText);
  gfx::OutTextXY(x, y, text);
}

void DrawTable(const QcStats& stats) {
  gfx::SetColor(0);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  const std::string text = QcStatsText(stats);
  // The twelfth row starts at y 160; a thirteenth would start at 172 and run into the printed
  // rectangle.
  int y = 28;
  for (size_t start = 0; start < text.size(); y += 12) {
    const size_t end = text.find('\n', start);
    gfx::OutTextXY(12, y, text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// Fs in bins across its window (or its own range without one), the window's ends marked.
void DrawHistogram(const QcJob& job, const std::vector<QcUnitRecord>& units) {
  const Chart& c = kHistogram;
  DrawChartFrame(c);
  std::vector<double> fs;
  for (const QcUnitRecord& u : units)
    if (QcResonanceFound(u)) fs.push_back(u.fs);
  // With no resonance found there is no least or most to dereference, and the empty frame stays.
  if (fs.empty()) return;
  const auto [least, most] = std::minmax_element(fs.begin(), fs.end());
  // A window of 40 to 60 Hz has a span of 20 and a margin of 2, so the axis runs from 38 to 62 and
  // a bin covers 1.2 Hz. The floor of 1e-3 keeps the axis from shrinking to nothing when all units
  // share one Fs.
  double lo = job.fsLimits ? job.fsLower : *least, hi = job.fsLimits ? job.fsUpper : *most;
  // A tenth of the span either side, so units outside the window show in the end bins' neighbours.
  const double margin = std::max(hi - lo, 1e-3) / 10;
  lo -= margin, hi += margin;
  const std::vector<int> counts = Histogram(fs, lo, hi, kBins);
  // At least 1, because the bar heights are divided by it.
  const int tallest = std::max(1, *std::max_element(counts.begin(), counts.end()));
  // Whole pixels: 284 / 20 gives 14, so the bins take 280. The limit lines scale by width * kBins,
  // not by the frame, to line up with them.
  const int width = (c.right - c.left - 4) / kBins;
  gfx::SetFillStyle(gfx::SolidFill, 2);
  for (int b = 0; b < kBins; ++b) {
    if (counts[b] == 0) continue;
    const int x = c.left + 2 + b * width;
    // Multiplied before the integer division, or bars below the tallest would all get height 0.
    gfx::Bar(x + 1, c.bottom - 1 - counts[b] * (c.bottom - c.top - 20) / tallest, x + width - 1,
             c.bottom - 1);
  }
  gfx::SetColor(10);
  if (job.fsLimits)
    for (double limit : {job.fsLower, job.fsUpper}) {
      // On the 38 to 62 axis the 40 Hz limit lies 2 / 24 of 280 pixels in, 23, which puts its line
      // at x 49.
      const int x = c.left + 2 + int((limit - lo) / (hi - lo) * width * kBins);
      gfx::Line(x, c.top + 1, x, c.bottom - 1);
    }
  gfx::SetColor(0);
  Label(c.left, c.bottom + 4, lo, gfx::LeftText);
  Label(c.right, c.bottom + 4, hi, gfx::RightText);
}

// The last units' worst margins in their order, the zero line (the pass limit) across.
void DrawRunChart(const std::vector<QcUnitRecord>& units) {
  const Chart& c = kRunChart;
  DrawChartFrame(c);
  // 120 units start at index 70. With no units first equals the size, and the return below keeps
  // units[first] and units.back() from being read.
  const size_t first = units.size() > kRunUnits ? units.size() - kRunUnits : 0;
  if (first == units.size()) return;
  // Both start at 0 so that the zero line stays inside the frame even when the margins all have
  // one sign.
  double lo = 0, hi = 0;
  for (size_t i = first; i < units.size(); ++i)
    lo = std::min(lo, units[i].worstMargin), hi = std::max(hi, units[i].worstMargin);
  // Keeps y() from dividing by zero when the margins are all 0.
  if (hi - lo < 1) hi = lo + 1;
  auto y = [&](double v) {
    return c.bottom - 4 - int((v - lo) / (hi - lo) * (c.bottom - c.top - 8));
  };
  // The spacing is that of 50 units over 268 pixels, about 5.5 each, so a shorter run fills only
  // the left part.
  auto x = [&](size_t i) {
    return c.left + 4 +
           int((i - first) * (c.right - c.left - 8) / std::max<size_t>(1, kRunUnits - 1));
  };
  gfx::SetColor(10);
  gfx::Line(c.left + 1, y(0), c.right - 1, y(0));
  gfx::SetColor(1);
  for (size_t i = first + 1; i < units.size(); ++i)
    gfx::Line(x(i - 1), y(units[i - 1].worstMargin), x(i), y(units[i].worstMargin));
  // The marks come after the lines so that they lie on top.
  for (size_t i = first; i < units.size(); ++i) {
    gfx::SetColor(units[i].verdict == "PASS" ? 2 : 10);
    gfx::Rectangle(x(i) - 1, y(units[i].worstMargin) - 1, x(i) + 1, y(units[i].worstMargin) + 1);
  }
  gfx::SetColor(0);
  Label(c.left, c.bottom + 4, double(units[first].counter), gfx::LeftText);
  Label(c.right, c.bottom + 4, double(units.back().counter), gfx::RightText);
  char range[48];
  std::snprintf(range, sizeof range, "%.4g to %.4g %%", lo, hi);
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  gfx::OutTextXY((c.left + c.right) / 2, c.bottom + 4, range);
}

void DrawStatistics(const QcJob& job, const std::vector<QcUnitRecord>& units) {
  HidePointer();
  gfx::SetViewPort(0, 0, 639, 479, true);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  DrawTable(ComputeQcStats(job, units));
  DrawHistogram(job, units);
  DrawRunChart(units);
  gfx::SetColor(0);
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  gfx::OutTextXY(320, 462, "Alt+P: print   Space or Esc: back to the line");
  ShowPointer();
}

// A page of its own: the table as text, the charts as the screen shows them.
void PrintStatistics(const QcJob& job, const std::vector<QcUnitRecord>& units) {
  const std::string text = QcStatsText(ComputeQcStats(job, units));
  std::vector<std::string> lines;
  // A last line without its newline is taken whole, and setting start to the size ends the loop.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  PrintTablePage(kPrintLeft, kPrintTop, kPrintRight, kPrintBottom, kPaperColour, KindQualityControl,
                 QcJobName(job).c_str(), lines);
}

}  // namespace

void ShowQcStatistics(const QcJob& job, const std::vector<QcUnitRecord>& units) {
  ShowWindow(StatsWindow);
  DrawStatistics(job, units);
  // The event that leaves is finished too, as the condition is tested only after FinishEventStep.
  for (bool leave = false; !leave;) {
    EventStep(StatsWindow);
    if (StatsWindow.resultKind == KeyPress) {
      const uint16_t key = static_cast<uint16_t>(StatsWindow.resultCode);
      leave = key == platform::kKeySpace || key == platform::kKeyEsc;
      if (key == platform::kKeyAltP) PrintStatistics(job, units);
    }
    FinishEventStep(StatsWindow);
  }
}
