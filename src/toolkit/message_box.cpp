/*
 * Builds two ready-made windows from static records and draws or runs them. The message box turns
 * its flags into a control table, shows it and loops over EventStep and FinishEventStep until an
 * answer comes, which it returns as a button code. The progress box has no loop: its caller opens
 * it, updates it as work goes on and closes it, and each call draws and returns. The records and
 * text stores are shared by all calls, so a new message box overwrites the previous one's.
 */
#include "toolkit/message_box.h"

#include <cmath>
#include <cstdio>

#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// The order matches kButtonBits, since one index picks from both, and it also fixes the
// left-to-right order on screen.
ButtonData StandardButtons[4] = {
    {70, 15, "Yes", static_cast<uint8_t>(kYesCode), 0, 0},
    {70, 15, "No", static_cast<uint8_t>(kNoCode), 0, 0},
    {70, 15, "Ok", static_cast<uint8_t>(kOkCode), 0, 0},
    {70, 15, "Cancel", static_cast<uint8_t>(kCancelCode), 0, 0},
};

namespace {

struct StandardButtonBits {
  uint16_t present, preselected;
};
// Indexes of StandardButtons and kButtonBits.
constexpr int kOkButton = 2;
constexpr int kCancelButton = 3;
constexpr StandardButtonBits kButtonBits[4] = {
    {kBoxYes, kBoxDefaultYes},
    {kBoxNo, kBoxDefaultNo},
    {kBoxOk, kBoxDefaultOk},
    {kBoxCancel, kBoxDefaultCancel},
};

ControlRecord ProgressControls[1] = {EndOfControls()};

// The box's texts are copied here: its records outlive the call, and callers often pass a
// buffer on their own stack (a reason, a file name) that is gone once they return.
constexpr size_t kBoxTextSize = 96;
char BoxTitle[kBoxTextSize];
char BoxText[kBoxTextSize];
char BoxText2[kBoxTextSize];

// Null stays null, so "no text" survives the copy. Text already in the store is returned as it is,
// because snprintf may not copy a buffer onto itself. Longer text is cut to 95 characters plus the
// terminator.
const char* KeepText(char* store, const char* text) {
  if (text == nullptr || text == store) return text;
  std::snprintf(store, kBoxTextSize, "%s", text);
  return store;
}

int Width(const char* text) {
  return text != nullptr ? gfx::TextWidth(text) : 0;
}

}  // namespace

WindowRecord MessageWindow{};
// Seven entries hold the largest box: two text lines, four buttons and the terminator.
ControlRecord MessageControls[7]{};
EditFieldData MessageField{nullptr, kEditFramed, 0, 0, 0};
WindowRecord ProgressWindow{180, 170, 80, 280, "Please wait...", 0, ProgressControls, 0, 0, 0, 0, 0,
                            0,   0,   0,  0};

int16_t MessageBox(uint16_t flags, const char* title, const char* text, const char* text2,
                   bool saveUnder, int16_t x, int16_t y) {
  const bool prompt = (flags & kBoxPrompt) != 0;
  title = KeepText(BoxTitle, title);
  text = KeepText(BoxText, text);
  // A prompt edits the caller's buffer in place, so that one stays the caller's.
  if (!prompt) text2 = KeepText(BoxText2, text2);
  int buttons[4];
  int n = 0;
  // Counts among the buttons present, not in StandardButtons: Yes and No with kBoxDefaultNo give
  // 1. It stays -1 when no present button is preselected.
  int defaultButton = -1;
  bool hasCancel = false;
  for (int b = 0; b < 4; ++b) {
    // A preselect bit without its button's own bit is skipped here and has no effect.
    if ((flags & kButtonBits[b].present) == 0) continue;
    if (flags & kButtonBits[b].preselected) defaultButton = n;
    if (b == kCancelButton) hasCancel = true;
    buttons[n++] = b;
  }
  // n buttons divide the width into n + 1 equal parts, with a button centred on each inner
  // division.
  const int m = n + 1;

  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  int W = 80 * m;
  // Each line needs its own width plus 40; a null text counts as 0 wide.
  for (const char* t : {title, text, text2}) {
    if (Width(t) + 40 > W) W = Width(t) + 40;
  }
  int H = W / 3;
  // Only x is tested: with x at -1 the given y is ignored, and with another x the y is used as it
  // stands.
  const int left = x == -1 ? (639 - W) / 2 : x;
  const int top = x == -1 ? (479 - H) / 2 : y;
  if (prompt) H = W / 2;

  MessageWindow = WindowRecord{static_cast<int16_t>(top),
                               static_cast<int16_t>(left),
                               static_cast<int16_t>(H),
                               static_cast<int16_t>(W),
                               title,
                               0,
                               MessageControls,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};
  // Braced initialisation rejects an int narrowed to int16_t, hence the explicit cast.
  auto at = [](int value) { return static_cast<int16_t>(value); };
  MessageControls[0] = ControlRecord{
      Label, at(prompt ? H / 4 : H / 3), at((W - Width(text)) / 2), 0, LabelText(text), 0};
  if (prompt) {
    // The field edits this buffer directly, so a prompt's text2 must point to writable memory
    // despite its const type.
    MessageField = EditFieldData{const_cast<char*>(text2), kEditFramed, 0, 0, 0};
    MessageControls[1] = ControlRecord{EditField,         at(H / 2),     at((W - Width(text2)) / 2),
                                       TabStop | Enabled, &MessageField, 0};
  } else {
    MessageControls[1] = ControlRecord{Label,
                                       at(4 * H / 9),
                                       at((W - Width(text2)) / 2),
                                       0,
                                       LabelText(text2 != nullptr ? text2 : ""),
                                       0};
  }
  // Half of the 70-wide button is taken off to centre it. With two buttons and W = 240, m is 3 and
  // the columns are 45 and 125.
  for (int k = 0; k < n; ++k) {
    uint16_t buttonFlags = TabStop | Enabled;
    // In a prompt the preselected button is only marked Default; the focus is not moved to it
    // below.
    if (prompt && k == defaultButton) buttonFlags |= Default;
    MessageControls[2 + k] =
        ControlRecord{PushButton,  at(prompt ? 3 * H / 4 : 2 * H / 3), at((W / m) * (k + 1) - 35),
                      buttonFlags, &StandardButtons[buttons[k]],       0};
  }
  MessageControls[2 + n] = EndOfControls();

  if (saveUnder) SaveScreenArea(top, left, H, W);

  ShowWindow(MessageWindow);
  if (defaultButton >= 0 && !prompt) {
    // The buttons follow the two text entries, so button 1 is control 2 + 1 = 3.
    MessageWindow.focus = at(2 + defaultButton);
    MessageWindow.newFocus = MessageWindow.focus;
  }

  // Esc answers Cancel where there is one; a notice whose only button is Ok takes Esc as Ok.
  const bool onlyOk = n == 1 && buttons[0] == kOkButton;
  while (true) {
    EventStep(MessageWindow);
    const bool esc =
        MessageWindow.resultKind == KeyPress && MessageWindow.resultCode == platform::kKeyEsc;
    if (esc && hasCancel) {
      // Leaves at once, so a prompt can be cancelled with a blank answer. The kind stays KeyPress,
      // as only the code is returned.
      MessageWindow.resultCode = kCancelCode;
      break;
    }
    // Recast as a Command, Esc goes through the same test as the button, so a blank prompt still
    // refuses it.
    if (esc && onlyOk) SetCommand(MessageWindow, kOkCode);
    if (MessageWindow.resultKind == Command) {
      if (!prompt) break;
      if (MessageWindow.resultCode == kOkCode && IsBlank(text2)) {
        ErrorBeep();
        FinishEventStep(MessageWindow);
        // Entry 1 is the edit field, so the user is sent back to type an answer.
        MessageWindow.newFocus = 1;
        continue;
      }
      break;
    }
    FinishEventStep(MessageWindow);
  }
  // Read before the last FinishEventStep, which prepares the record for another step.
  const int16_t code = MessageWindow.resultCode;
  // Leaves the caret hidden and the loop state tidy for the next window.
  FinishEventStep(MessageWindow);

  if (saveUnder) RestoreScreenArea(top, left, H, W);
  return code;
}

