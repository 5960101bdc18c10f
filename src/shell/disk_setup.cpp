/*
 * Runs a dialog that edits the live Setup record in place. EventStep leaves a result kind and code
 * in DiskSetupWindow, and RunDiskSetup looks the code up in kChoices to learn which field takes
 * which value. The same table, read backwards by CodeFor, marks the current choices before the
 * window opens, so the codes in the item lists and in kChoices must agree. A copy of the record
 * taken at entry is what a cancelled dialog puts back.
 */
#include "shell/disk_setup.h"

#include <cstring>

#include "board/board_registers.h"
#include "dialogs/switch_box.h"
#include "modules/help/help_topic.h"
#include "modules/printing.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "shell/palette.h"
#include "shell/setup.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

using platform::kKeyCtrlF1;
constexpr int kFormFeedCode = 106;

char kOk[] = "O&k";
char kCancel[] = "&Cancel";
char kFormfeed[] = "Formfeed ";
char kLpt1[] = "LPT1";
char kLpt2[] = "LPT2";
char kHp[] = "HP ";
char kEpson[] = "EPSON ";
char kIbm[] = "IBM ";
char kBitmap[] = "BITMAP FILE";
char kPalette[7][11] = {"PALETTE 1 ", "PALETTE 2 ", "PALETTE 3 ", "PALETTE 4 ",
                        "PALETTE 5 ", "PALETTE 6 ", "PALETTE 7 "};
char kModel1[] = "MODEL 1";
char kModel2[] = "MODEL 2";
char kModel3[] = "MODEL 3";
char kSwitchLpt1[] = "LPT1";
char kSwitchLpt2[] = "LPT2";
char kOff[] = "OFF";

ButtonData OkButton{80, 15, kOk, kSetupOkCode, 0, 0};
ButtonData CancelButton{80, 15, kCancel, kSetupCancelCode, 0, 0};
CheckBoxData FormFeedBox{kFormfeed, kFormFeedCode, 0, 1, 0};

// Ends each radio list: a group is handed only a pointer to its items, with no count, so a list
// without this entry has no end.
constexpr RadioItem kRadioEndItem{0, 0, kRadioEnd, nullptr, 0, 0, 0};
RadioItem PrinterPortItems[] = {
    {145, 20, 0, kLpt1, 0, 124, 0}, {165, 20, 0, kLpt2, 0, 125, 0}, kRadioEndItem};
// Each item gives its row, then its column and later its command code: HP sits at row 45, column
// 20, and sends 101. Codes need not be consecutive, since kChoices lists them one by one.
RadioItem PrinterItems[] = {{45, 20, 0, kHp, 0, 101, 0},
                            {65, 20, 0, kEpson, 0, 102, 0},
                            {85, 20, 0, kIbm, 0, 103, 0},
                            {105, 20, 0, kBitmap, 0, 109, 0},
                            kRadioEndItem};
RadioItem PaletteItems[] = {
    {45, 145, 0, kPalette[0], 0, 111, 0},  {65, 145, 0, kPalette[1], 0, 112, 0},
    {85, 145, 0, kPalette[2], 0, 113, 0},  {105, 145, 0, kPalette[3], 0, 114, 0},
    {125, 145, 0, kPalette[4], 0, 115, 0}, {145, 145, 0, kPalette[5], 0, 116, 0},
    {165, 145, 0, kPalette[6], 0, 117, 0}, kRadioEndItem};
RadioItem ModelItems[] = {{45, 265, 0, kModel1, 0, 141, 0},
                          {65, 265, 0, kModel2, 0, 142, 0},
                          {85, 265, 0, kModel3, 0, 143, 0},
                          kRadioEndItem};
RadioItem SwitchPortItems[] = {{125, 265, 0, kSwitchLpt1, 0, 134, 0},
                               {145, 265, 0, kSwitchLpt2, 0, 135, 0},
                               {165, 265, 0, kOff, 0, 136, 0},
                               kRadioEndItem};

// A record field and the value one command code gives it.
struct FieldChoice {
  int code;
  uint8_t SetupRecord::*field;
  uint8_t value;
};
// The stored values do not follow the order on the screen: HP, EPSON and IBM are 2, 1 and 0, and
// OFF is 0 although it stands last. Each code and each pair of field and value occurs once, so the
// table can be read both ways.
constexpr FieldChoice kChoices[] = {
    {101, &SetupRecord::PrinterType, 2},   {102, &SetupRecord::PrinterType, 1},
    {103, &SetupRecord::PrinterType, 0},   {109, &SetupRecord::PrinterType, 3},
    {111, &SetupRecord::PaletteNumber, 1}, {112, &SetupRecord::PaletteNumber, 2},
    {113, &SetupRecord::PaletteNumber, 3}, {114, &SetupRecord::PaletteNumber, 4},
    {115, &SetupRecord::PaletteNumber, 5}, {116, &SetupRecord::PaletteNumber, 6},
    {117, &SetupRecord::PaletteNumber, 7}, {124, &SetupRecord::PrinterPort, 1},
    {125, &SetupRecord::PrinterPort, 2},   {134, &SetupRecord::SwitchPort, 1},
    {135, &SetupRecord::SwitchPort, 2},    {136, &SetupRecord::SwitchPort, 0},
    {141, &SetupRecord::SwitchModel, 0},   {142, &SetupRecord::SwitchModel, 1},
    {143, &SetupRecord::SwitchModel, 2},
};

