#include "measurements/screen/measurement_screen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "dialogs/switch_box.h"
#include "modules/files/file_dialogs.h"
#include "modules/generator/generator_level.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

using platform::kKeyAltP, platform::kKeyCtrlF1, platform::kKeyF10, platform::kKeyF3,
    platform::kKeyF5, platform::kKeyF6, platform::kKeyF7, platform::kKeyF8, platform::kKeyShiftF2,
    platform::kKeyShiftF4, platform::kKeyShiftF7, platform::kKeyShiftF8;
constexpr int kNameLength = 8;

enum : uint8_t {
  kGoCode = 1,
  kPrintCode = 2,
  kHelpCode = 3,
  kExitCode = 4,
  kSettingsCode = 5,
  kSaveCode = 6,
  kLoadCode = 7,
};

char kGoLabel[] = "&Go";
char kSettLabel[] = "&Sett";
char kPrintLabel[] = "&Print";
char kHelpLabel[] = "&Help";
char kExitLabel[] = "E&xit";
ButtonData GoButton{80, 18, kGoLabel, kGoCode, 0, 0};
ButtonData SettButton{80, 18, kSettLabel, kSettingsCode, 0, 0};
ButtonData PrintButton{80, 18, kPrintLabel, kPrintCode, 0, 0};
ButtonData HelpButton{80, 18, kHelpLabel, kHelpCode, 0, 0};
ButtonData ExitButton{80, 18, kExitLabel, kExitCode, 0, 0};

