// Printing into the job folder: the PNG picture of "BITMAP FILE", the PDF report pages of the
// other printers (turned back into pictures and text with poppler's tools to look at them), and
// the hand-over of finished pages to a print queue, played here by stand-ins for lp and lpstat.
#include "modules/printing.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "shell/setup.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

// The impedance screen's print: the rectangle and its paper colour.
constexpr int16_t kX1 = 20, kY1 = 28, kX2 = 619, kY2 = 428;
constexpr int16_t kPaper = 9;
// EGA red, so that RedBox can find the bar on a colour page.
constexpr int kBarColour = 4;

// Pixels row by row from the top as 0xRRGGBB; a picture that could not be loaded keeps width 0 and
// no pixels. At does not check its coordinates.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Image LoadPng(const std::string& path) {
  Image image;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    image.width = cairo_image_surface_get_width(s);
    image.height = cairo_image_surface_get_height(s);
    // Rows may be padded, so each one starts at a multiple of the stride, not of 4 * width.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // A cairo pixel is a 32-bit word in the machine's byte order; memcpy reads it without a
        // pointer cast, and the mask drops the top byte, which is not colour.
        uint32_t v;
        std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * x, 4);
        image.rgb.push_back(v & 0xFFFFFF);
      }
  }
  // On failure cairo returns an error surface, never null, so this call is right on both paths.
  cairo_surface_destroy(s);
  return image;
}

// The PATH the tests were started with; the program under test sees another, so that it never
// finds a real print queue.
std::string ToolPath;

