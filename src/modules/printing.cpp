#include "modules/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "dialogs/notices.h"
#include "modules/job_directory.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/print_queue.h"
#include "state/setup_record.h"

// DOS path of the latest file attempted, set even when writing fails because CannotWrite shows it.
// It holds the job folder when that could not be made ready.
std::string LastPrintFile;
// Cleared by each PrintScreen and set once the queue accepts a page. EndPage leaves it alone when
// no page is open.
bool LastPageQueued = false;

namespace {

// A4 in points.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 40.0;
constexpr double kSlotHeight = (kPageHeight - 2 * kMargin) / kPrintsPerPage;
constexpr double kPictureTop = 34.0;     // below the two heading lines of a slot
constexpr double kPictureBottom = 34.0;  // room for the comment lines
// Largest number that fits the five digits of NextFileName, which keeps names to eight characters
// and an extension.
constexpr int kMaxFileNumber = 99999;

// How a pen inks its pixels on the black-and-white printers: where (x + y) % period < on, so a
// line of any slope is broken into dashes of about `on` pixels.
struct PenPattern {
  int period, on;
};
constexpr PenPattern kPenPatterns[] = {{1, 1}, {8, 5}, {4, 2}};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row-major
};

// One print on the page: the picture and the texts that go with it.
// A legend entry: the pen's name, its printed colour and its pattern.
struct LegendEntry {
  std::string name;
  uint32_t rgb;
  PenPattern pattern;
};

struct PrintedItem {
  Picture picture;
  std::vector<LegendEntry> legend;
  std::string title, name, job, comment, extra, when;
  std::vector<std::string> table;  // a table page's lines, above the picture
};

struct OpenPage {
  std::vector<PrintedItem> items;
  std::string file;  // DOS path; fixed once the first print is on the page
};
// The page being filled; no items means no page is open, and the next print then picks a new file.
OpenPage Page;
platform::PrintQueue Queue;

// Null or all blanks gives an empty string, and "  ROOM 1 " gives "ROOM 1". The result is UTF-8
// because cairo's text calls expect it.
std::string Trimmed(const char* text) {
  if (text == nullptr) return {};
  std::string s(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  return platform::Cp437ToUtf8(s);
}

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y  %H:%M:%S", &local);
  return text;
}

const char* ReportTitle(int16_t kind) {
  struct Title {
    int16_t kind;
    const char* text;
  };
  static constexpr Title kTitles[] = {
      {2, "VARO - REVERBERATION TIME"},        {3, "VARO - MLS ANALYSIS"},
      {5, "VARO - IMPEDANCE ANALYSIS"},        {6, "VARO - SPEAKER PARAMETERS EVALUATION"},
      {9, "VARO - CUMULATIVE SPECTRAL DECAY"}, {15, "VARO - QUALITY CONTROL STATISTICS"}};
  for (const Title& t : kTitles)
    if (t.kind == kind) return t.text;
  return "VARO";
}

// A colour with more than this luminance is hard to read on white paper.
constexpr double kPaleLuminance = 0.55;

uint32_t ColourOnPaper(uint32_t c) {
  const double r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
  if (c == 0xFFFFFF || (0.299 * r + 0.587 * g + 0.114 * b) / 255 <= kPaleLuminance) return c;
  return (c >> 1) & 0x7F7F7F;
}

