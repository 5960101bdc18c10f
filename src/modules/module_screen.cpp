/*
 * Runs one measurement screen from a table of callbacks: the window, graph panel, status line and
 * buttons are common, and the ModuleScreen passed in supplies what differs. RunModuleScreen loops
 * over window events, turns buttons and their key equivalents into one code, offers other keys to
 * the module first and then to the shared set, and repaints at most once per event. Callbacks
 * tested before their call may be null. The window record, output level and input range are shared
 * state that outlives a call.
 */
#include "modules/module_screen.h"

#include <algorithm>

#include "board/board_registers.h"
#include "modules/generator_level.h"
#include "modules/help_topic.h"
#include "modules/printing.h"
#include "modules/sine_services.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr uint16_t kKeyF3 = 0x3D00, kKeyF7 = 0x4100, kKeyF8 = 0x4200, kKeyF10 = 0x4400;
constexpr uint16_t kKeyShiftF2 = 0x5500, kKeyShiftF7 = 0x5A00, kKeyShiftF8 = 0x5B00;
constexpr uint16_t kKeyCtrlF1 = 0x5E00, kKeyAltP = 0x1900;

// Codes start at 1 because RunModuleScreen uses 0 for "no button", which is what lets a key press
// go on to the key handling.
enum : uint8_t { kGoCode = 1, kPrintCode = 2, kHelpCode = 3, kExitCode = 4 };

char kGoLabel[] = "&Go";
char kPrintLabel[] = "&Print";
char kHelpLabel[] = "&Help";
char kExitLabel[] = "E&xit";
ButtonData GoButton{80, 18, kGoLabel, kGoCode, 0, 0};
ButtonData PrintButton{80, 18, kPrintLabel, kPrintCode, 0, 0};
ButtonData HelpButton{80, 18, kHelpLabel, kHelpCode, 0, 0};
ButtonData ExitButton{80, 18, kExitLabel, kExitCode, 0, 0};

