// toolkit-gallery [OUTDIR]: windows built from static tables that use every control kind, a
// menu bar with an open pull-down, a message box, a prompt and a progress box. With OUTDIR (or
// without a display) each screen is written there as a PNG, driven by keys pushed into the
// BIOS ring; otherwise the screens run live in a window, Esc going on to the next one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "tool_command_line.h"
#include "toolkit/toolkit.h"

namespace {

using namespace toolkit;

// The setup's default palette (number 4).
constexpr uint8_t kPalette4[16] = {0x00, 0x00, 0x3B, 0x18, 0x08, 0x03, 0x3E, 0x07,
                                   0x38, 0x23, 0x24, 0x3F, 0x3F, 0x00, 0x37, 0x3F};

// ---- the main-menu screen -------------------------------------------------------------------

char kDiskTitle[] = "&Disk";
char kMkdir[] = " &Mkdir ";
char kChdir[] = " C&hdir ";
char kSetup[] = " Set&up ";
char kCalibration[] = " &Calibration ";
char kExit[] = " E&xit ";
// Each item carries its flags, its text, the command it sends and a last field left at 0. The list
// has no stored length: the kMenuItemEnd entry closes it, so it must stay last. Command 25 of Exit
// is one of the codes Leaves takes as the end of a screen.
MenuItem DiskItems[] = {{0, kMkdir, 22, 0}, {0, kChdir, 23, 0},
                        {0, kSetup, 24, 0}, {0, kCalibration, 21, 0},
                        {0, kExit, 25, 0},  {kMenuItemEnd, nullptr, 0, 0}};

char kFftTitle[] = "&FFT";
char kSineTitle[] = "&Sinusoidal";
char kFreq[] = "  &FreqResponse ";
char kImpedance[] = "  &Impedance    ";
char kParameters[] = "  &Parameters   ";
char kDistortion[] = "  &Distortion   ";
char kPolar[] = "  P&olar        ";
// The flags start at 0 here and MenuScreen sets two of them by command number: 71 becomes checked
// and 74 disabled. Renumbering an item therefore means changing those calls too.
MenuItem SineItems[] = {{0, kFreq, 70, 0},       {0, kImpedance, 71, 0},
                        {0, kParameters, 72, 0}, {0, kDistortion, 73, 0},
                        {0, kPolar, 74, 0},      {kMenuItemEnd, nullptr, 0, 0}};

char kToolsTitle[] = "&Tools";
char kGenLev[] = "&GenLev    ";
char kLcMeter[] = "&LCMeter   ";
char kScope[] = "&Scope     ";
MenuItem ToolItems[] = {{0, kGenLev, 100, 0},
                        {0, kLcMeter, 101, 0},
                        {0, kScope, 102, 0},
                        {kMenuItemEnd, nullptr, 0, 0}};
char kQcTitle[] = "&QC";

MenuData DiskMenu{kDiskTitle, DiskItems, 0, 0, 0, 0, kNoHighlight, 0};
// A title without a pull-down: the item list is null and kMenuDirectCommand marks that the title
// itself sends the command, here 50.
MenuData FftMenu{kFftTitle, nullptr, kMenuDirectCommand, 50, 0, 0, kNoHighlight, 0};
MenuData SineMenu{kSineTitle, SineItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData ToolMenu{kToolsTitle, ToolItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData QcMenu{kQcTitle, nullptr, kMenuDirectCommand, 40, 0, 0, kNoHighlight, 0};

char kMenuHint[] = "Menu titles in the bar; QC is not enabled and shows grey.";
// The two numbers after the kind are the row and the column, in pixels. QcMenu has TabStop but not
// Enabled, which is what makes its title grey. EndOfControls must close the table, since the
// window record holds only a pointer to it and no count.
ControlRecord MenuControls[] = {
    {MenuTitle, 34, 10, Enabled, &DiskMenu, 'D'},
    {MenuTitle, 34, 68, Enabled, &FftMenu, 'F'},
    {MenuTitle, 34, 118, Enabled, &SineMenu, 'S'},
    {MenuTitle, 34, 224, Enabled, &ToolMenu, 'T'},
    {MenuTitle, 34, 290, TabStop, &QcMenu, 'Q'},
    {Label, 440, 20, 0, kMenuHint, 0},
    EndOfControls(),
};
WindowRecord MenuWindow{0, 0, 479, 639, "VARO - TOOLKIT GALLERY", 0, MenuControls, 0, 0, 0, 0, 0,
                        0, 0, 0,   0};

// ---- the controls screen --------------------------------------------------------------------

char kButtonsLabel[] = "Push, latching and repeat buttons:";
char kStart[] = "&Start";
char kMeasure[] = "&Measure";
char kDisabled[] = "Disabled";
char kHold[] = "&Hold";
char kA[] = "&A";
char kB[] = "&B";
char kC[] = "&C";
char kPlus[] = "+";
char kMinus[] = "-";
ButtonData StartButton{80, 15, kStart, 101, 0, 0};
ButtonData MeasureButton{80, 15, kMeasure, 102, 0, 0};
ButtonData DisabledButton{80, 15, kDisabled, 103, 0, 0};
// Hold starts latched (the 1 after its command). A, B and C below share the last value 2, and of
// those three only B starts with a 1.
ButtonData HoldButton{80, 15, kHold, 104, 1, 1};
ButtonData AButton{40, 15, kA, 105, 0, 2};
ButtonData BButton{40, 15, kB, 106, 1, 2};
ButtonData CButton{40, 15, kC, 107, 0, 2};
ButtonData PlusButton{25, 15, kPlus, 108, 0, 0};
ButtonData MinusButton{25, 15, kMinus, 109, 0, 0};

char kFormfeed[] = "&Formfeed";
char kLogSweep[] = "&Log sweep";
char kGreyBox[] = "Grey box";
CheckBoxData FormfeedBox{kFormfeed, 110, 1, 1, 0};
CheckBoxData LogBox{kLogSweep, 111, 0, 1, 0};
CheckBoxData GreyBox{kGreyBox, 112, 1, 1, 0};

char kLpt1[] = "LPT&1";
char kLpt2[] = "LPT&2";
char kOff[] = "&OFF";
// Radio items hold their own row and column, so the RadioGroup records that point here sit at 0,
// 0. One item per group starts selected: OFF here, Internal in ModeItems. The kRadioEnd entry
// closes the list.
RadioItem PortItems[] = {{140, 210, 0, kLpt1, 0, 121, '1'},
                         {160, 210, 0, kLpt2, 0, 122, '2'},
                         {180, 210, 0, kOff, 1, 123, 'O'},
                         {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
char kInternal[] = "&Internal";
char kCurrent[] = "Constant c&urrent";
char kVoltage[] = "Constant &voltage";
RadioItem ModeItems[] = {{140, 330, 0, kInternal, 1, 131, 'I'},
                         {160, 330, 0, kCurrent, 0, 132, 'U'},
                         {180, 330, kRadioDisabled, kVoltage, 0, 133, 'V'},
                         {0, 0, kRadioEnd, nullptr, 0, 0, 0}};

char kNameLabel[] = "NAME:";
char kLevelLabel[] = "LEVEL dB:";
// The edit fields get a pointer to these arrays, so they must be writable arrays and not pointers
// to literals. Both are padded with blanks to eight characters.
char NameBuffer[] = "Woofer  ";
char LevelBuffer[] = "12.5    ";
EditFieldData NameField{NameBuffer, kEditFramed, 113, 0, 0};
EditFieldData LevelField{LevelBuffer, kEditUnderlined, 114, 0, 0};

char kFilesCaption[] = "FILES :";
// Thirty names of 14 bytes each, one after the other; FileList is given the address of the first,
// the stride 14 and the count 30, so these numbers must change together. The names are empty until
// ControlsScreen fills them in.
char FileNames[30][14];
ListBoxData FileList{110, 130, kFilesCaption, &FileNames[0][0], 14, 10, 115, 0, 0, 30, 0, 0};

char kResult[] = "Fs = 38.2 Hz";
BoxedLabelData ResultLabel{kResult, 15, 1, gfx::DefaultFont, 2, 4};
PanelData ResultPanel{170, 40};
char kPanelText[] = "a recessed panel";
char kOk[] = "O&k";
char kCancel[] = "&Cancel";
ButtonData OkButton{80, 15, kOk, 100, 0, 0};
ButtonData CancelButton{80, 15, kCancel, 103, 0, 0};

// The position in this table matters: ControlsScreen sets the focus by index, counting from 0 and
// including labels. Index 2 is Measure, 16 the NAME field and 19 the file list, so a record
// inserted before one of them shifts the number needed there.
ControlRecord GalleryControls[] = {
    {Label, 48, 20, 0, kButtonsLabel, 0},
    {PushButton, 65, 24, TabStop | Default | Enabled, &StartButton, 'S'},
    {PushButton, 65, 124, TabStop | Enabled, &MeasureButton, 'M'},
    {PushButton, 65, 224, TabStop, &DisabledButton, 0},
    {LatchButton, 65, 324, TabStop | Enabled, &HoldButton, 'H'},
    {LatchButton, 95, 24, Enabled, &AButton, 'A'},
    {LatchButton, 95, 74, Enabled, &BButton, 'B'},
    {LatchButton, 95, 124, Enabled, &CButton, 'C'},
    {RepeatButton, 95, 224, Enabled, &PlusButton, -72},
    {RepeatButton, 95, 259, Enabled, &MinusButton, -80},
    {CheckBox, 140, 20, TabStop | Enabled, &FormfeedBox, 'F'},
    {CheckBox, 160, 20, TabStop | Enabled, &LogBox, 'L'},
    {CheckBox, 180, 20, TabStop, &GreyBox, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, PortItems, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, ModeItems, 0},
    {Label, 225, 20, 0, kNameLabel, 0},
    {EditField, 235, 110, TabStop | Enabled, &NameField, 0},
    {Label, 260, 20, 0, kLevelLabel, 0},
    {EditField, 270, 110, TabStop | Enabled, &LevelField, 0},
    {ListBox, 305, 20, TabStop | Enabled, &FileList, 0},
    {BoxedLabel, 305, 250, 0, &ResultLabel, 0},
    {Panel, 345, 250, 0, &ResultPanel, 0},
    {Label, 360, 270, 0, kPanelText, 0},
    {PushButton, 405, 380, TabStop | Enabled, &OkButton, 'K'},
    {PushButton, 405, 480, TabStop | Enabled, &CancelButton, 'C'},
    EndOfControls(),
};
WindowRecord GalleryWindow{15, 15, 445, 610, "CONTROL GALLERY", 0, GalleryControls, 0, 0, 0, 0, 0,
                           0,  0,  0,   0};

// ---- driving ----------------------------------------------------------------------------------

std::string OutDir;
bool Headless = false;
// The one picture waiting to be taken; an empty name means none. GalleryIdle takes it and then
// pushes KeyAfterShot, where 0 stands for no key.
std::string PendingShot;
uint16_t KeyAfterShot = 0;
int ShotsWritten = 0;

// Photographs the screen as it stands at the call. Only a written file is counted, and main turns
// a headless run with a count of zero into exit status 1.
void Shoot(const std::string& name) {
  const std::string path = OutDir + "/" + name;
  if (platform::SaveScreenshot(path)) {
    ++ShotsWritten;
    std::printf("toolkit-gallery: %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "toolkit-gallery: cannot write %s\n", path.c_str());
  }
}

// An enlarged crop of the screen, for looking at icons pixel by pixel.
void ShootZoomed(const std::string& name, int x0, int y0, int width, int height, int zoom) {
  const std::vector<uint32_t> screen = platform::RenderScreenRgb(false);
  std::vector<uint32_t> out(static_cast<size_t>(width * zoom) * height * zoom);
  for (int y = 0; y < height * zoom; ++y) {
    for (int x = 0; x < width * zoom; ++x) {
      // Dividing by the zoom repeats each source pixel in a zoom by zoom square: at zoom 8, output
      // columns 16 to 23 all read column x0 + 2. Nothing is clipped, so the crop must lie within
      // the screen.
      out[static_cast<size_t>(y) * width * zoom + x] =
          screen[static_cast<size_t>(y0 + y / zoom) * gfx::kScreenWidth + x0 + x / zoom];
    }
  }
  const std::string path = OutDir + "/" + name;
  if (platform::WritePng(path, out.data(), width * zoom, height * zoom)) {
    ++ShotsWritten;
    std::printf("toolkit-gallery: %s\n", path.c_str());
  }
}

// Headless, a screen is photographed once its waiting loop has used up the pushed keys.
void GalleryIdle() {
  // Keys still waiting mean the screen has not reached the state to be shown, so the picture is
  // put off to a later idle call.
  if (PendingShot.empty() || KeyWaiting()) return;
  Shoot(PendingShot);
  // Cleared before the key goes out, so that one request gives one picture and one key; otherwise
  // the next idle call would shoot and push again.
  PendingShot.clear();
  if (KeyAfterShot != 0) PushKey(KeyAfterShot);
}

// Call this before entering the loop that is to be photographed. There is a single slot, so a
// second request made before the first is served replaces it. In a live run nothing is recorded,
// and the user's own keys move the screens on.
void ShootWhenIdle(const std::string& name, uint16_t thenKey) {
  if (!Headless) return;
  PendingShot = name;
  KeyAfterShot = thenKey;
}

void PushKeys(std::initializer_list<uint16_t> keys) {
  if (!Headless) return;
  for (uint16_t k : keys) PushKey(k);
}

// Judges the result the last EventStep left in the window. Codes 100 and 103 are the OK and Cancel
// buttons of the gallery, 25 is Exit in the Disk menu. Command 0, sent when a pull-down is closed
// with Esc, does not match and keeps the menu screen running.
bool Leaves(const WindowRecord& w) {
  if (platform::QuitRequested()) return true;
  if (w.resultKind == KeyPress && w.resultCode == static_cast<int16_t>(platform::kKeyEsc))
    return true;
  return w.resultKind == Command &&
         (w.resultCode == 100 || w.resultCode == 103 || w.resultCode == 25);
}

// The result is read between EventStep and FinishEventStep. Leaving the loop skips the
// FinishEventStep inside it, so the one after the loop completes the last step.
void RunWindow(WindowRecord& w) {
  while (true) {
    EventStep(w);
    if (Leaves(w)) break;
    FinishEventStep(w);
  }
  FinishEventStep(w);
}

void MenuScreen() {
  // Set before the window is shown and the pull-down opened, so that the picture has a checked and
  // a disabled item.
  SetMenuItemFlags(SineItems, 71, kMenuItemChecked);
  SetMenuItemFlags(SineItems, 74, kMenuItemDisabled);
  ShowWindow(MenuWindow);
  // Open "&Sinusoidal" with its hot key and walk down to the checked item.
  PushKeys({0x1F73, platform::ScanKey(platform::kScanDown)});
  ShootWhenIdle("menu-pulldown.png", platform::kKeyEsc);
  // Esc closes the pull-down with command 0; a second Esc leaves the screen.
  while (true) {
    EventStep(MenuWindow);
    if (Leaves(MenuWindow)) break;
    // The second half of the headless script. The idle hook shoots the open pull-down and pushes
    // Esc; that arrives here as command 0, which asks for the picture of the closed menu and
    // another Esc. With no pull-down open, that Esc comes back as a key press and Leaves ends the
    // loop.
    if (Headless && MenuWindow.resultKind == Command && MenuWindow.resultCode == 0) {
      ShootWhenIdle("menu-closed.png", platform::kKeyEsc);
    }
    FinishEventStep(MenuWindow);
  }
  FinishEventStep(MenuWindow);
}

void ControlsScreen() {
  // The names run from CURVE01.IMP to CURVE30.IMP: eleven characters and the terminating zero,
  // which fits the 14 bytes of a slot.
  for (int i = 0; i < 30; ++i) std::snprintf(FileNames[i], 14, "CURVE%02d.IMP", i + 1);
  ShowWindow(GalleryWindow);
  // The frame icons and the scroll bar are drawn by separate calls, so they are repeated after
  // each DrawWindow below.
  DrawFrameIcons(GalleryWindow, true, true);
  DrawScrollBar(GalleryWindow, 30);
  // Focus the Measure button so that the default Start shows its emphasis next to it.
  GalleryWindow.focus = GalleryWindow.newFocus = 2;
  ShootWhenIdle("controls.png", platform::kKeyEsc);
  RunWindow(GalleryWindow);
  // Taken directly, not through the idle hook: the loop has ended, but the window is still on the
  // screen. The right-hand crop starts 40 pixels before the window's right edge.
  if (Headless) {
    ShootZoomed("icons-left-zoom.png", GalleryWindow.left, GalleryWindow.top, 60, 24, 8);
    ShootZoomed("icons-right-zoom.png", GalleryWindow.left + GalleryWindow.width - 40,
                GalleryWindow.top, 40, 60, 8);
  }

  // The list focused and scrolled, a field being edited.
  DrawWindow(GalleryWindow);
  DrawFrameIcons(GalleryWindow, true, true);
  DrawScrollBar(GalleryWindow, 30);
  GalleryWindow.focus = GalleryWindow.newFocus = 19;
  // Twelve steps down a list of thirty names. A standard BIOS ring holds fifteen keys, so the
  // batch fits; Esc is not among them but follows from the idle hook once they are used up and the
  // picture is taken.
  PushKeys({platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown),
            platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown),
            platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown),
            platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown),
            platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown),
            platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown)});
  ShootWhenIdle("controls-list.png", platform::kKeyEsc);
  RunWindow(GalleryWindow);