namespace {

// Inside the pointer's hide: a caller that had the pointer hidden already keeps its own
// viewport through that hide, so the keeper puts it back, and the window is drawn on the full
// screen.
void DrawProgress(const uint8_t* text, int16_t percent, uint8_t mode) {
  const int W = ProgressWindow.width, H = ProgressWindow.height;
  const int L = ProgressWindow.left, T = ProgressWindow.top;
  const gfx::ViewPortKeeper caller;
  if (mode == ProgressOpen) {
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    ShowWindow(ProgressWindow);
  }
  // From here on coordinates are relative to the window's top left corner.
  gfx::SetViewPort(L, T, L + W, T + H, true);
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  switch (mode) {
    case ProgressOpen: {
      // A length byte is at most 255, so 256 characters always leave room for the terminator.
      char line[256];
      const int length = text != nullptr ? text[0] : 0;
      for (int i = 0; i < length; ++i) line[i] = static_cast<char>(text[1 + i]);
      line[length] = '\0';
      gfx::SetTextJustify(gfx::CenterText, 1);
      gfx::SetColor(1);
      gfx::OutTextXY(W / 2, H / 3 + 5, line);
      gfx::Rectangle(20, H / 2, W - 20, H / 2 + 20);
      break;
    }
    case ProgressUpdate: {
      // The bar's span lies inside the frame drawn on opening. With W = 280 it is 238, or 2.38 per
      // percent, so 50 gives 119 and fills from 21 to 140. The percent is not clamped; callers
      // keep it within 0 to 100. Only the filled part is painted, so a lower percent does not
      // shorten the bar.
      const long double perPercent = static_cast<long double>(W - 42) / 100.0L;
      const int length = static_cast<int>(std::nearbyint(perPercent * percent));
      FillBox(FrameColour, 21, H / 2 + 1, 21 + length, H / 2 + 19);
      // Blanks the area under the number first, or new digits would be drawn over the old ones.
      FillBox(15, W / 2 - 15, H - 15, W / 2 + 15, H - 5);
      char number[16];
      // Padding to five places keeps the percent sign in the same spot as the digits grow.
      std::snprintf(number, sizeof number, "%5d%%", static_cast<int>(percent));
      gfx::SetTextJustify(gfx::CenterText, 1);
      gfx::SetColor(1);
      gfx::OutTextXY(W / 2, H - 10, number);
      break;
    }
    case ProgressClose:
      // Paints over the window's area; the screen content from before the box is not put back
      // here.
      FillBox(15, 0, 0, W, H);
      break;
    default:
      break;
  }
}

}  // namespace

// The drawing sits in its own function so that its viewport keeper has ended before ShowPointer
// runs. The text matters only on opening and the percent only on updating.
void ProgressBox(const uint8_t* text, int16_t percent, uint8_t mode) {
  HidePointer();
  DrawProgress(text, percent, mode);
  ShowPointer();
}

}  // namespace toolkit