ControlRecord ScreenControls[] = {
    {PushButton, 452, 40, TabStop | Default | Enabled, &GoButton, 'G'},
    {PushButton, 452, 140, TabStop | Enabled, &PrintButton, 'P'},
    {PushButton, 452, 240, TabStop | Enabled, &HelpButton, 'H'},
    {PushButton, 452, 520, TabStop | Enabled, &ExitButton, 'X'},
    EndOfControls(),
};
WindowRecord ScreenWindow{0, 0, 479, 639, nullptr, 0, ScreenControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The bar wipes the previous text first, so a shorter status leaves no remains; without a
// statusText callback the line is just blank.
void DrawStatus(const ModuleScreen& s) {
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetFillStyle(gfx::SolidFill, 5);
  gfx::Bar(kPanelX0, 431, kPanelX1, 446);
  gfx::SetColor(1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  const std::string text = s.statusText ? s.statusText() : std::string();
  gfx::OutTextXY(kPanelX0 + 6, 435, text.c_str());
}

// The sum is clamped before it is stored and sent, so a step near a limit lands on it: 11.5 dB
// plus 1 dB gives 12, not 12.5.
void ChangeLevel(float db) {
  OutputLevelDb = std::clamp(OutputLevelDb + db, -63.0f, 12.0f);
  SetOutputLevel(OutputLevelDb);
}

}  // namespace

void ModuleNotice(const char* line1, const char* line2) {
  MessageBox(kBoxOk | kBoxDefaultOk, "VARO", line1, line2, true, -1, -1);
}

void RedrawModuleScreen(const ModuleScreen& s) {
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetColor(FrameBandColour);
  gfx::Rectangle(kPanelX0, kPanelY0, kPanelX1, kPanelY1);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(kPanelX0 + 1, kPanelY0 + 1, kPanelX1 - 1, kPanelY1 - 1);
  // Inside this viewport drawGraph's (0, 0) is screen pixel (21, 29), and clipping keeps the
  // curves off the frame. The full viewport, line style and write mode are set again afterwards,
  // so whatever the callback left behind does not reach the status line.
  gfx::SetViewPort(kPanelX0 + 1, kPanelY0 + 1, kPanelX1 - 1, kPanelY1 - 1, true);
  if (s.drawGraph) s.drawGraph();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetWriteMode(gfx::CopyPut);
  DrawStatus(s);
}

void RunModuleScreen(const ModuleScreen& s) {
  ScreenWindow.title = s.title;
  ShowWindow(ScreenWindow);
  RedrawModuleScreen(s);
  while (true) {
    EventStep(ScreenWindow);
    const int16_t kind = ScreenWindow.resultKind;
    const uint16_t key = static_cast<uint16_t>(ScreenWindow.resultCode);
    // For a key press resultCode holds the key word, not a button code, so it counts as a code
    // only for Command.
    int code = kind == Command ? ScreenWindow.resultCode : 0;
    if (kind == KeyPress) {
      if (key == platform::kKeyEsc)
        code = kExitCode;
      else if (key == platform::kKeyEnter)
        code = kGoCode;
      else if (key == kKeyCtrlF1)
        code = kHelpCode;
      else if (key == kKeyAltP)
        code = kPrintCode;
    }
    // Leaving here skips the FinishEventStep at the end of the loop body; the call after the loop
    // completes this last step instead.
    if (code == kExitCode) break;
    bool redraw = false;
    switch (code) {
      case kGoCode:
        if (s.go) s.go();
        redraw = true;
        break;
      case kPrintCode: {
        char comment[] = "";
        char name[16] = {};
        // Copies at most 15 characters, so the zeroed sixteenth byte always ends the string; a
        // null printName gives an empty name.
        for (int i = 0; i < 15 && s.printName && s.printName[i]; ++i) name[i] = s.printName[i];
        PrintScreen(kPanelX0, kPanelY0, kPanelX1, kPanelY1, kPanelColour, s.kind, comment, name,
                    "");
        // Ends the page after this print; otherwise it stays open to collect further prints until
        // it is full.
        if (Setup.FormFeed) PrintFollowUp();
        break;
      }
      case kHelpCode:
        HelpTopic(s.helpTopic);
        break;
      default:
        break;
    }
    if (kind == KeyPress && code == 0) {
      // The module sees the key before the shared meanings below, so returning true for F4, say,
      // replaces the level dialog on its screen.
      if (s.key && s.key(key)) {
        redraw = true;
      } else if (key == platform::kKeyF1) {
        ModuleF1Service();
      } else if (key == platform::kKeyF2) {
        // A missing callback beeps just like a failed save.
        if (!s.save || !s.save()) ErrorBeep();
      } else if (key == kKeyF3) {
        if (s.load && s.load())
          redraw = true;
        else
          ErrorBeep();
      } else if (key == kKeyShiftF2) {
        if (!s.exportText || !s.exportText()) ErrorBeep();
      } else if (key == platform::kKeyF4) {
        GeneratorLevelDialog(ModuleSettings[kSineModuleSettings], 1);
        redraw = true;
      } else if (key == kKeyF7 || key == kKeyF8) {
        ChangeLevel(key == kKeyF7 ? -1.0f : 1.0f);
        redraw = true;
      } else if (key == kKeyShiftF7 || key == kKeyShiftF8) {
        ChangeLevel(key == kKeyShiftF7 ? -0.1f : 0.1f);
        redraw = true;
      } else if (key == kKeyF10) {
        // The new value is both stored and sent: -3 becomes -4, and further presses leave it
        // there.
        if (InputRange > -4) SetInputRange(--InputRange);
        redraw = true;
      }
    }
    if (redraw) RedrawModuleScreen(s);
    FinishEventStep(ScreenWindow);
  }
  FinishEventStep(ScreenWindow);
  // The whole screen is the module's: the menu draws itself again afterwards.
}
