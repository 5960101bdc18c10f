#include "dialogs/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "hardware/speaker.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/mouse.h"

namespace dialogs_test {
namespace {

using namespace toolkit;
using toolkit_test::Paint;
using toolkit_test::Pixel;

using NoticeTest = DialogTest;

// Adds the on flag as 0 or 1, so an event that ends a tone adds nothing and the sum is the number
// of tones started.
int Tones(const hardware::Speaker& speaker) {
  int n = 0;
  for (const hardware::ToneEvent& e : speaker.Record()) n += e.on;
  return n;
}

// Every fixed notice is the warning: its title with the blanks, its two lines, a single Ok that
// has the focus at once, the box centred, and the picture under it given back.
TEST_F(NoticeTest, FixedNoticesAreTheWarningWithTheirTwoLines) {
  const struct {
    const char* name;
    std::function<void()> show;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"warning", [] { ShowWarning("first line", "second line"); }, "first line", "second line"},
      {"instability", WarnInstability, "Acquistion instability has been detected",
       "check connection between output and input"},
      {"memory", WarnLowMemory, "There is not enough memory !", ""},
      {"no board", WarnNoBoard, "Software is working in demo mode !", ""},
      {"no hardware", WarnNoHardware, "Hardware is not present!", ""},
      {"software fault", WarnSoftwareFault, "A software problem has been detected !",
       "Please look at the varo.deb file and contact KALVENTORIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paint(14);
    const std::vector<uint8_t> before = Screen();
    Keys({platform::kKeyEnter});
    c.show();
    // The title's blanks centre it; a box of two lines is wide, and so high, enough for them
    // to stand apart.
    BoxTexts shown = CurrentBox();
    EXPECT_NE(shown.title.find("   WARNING     "), std::string::npos) << shown.title;
    shown.title = "WARNING";
    EXPECT_EQ(shown, (BoxTexts{"WARNING", c.line1, c.line2}));
    if (c.line2[0] != '\0') {
      EXPECT_GE(+MessageWindow.width, 33 * 8 + 40);
    }
    EXPECT_EQ(BoxButtons(), std::vector<std::string>{"Ok"});
    EXPECT_EQ(+MessageWindow.focus, 2) << "Ok is preselected";
    EXPECT_EQ(+MessageWindow.left, (639 - MessageWindow.width) / 2);
    EXPECT_EQ(+MessageWindow.top, (479 - MessageWindow.height) / 2);
    EXPECT_TRUE(Screen() == before) << "the screen under the notice is back";
    EXPECT_TRUE(toolkit_test::Script().empty());
  }
}

// A long text goes over both lines, broken at a blank, whole; the box still fits the screen.
TEST_F(NoticeTest, ALongTextIsShownWholeOverTwoLines) {
  const std::string problem =
      "DATA\\LINE3\\QC.STP:1: the reference curve 'REF.IMP' cannot be loaded: checksum does not "
      "match: the file is damaged";
  const struct {
    std::string text, line1, line2;
  } cases[] = {
      {"NOT USED: SINUS", "NOT USED: SINUS", ""},
      {problem, problem.substr(0, problem.rfind(' ', kNoticeLineLength)),
       problem.substr(problem.rfind(' ', kNoticeLineLength) + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Keys({platform::kKeyEnter});
    ShowWarningText(c.text);
    const BoxTexts shown = CurrentBox();
    EXPECT_EQ(shown.line1, c.line1);
    EXPECT_EQ(shown.line2, c.line2);
    EXPECT_LE(shown.line1.size(), kNoticeLineLength);
    EXPECT_LE(shown.line2.size(), kNoticeLineLength);
    EXPECT_EQ(shown.line2.empty() ? shown.line1 : shown.line1 + " " + shown.line2, c.text);
    EXPECT_LE(MessageWindow.left + MessageWindow.width, 639);
  }
}

// The key must be gone from both the script and the keyboard, or it would answer whatever asks for
// a key next.
TEST_F(NoticeTest, EscAcknowledgesAWarningAsOkDoes) {
  Keys({platform::kKeyEsc});
  WarnNoBoard();
  EXPECT_TRUE(toolkit_test::Script().empty());
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(NoticeTest, TheSoftwareFaultNoticeBringsBackTheArrow) {
  // The pointer starts as the hourglass, so the arrow found afterwards can only have been set by
  // the notice.
  SetPointerShape(HourglassPointer);
  Keys({platform::kKeyEnter});
  WarnSoftwareFault();
  const platform::PointerOverlay pointer = platform::CurrentPointer();
  // A shape is held as 16 words of screen mask followed by 16 words of cursor mask, and entry 0 is
  // the one expected here.
  EXPECT_TRUE(std::equal(pointer.screenMask, pointer.screenMask + 16, kPointerShapes[0]));
  EXPECT_TRUE(std::equal(pointer.cursorMask, pointer.cursorMask + 16, kPointerShapes[0] + 16));
}

// The confirmation is 240 x 80, centred: Ok's face at 45, Cancel's at 125, both at row 53.
TEST_F(NoticeTest, OnlyCancelOrEscAnswersNo) {
  // Both come to 399 / 2 = 199. The click on Cancel therefore lands at (359, 259) and the one on
  // Ok at (279, 259), 35 columns and 7 rows inside the button faces.
  const int left = (639 - 240) / 2, top = (479 - 80) / 2;
  const struct {
    const char* name;
    std::function<void(NoticeTest&)> answer;
    bool sure;
  } cases[] = {
      {"Esc", [](NoticeTest& t) { t.Keys({platform::kKeyEsc}); }, false},
      {"Enter on the preselected Ok", [](NoticeTest& t) { t.Keys({platform::kKeyEnter}); }, true},
      {"a click on Cancel", [&](NoticeTest& t) { t.Click(left + 125 + 35, top + 53 + 7); }, false},
      {"a click on Ok", [&](NoticeTest& t) { t.Click(left + 45 + 35, top + 53 + 7); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer(*this);
    // Starts as the opposite of the expected answer, so a call that never stored a result would
    // fail.
    bool sure = !c.sure;
    AskAreYouSure(sure);
    EXPECT_EQ(sure, c.sure);
    EXPECT_EQ(CurrentBox(), (BoxTexts{"  WARNING  ", "Are you sure ?", ""}));
    EXPECT_EQ(BoxButtons(), (std::vector<std::string>{"Ok", "Cancel"}));
    EXPECT_EQ(+MessageWindow.width, 240);
    EXPECT_EQ(+MessageWindow.left, left);
    EXPECT_TRUE(toolkit_test::Script().empty());
  }
}

TEST_F(NoticeTest, TheCommentIsEditedInPlaceAtItsOwnCorner) {
  // The comment has a fixed length: 48 characters padded with blanks, plus the terminating zero.
  char comment[49];
  std::memset(comment, ' ', 48);
  comment[48] = '\0';
  // Script entries are played in the order they are queued, so the text must come before the Enter
  // that accepts it.
  Type("Woofer A");
  Keys({platform::kKeyEnter});
  EditComment(comment);
  // The eight typed characters replace the first eight blanks and the other 40 stay, which keeps
  // the length at 48.
  EXPECT_EQ(std::string(comment), "Woofer A" + std::string(40, ' '));
  EXPECT_EQ(CurrentBox(), (BoxTexts{"COMMENT", "TYPE YOUR COMMENT", comment}));
  EXPECT_EQ(+MessageControls[1].kind, EditField);
  // The field points at the caller's own array, not at a copy, so typing changes it directly. The
  // pointer is still in the control after the box has closed and must not be followed once that
  // array is gone.
  EXPECT_EQ(static_cast<EditFieldData*>(MessageControls[1].data)->buffer, comment);
  EXPECT_EQ(BoxButtons(), (std::vector<std::string>{"Ok", "Cancel"}));
  EXPECT_EQ(+MessageWindow.left, 100);
  EXPECT_EQ(+MessageWindow.top, 120);
  EXPECT_EQ(+MessageWindow.height, MessageWindow.width / 2) << "the prompt form";
}

TEST_F(NoticeTest, AnAllBlankCommentIsRefusedWithABeep) {
  // The speaker has to exist before the box opens, since the beep is read from its record.
  hardware::Speaker speaker;
  char comment[49];
  std::memset(comment, ' ', 48);
  comment[48] = '\0';
  // Enter presses Ok, which is refused and leaves the box open, so a second key is needed to end
  // the call. If Ok had closed the box, Esc would remain in the script.
  Keys({platform::kKeyEnter, platform::kKeyEsc});
  EditComment(comment);
  EXPECT_EQ(Tones(speaker), 3) << "one error beep";
  EXPECT_TRUE(toolkit_test::Script().empty()) << "Ok did not close the box; Esc did";
  EXPECT_EQ(std::string(comment), std::string(48, ' '));
}

TEST_F(NoticeTest, ATimedMessageIsSizedByItsLongerLineAndGoesAwayByItself) {
  const struct {
    int length1, length2;
    // The width is 8 columns for each character of the longer line plus 40, and left is 320 minus
    // half of it. For 7 and 2 characters that is 56 + 40 = 96 and 320 - 48 = 272. Two empty lines
    // still give a box 40 wide. The centre is 320 here, while the notices count from 639, which
    // would put a width of 280 at 179 instead of 180.
    int width, left;
  } cases[] = {{20, 30, 280, 180}, {30, 20, 280, 180}, {0, 0, 40, 300}, {7, 2, 96, 272}};
  for (const auto& c : cases) {
    // Both lengths go into one number for the failure message: 20 and 30 read as 2030.
    SCOPED_TRACE(c.length1 * 100 + c.length2);
    const std::string line1(c.length1, 'a'), line2(c.length2, 'b');
    Paint(14);
    const std::vector<uint8_t> before = Screen();
    machine::Clock& clock = machine::TheClock();
    // Time is read from the emulated clock, the one the message waits on, so the limits below do
    // not depend on the speed of the host.
    const uint64_t start = clock.NowUs();
    ShowTimedMessage("NOTE", line1.c_str(), line2.c_str(), 1500);
    const uint64_t took = clock.NowUs() - start;
    EXPECT_GE(took, 1500'000u);
    // The wait may overrun the 1500 ms asked for, but by less than 10 ms.
    EXPECT_LT(took, 1510'000u);
    EXPECT_EQ(+TimedMessageWindow.width, c.width);
    EXPECT_EQ(+TimedMessageWindow.left, c.left);
    EXPECT_EQ(+TimedMessageWindow.top, 180);
    EXPECT_EQ(+TimedMessageWindow.height, 80);
    EXPECT_STREQ(TimedMessageWindow.title, "NOTE");
    EXPECT_TRUE(Screen() == before) << "the screen under the message is back";
  }
  ShowTimedMessage("A TITLE OF MORE THAN TWENTY-FIVE CHARACTERS", "a line long enough for it", "",
                   10);
  // The window keeps the first 25 characters of a longer title.
  EXPECT_STREQ(TimedMessageWindow.title, "A TITLE OF MORE THAN TWEN");
}

// The picture while the message stands, taken by the display pump of the waiting clock.
TEST_F(NoticeTest, ATimedMessageShowsItsLinesCentredUnderItsTitle) {
  Paint(14);
  std::vector<uint8_t> shown;
  // The hook runs again and again during the wait. Only the first picture is kept, and it has to
  // be taken here because the screen is restored before the call returns.
  machine::TheClock().SetPumpHook([&] {
    if (shown.empty()) shown = Screen();
  });
  const std::string line1(20, 'a'), line2(30, 'b');
  ShowTimedMessage("NOTE", line1.c_str(), line2.c_str(), 500);
  // The hook refers to a local variable of this test, so it must be removed before that variable
  // goes out of scope.
  machine::TheClock().SetPumpHook(nullptr);
  ASSERT_FALSE(shown.empty());
  // These follow from the longer line of 30 characters: 30 * 8 + 40 = 280, and 320 - 140 = 180.
  const int left = 180, width = 280;
  // The copy holds one byte per pixel, row after row, 640 to a row.
  auto at = [&](int x, int y) { return shown[y * 640 + x]; };
  EXPECT_EQ(at(left + 5, 190), TitleBarColour);
  EXPECT_EQ(at(left, 220), FrameColour) << "the frame's left edge";
  // The right edge is drawn at left + width, column 460, so the frame covers one column more than
  // the width says.
  EXPECT_EQ(at(left + width, 220), FrameColour) << "the frame's right edge";
  EXPECT_EQ(at(left - 1, 220), 14);
  // The lines are centred on the window in colour 0, 40 and 55 pixels below its top.
  for (const auto& [y, length] : {std::pair{220, 20}, std::pair{235, 30}}) {
    // The limits start inside out, so the first pixel found sets all four. If there is no text,
    // first stays at 640 and the upper limit on it fails.
    int first = 640, last = -1, top = 480, bottom = -1;
    // The search starts 4 columns inside the window, which keeps the frame's edges out of the
    // measurement.
    for (int yy = y - 8; yy <= y + 8; ++yy)
      for (int x = left + 4; x < left + width - 4; ++x)
        if (at(x, yy) == 0) {
          first = std::min(first, x);
          last = std::max(last, x);
          top = std::min(top, yy);
          bottom = std::max(bottom, yy);
        }
    // The centre is column 320. Thirty characters of 8 columns fill 200 to 439 and twenty fill 240
    // to 399; the first letter may begin up to 2 columns later, because a glyph need not fill its
    // cell. The 8 rows of a cell run from y - 4 to y + 3.
    const int centre = left + width / 2;
    EXPECT_GE(first, centre - 4 * length) << y;
    EXPECT_LE(first, centre - 4 * length + 2) << y;
    EXPECT_LT(last, centre + 4 * length) << y;
    EXPECT_GE(top, y - 4) << y;
    EXPECT_LE(bottom, y + 3) << y;
  }
}

// A missing file shows its own first line; a name without one keeps the line set last; a file
// that is there shows nothing (the script has no key for a box).
TEST_F(NoticeTest, TheCalibrationCheckNamesTheMissingFile) {
  // The order of the cases matters. other.cal expects the MLS line only because mls1.cal was
  // checked just before it, and sin.cal has to be tried as missing before a later case writes it.
  const struct {
    const char* name;
    bool present;
    const char* line;
  } cases[] = {
      {"sin.cal", false, "Sinusoidal calibration file is missing"},
      {"rta.cal", false, "RTA calibration file is missing"},
      {"mls1.cal", false, "MLS calibration file is missing"},
      {"other.cal", false, "MLS calibration file is missing"},
      {"sin.cal", true, nullptr},
      {"other.cal", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.present ? " present" : " missing"));
    if (c.present) {
      ASSERT_TRUE(dos::WriteFile(c.name, "x", 1));
    }
    if (!c.present) Keys({platform::kKeyEnter});
    // Clearing the title makes it a marker: if it is still null after the check, no box was
    // opened.
    MessageWindow.title = nullptr;
    EXPECT_EQ(CalibrationFilePresent(c.name), c.present);
    EXPECT_TRUE(toolkit_test::Script().empty());
    if (c.present) {
      EXPECT_EQ(MessageWindow.title, nullptr) << "no box";
      continue;
    }
    EXPECT_EQ(CurrentBox(), (BoxTexts{"  WARNING  ", c.line, "please perform calibration"}));
    EXPECT_EQ(BoxButtons(), std::vector<std::string>{"Ok"});
    EXPECT_EQ(+MessageWindow.focus, 2) << "Ok is preselected";
  }
}

// The strip's pixels, absolute: the panel in colour 5 from (9, 455) to (630, 474) under two
// frame lines at the top and left in colour 0 and two at the bottom and right in colour 8.
class StatusLineTest : public NoticeTest {
 protected:
  // The span of colour-1 pixels in a box, or an empty one.
  struct Span {
    // An empty span has left at 640 and right at -1, so an upper limit on right passes even
    // without ink. Such a check needs a limit on left or a count beside it.
    int left = 640, right = -1, top = 480, bottom = -1;
    int count = 0;
  };
  // Both corners belong to the box. Colour 1 is what the strip and the indicator write their text
  // in, so panel and edges are not counted.
  static Span Ink(int x1, int y1, int x2, int y2) {
    Span s;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (Pixel(x, y) == 1) {
          s.left = std::min(s.left, x);
          s.right = std::max(s.right, x);
          s.top = std::min(s.top, y);
          s.bottom = std::max(s.bottom, y);
          ++s.count;
        }
    return s;
  }
};

TEST_F(StatusLineTest, TheStripHasItsPanelAndEdgesAtItsCoordinates) {
  Paint(14);
  ShowStatusLine("", "");
  // The edges take two pixels on each side, which leaves columns 10 to 629 and rows 457 to 472 as
  // clear panel. The text is searched for in that area.
  const struct {
    int x, y, colour;
    const char* what;
  } pixels[] = {
      {10, 457, 5, "panel, top left"},
      {629, 472, 5, "panel, bottom right"},
      {320, 465, 5, "panel, middle"},
      {8, 465, 0, "outer left edge"},
      {9, 465, 0, "inner left edge"},
      {320, 455, 0, "outer top edge"},
      {320, 456, 0, "inner top edge"},
      {320, 474, 8, "outer bottom edge"},
      {320, 473, 8, "inner bottom edge"},
      {631, 465, 8, "outer right edge"},
      {630, 465, 8, "inner right edge"},
      {8, 474, 8, "the bottom line ends the left"},
      {631, 455, 8, "the right line ends the top"},
      {9, 473, 8, "inner bottom-left corner"},
      {630, 456, 8, "inner top-right corner"},
      {8, 455, 0, "top-left corner"},
      {7, 465, 14, "left of the strip"},
      {632, 465, 14, "right of the strip"},
      {320, 454, 14, "above the strip"},
      {320, 475, 14, "below the strip"},
  };
  for (const auto& p : pixels) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.what;
  // An empty name still writes "FILE: " from x 18, centred on row 465.
  const Span file = Ink(10, 457, 629, 472);
  EXPECT_GE(file.left, 18);
  EXPECT_LE(file.left, 19);
  // Six characters of 8 columns from 18 end before column 66.
  EXPECT_LT(file.right, 18 + 6 * 8);
  // Capitals fill the upper seven rows of the 8-row cell that is centred on row 465.
  EXPECT_EQ(file.top, 461);
  EXPECT_EQ(file.bottom, 467);
}

TEST_F(StatusLineTest, TheReferenceIsWrittenOnlyWhenThereIsOneAndThePanelIsRedrawn) {
  Paint(14);
  ShowStatusLine("CURVE1", "");
  const Span alone = Ink(10, 457, 629, 472);
  // Twelve characters from column 18 end before 114, well short of column 135, where the reference
  // starts.
  EXPECT_LT(alone.right, 18 + 12 * 8) << "only FILE: CURVE1";
  EXPECT_GT(alone.count, 40);

  ShowStatusLine("CURVE1", "SPEAKER");
  const Span reference = Ink(135, 457, 629, 472);
  EXPECT_GE(reference.left, 135);
  EXPECT_LE(reference.left, 136);
  EXPECT_LT(reference.right, 135 + 18 * 8) << "REFERENCE: SPEAKER";
  // The same number of pixels left of the reference shows that adding it neither moves nor
  // overwrites the file name.
  EXPECT_EQ(Ink(10, 457, 134, 472).count, alone.count) << "the file text is the same";

  ShowStatusLine("CURVE2", "");
  EXPECT_EQ(Ink(135, 457, 629, 472).count, 0) << "the panel covers the old reference";
}

// Every drawing state the strip needs is put back: the caller's viewport, text style, colour,
// fill and line style, and the pointer's hide depth.
TEST_F(StatusLineTest, TheStripAndTheIndicatorLeaveTheCallersDrawingStateAlone) {
  // Each entry is spelled out as a std::function because the braces must hold a single type for
  // the loop to deduce.
  for (auto draw : {std::function<void()>([] { ShowStatusLine("A", "B"); }),
                    std::function<void()>(ShowOverload), std::function<void()>(ClearOverload)}) {
    // The whole state is set again for each drawing function, so one that spoils it cannot affect
    // the next. This clipped viewport ends at row 200, far above the strip, so the functions
    // cannot draw through it and have to set their own.
    gfx::SetViewPort(10, 20, 300, 200, true);
    gfx::SetTextStyle(gfx::SmallFont, gfx::VertDir, 3);
    gfx::SetTextJustify(gfx::RightText, gfx::TopText);
    gfx::SetColor(9);
    gfx::SetFillStyle(gfx::HatchFill, 4);
    gfx::SetLineStyle(gfx::DottedLn, 0, 1);
    draw();
    const gfx::ViewPort v = gfx::GetViewSettings();
    EXPECT_EQ(v.left, 10);
    EXPECT_EQ(v.top, 20);
    EXPECT_EQ(v.right, 300);
    EXPECT_EQ(v.bottom, 200);
    EXPECT_TRUE(v.clip);
    const gfx::TextSettings t = gfx::GetTextSettings();
    EXPECT_EQ(t.font, gfx::SmallFont);
    EXPECT_EQ(t.direction, gfx::VertDir);
    EXPECT_EQ(t.charSize, 3);
    EXPECT_EQ(t.horiz, gfx::RightText);
    EXPECT_EQ(t.vert, gfx::TopText);
    EXPECT_EQ(gfx::GetColor(), 9);
    EXPECT_EQ(gfx::GetFillSettings().pattern, gfx::HatchFill);
    EXPECT_EQ(gfx::GetFillSettings().color, 4);
    EXPECT_EQ(gfx::GetLineSettings().style, gfx::DottedLn);
    // A depth of 0 means that each hiding of the pointer was matched by a showing; one left over
    // would keep the pointer hidden.
    EXPECT_EQ(+HideDepth, 0);
  }
}

TEST_F(StatusLineTest, OverloadShowsItsWordAndClearingLeavesThePanel) {
  Paint(14);
  ShowStatusLine("CURVE1", "");
  ShowOverload();
  // The indicator covers columns 350 to 628 and rows 459 to 472. The first three points lie inside
  // it, the next three one pixel outside, and the last on the strip's inner bottom edge.
  const struct {
    int x, y, colour;
  } panel[] = {{350, 459, 5}, {628, 472, 5}, {360, 465, 5}, {349, 459, 5},
               {629, 472, 5}, {350, 458, 5}, {350, 473, 8}};
  // The indicator lies inside the status panel: around it the panel's own colours show.
  for (const auto& p : panel) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  const Span word = Ink(350, 459, 628, 472);
  // Eight letters of 8 columns from 390 end before column 454.
  EXPECT_GE(word.left, 390);
  EXPECT_LT(word.right, 390 + 8 * 8);
  // The cell's bottom row lies on the base line, 469; capitals leave that row free.
  EXPECT_EQ(word.top, 462);
  EXPECT_EQ(word.bottom, 468);
  EXPECT_GT(word.count, 60) << "the eight letters of OVERLOAD";

  ClearOverload();
  EXPECT_EQ(Ink(350, 459, 628, 472).count, 0) << "the word is gone";
  // ASSERT stops at the first wrong pixel; the area has 279 * 14 = 3906 of them, and each could
  // otherwise print a failure.
  for (int y = 459; y <= 472; ++y)
    for (int x = 350; x <= 628; ++x) ASSERT_EQ(Pixel(x, y), 5) << x << "," << y;
  EXPECT_GT(Ink(10, 457, 349, 472).count, 40) << "the file text beside it stays";
}

// Without the strip the indicator's panel stands alone, at exactly its rectangle.
TEST_F(StatusLineTest, TheOverloadPanelHasExactlyItsRectangle) {
  Paint(14);
  ShowOverload();
  // The scan goes two pixels beyond the rectangle on each side, so a panel that is too large is
  // caught as well as one that is too small.
  for (int y = 457; y <= 474; ++y)
    for (int x = 348; x <= 630; ++x) {
      const bool inside = x >= 350 && x <= 628 && y >= 459 && y <= 472;
      const int p = Pixel(x, y);
      ASSERT_TRUE(inside ? (p == 5 || p == 1) : p == 14) << x << "," << y << ": " << p;
    }
}

// The status line names the bench's wiring and device where the wiring serves the chosen mode,
// and says the wiring where it cannot; with nothing described (a real card) it says nothing.
TEST(BenchStatus, NamesTheBenchOrSaysTheModeCannotMatchIt) {
  const struct {
    const char* wiring;
    int serves, chosen;
    const char* text;
  } cases[] = {
      {"INTERNAL", 0, 0, "INT: SPEAKER"},
      {"INTERNAL", 0, 2, "BENCH IS INT!"},
      {"CONST I", 1, 0, "BENCH IS CC!"},
      {"CONST V", 2, 2, "CV: SPEAKER"},
      {"NETWORK", machine::kNoImpedanceMode, 1, "BENCH IS NET!"},
      {"", machine::kNoImpedanceMode, 2, ""},
  };
  for (const auto& c : cases) {
    machine::DescribeBench({c.wiring, "SPEAKER", c.serves});
    EXPECT_EQ(BenchStatusText(c.chosen), c.text);
    // Between the file name and the marker's read-out at x 250, from x 134.
    EXPECT_LE(134 + 8 * std::string(c.text).size(), 250u) << c.text;
  }
  machine::DescribeBench({});
}

}  // namespace
}  // namespace dialogs_test
