// The statistics screen's pictures at their coordinates: the histogram's bars stand in the bins
// the units' Fs fall into, between the window's marks, and the run chart has a mark per unit in
// its verdict's colour; Alt+P prints the table as text and both charts on a page of their own.
#include "measurements/qc/qc_stats_screen.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "dialogs/dialogs_fixture.h"
#include "measurements/qc/qc_stats.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "qc_fixture.h"
#include "shell/setup.h"
#include "state/setup_record.h"

namespace {

// Pixels of `colour` in the rectangle.
int Count(int colour, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += gfx::GetPixel(x, y) == colour;
  return n;
}

// The screen with `keys` typed on it (Esc last) over four units: Fs 36.0 three times and 40.0
// once (two bars, the first three times as tall), three passes and a failure.
class QcStatsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(root.Path().string());
    gfx::InitGraph();
    SetDefaultSetup(::Setup);
    SetCountedText(::Setup.JobName, "LINE3");
    ::Setup.PrinterType = kPrinterEpson;
    PrinterSetup();
    toolkit_test::Script().clear();
    toolkit_test::Hook() = toolkit_test::HookState{};
    toolkit_test::ResetToolkitState();
    toolkit::MouseReset();
    toolkit::SetIdleHook(&toolkit_test::ScriptHook);
    job.fileName = "DATA\\LINE3\\LINE.STP";
    job.fsLimits = true, job.fsLower = 35, job.fsUpper = 41;
    const double fs[] = {36, 36, 36, 40}, qts[] = {0.41, 0.43, 0.39, 0.52};
    for (int i = 0; i < 4; ++i) {
      units[i].counter = uint32_t(i + 1);
      units[i].fs = fs[i];
      units[i].qts = qts[i];
      units[i].re = 6.1 + 0.01 * i;
      units[i].verdict = i == 3 ? "FAIL" : "PASS";
      units[i].worstMargin = i == 3 ? -2.0 : 1.0 + i;
    }
  }
  void TearDown() override { toolkit::SetIdleHook(nullptr); }

  void Show(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) toolkit_test::Script().push_back(toolkit_test::KeyAction(key));
    toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEsc));
    ShowQcStatistics(job, units);
    EXPECT_TRUE(toolkit_test::Script().empty()) << "Esc came back";
  }

  test_support::ScratchDir root;
  QcJob job;
  std::vector<QcUnitRecord> units = std::vector<QcUnitRecord>(4);
};

TEST_F(QcStatsScreen, BarsStandInTheirBinsAndEachUnitHasItsMark) {
  Show({});
  EXPECT_TRUE(LastPrintFile.empty()) << "nothing printed without Alt+P";
  // The histogram's plot: 24..312 x 196..440, 20 bins of 14 pixels across 34.4 to 41.6 Hz.
  std::vector<int> heights;
  for (int b = 0; b < 20; ++b) {
    const int x = 24 + 2 + b * 14 + 7;
    heights.push_back(Count(2, x, 197, x, 439));
  }
  const int first = int((36 - 34.4) / 7.2 * 20), second = int((40 - 34.4) / 7.2 * 20);
  for (int b = 0; b < 20; ++b) {
    if (b == first || b == second) continue;
    EXPECT_EQ(heights[b], 0) << "bin " << b;
  }
  EXPECT_GT(heights[second], 10);
  EXPECT_NEAR(heights[first], 3 * heights[second], 3);
  // The window's two marks, in the colour of a failure, from top to bottom of the plot.
  EXPECT_GE(Count(10, 25, 300, 311, 300), 2);
  // The run chart: three passing marks and one failing one (the zero line is the same colour,
  // one row high).
  const int passMarks = Count(2, 341, 197, 615, 439);
  EXPECT_EQ(passMarks, 3 * 8) << "a 3 x 3 ring a mark";
  EXPECT_GE(Count(10, 341, 197, 615, 439), 8);
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  ::pclose(pipe);
  return text;
}

// The words of each line, one space between them (pdftotext spaces columns as it likes).
std::string Words(const std::string& text) {
  std::string all;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    for (std::string word; in >> word;) all += word + " ";
    all += "\n";
  }
  return all;
}

TEST_F(QcStatsScreen, AltPPrintsTheTableAsTextAndBothChartsInBlackOnOnePage) {
  LastPrintFile.clear();
  Show({platform::kKeyAltP});
  ASSERT_EQ(LastPrintFile, "data\\LINE3\\PRN00001.PDF");
  EXPECT_EQ(gfx::GetPixel(24 + 2 + 7 + 14 * int((36 - 34.4) / 7.2 * 20), 430), 2)
      << "the screen is left as it was";
  std::string pdf;
  ASSERT_TRUE(dos::HostPath(LastPrintFile.c_str(), pdf));
  EXPECT_NE(Output("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);
  const std::string text = Words(Output("pdftotext -layout '" + pdf + "' -"));
  // Every row of the table, its name and figures, as the screen shows them.
  const std::string table = Words(QcStatsText(ComputeQcStats(job, units)));
  std::istringstream rows(table);
  int n = 0;
  for (std::string row; std::getline(rows, row); ++n)
    EXPECT_NE(text.find("\n" + row + "\n"), std::string::npos) << row << " in:\n" << text;
  EXPECT_GE(n, 6) << table;
  for (const char* expected :
       {"fs_hz 4 37 ", "yield 75.0 % (3 of 4 units)", "VARO - QUALITY CONTROL STATISTICS",
        "FILE: LINE.STP JOB: LINE3", "HISTOGRAM OF Fs (Hz)"})
    EXPECT_EQ(std::string(expected) == "HISTOGRAM OF Fs (Hz)",
              text.find(expected) == std::string::npos)
        << expected << " (the charts' titles are in the picture, not text) in:\n"
        << text;

  // The page at 72 dpi: black on white, the histogram's bars solid black under the table.
  const std::string png = root.File("page");
  Output("pdftoppm -r 72 -gray -png -singlefile '" + pdf + "' '" + png + "'");
  cairo_surface_t* page = cairo_image_surface_create_from_png((png + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(page), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(page),
            height = cairo_image_surface_get_height(page);
  const int stride = cairo_image_surface_get_stride(page);
  const unsigned char* data = cairo_image_surface_get_data(page);
  auto dark = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * x, 4);
    return (v & 0xFF) < 64;
  };
  // Each column's longest dark run; a bar is six columns at least as tall (a frame's line is
  // one column), and the tallest bar is the first (three units).
  std::vector<int> longest(width, 0), top(width, 0);
  for (int x = 0; x < width; ++x)
    for (int y = 0, run = 0; y < height; ++y) {
      run = dark(x, y) ? run + 1 : 0;
      if (run > longest[x]) longest[x] = run, top[x] = y - run + 1;
    }
  int tallest = 0, tallestTop = 0;
  for (int x = 0; x + 6 <= width; ++x) {
    const int h = *std::min_element(longest.begin() + x, longest.begin() + x + 6);
    if (h > tallest) tallest = h, tallestTop = top[x];
  }
  cairo_surface_destroy(page);
  // On screen the bar is 224 of the plot's pixels; the picture prints 616 pixels across the
  // page's 515 points.
  EXPECT_NEAR(tallest, 224 * 515.0 / 616, 4);
  EXPECT_GT(tallestTop, 150) << "the charts lie under the table";
}

}  // namespace