// The rectangle as the printer sees it: paper where the screen shows `paperColour`, pale
// colours darker on HP, and on the black-and-white printers black wherever anything else is
// drawn, each pen's curve in its own pattern.
Picture TakePicture(int x1, int y1, int x2, int y2, int paperColour, bool colour,
                    std::span<const PrintPen> pens) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, gfx::kMaxX), x2 = std::clamp(x2, 0, gfx::kMaxX);
  y1 = std::clamp(y1, 0, gfx::kMaxY), y2 = std::clamp(y2, 0, gfx::kMaxY);
  uint32_t colours[16];
  PenPattern patterns[16];
  for (int i = 0; i < 16; ++i) {
    uint32_t c = gfx::EgaToRgb(gfx::GetPaletteEntry(i)) & 0xFFFFFF;
    if (i == paperColour) c = 0xFFFFFF;
    if (paperColour >= 0) c = colour ? ColourOnPaper(c) : (c == 0xFFFFFF ? c : 0x000000);
    colours[i] = c;
    patterns[i] = kPenPatterns[0];
  }
  if (!colour)
    for (size_t n = 0; n < pens.size() && n < std::size(kPenPatterns); ++n)
      patterns[pens[n].colour & 15] = kPenPatterns[n];
  Picture p;
  p.width = x2 - x1 + 1;
  p.height = y2 - y1 + 1;
  p.rgb.reserve(static_cast<size_t>(p.width) * p.height);
  const uint8_t* screen = gfx::Framebuffer();
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const int i = screen[y * gfx::kScreenWidth + x] & 15;
      const PenPattern& pen = patterns[i];
      p.rgb.push_back((x + y) % pen.period < pen.on ? colours[i] : 0xFFFFFF);
    }
  return p;
}

// The picture as a cairo surface; the caller destroys it.
cairo_surface_t* PictureSurface(const Picture& p) {
  // RGB24 stores a pixel in 32 bits as 0xRRGGBB, the layout of Picture, so rows can be copied
  // whole. They go one at a time because cairo's stride may exceed width * 4. Cairo requires the
  // flush before direct access and the dirty mark after it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, &p.rgb[static_cast<size_t>(y) * p.width],
                static_cast<size_t>(p.width) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// Cairo's write callback for both PDF and PNG; it may be called many times, so each piece is
// appended to the vector behind closure.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Returns the lowest free number, filling gaps: with 1 and 3 taken it gives 2. It reserves
// nothing, so the same name comes back until the file is written. An empty result means every
// number is taken.
std::string NextFileName(const char* prefix, const char* extension) {
  const std::string folder = JobFolder();
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%05d.%s", prefix, n, extension);
    const std::string path = folder + "\\" + name;
    if (!dos::FileExists(path.c_str())) return path;
  }
  return {};
}

// Empty bytes are how RenderPage and EncodePng report failure, and an empty path is how
// NextFileName does; both end here as false.
bool WriteJobFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return !path.empty() && !bytes.empty() &&
         dos::WriteFile(path.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void Text(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold,
          bool right = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  // Here x is the right edge. The width is measured after the font is set, since extents depend on
  // it.
  if (right) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    x -= e.x_advance;
  }
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// The legend at the right of the file line, the last pen rightmost: for each pen a short line
// in its colour and pattern, then its name.
void DrawLegend(cairo_t* cr, const std::vector<LegendEntry>& legend, double right, double y,
                double scale) {
  constexpr double kSample = 24, kGap = 4, kBetween = 14, kSize = 9;
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kSize);
  double x = right;
  for (auto e = legend.rbegin(); e != legend.rend(); ++e) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, e->name.c_str(), &extents);
    x -= extents.x_advance;
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, x, y, e->name, kSize, false);
    x -= kGap + kSample;
    cairo_set_source_rgb(cr, (e->rgb >> 16) / 255.0, ((e->rgb >> 8) & 0xFF) / 255.0,
                         (e->rgb & 0xFF) / 255.0);
    const double dash[] = {e->pattern.on * scale, (e->pattern.period - e->pattern.on) * scale};
    cairo_set_dash(cr, dash, e->pattern.on == e->pattern.period ? 0 : 2, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, x, y - kSize / 3);
    cairo_line_to(cr, x + kSample, y - kSize / 3);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    x -= kBetween;
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
}