// What poppler's tools print; they are found on the tests' own PATH.
std::string Output(const std::string& command) {
  std::string text;
  // The assignment in front of the command holds for that command alone; the test process keeps
  // its narrowed PATH.
  FILE* pipe = ::popen(("PATH='" + ToolPath + "' " + command).c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  ::pclose(pipe);
  return text;
}

// Thresholds, not equality, because a rendered page has scaled and softened edges. 0xAA0000 passes
// with red 170 over 150; white fails on its green of 255.
bool IsRed(uint32_t c) {
  return (c >> 16) > 150 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
}
bool IsDark(uint32_t c) {
  return (c >> 16) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80;
}
// Channels less than 12 apart count as grey, so black, white and the shades between pass, while
// 0xAA0000 fails with red and green 170 apart.
bool IsGrey(uint32_t c) {
  const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return std::abs(r - g) < 12 && std::abs(g - b) < 12;
}

// The edges are inclusive, hence the + 1 in Width and Height. The first pixel found replaces all
// four start values; with none found right stays -1, and the sizes mean nothing, so ask Empty
// first.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// Where the red pixels lie in rows [fromY, toY).
Box RedBox(const Image& page, int fromY, int toY) {
  Box b;
  for (int y = fromY; y < toY; ++y)
    for (int x = 0; x < page.width; ++x)
      if (IsRed(page.At(x, y))) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// A light pixel sets the run back to 0: dark, dark, light, dark gives 2. Shorter dark marks
// elsewhere in the row therefore do not add to the bar's width.
int LongestDarkRun(const Image& page, int y) {
  int best = 0, run = 0;
  for (int x = 0; x < page.width; ++x) {
    run = IsDark(page.At(x, y)) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(root.Path().string());
    gfx::InitGraph();
    SetDefaultSetup(::Setup);
    SetCountedText(::Setup.JobName, "JOB1");
    ::Setup.FormFeed = 0;
    // Either variable can name a queue, so one set in the tester's own environment would change
    // what the tests see.
    for (const char* name : {"LPDEST", "PRINTER"}) ::unsetenv(name);
    // No queue unless a test puts its stand-ins first on the PATH.
    savedPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    // Taken before PATH is narrowed, as Output needs the full one for poppler's tools.
    ToolPath = savedPath;
    ::setenv("PATH", root.File("nobin").c_str(), 1);
    // Comes after the setup record and PATH are in place. Setting the printer up also ends a page
    // begun, so a test that leaves one open does not hand it to the next.
    PrinterSetup();
    DrawScreen(kBarColour);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    // The hook is shared by the whole process; AnswerWarning left in place would press Enter in
    // later tests.
    toolkit::SetIdleHook(nullptr);
  }

  // The graph panel in the paper colour with one filled bar, 100 x 50 pixels.
  void DrawScreen(int barColour) {
    // A colour of its own outside the printed rectangle, so that a picture taken with wrong bounds
    // shows it at its edges.
    gfx::SetFillStyle(gfx::SolidFill, 1);
    gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
    gfx::SetFillStyle(gfx::SolidFill, kPaper);
    gfx::Bar(kX1, kY1, kX2, kY2);
    gfx::SetFillStyle(gfx::SolidFill, barColour);
    // Both corners belong to the bar: 199 - 100 + 1 = 100 wide and 149 - 100 + 1 = 50 high.
    gfx::Bar(100, 100, 199, 149);
  }

  void Print(const char* comment = "A test print", const char* name = "CURVE1",
             const char* extra = "") {
    // The 5 selects the page title IMPEDANCE ANALYSIS; the title test passes 6 for the other one.
    PrintScreen(kX1, kY1, kX2, kY2, kPaper, 5, comment, name, extra);
  }

  std::string Host(const std::string& dosName) {
    std::string host;
    EXPECT_TRUE(dos::HostPath(dosName.c_str(), host)) << dosName;
    return host;
  }
  bool JobFileExists(const char* name) {
    return fs::exists(Host(std::string("data\\JOB1\\") + name));
  }

  Image RenderPage(const char* name) {
    const std::string pdf = Host(std::string("data\\JOB1\\") + name);
    const std::string png = root.File("page");
    EXPECT_NE(Output("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos)
        << "one page";
    // With -singlefile no page number is added to the name, and pdftoppm appends .png itself. At
    // 72 dpi one pixel is one PDF point.
    Output("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + png + "'");
    Image page = LoadPng(png + ".png");
    EXPECT_GT(page.width, 0) << "pdftoppm (poppler-utils) made no picture of " << name;
    return page;
  }

  // Stand-ins for CUPS's programs: lpstat names a destination (or none), lp writes its
  // arguments, one a line, and exits with `lpExit`.
  void InstallQueue(const char* lpstatOutput, int lpExit = 0, bool withLp = true) {
    const fs::path bin = root.Path() / "bin";
    fs::create_directories(bin);
    auto script = [&](const char* name, const std::string& body) {
      const fs::path p = bin / name;
      std::ofstream(p) << "#!/bin/sh\n" << body;
      // The stream is a temporary, closed at the end of its statement, so the script is complete
      // by now. Without the execute bit it could not be run from the PATH.
      fs::permissions(p, fs::perms::owner_all);
    };
    script("lpstat", std::string("echo '") + lpstatOutput + "'\n");
    if (withLp)
      script("lp", "for a in \"$@\"; do echo \"$a\"; done > '" + root.File("lp-args") + "'\nexit " +
                       std::to_string(lpExit) + "\n");
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    PrinterSetup();
  }
  std::string LpArguments() {
    std::ifstream in(root.File("lp-args"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test_support::ScratchDir root;
  std::string savedPath;
};

// Masked to 24 bits like the pixels of LoadPng, so that the two can be compared directly.
uint32_t PaletteRgb(int colour) {
  return gfx::EgaToRgb(gfx::GetPaletteEntry(colour)) & 0xFFFFFF;
}

TEST_F(Printing, ABitmapFileIsTheRectangleAsTheScreenShowsItUnderARunningNumber) {
  ::Setup.PrinterType = kPrinterBitmapFile;
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\SCR00001.PNG");
  DrawScreen(2);
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\SCR00002.PNG");

  const Image first = LoadPng(Host("data\\JOB1\\SCR00001.PNG"));
  // Both edges of the rectangle are printed: 619 - 20 + 1 = 600 and 428 - 28 + 1 = 401.
  ASSERT_EQ(first.width, 600);
  ASSERT_EQ(first.height, 401);
  EXPECT_EQ(first.At(0, 0), PaletteRgb(kPaper));
  EXPECT_EQ(first.At(80, 72), PaletteRgb(kBarColour)) << "the bar's corner, 100 - 20, 100 - 28";
  // The bar's last pixel, 199 - 20 = 179 and 149 - 28 = 121. One pixel further right must already
  // be paper, which shows that the picture is neither scaled nor shifted.
  EXPECT_EQ(first.At(179, 121), PaletteRgb(kBarColour));
  EXPECT_EQ(first.At(180, 121), PaletteRgb(kPaper));
  EXPECT_EQ(first.At(79, 72), PaletteRgb(kPaper));
  const Image second = LoadPng(Host("data\\JOB1\\SCR00002.PNG"));
  ASSERT_EQ(second.width, 600);
  EXPECT_EQ(second.At(80, 72), PaletteRgb(2)) << "the second print has a file of its own";
  EXPECT_FALSE(JobFileExists("PRN00001.PDF"));
  PrintFollowUp();  // no page to end for a picture file
  EXPECT_FALSE(JobFileExists("PRN00001.PDF"));
}

TEST_F(Printing, EachPrinterMakesAOnePageReportHpInColourTheOthersInBlack) {
  ::Setup.FormFeed = 1;
  // HP first: its red bar says where the picture's bar lies on the page.
  ::Setup.PrinterType = kPrinterHp;
  Print();
  PrintFollowUp();
  ASSERT_EQ(LastPrintFile, "data\\JOB1\\PRN00001.PDF");
  const Image colour = RenderPage("PRN00001.PDF");
  ASSERT_GT(colour.width, 500);
  const int half = colour.height / 2;
  const Box bar = RedBox(colour, 0, half);
  ASSERT_FALSE(bar.Empty()) << "no red bar in the upper half";
  // The bar is 100 by 50 on the screen; the tolerance takes up the rounding to whole page pixels.
  EXPECT_NEAR(static_cast<double>(bar.Width()) / bar.Height(), 2.0, 0.1);
  // The picture spans most of the page's width (less the margins): 100 of its 600 pixels are
  // a good eighth of the page.
  EXPECT_GT(bar.Width(), colour.width / 8);
  // A picture as wide as the page would make the bar exactly a sixth of it, so staying below that
  // proves the margins. On a page 600 pixels wide the bar must lie between 75 and 100.
  EXPECT_LT(bar.Width(), colour.width / 6);
  EXPECT_TRUE(RedBox(colour, half, colour.height).Empty()) << "a second picture on the page";
  // Paper around the bar, not the screen's colour 9.
  EXPECT_EQ(colour.At(bar.right + 10, (bar.top + bar.bottom) / 2), 0xFFFFFFu);

  // The bar cannot be found by its colour on the black pages, so its place on the HP page is used
  // for them too.
  const int midY = (bar.top + bar.bottom) / 2, midX = (bar.left + bar.right) / 2;
  const char* names[] = {"PRN00002.PDF", "PRN00003.PDF"};
  const uint8_t types[] = {kPrinterEpson, kPrinterIbm};
  for (int i = 0; i < 2; ++i) {
    ::Setup.PrinterType = types[i];
    Print();
    PrintFollowUp();
    ASSERT_EQ(LastPrintFile, std::string("data\\JOB1\\") + names[i]);
    const Image page = RenderPage(names[i]);
    // The coordinates taken from the colour page only fit a page of the same size.
    ASSERT_EQ(page.width, colour.width);
    int coloured = 0;
    for (uint32_t c : page.rgb) coloured += IsGrey(c) ? 0 : 1;
    EXPECT_EQ(coloured, 0) << names[i] << " is not black on white";
    // The row through the bar's middle must hold a dark run as long as the red bar is wide, give
    // or take 2 pixels for the edges.
    EXPECT_NEAR(LongestDarkRun(page, midY), bar.Width(), 2) << names[i];
    EXPECT_TRUE(IsDark(page.At(midX, midY))) << names[i];
    EXPECT_EQ(page.At(bar.right + 10, midY), 0xFFFFFFu) << names[i];
  }
}

double Luminance(uint32_t c) {
  return (0.299 * (c >> 16) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF)) / 255;
}
bool IsCyan(uint32_t c) {
  const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return g > 60 && std::abs(g - b) < 12 && r < g * 2 / 3;
}

// The impedance screen's light cyan curve and a red one beside it, and the legend that names
// them: on HP the cyan is dark enough to read on white, on EPSON the second pen is dashed where
// the first is solid, and both pages name the pens.
TEST_F(Printing, CurvesReadOnWhiteAndTheBlackPrintersTellThePensApart) {
  gfx::SetPalette(2, 0x3B);  // light cyan, 55FFFF
  DrawScreen(2);
  gfx::SetFillStyle(gfx::SolidFill, kBarColour);
  gfx::Bar(300, 100, 399, 149);
  const PrintPen pens[] = {{2, "MAGNITUDE [\xEA]"}, {kBarColour, "PHASE [\xF8]"}};
  ::Setup.FormFeed = 1;
  ::Setup.PrinterType = kPrinterHp;
  PrintScreen(kX1, kY1, kX2, kY2, kPaper, 5, "", "CURVE1", "", pens);
  PrintFollowUp();
  const Image colour = RenderPage("PRN00001.PDF");
  // Below the heading lines and their legend.
  const Box red = RedBox(colour, colour.height / 10, colour.height / 2);
  ASSERT_FALSE(red.Empty());
  const int midY = (red.top + red.bottom) / 2;
  int cyanLeft = -1, cyanRight = -1;
  for (int x = 0; x < red.left; ++x)
    if (IsCyan(colour.At(x, midY))) {
      if (cyanLeft < 0) cyanLeft = x;
      cyanRight = x;
      EXPECT_LT(Luminance(colour.At(x, midY)), 0.55) << "x " << x << " too pale on white";
    }
  ASSERT_GE(cyanLeft, 0) << "no cyan bar";
  EXPECT_NEAR(cyanRight - cyanLeft + 1, red.Width(), 2);

  ::Setup.PrinterType = kPrinterEpson;
  PrintScreen(kX1, kY1, kX2, kY2, kPaper, 5, "", "CURVE1", "", pens);
  PrintFollowUp();
  const Image black = RenderPage("PRN00002.PDF");
  auto darkRun = [&](int from, int to, int& dark) {
    int best = 0, run = 0;
    dark = 0;
    for (int x = from; x <= to; ++x) {
      const bool d = IsDark(black.At(x, midY));
      dark += d ? 1 : 0;
      run = d ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  int solidDark = 0, dashedDark = 0;
  EXPECT_EQ(darkRun(cyanLeft, cyanRight, solidDark), cyanRight - cyanLeft + 1) << "solid pen";
  EXPECT_LT(darkRun(red.left, red.right, dashedDark), red.Width() / 4) << "second pen dashed";
  EXPECT_GT(dashedDark, red.Width() / 3) << "the dashes print";
  for (const char* page : {"PRN00001.PDF", "PRN00002.PDF"}) {
    const std::string text =
        Output("pdftotext '" + Host(std::string("data\\JOB1\\") + page) + "' -");
    EXPECT_NE(text.find("MAGNITUDE [\u03a9]"), std::string::npos) << page << ":\n" << text;
    EXPECT_NE(text.find("PHASE [\u00b0]"), std::string::npos) << page << ":\n" << text;
  }
}

// SetUp leaves FormFeed at 0, so a page stays open after its first print and takes a second one in
// its lower half.
TEST_F(Printing, WithoutFormfeedTwoPrintsShareAPageAndTheFollowUpEndsIt) {
  ::Setup.PrinterType = kPrinterHp;
  Print();
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\PRN00001.PDF");
  {
    const Image page = RenderPage("PRN00001.PDF");
    const int half = page.height / 2;
    const Box upper = RedBox(page, 0, half), lower = RedBox(page, half, page.height);
    ASSERT_FALSE(upper.Empty());
    ASSERT_FALSE(lower.Empty()) << "the second print is not below the first";
    // Equal left edge, width and height mean that both halves use the same scale and margin.
    EXPECT_EQ(upper.left, lower.left);
    EXPECT_EQ(upper.Width(), lower.Width());
    EXPECT_EQ(upper.Height(), lower.Height());
  }
  // The full page ended by itself; the next print starts the next one, which the follow-up
  // ends after one print.
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\PRN00002.PDF");
  // Ends PRN00002 with its lower half still empty; without this call the next print would go there
  // and not into PRN00003.
  PrintFollowUp();
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\PRN00003.PDF");
  const Image second = RenderPage("PRN00002.PDF");
  EXPECT_TRUE(RedBox(second, second.height / 2, second.height).Empty());
}

TEST_F(Printing, TheReportCarriesTitleNameJobCommentDateAndTime) {
  ::Setup.PrinterType = kPrinterEpson;
  SetCountedText(::Setup.JobName, "SPEAKERS");
  char comment[51];
  // Pads the comment with spaces to 48 characters. The expected text has its newline right after
  // "air", so the padding must be gone from the report. \xEA is the omega of code page 437 and
  // must come out as the Unicode letter.
  std::snprintf(comment, sizeof comment, "%-48s", "Woofer 8 \xEA, free air");
  Print(comment, "WOOF1   ", "Second line");
  PrintFollowUp();
  ASSERT_EQ(LastPrintFile, "data\\SPEAKERS\\PRN00001.PDF");
  // The final "-" sends the text to standard output, where Output collects it.
  const std::string text = Output("pdftotext '" + Host(LastPrintFile) + "' -");
  char today[16];
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(today, sizeof today, "%d.%m.%Y", &local);
  for (const std::string& expected :
       {std::string("VARO - IMPEDANCE ANALYSIS"), std::string("FILE: WOOF1"),
        std::string("JOB: SPEAKERS"), std::string("COMMENT: Woofer 8 \u03a9, free air\n"),
        std::string("Second line"), std::string(today)})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;

  // Only the title changes with the 6; comment and extra line are empty here. The page is a new
  // one, so LastPrintFile names another file below.
  PrintScreen(kX1, kY1, kX2, kY2, kPaper, 6, "", "PARAM1", "");
  PrintFollowUp();
  EXPECT_NE(Output("pdftotext '" + Host(LastPrintFile) + "' -")
                .find("VARO - SPEAKER PARAMETERS EVALUATION"),
            std::string::npos);
}

// A table page ends the page a print left open, stands alone, sets its lines as text in a
// fixed-width font with their columns kept, and puts the picture under them across the page.
TEST_F(Printing, ATablePageStandsAloneWithItsLinesAsTextAboveThePicture) {
  ::Setup.PrinterType = kPrinterHp;
  Print();
  ASSERT_EQ(LastPrintFile, "data\\JOB1\\PRN00001.PDF");
  const std::vector<std::string> table = {"value      n    mean", "fs_hz      4  37.125",
                                          "re_\xEA      4   6.031"};
  PrintTablePage(kX1, kY1, kX2, kY2, kPaper, 15, "LINE.STP", table);
  ASSERT_EQ(LastPrintFile, "data\\JOB1\\PRN00002.PDF");
  EXPECT_FALSE(LastPageQueued);
  const std::string text = Output("pdftotext -layout '" + Host(LastPrintFile) + "' -");
  // pdftotext widens the gaps as it likes; the words and their order stay.
  auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::string word, all;
    while (in >> word) all += word + " ";
    return all;
  };
  std::string found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) found += words(line) + "\n";
  for (const std::string& expected :
       {std::string("VARO - QUALITY CONTROL STATISTICS "), std::string("FILE: LINE.STP "),
        std::string("\nvalue n mean \n"), std::string("\nfs_hz 4 37.125 \n"),
        std::string("\nre_\u03a9 4 6.031 \n")})
    EXPECT_NE(found.find(expected), std::string::npos) << expected << " in:\n" << text;
  // The fixed-width font keeps the columns: the figures end under the heading's last letters.
  const size_t mean = text.find("mean"), figure = text.find("37.125");
  ASSERT_NE(figure, std::string::npos);
  EXPECT_EQ(figure + 6 - text.rfind('\n', figure), mean + 4 - text.rfind('\n', mean)) << text;
  EXPECT_EQ(text.find("COMMENT"), std::string::npos) << text;
  const Image page = RenderPage("PRN00002.PDF");
  const Box bar = RedBox(page, 0, page.height);
  ASSERT_FALSE(bar.Empty());
  // Below the heading and three table lines (about 80 points at 72 dpi), and wider than the
  // bar of a print in half a page.
  EXPECT_GT(bar.top, 90);
  const Image half = RenderPage("PRN00001.PDF");
  const Box halfBar = RedBox(half, 0, half.height);
  EXPECT_GT(bar.Width(), halfBar.Width() + 5);
  // The first page was ended with its one print, and the next print starts a page of its own.
  EXPECT_TRUE(RedBox(half, half.height / 2, half.height).Empty());
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\PRN00003.PDF");
  // On "BITMAP FILE" the rectangle alone.
  ::Setup.PrinterType = kPrinterBitmapFile;
  PrintTablePage(kX1, kY1, kX2, kY2, kPaper, 15, "LINE.STP", table);
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\SCR00001.PNG");
  EXPECT_EQ(LoadPng(Host(LastPrintFile)).width, kX2 - kX1 + 1);
}

TEST_F(Printing, NothingInTheJobFolderIsOverwrittenAndAMissingFolderIsMade) {
  ::Setup.PrinterType = kPrinterIbm;
  SetCountedText(::Setup.JobName, "FRESH");
  // Nothing has made the folder FRESH before this print.
  Print();
  PrintFollowUp();
  EXPECT_EQ(LastPrintFile, "data\\FRESH\\PRN00001.PDF");
  EXPECT_TRUE(fs::exists(Host(LastPrintFile)));

  SetCountedText(::Setup.JobName, "JOB1");
  ASSERT_EQ(dos::MakeDirectory("data\\JOB1"), 0);
  // Foreign files take the first number of each kind. Numbers are counted per folder and per kind:
  // FRESH's page does not matter here, and both the PDF and the PNG go on at 00002.
  ASSERT_TRUE(dos::WriteFile("data\\JOB1\\PRN00001.PDF", "mine", 4));
  ASSERT_TRUE(dos::WriteFile("data\\JOB1\\SCR00001.PNG", "mine", 4));
  Print();
  PrintFollowUp();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\PRN00002.PDF");
  ::Setup.PrinterType = kPrinterBitmapFile;
  Print();
  EXPECT_EQ(LastPrintFile, "data\\JOB1\\SCR00002.PNG");
  std::vector<uint8_t> kept;
  ASSERT_TRUE(dos::ReadFile("data\\JOB1\\PRN00001.PDF", kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
}

TEST_F(Printing, AFinishedPageGoesToTheDefaultQueueAsOneJob) {
  ::Setup.PrinterType = kPrinterHp;
  InstallQueue("system default destination: TESTQ");
  Print();
  // One print without form feed leaves the page half full and open, so lp must not have run yet.
  EXPECT_FALSE(fs::exists(root.File("lp-args"))) << "the page was handed over before its end";
  PrintFollowUp();
  EXPECT_TRUE(LastPageQueued);
  // One argument a line: -d with the destination, -t with the job's title, then "--", which ends
  // the options so that the path cannot be read as one.
  EXPECT_EQ(LpArguments(),
            "-d\nTESTQ\n-t\nVARO PRN00001.PDF\n--\n" + Host("data\\JOB1\\PRN00001.PDF") + "\n");

  // A page that fills up goes by itself; setting the printer up again ends a page begun.
  Print();
  // The second print fills PRN00002, which goes to lp with no follow-up; the one after it begins
  // PRN00003.
  Print();
  EXPECT_NE(LpArguments().find("PRN00002.PDF"), std::string::npos);
  Print();
  PrinterSetup();
  EXPECT_NE(LpArguments().find("PRN00003.PDF"), std::string::npos);
}

TEST_F(Printing, TheQueueIsUsedOnlyWhereThereIsOne) {
  const struct {
    const char* what;
    const char* lpstat;
    bool withLp;
    const char* lpdest;
    uint8_t printer;
    const char* destination;  // null: nothing handed over
  } cases[] = {
      {"no default destination", "no system default destination", true, nullptr, kPrinterHp,
       nullptr},
      {"no lp", "system default destination: TESTQ", false, nullptr, kPrinterHp, nullptr},
      {"LPDEST names it", "no system default destination", true, "OTHERQ", kPrinterEpson, "OTHERQ"},
      {"a picture file", "system default destination: TESTQ", true, nullptr, kPrinterBitmapFile,
       nullptr},
  };
  for (const auto& c : cases) {
    // Arguments left by the case before would look like a page handed over in this one.
    fs::remove(root.File("lp-args"));
    // Set before InstallQueue, because that calls PrinterSetup, which should see the case's
    // environment.
    if (c.lpdest)
      ::setenv("LPDEST", c.lpdest, 1);
    else
      ::unsetenv("LPDEST");
    ::Setup.PrinterType = c.printer;
    InstallQueue(c.lpstat, 0, c.withLp);
    Print();
    PrintFollowUp();
    if (c.destination == nullptr) {
      EXPECT_FALSE(fs::exists(root.File("lp-args"))) << c.what;
      // The LPDEST case leaves the flag true, so for the picture file after it the flag must have
      // been cleared again.
      EXPECT_FALSE(LastPageQueued) << c.what;
    } else {
      // rfind from position 0 is a test for a prefix: the destination must come first among the
      // arguments.
      EXPECT_EQ(LpArguments().rfind(std::string("-d\n") + c.destination + "\n", 0), 0u)
          << c.what << ": " << LpArguments();
      EXPECT_TRUE(LastPageQueued) << c.what;
    }
    // InstallQueue only adds scripts; an lp left from one case would still be there for a case
    // that wants none.
    fs::remove_all(root.Path() / "bin");
  }
}

bool WarningShown = false;
// Only a notice waits for the operator while a page is printed and handed over.
void AnswerWarning() {
  // An Enter not yet taken is enough; pushing one on every idle pass would pile up keys beyond the
  // notice.
  if (toolkit::KeyWaiting()) return;
  WarningShown = true;
  toolkit::PushKey(platform::kKeyEnter);
}

TEST_F(Printing, AQueueThatRefusesThePageLeavesItInTheJobFolderWithAWarning) {
  ::Setup.PrinterType = kPrinterHp;
  InstallQueue("system default destination: TESTQ", 1);
  WarningShown = false;
  toolkit::SetIdleHook(AnswerWarning);
  Print();
  PrintFollowUp();
  EXPECT_TRUE(WarningShown);
  EXPECT_FALSE(LastPageQueued);
  EXPECT_TRUE(JobFileExists("PRN00001.PDF"));
  EXPECT_FALSE(LpArguments().empty()) << "lp was not asked";
}

}  // namespace
