#include "dialogs/notices.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "board/sine_engine.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

// Room for 40 characters; the longest text CalibrationFilePresent copies in takes 38.
char CalibrationWarningLine[41] = "calibration file is missing";

namespace {

constexpr int kTitleLength = 25;
char TimedMessageTitle[kTitleLength + 1] = "";
// Holds only the end marker: the timed box has no button, and time alone closes it.
ControlRecord TimedMessageControls[1] = {EndOfControls()};

// The drawing state a strip routine changes, so that it can leave the caller's exactly as found.
struct DrawingState {
  gfx::ViewPort view;
  gfx::TextSettings text;
  gfx::FillSettings fill;
  gfx::LineSettings line;
  int colour;
};

// Strip code that changes a further graphics setting needs a field for it here and a line in
// RestoreDrawingState, or the change leaks into the caller's drawing.
DrawingState SaveDrawingState() {
  return DrawingState{gfx::GetViewSettings(), gfx::GetTextSettings(), gfx::GetFillSettings(),
                      gfx::GetLineSettings(), gfx::GetColor()};
}

void RestoreDrawingState(const DrawingState& s) {
  gfx::SetColor(s.colour);
  gfx::SetLineStyle(s.line.style, s.line.pattern, s.line.thickness);
  gfx::SetFillStyle(s.fill.pattern, s.fill.color);
  gfx::SetTextJustify(s.text.horiz, s.text.vert);
  gfx::SetTextStyle(s.text.font, s.text.direction, s.text.charSize);
  gfx::SetViewPort(s.view.left, s.view.top, s.view.right, s.view.bottom, s.view.clip);
}

// The status strip is drawn in its own viewport, so its absolute rows are taken relative to it.
constexpr int kStripTop = 455;
constexpr int kPanelColour = 5;
constexpr int kStripTextColour = 1;

void StripLine(int x1, int y1, int x2, int y2, int colour) {
  DrawLine(x1, y1 - kStripTop, x2, y2 - kStripTop, colour);
}

// The viewport starts at the screen origin, so the coordinates are absolute, and with clipping off
// the bar at rows 459 to 472 still appears below the viewport's bottom edge of 349. Viewport and
// fill stay changed on return: ShowOverload places its text by them, and callers must save the
// state beforehand.
void OverloadPanel() {
  gfx::SetViewPort(0, 0, 639, 349, false);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(350, 459, 628, 472);
}

}  // namespace

WindowRecord TimedMessageWindow{
    180, 170, 80, 0, TimedMessageTitle, 0, TimedMessageControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A message box is a third as high as it is wide, and its second line stands a ninth of the
// height below the first: a title as wide as 33 characters keeps two lines of 8-pixel letters
// three rows apart. The blanks centre it as before.
constexpr size_t kTwoLineTitleLength = 33;

void ShowWarning(const char* line1, const char* line2) {
  std::string title = kWarningTitle;
  const size_t longest =
      std::max({title.size(), std::strlen(line1), line2 ? std::strlen(line2) : size_t{0}});
  if (line2 != nullptr && line2[0] != '\0' && longest < kTwoLineTitleLength) {
    const size_t pad = (kTwoLineTitleLength - title.size()) / 2;
    title = std::string(pad, ' ') + title + std::string(pad, ' ');
  }
  MessageBox(kBoxOk | kBoxDefaultOk, title.c_str(), line1, line2, true, -1, -1);
}

void ShowWarningText(const std::string& text) {
  if (text.size() <= kNoticeLineLength) {
    ShowWarning(text.c_str(), "");
    return;
  }
  size_t cut = text.rfind(' ', kNoticeLineLength);
  if (cut == std::string::npos || cut == 0) cut = kNoticeLineLength;
  const std::string first = text.substr(0, cut);
  const std::string rest = text.substr(text[cut] == ' ' ? cut + 1 : cut);
  ShowWarning(first.c_str(), rest.c_str());
}

bool WarnSweepStopped() {
  const SweepSignalReport* stop = SweepStopReport();
  if (stop == nullptr) return false;
  ShowWarning("The sweep stopped:", stop->cause);
  return true;
}

void WarnInstability() {
  ShowWarning("Acquistion instability has been detected",
              "check connection between output and input");
}
void WarnLowMemory() {
  ShowWarning("There is not enough memory !", "");
}
void WarnNoBoard() {
  ShowWarning("Software is working in demo mode !", "");
}
void WarnNoHardware() {
  ShowWarning("Hardware is not present!", "");
}
void WarnSoftwareFault() {
  SetPointerShape(ArrowPointer);
  ShowWarning("A software problem has been detected !",
              "Please look at the varo.deb file and contact KALVENTORIS");
}

// Any answer but Cancel counts as yes.
void AskAreYouSure(bool& answer) {
  answer = MessageBox(kBoxOk | kBoxCancel | kBoxDefaultOk, kConfirmationTitle, "Are you sure ?", "",
                      true, -1, -1) != kCancelCode;
}

// The box's answer is not passed on, so a caller cannot tell Ok from Cancel by this call.
void EditComment(char* comment) {
  MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, kCommentTitle, "TYPE YOUR COMMENT",
             comment, true, 100, 120);
}