// The two heading lines of a print from `top`: the title with the date and time, the file and
// job.
void DrawHeading(cairo_t* cr, const PrintedItem& item, double top) {
  const double width = kPageWidth - 2 * kMargin;
  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, kMargin, top + 12, item.title, 11, true);
  Text(cr, kMargin + width, top + 12, item.when, 9, false, true);
  Text(cr, kMargin, top + 26, "FILE: " + item.name + "     JOB: " + item.job, 9, false);
}

// The picture centred across the page from `top`, as large as `room` points of height let it
// be, framed; returns its scale and its bottom.
struct Placed {
  double scale, bottom;
};
Placed DrawPicture(cairo_t* cr, const Picture& p, double top, double room) {
  const double width = kPageWidth - 2 * kMargin;
  const double scale = std::min(width / p.width, room / p.height);
  const double x = kMargin + (width - p.width * scale) / 2;
  cairo_surface_t* surface = PictureSurface(p);
  cairo_save(cr);
  cairo_translate(cr, x, top);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, surface, 0, 0);
  // Screen pixels stay sharp squares on paper.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, p.width, p.height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.5);
  cairo_rectangle(cr, x, top, p.width * scale, p.height * scale);
  cairo_stroke(cr);
  return {scale, top + p.height * scale};
}

void DrawItem(cairo_t* cr, const PrintedItem& item, int slot) {
  const double top = kMargin + slot * kSlotHeight;
  DrawHeading(cr, item, top);
  const Placed placed =
      DrawPicture(cr, item.picture, top + kPictureTop, kSlotHeight - kPictureTop - kPictureBottom);
  DrawLegend(cr, item.legend, kPageWidth - kMargin, top + 26, placed.scale);
  const double below = placed.bottom + 14;
  Text(cr, kMargin, below, "COMMENT: " + item.comment, 9, false);
  if (!item.extra.empty()) Text(cr, kMargin, below + 12, item.extra, 9, false);
}

// A page of its own: the heading, the table in a fixed-width font so that its columns line
// up, and the picture under it in the rest of the page.
void DrawTablePage(cairo_t* cr, const PrintedItem& item) {
  constexpr double kTableSize = 9, kTableLine = 12;
  DrawHeading(cr, item, kMargin);
  double y = kMargin + kPictureTop + kTableLine;
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kTableSize);
  for (const std::string& line : item.table) {
    cairo_move_to(cr, kMargin, y);
    cairo_show_text(cr, line.c_str());
    y += kTableLine;
  }
  DrawPicture(cr, item.picture, y, kPageHeight - kMargin - y);
}