constexpr int kSettEntry = 1;
ControlRecord ScreenControls[] = {
    {PushButton, 452, 40, TabStop | Default | Enabled, &GoButton, 'G'},
    {PushButton, 452, 140, TabStop | Enabled, &SettButton, 'S'},
    {PushButton, 452, 240, TabStop | Enabled, &PrintButton, 'P'},
    {PushButton, 452, 340, TabStop | Enabled, &HelpButton, 'H'},
    {PushButton, 452, 520, TabStop | Enabled, &ExitButton, 'X'},
    EndOfControls(),
};
WindowRecord ScreenWindow{0, 0, 479, 639, nullptr, 0, ScreenControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void DrawStatus(const ModuleScreen& s) {
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetFillStyle(gfx::SolidFill, 5);
  gfx::Bar(kPanelX0, 431, kPanelX1, 446);
  gfx::SetColor(1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  const std::string text = s.statusText ? s.statusText() : std::string();
  gfx::OutTextXY(kPanelX0 + 6, 435, text.c_str());
}

void ChangeLevel(float db) {
  OutputLevelDb = std::clamp(OutputLevelDb + db, -63.0f, 12.0f);
  SetOutputLevel(OutputLevelDb);
}

void SetName(char* name, const std::string& text) {
  std::memset(name, 0, kNameLength + 1);
  std::memcpy(name, text.data(), std::min<size_t>(text.size(), kNameLength));
}

void Refused(const char* what, const std::string& fileName, const std::string& reason) {
  const std::string line = std::string(what) + " " + fileName;
  ShowWarning(line.c_str(), reason.c_str());
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void Print(const ModuleScreen& s) {
  char comment[] = "";
  char name[16] = {};
  for (int i = 0; i < kNameLength && s.files.name && s.files.name[i]; ++i)
    name[i] = s.files.name[i];
  PrintScreen(kPanelX0, kPanelY0, kPanelX1, kPanelY1, kPanelColour, s.kind, comment, name, "");
  if (Setup.FormFeed) PrintFollowUp();
}

// The code a key or a click of the screen's own stands for; 0 for the module's keys.
int CodeOf(const WindowRecord& w) {
  const int16_t kind = w.resultKind;
  if (kind == Command) return w.resultCode;
  if (kind == LeftClick || kind == LeftDrag || kind == DoubleClick) {
    if (HitLoadIcon(w)) return kLoadCode;
    if (HitSaveIcon(w)) return kSaveCode;
    if (HitPrintIcon(w)) return kPrintCode;
    if (HitHelpIcon(w)) return kHelpCode;
    if (HitCloseIcon(w)) return kExitCode;
    return 0;
  }
  if (kind != KeyPress) return 0;
  switch (static_cast<uint16_t>(w.resultCode)) {
    case platform::kKeyEsc:
      return kExitCode;
    case platform::kKeyEnter:
      return kGoCode;
    case kKeyCtrlF1:
      return kHelpCode;
    case kKeyAltP:
      return kPrintCode;
    case platform::kKeyF2:
      return kSaveCode;
    case kKeyF3:
      return kLoadCode;
    default:
      return 0;
  }
}

// The keys every module answers alike that need no code of the screen's; true when it was one.
bool CommonKey(uint16_t key, bool& redraw) {
  switch (key) {
    case platform::kKeyF1:
      ModuleF1Service();
      return true;
    case platform::kKeyF4:
      GeneratorLevelDialog(ModuleSettings[kSineModuleSettings], 1);
      redraw = true;
      return true;
    case kKeyF5:
      ChangeDirectoryDialog();
      return true;
    case kKeyF6:
      MakeDirectoryDialog();
      return true;
    case kKeyShiftF4:
      RunSwitchDialog();
      return true;
    case kKeyF7:
    case kKeyF8:
      ChangeLevel(key == kKeyF7 ? -1.0f : 1.0f);
      redraw = true;
      return true;
    case kKeyShiftF7:
    case kKeyShiftF8:
      ChangeLevel(key == kKeyShiftF7 ? -0.1f : 0.1f);
      redraw = true;
      return true;
    case kKeyF10:
      if (InputRange > -4) SetInputRange(--InputRange);
      redraw = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

void ModuleNotice(const char* line1, const char* line2) {
  MessageBox(kBoxOk | kBoxDefaultOk, "VARO", line1, line2, true, -1, -1);
}

bool SaveModuleFile(const ModuleFiles& f) {
  if (!f.valid || !f.valid()) return false;
  std::string base;
  bool option = false;
  if (!SaveNameDialog(f.name, nullptr, base, option)) return true;
  const std::string fileName = base + "." + f.extension;
  const std::string path = JobFilePath(fileName);
  if (!EnsureJobFolder()) {
    Refused("Cannot save", fileName, "the job folder cannot be made");
    return true;
  }
  if (dos::FileExists(path.c_str()) && !ConfirmReplace(fileName)) return true;
  if (!f.save(path.c_str())) {
    Refused("Cannot save", fileName, "the disk refused the file");
    return true;
  }
  SetName(f.name, base);
  return true;
}

bool LoadModuleFile(const ModuleFiles& f) {
  const std::string fileName = ChooseFileDialog(ListJobFiles({f.extension}));
  if (fileName.empty()) return false;
  std::string why;
  if (!f.load(JobFilePath(fileName).c_str(), why)) {
    Refused("Cannot load", fileName, "It " + why);
    return false;
  }
  SetName(f.name, fileName.substr(0, fileName.find('.')));
  return true;
}

bool ExportModuleText(const ModuleFiles& f) {
  if (!f.valid || !f.valid()) return false;
  bool cancelled = false;
  ExportNamePrompt(f.exportName, cancelled, Lower(f.exportExtension).c_str());
  if (cancelled) return true;
  const std::string fileName = std::string(f.exportName) + "." + f.exportExtension;
  const std::string text = f.exportText();
  if (!EnsureJobFolder() || !dos::WriteFile(JobFilePath(fileName).c_str(), text.data(),
                                            static_cast<uint32_t>(text.size())))
    ShowWarning("The text file could not be written", fileName.c_str());
  return true;
}

void RedrawModuleScreen(const ModuleScreen& s) {
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetColor(FrameBandColour);
  gfx::Rectangle(kPanelX0, kPanelY0, kPanelX1, kPanelY1);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(kPanelX0 + 1, kPanelY0 + 1, kPanelX1 - 1, kPanelY1 - 1);
  gfx::SetViewPort(kPanelX0 + 1, kPanelY0 + 1, kPanelX1 - 1, kPanelY1 - 1, true);
  if (s.drawGraph) s.drawGraph();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetWriteMode(gfx::CopyPut);
  DrawStatus(s);
}

void RunModuleScreen(const ModuleScreen& s) {
  ScreenWindow.title = s.title;
  ScreenControls[kSettEntry].flags = s.settings ? (TabStop | Enabled) : Hidden;
  ShowWindow(ScreenWindow);
  DrawFrameIcons(ScreenWindow, true, true);
  RedrawModuleScreen(s);
  while (true) {
    EventStep(ScreenWindow);
    const uint16_t key = static_cast<uint16_t>(ScreenWindow.resultCode);
    const int code = CodeOf(ScreenWindow);
    if (code == kExitCode) break;
    bool redraw = false;
    switch (code) {
      case kGoCode:
        if (s.go && s.go() && s.files.name) SetName(s.files.name, "NONAME");
        redraw = true;
        break;
      case kSettingsCode:
        if (s.settings) s.settings();
        redraw = true;
        break;
      case kPrintCode:
        Print(s);
        break;
      case kHelpCode:
        HelpTopic(s.helpTopic);
        break;
      case kSaveCode:
        if (!SaveModuleFile(s.files)) ErrorBeep();
        break;
      case kLoadCode:
        redraw = LoadModuleFile(s.files);
        break;
      default:
        if (ScreenWindow.resultKind != KeyPress) break;
        if (s.key && s.key(key))
          redraw = true;
        else if (key == kKeyShiftF2) {
          if (!ExportModuleText(s.files)) ErrorBeep();
        } else
          CommonKey(key, redraw);
        break;
    }
    if (redraw) RedrawModuleScreen(s);
    FinishEventStep(ScreenWindow);
  }
  FinishEventStep(ScreenWindow);
  // The whole screen is the module's: the menu draws itself again afterwards.
}