void ShowTimedMessage(const char* title, const char* line1, const char* line2,
                      uint16_t milliseconds) {
  std::strncpy(TimedMessageTitle, title, kTitleLength);
  // strncpy writes no terminator when the title has 25 characters or more.
  TimedMessageTitle[kTitleLength] = '\0';
  const int longest = std::max(TextLength(line1), TextLength(line2));
  // Eight pixels for each character and 20 of margin on either side: 25 characters give a width of
  // 240 and a left edge of 200. Beyond 75 characters the box would be wider than the 640-pixel
  // screen.
  const int width = 8 * longest + 40;
  const int left = (640 - width) / 2;
  TimedMessageWindow.width = static_cast<int16_t>(width);
  TimedMessageWindow.left = static_cast<int16_t>(left);
  const int top = TimedMessageWindow.top, height = TimedMessageWindow.height;

  // The geometry must be final by now, because the same rectangle is put back at the end.
  SaveScreenArea(top, left, height, width);
  ShowWindow(TimedMessageWindow);
  HidePointer();
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::CenterText, gfx::CenterText);
  gfx::SetColor(0);
  gfx::OutTextXY(left + width / 2, top + 40, line1);
  gfx::OutTextXY(left + width / 2, top + 55, line2);
  ShowPointer();

  // Interface time: paced it is the operator's time, in fast runs it passes at once.
  machine::Clock& clock = machine::TheClock();
  const uint64_t end = clock.NowUs() + uint64_t{milliseconds} * 1000;
  while (clock.NowUs() < end) clock.IdlePass();
  RestoreScreenArea(top, left, height, width);
}

// Tests by opening the file for reading, so one that exists but cannot be opened is reported as
// missing too.
bool CalibrationFilePresent(const char* name) {
  struct Text {
    const char* file;
    const char* line;
  };
  static constexpr Text kTexts[] = {{"sin.cal", "Sinusoidal calibration file is missing"},
                                    {"rta.cal", "RTA calibration file is missing"},
                                    {"mls1.cal", "MLS calibration file is missing"}};
  // The comparison is exact, case included. A name that matches no entry leaves the warning line
  // with the text it already had.
  for (const Text& t : kTexts)
    if (std::strcmp(t.file, name) == 0) std::strcpy(CalibrationWarningLine, t.line);
  const int handle = dos::Open(name, dos::OpenMode::Read);
  if (handle < 0) {
    MessageBox(kBoxOk | kBoxDefaultOk, kCalibrationWarningTitle, CalibrationWarningLine,
               "please perform calibration", true, -1, -1);
    return false;
  }
  dos::Close(handle);
  return true;
}