std::vector<uint8_t> RenderPage(const OpenPage& page) {
  std::vector<uint8_t> bytes;
  cairo_surface_t* pdf =
      cairo_pdf_surface_create_for_stream(Collect, &bytes, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "VARO");
  cairo_t* cr = cairo_create(pdf);
  for (size_t i = 0; i < page.items.size(); ++i) {
    if (page.items[i].table.empty())
      DrawItem(cr, page.items[i], static_cast<int>(i));
    else
      DrawTablePage(cr, page.items[i]);
  }
  cairo_show_page(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  const bool finished = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  if (!ok || !finished) bytes.clear();
  return bytes;
}

std::vector<uint8_t> EncodePng(const Picture& p) {
  std::vector<uint8_t> bytes;
  cairo_surface_t* surface = PictureSurface(p);
  if (cairo_surface_write_to_png_stream(surface, Collect, &bytes) != CAIRO_STATUS_SUCCESS)
    bytes.clear();
  cairo_surface_destroy(surface);
  return bytes;
}

void CannotWrite() {
  ShowWarning("The print file could not be written", LastPrintFile.c_str());
}

// The page is closed whether or not the queue takes it; its file is already on disk.
void EndPage() {
  if (Page.items.empty()) return;
  LastPageQueued = false;
  if (Queue.present) {
    std::string host;
    const std::string title = "VARO " + Page.file.substr(Page.file.rfind('\\') + 1);
    if (dos::HostPath(Page.file.c_str(), host) && platform::SubmitPrintJob(Queue, host, title))
      LastPageQueued = true;
    else
      ShowWarning("The print queue did not take the page;", "it stays in the job folder");
  }
  Page = OpenPage{};
}

void PrintBitmap(Picture picture) {
  LastPrintFile = NextFileName("SCR", "PNG");
  if (!WriteJobFile(LastPrintFile, EncodePng(picture))) CannotWrite();
}

// The first print fixes the file name and later ones overwrite that file. If writing fails the
// whole page is dropped, so the next print starts a new one.
void PrintOnPage(PrintedItem item) {
  if (Page.items.empty()) Page.file = NextFileName("PRN", "PDF");
  Page.items.push_back(std::move(item));
  LastPrintFile = Page.file;
  // The file always holds the page as far as it is printed, so nothing is lost when the page
  // is never ended.
  if (!WriteJobFile(Page.file, RenderPage(Page))) {
    CannotWrite();
    Page = OpenPage{};
    return;
  }
  if (static_cast<int>(Page.items.size()) == kPrintsPerPage) EndPage();
}

std::vector<LegendEntry> Legend(std::span<const PrintPen> pens, bool colour) {
  std::vector<LegendEntry> legend;
  for (size_t n = 0; n < pens.size() && n < std::size(kPenPatterns); ++n) {
    const uint32_t rgb = gfx::EgaToRgb(gfx::GetPaletteEntry(pens[n].colour & 15)) & 0xFFFFFF;
    legend.push_back({Trimmed(pens[n].name), colour ? ColourOnPaper(rgb) : 0x000000u,
                      colour ? kPenPatterns[0] : kPenPatterns[n]});
  }
  return legend;
}

}  // namespace

// The open page is ended first, so it goes to the queue that was chosen while it was being filled.
void PrinterSetup() {
  EndPage();
  Queue =
      Setup.PrinterType == kPrinterBitmapFile ? platform::PrintQueue{} : platform::FindPrintQueue();
}

namespace {

// The print as the setup's printer takes it; false where it is done (a picture file written, or
// no job folder).
bool PrintedItemFor(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t paperColour,
                    int16_t kind, const char* name, std::span<const PrintPen> pens,
                    PrintedItem& item) {
  LastPageQueued = false;
  if (!EnsureJobFolder()) {
    LastPrintFile = JobFolder();
    CannotWrite();
    return false;
  }
  if (Setup.PrinterType == kPrinterBitmapFile) {
    // The picture as the screen shows it.
    PrintBitmap(TakePicture(x1, y1, x2, y2, -1, true, {}));
    return false;
  }
  const bool colour = Setup.PrinterType == kPrinterHp;
  item.picture = TakePicture(x1, y1, x2, y2, paperColour, colour, pens);
  item.legend = Legend(pens, colour);
  item.title = ReportTitle(kind);
  item.name = Trimmed(name);
  item.job = JobName();
  item.when = Now();
  return true;
}

}  // namespace

void PrintScreen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t paperColour, int16_t kind,
                 const char* comment, const char* name, const char* extra,
                 std::span<const PrintPen> pens) {
  PrintedItem item;
  if (!PrintedItemFor(x1, y1, x2, y2, paperColour, kind, name, pens, item)) return;
  item.comment = Trimmed(comment);
  item.extra = Trimmed(extra);
  PrintOnPage(std::move(item));
}

void PrintTablePage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t paperColour,
                    int16_t kind, const char* name, std::span<const std::string> table) {
  PrintedItem item;
  if (!PrintedItemFor(x1, y1, x2, y2, paperColour, kind, name, {}, item)) return;
  for (const std::string& line : table) item.table.push_back(platform::Cp437ToUtf8(line));
  if (item.table.empty()) item.table.push_back("");
  EndPage();
  PrintOnPage(std::move(item));
  EndPage();
}

// Sends a partly filled page; does nothing if the last print already completed it.
void PrintFollowUp() {
  EndPage();
}