  // Index 16 is the NAME field, so the keys pushed below go into NameBuffer.
  GalleryWindow.focus = GalleryWindow.newFocus = 16;
  DrawWindow(GalleryWindow);
  DrawFrameIcons(GalleryWindow, true, true);
  DrawScrollBar(GalleryWindow, 30);
  PushKeys({0x1177, 0x1F73,
            platform::ScanKey(platform::kScanEnd)});  // "ws" typed over the selection, then End
  ShootWhenIdle("controls-edit.png", platform::kKeyEsc);
  RunWindow(GalleryWindow);
}

// Writable, because the prompt edits it in place: BoxScreens passes it as the second text line and
// prints it after the answer.
char PromptBuffer[] = "WOOFER1 ";

// MessageBox returns only when answered, so its pictures are requested beforehand and taken by the
// idle hook while it waits. The progress box has no such wait and is photographed directly.
void BoxScreens() {
  DrawWindow(GalleryWindow);
  if (Headless) {
    // Enter takes the default button, which kBoxDefaultNo makes No.
    ShootWhenIdle("message.png", platform::kKeyEnter);
  }
  int16_t answer = MessageBox(kBoxYes | kBoxNo | kBoxCancel | kBoxDefaultNo, "SAVE CURVE",
                              "The curve was changed.", "Save it before leaving?", true, -1, -1);
  std::printf("toolkit-gallery: message box answered %d\n", answer);
  // Shows whether the window beneath came back intact after the box closed.
  if (Headless) Shoot("message-restored.png");

  ShootWhenIdle("prompt.png", platform::kKeyEnter);
  answer = MessageBox(0x8019, "FILE NAME", "Name of the curve file:", PromptBuffer, true, -1, -1);
  std::printf("toolkit-gallery: prompt answered %d with \"%s\"\n", answer, PromptBuffer);

  // A length-prefixed string without a terminating zero: the leading 17 counts the characters that
  // follow, so it must change with the text.
  const uint8_t text[] = {17,  'M', 'e', 'a', 's', 'u', 'r', 'i', 'n',
                          'g', ' ', 's', 'w', 'e', 'e', 'p', '.', '.'};
  ProgressBox(text, 0, ProgressOpen);
  // Thirteen updates, 0 to 60 in steps of 5, leaving the bar partly filled for the picture. Live,
  // the pauses of 60 ms add up to 780 ms; headless there are none.
  for (int percent = 0; percent <= 60; percent += 5) {
    ProgressBox(text, static_cast<int16_t>(percent), ProgressUpdate);
    machine::TheClock().DelayMs(Headless ? 0 : 60);
  }
  if (Headless) {
    Shoot("progress.png");
  } else {
    // Keeps the finished bar in view until a key is pressed, as the box would otherwise close at
    // once.
    ReadKey();
  }
  ProgressBox(text, 0, ProgressClose);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words = tool::Words(
      argc, argv, "toolkit-gallery", "usage: toolkit-gallery [OUTDIR]\n", 1,
      "\nShows windows that use every control kind, a menu, a message box, a prompt and a\n"
      "progress box: live in a window (Esc goes on to the next), or as PNG files in OUTDIR\n"
      "(default toolkit-gallery) when a directory is named or there is no display.\n");
  const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  // A named directory forces PNG output even where a display exists. A live run therefore always
  // has the default OutDir, which is ready if the window cannot be opened.
  Headless = !words.empty() || !haveDisplay;
  OutDir = !words.empty() ? words[0] : "toolkit-gallery";
  const machine::ClockMode mode = Headless ? machine::ClockMode::Fast : machine::ClockMode::Paced;
  platform::ResetPlatform({mode, mode});
  std::string why;
  if (!Headless && !platform::OpenDisplay({.headless = false, .scale = 2, .sound = true}, &why)) {
    std::printf("toolkit-gallery: no window (%s); writing PNG files instead\n", why.c_str());
    Headless = true;
  }
  // Tests Headless again because a failed OpenDisplay has just set it. The error code only keeps
  // create_directories from throwing; a directory that cannot be made shows up later as pictures
  // that cannot be written.
  if (Headless) {
    std::error_code error;
    std::filesystem::create_directories(OutDir, error);
  }
  gfx::InitGraph();
  gfx::SetAllPalette(kPalette4);
  InputCheckOff = true;
  MouseReset();
  // Must be in place before the first screen: headless, the hook is what pushes the closing keys,
  // and the loops would wait for ever without it. Live, it finds no pending picture and returns at
  // once.
  SetIdleHook(&GalleryIdle);

  MenuScreen();
  // A quit request makes Leaves end the current loop, and these tests then skip the remaining
  // screens.
  if (!platform::QuitRequested()) ControlsScreen();
  if (!platform::QuitRequested()) BoxScreens();

  SetIdleHook(nullptr);
  if (!Headless) platform::CloseDisplay();
  if (Headless)
    std::printf("toolkit-gallery: %d screenshots in %s\n", ShotsWritten, OutDir.c_str());
  // Some pictures missing still gives 0; only a headless run that wrote none gives 1. A full run
  // writes eleven: two of the menu, five of the controls and four of the boxes.
  return Headless && ShotsWritten == 0 ? 1 : 0;
}
