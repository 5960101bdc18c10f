/*
 * Shows the text of one topic in a window and scrolls it by key or mouse until Esc or the close
 * icon ends it. HelpTopic finds the text, draws the window and then loops: EventStep leaves its
 * result in HelpWindow, and OnKey or OnClick acts on it. Both move the page through ScrollTo,
 * which limits the position and redraws with DrawPage. The position lives in a local Reader, so
 * each opening starts at the first line, while HelpWindow itself is shared and gets its title anew
 * each time.
 */
#include "modules/help/help_topic.h"

#include <algorithm>
#include <cstdio>

#include "modules/screen_keeper.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr int16_t kTop = 40;
constexpr int16_t kLeft = 40;
constexpr int16_t kHeight = 400;
constexpr int16_t kWidth = 560;
constexpr int kTextLeft = 16;
constexpr int kTextTop = 30;
constexpr int kLinePitch = 12;
// 28 lines of 12 pixels starting at 30 end at 366, just above the footer's rule at 376 (kFooterY -
// 6). A change to the pitch, the count or the height has to keep this sum.
constexpr int kVisibleLines = 28;
constexpr int kFooterY = kHeight - 18;

constexpr uint16_t kKeyPgUp = platform::ScanKey(0x49);
constexpr uint16_t kKeyPgDn = platform::ScanKey(0x51);
constexpr uint16_t kKeyHome = platform::ScanKey(platform::kScanHome);
constexpr uint16_t kKeyEnd = platform::ScanKey(platform::kScanEnd);
constexpr uint16_t kKeyUp = platform::ScanKey(platform::kScanUp);
constexpr uint16_t kKeyDown = platform::ScanKey(platform::kScanDown);

ControlRecord HelpControls[] = {EndOfControls()};
WindowRecord HelpWindow{kTop, kLeft, kHeight, kWidth, nullptr, 0, HelpControls, 0, 0, 0,
                        0,    0,     0,       0,      0,       0};

struct Reader {
  const HelpText& text;
  int first = 0;  // the line at the top of the page
  bool done = false;
  // The highest value first may take: 12 for a text of 40 lines, 0 for one that fits on a page and
  // so does not scroll.
  int LastFirst() const { return std::max(0, text.lineCount - kVisibleLines); }
};

void DrawPage(const Reader& r) {
  HidePointer();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  // Right of the text stands the scroll column.
  FillBox(FaceColour, kLeft + 4, kTop + kTextTop - 4, kLeft + kWidth - 22, kTop + kHeight - 4);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::SetColor(TextColour);
  const int last = std::min(r.text.lineCount, r.first + kVisibleLines);
  for (int i = r.first; i < last; ++i)
    gfx::OutTextXY(kLeft + kTextLeft, kTop + kTextTop + (i - r.first) * kLinePitch,
                   r.text.lines[i]);
  DrawLine(kLeft + 4, kTop + kFooterY - 6, kLeft + kWidth - 24, kTop + kFooterY - 6,
           FrameBandColour);
  char footer[80];
  std::snprintf(footer, sizeof footer,
                "Lines %d-%d of %d   Up, Down, PgUp, PgDn: scroll   Esc: back", r.first + 1, last,
                r.text.lineCount);
  gfx::SetColor(DisabledTextColour);
  gfx::OutTextXY(kLeft + kTextLeft, kTop + kFooterY, footer);
  ShowPointer();
  // A text that fits on one page has LastFirst() 0, which must not become the divisor.
  const int percent = r.LastFirst() == 0 ? 0 : r.first * 100 / r.LastFirst();
  // The bar's fill stops a row short of the lower arrow, where a thumb at the bottom reaches:
  // clear the column first, or the thumb's last row stays behind when the page goes back up.
  HidePointer();
  FillBox(FaceColour, kLeft + kWidth - 20, kTop + 39, kLeft + kWidth - 4, kTop + kHeight - 21);
  ShowPointer();
  DrawScrollBar(HelpWindow, percent);
}

void ScrollTo(Reader& r, int first) {
  first = std::clamp(first, 0, r.LastFirst());
  // At either end a held key or button asks for the same line again; returning here spares a
  // redraw of the whole page.
  if (first == r.first) return;
  r.first = first;
  DrawPage(r);
}

void OnKey(Reader& r, uint16_t key) {
  switch (key) {
    case platform::kKeyEsc:
      r.done = true;
      return;
    case kKeyUp:
      ScrollTo(r, r.first - 1);
      return;
    case kKeyDown:
      ScrollTo(r, r.first + 1);
      return;
    case kKeyPgUp:
      ScrollTo(r, r.first - (kVisibleLines - 1));
      return;
    case kKeyPgDn:
      // One line less than a page, so the bottom line just read becomes the top line of the next
      // page.
      ScrollTo(r, r.first + (kVisibleLines - 1));
      return;
    case kKeyHome:
      ScrollTo(r, 0);
      return;
    case kKeyEnd:
      ScrollTo(r, r.LastFirst());
      return;
    default:
      return;
  }
}

void OnClick(Reader& r) {
  const WindowRecord& w = HelpWindow;
  if (HitCloseIcon(w))
    r.done = true;
  else if (HitScrollUp(w))
    ScrollTo(r, r.first - 1);
  else if (HitScrollDown(w))
    ScrollTo(r, r.first + 1);
  else if (HitPageUp(w))
    ScrollTo(r, r.first - (kVisibleLines - 1));
  else if (HitPageDown(w))
    ScrollTo(r, r.first + (kVisibleLines - 1));
}

}  // namespace

void HelpTopic(const char* topic) {
  const HelpText* text = FindHelpText(topic);
  if (text == nullptr) {
    ErrorBeep();
    return;
  }
  // Has to come before ShowWindow, while the screen beneath is still untouched, and has to live
  // until the function returns.
  ScreenKeeper keep(kLeft, kTop, kLeft + kWidth + 1, kTop + kHeight + 1);
  HelpWindow.title = text->title;
  Reader r{*text};
  ShowWindow(HelpWindow);
  DrawFrameIcons(HelpWindow, false, false);
  DrawPage(r);
  while (!r.done) {
    EventStep(HelpWindow);
    if (HelpWindow.resultKind == KeyPress) OnKey(r, static_cast<uint16_t>(HelpWindow.resultCode));
    // Holding the button on an arrow keeps the page moving, and a quick second click on it is a
    // click as well.
    const int16_t kind = HelpWindow.resultKind;
    if (kind == LeftClick || kind == DoubleClick || kind == LeftDrag) OnClick(r);
    // Runs for the closing event as well, since done is tested only at the top of the loop; each
    // EventStep is thus followed by its FinishEventStep.
    FinishEventStep(HelpWindow);
  }
}