void ShowStatusLine(const char* fileName, const char* referenceName) {
  HidePointer();
  const DrawingState saved = SaveDrawingState();
  gfx::SetViewPort(0, kStripTop, 639, 479, false);
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  // Clears the whole strip before anything is drawn, which removes the previous names and also an
  // overload indication, as that panel lies inside this area.
  FillBox(kPanelColour, 9, 455 - kStripTop, 630, 474 - kStripTop);
  StripLine(8, 474, 8, 455, FrameColour);
  StripLine(8, 455, 631, 455, FrameColour);
  StripLine(9, 473, 9, 456, FrameColour);
  StripLine(9, 456, 630, 456, FrameColour);
  StripLine(8, 474, 631, 474, FrameBandColour);
  StripLine(631, 474, 631, 455, FrameBandColour);
  StripLine(9, 473, 630, 473, FrameBandColour);
  StripLine(630, 473, 630, 456, FrameBandColour);

  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  gfx::SetColor(kStripTextColour);
  char text[300];
  std::strcpy(text, "FILE: ");
  // The 255-character limit keeps both labels inside the buffer: the longer one needs 11 + 255 + 1
  // = 267 of the 300 bytes.
  std::strncat(text, fileName, 255);
  gfx::OutTextXY(18, 465 - kStripTop, text);
  // A null or empty reference name draws no second label.
  if (referenceName != nullptr && referenceName[0] != '\0') {
    std::strcpy(text, "REFERENCE: ");
    std::strncat(text, referenceName, 255);
    gfx::OutTextXY(135, 465 - kStripTop, text);
  }
  RestoreDrawingState(saved);
  ShowPointer();
}

// The short name of a described wiring: the text stands between the file name and the marker's
// read-out (x 250 on), which leaves it 14 characters.
const char* ShortWiring(const std::string& wiring) {
  static constexpr struct {
    const char* name;
    const char* brief;
  } kBriefs[] = {{"INTERNAL", "INT"},  {"CONST I", "CC"},  {"CONST V", "CV"},
                 {"LOOPBACK", "LOOP"}, {"NETWORK", "NET"}, {"ACOUSTIC", "ACOU"}};
  for (const auto& b : kBriefs)
    if (wiring == b.name) return b.brief;
  return wiring.c_str();
}

std::string BenchStatusText(int impedanceMode) {
  const machine::BenchDescription& bench = machine::DescribedBench();
  if (bench.wiring.empty()) return "";
  const std::string wiring = ShortWiring(bench.wiring);
  if (bench.impedanceMode == impedanceMode) return wiring + ": " + bench.device;
  return "BENCH IS " + wiring + "!";
}

void ShowStripText(int x, const char* text) {
  HidePointer();
  const DrawingState saved = SaveDrawingState();
  gfx::SetViewPort(0, kStripTop, 639, 479, false);
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  gfx::SetColor(kStripTextColour);
  gfx::OutTextXY(x, 465 - kStripTop, text);
  RestoreDrawingState(saved);
  ShowPointer();
}

void ShowBenchStatus(int impedanceMode) {
  const std::string text = BenchStatusText(impedanceMode);
  if (text.empty()) return;
  ShowStripText(134, text.c_str());
}

void ShowOverload() {
  HidePointer();
  const DrawingState saved = SaveDrawingState();
  OverloadPanel();
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::BottomText);
  gfx::SetColor(kStripTextColour);
  gfx::OutTextXY(390, 469, "OVERLOAD");
  RestoreDrawingState(saved);
  ShowPointer();
}

// Erases by painting the bare panel again; it has the strip's own background colour, so no trace
// of the word remains.
void ClearOverload() {
  HidePointer();
  const DrawingState saved = SaveDrawingState();
  OverloadPanel();
  RestoreDrawingState(saved);
  ShowPointer();
}
