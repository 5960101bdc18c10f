/*
 * Builds MeasurementScreen records from PanelScreen descriptions, so that module screens share one
 * row of buttons, one graph panel with a status line, and one way to save, load and export. The
 * handlers take no arguments and reach the running screen's panel through
 * CurrentMeasurementScreen, so they work only while RunMeasurementScreen runs. Most changes end in
 * RedrawPanel, which paints the whole panel again. The file functions work from a ModuleFiles
 * record whose callbacks supply and take the data.
 */
#include "measurements/screen/panel_screen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "modules/files/file_dialogs.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// A name buffer needs room for nine bytes: these eight characters and the closing zero.
constexpr int kNameLength = 8;

// A code links a button to its handler: it is given in the ButtonData, comes back as the window's
// result code and is looked up in kButtons.
enum : uint8_t {
  kGoCode = 1,
  kPrintCode = 2,
  kHelpCode = 3,
  kExitCode = 4,
  kSettingsCode = 5,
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

// Position of the Sett button in PanelControls; it must follow when the rows are reordered.
constexpr int kSettEntry = 1;
ControlRecord PanelControls[] = {
    {PushButton, 452, 40, TabStop | Default | Enabled, &GoButton, 'G'},
    {PushButton, 452, 140, TabStop | Enabled, &SettButton, 'S'},
    {PushButton, 452, 240, TabStop | Enabled, &PrintButton, 'P'},
    {PushButton, 452, 340, TabStop | Enabled, &HelpButton, 'H'},
    {PushButton, 452, 520, TabStop | Enabled, &ExitButton, 'X'},
    EndOfControls(),
};

// panel is null by default, so these handlers fit only records that set it, as
// PanelMeasurementScreen does.
const PanelScreen& Panel() {
  return *CurrentMeasurementScreen().panel;
}

// Clearing first removes the rest of a longer old name and leaves the closing zero. Longer text is
// cut: MEASUREMENT becomes MEASUREM.
void SetName(char* name, const std::string& text) {
  std::memset(name, 0, kNameLength + 1);
  std::memcpy(name, text.data(), std::min<size_t>(text.size(), kNameLength));
}

void Refused(const char* what, const std::string& fileName, const std::string& reason) {
  const std::string line = std::string(what) + " " + fileName;
  ShowWarning(line.c_str(), reason.c_str());
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // char above 127 may have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The bar is painted even without a text, so an old status does not stay behind.
void DrawStatus(const PanelScreen& p) {
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetFillStyle(gfx::SolidFill, 5);
  gfx::Bar(kPanelX0, 431, kPanelX1, 446);
  gfx::SetColor(1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  const std::string text = p.statusText ? p.statusText() : std::string();
  gfx::OutTextXY(kPanelX0 + 6, 435, text.c_str());
}

// ---- the frame's slots ----

void EnterPanel() {
  // The controls are shared by all panel screens, so the flags must be set both ways on each
  // entry; otherwise a button hidden for one screen would stay hidden for the next.
  PanelControls[kSettEntry].flags = Panel().settings ? (TabStop | Enabled) : Hidden;
}
void RedrawRunningPanel() {
  RedrawPanel(Panel());
}
void Go() {
  // A true result from go drops the old file name, so the data shows as NONAME until it is saved
  // or another file is loaded. The panel is redrawn either way.
  if (Panel().go && Panel().go() && Panel().files.name) SetName(Panel().files.name, "NONAME");
  RedrawRunningPanel();
}
void Settings() {
  if (Panel().settings) Panel().settings();
  RedrawRunningPanel();
}
void Save() {
  // The beep means only that there is nothing to save; a cancel or a notice already shown comes
  // back as true.
  if (!SaveModuleFile(Panel().files)) ErrorBeep();
}
void Load() {
  if (LoadModuleFile(Panel().files)) RedrawRunningPanel();
}
void ExportText() {
  if (!ExportModuleText(Panel().files)) ErrorBeep();
}
const char* DataName() {
  return Panel().files.name ? Panel().files.name : "";
}

constexpr ScreenButton kButtons[] = {
    {kGoCode, Go},
    {kSettingsCode, Settings},
    {kPrintCode, PrintCurrentScreen},
    {kHelpCode, HelpForCurrentScreen},
    {kExitCode, LeaveMeasurementScreen},
};

}  // namespace

MeasurementScreen PanelMeasurementScreen(const char* title, const char* helpTopic,
                                         MeasurementKind kind, std::span<const ScreenKey> keys,
                                         const PanelScreen& panel, void (*markerBy)(int step)) {
  // The record keeps pointers to the texts, keys and panel, so these must outlive the run. Since
  // levelShown and changed both redraw the panel, a screen's own key handlers need not draw.
  return {.title = title,
          .helpTopic = helpTopic,
          .kind = kind,
          .controls = PanelControls,
          .buttons = kButtons,
          .keys = keys,
          .enter = EnterPanel,
          .shown = RedrawRunningPanel,
          .redraw = RedrawRunningPanel,
          .levelShown = RedrawRunningPanel,
          .changed = RedrawRunningPanel,
          .markerBy = markerBy,
          .files = {Save, Load, ExportText},
          .name = DataName,
          .paperColour = kPanelColour,
          .settingsSlot = kSineModuleSettings,
          .level = {&OutputLevelDb, true},
          .panel = &panel};
}

// False means only that there is no valid data. A cancelled dialog, a refused replacement and a
// failed write all return true, and the stored name changes only once the file is written.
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
  if (!MayWriteFile(path, fileName)) return true;
  if (!f.save(path.c_str())) {
    Refused("Cannot save", fileName, "the disk refused the file");
    return true;
  }
  SetName(f.name, base);
  return true;
}

// Unlike the save, true here means that new data was loaded; a cancel or a refused file returns
// false and keeps the old name.
bool LoadModuleFile(const ModuleFiles& f) {
  const std::string fileName = ChooseFileDialog(ListJobFiles({f.extension}));
  if (fileName.empty()) return false;
  std::string why;
  if (!f.load(JobFilePath(fileName).c_str(), why)) {
    // load must phrase its reason so that it reads on after "It".
    Refused("Cannot load", fileName, "It " + why);
    return false;
  }
  // The name ends at the first dot: ROOM1.XYZ gives ROOM1. Without a dot the whole text is taken.
  SetName(f.name, fileName.substr(0, fileName.find('.')));
  return true;
}

// As with the save, false stands only for missing data; after a failed write the notice has been
// shown and the result is true.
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

void RedrawPanel(const PanelScreen& p) {
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetColor(FrameBandColour);
  gfx::Rectangle(kPanelX0, kPanelY0, kPanelX1, kPanelY1);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(kPanelX0 + 1, kPanelY0 + 1, kPanelX1 - 1, kPanelY1 - 1);
  // drawGraph works in coordinates that start at the panel's inner corner, and clipping keeps its
  // curves off the frame.
  gfx::SetViewPort(kPanelX0 + 1, kPanelY0 + 1, kPanelX1 - 1, kPanelY1 - 1, true);
  if (p.drawGraph) p.drawGraph();
  // drawGraph may leave its own viewport, line style and write mode, so plain full-screen drawing
  // is restored before the status line and later drawing.
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetWriteMode(gfx::CopyPut);
  DrawStatus(p);
}