// The item code that shows a field's value; 0 for a value no item shows.
int CodeFor(uint8_t SetupRecord::*field, uint8_t value) {
  // The field is compared as well as the value, because values repeat between fields: 1 is EPSON
  // in PrinterType and PALETTE 1 in PaletteNumber, giving 102 and 111.
  for (const FieldChoice& c : kChoices)
    if (c.field == field && c.value == value) return c.code;
  return 0;
}

// A value without an item leaves its group as it was.
void Preselect(RadioItem* items, uint8_t SetupRecord::*field) {
  const int code = CodeFor(field, Setup.*field);
  if (code != 0) SelectRadioItem(items, code);
}

// The item lists and the check box outlive the dialog, so they are set from Setup on each run;
// after a cancel they would otherwise still show the discarded choices.
void PreselectFromSetup() {
  Preselect(PrinterItems, &SetupRecord::PrinterType);
  Preselect(PaletteItems, &SetupRecord::PaletteNumber);
  Preselect(ModelItems, &SetupRecord::SwitchModel);
  Preselect(PrinterPortItems, &SetupRecord::PrinterPort);
  Preselect(SwitchPortItems, &SetupRecord::SwitchPort);
  FormFeedBox.checked = Setup.FormFeed != 0 ? 1 : 0;
}

struct Caption {
  int x, y;
  const char* text;
};
// Here x comes first, the reverse of the item lists: COLORS at 149, 30 stands above the palette
// items at row 45, column 145.
constexpr Caption kCaptions[] = {
    {24, 30, "PRINTER"}, {149, 30, "COLORS"}, {269, 30, "AMPLI&SWITCH"}, {269, 110, "TTL CONTROL"}};

void ShowDialog() {
  ShowWindow(DiskSetupWindow);
  DrawFrameIcons(DiskSetupWindow, true, false);
  DrawDiskSetupLabels();
}

void OpenHelp() {
  HelpTopic("DiskSetup");
  ShowDialog();
}

}  // namespace

ControlRecord DiskSetupControls[9] = {
    {PushButton, 215, 70, TabStop | Default | Enabled, &OkButton, 'K'},
    {RadioGroup, 0, 0, TabStop | Enabled, PrinterPortItems, 0},
    {CheckBox, 125, 24, TabStop | Enabled, &FormFeedBox, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, PrinterItems, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, PaletteItems, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, ModelItems, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, SwitchPortItems, 0},
    {LatchButton, 215, 230, TabStop | Enabled, &CancelButton, 'C'},
    EndOfControls(),
};

WindowRecord DiskSetupWindow{
    120, 125, 245, 380, "SETUP WINDOW", 0, DiskSetupControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void DrawDiskSetupLabels() {
  // The pointer is hidden while the text is drawn and shown again at the end; its state is a
  // counter, so the two calls must stay paired.
  HidePointer();
  gfx::SetColor(TextColour);
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  const int left = DiskSetupWindow.left, top = DiskSetupWindow.top;
  for (const Caption& c : kCaptions) gfx::OutTextXY(left + c.x, top + c.y, c.text);
  char address[40] = "I/O ADDRESS DETECTED: ";
  std::strcat(address, BoardBase() == kPrimaryBoardBase ? "300 HEX" : "310 HEX");
  gfx::OutTextXY(left + 24, top + 195, address);
  ShowPointer();
}

void RunDiskSetup() {
  const SetupRecord saved = Setup;
  PreselectFromSetup();
  ShowDialog();
  bool done = false;
  while (!done) {
    EventStep(DiskSetupWindow);
    bool restore = false, redrawn = false;
    const int16_t code = DiskSetupWindow.resultCode;
    switch (DiskSetupWindow.resultKind) {
      case LeftClick:
        restore = HitCloseIcon(DiskSetupWindow);
        redrawn = !restore && HitHelpIcon(DiskSetupWindow);
        break;
      case KeyPress:
        // The cast lets a key word of 0x8000 or above, which is negative in the int16_t code,
        // compare by its 16 bits.
        restore = static_cast<uint16_t>(code) == platform::kKeyEsc;
        redrawn = static_cast<uint16_t>(code) == kKeyCtrlF1;
        break;
      case Command:
        // Code 113 stores 3 in PaletteNumber, and ApplyPalette below shows it at once. The form
        // feed, O&k and cancel codes match no row and are handled after this loop.
        for (const FieldChoice& c : kChoices)
          if (c.code == code) Setup.*c.field = c.value;
        if (code == kFormFeedCode) Setup.FormFeed = FormFeedBox.checked ? 1 : 0;
        if (code == kSetupOkCode) {
          done = true;
          // The switch box and the printer are set up with the new values only on this path; a
          // cancelled dialog makes neither call.
          RestoreSwitchOutput();
          PrinterSetup();
        }
        if (code == kSetupCancelCode) restore = true;
        ApplyPalette(Setup.PaletteNumber);
        break;
      default:
        break;
    }
    if (redrawn) OpenHelp();
    if (restore) {
      Setup = saved;
      done = true;
    }
    FinishEventStep(DiskSetupWindow);
    // The window drawn again after help starts afresh, focus mark included, as when it opened;
    // the finished step would otherwise go straight back to waiting.
    if (redrawn) DiskSetupWindow.phase = PhaseStart;
  }
  // After a cancel Setup holds the old palette number again, but the screen may still show the one
  // tried last.
  ApplyPalette(Setup.PaletteNumber);
}
