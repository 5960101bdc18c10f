/*
 * Draws the graph frame, the logarithmic frequency axis and the labels of the MLS windows, and
 * answers the keys, icon clicks, prompts and file writes they share. Events enter at
 * MlsKeyOrClick: a key is tried in the window's own table, then as a marker key, then as a shared
 * one, and a click on the icons before the window's click handler. The marker, shared key and icon
 * functions return true when they took the event, which ends the search. What differs between
 * windows comes in as function pointers that are called without a null check.
 */
#include "measurements/screen/mls_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialogs/notices.h"
#include "dialogs/switch_box.h"
#include "measurements/mls/mls_module.h"
#include "modules/generator/generator_level.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"

using namespace toolkit;

// The bar reaches past the frame into the margins, (10, 38)-(635, 430), so that old axis labels go
// with the old curves.
void ClearMlsGraph() {
  // The pointer is hidden while the pixels under it change; hiding and showing must stay paired.
  HidePointer();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  gfx::SetFillStyle(gfx::SolidFill, kMlsPaper);
  gfx::Bar(kMlsX0 - 60, kMlsY0 - 22, kMlsX1 + 25, kMlsY1 + 30);
  gfx::SetColor(kMlsAxisText);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::Rectangle(kMlsX0, kMlsY0, kMlsX1, kMlsY1);
  ShowPointer();
}

void MlsText(int x, int y, const char* text, int horiz) {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(horiz, gfx::TopText);
  gfx::SetColor(kMlsAxisText);
  gfx::OutTextXY(x, y, text);
  // Justification is shared graphics state, so it goes back to left and top for the next text
  // drawn. The colour and text style stay as set here.
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

// Equal ratios of frequency take equal widths. On an axis from 20 to 20000 Hz between columns 70
// and 610, 200 Hz is one of three decades: 70 + 540 / 3 = 250. All frequencies must be above zero,
// and lowHz and highHz must differ.
int LogAxisX(double hz, double lowHz, double highHz, int x0, int x1) {
  return x0 +
         static_cast<int>(std::lrint((x1 - x0) * std::log(hz / lowHz) / std::log(highHz / lowHz)));
}

void DrawLogFrequencyAxis(double lowHz, double highHz, int x0, int x1, int y0, int y1) {
  static const double kLabels[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  // Nine lines a decade are enough, since ten times one decade is the first line of the next. Grid
  // lines start at 10 Hz, however low lowHz is.
  for (double decade = 10.0; decade <= highHz; decade *= 10.0)
    for (int m = 1; m <= 9; ++m) {
      const double hz = decade * m;
      // Lines at the limits are skipped, as they would fall on the frame; the labels below do
      // include the limits.
      if (hz <= lowHz || hz >= highHz) continue;
      const int x = LogAxisX(hz, lowHz, highHz, x0, x1);
      gfx::SetColor(kMlsGrid);
      gfx::Line(x, y0 + 1, x, y1 - 1);
    }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  for (double hz : kLabels) {
    if (hz < lowHz || hz > highHz) continue;
    char label[16];
    if (hz >= 1000)
      std::snprintf(label, sizeof label, "%gk", hz / 1000);
    else
      std::snprintf(label, sizeof label, "%g", hz);
    MlsText(LogAxisX(hz, lowHz, highHz, x0, x1), y1 + 6, label, gfx::CenterText);
  }
}

void MlsFileStrip(const std::string& name) {
  ShowStatusLine(name.empty() ? "NONAME" : name.c_str(), nullptr);
}

bool PromptNumber(const char* title, const char* question, float& value, float low, float high) {
  char answer[16];
  // %g gives six significant digits, so accepting the text unedited stores the value as shown:
  // 1234.567 becomes 1234.57.
  std::snprintf(answer, sizeof answer, "%-10g", value);
  if (MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, title, question, answer, true,
                 -1, -1) != kOkCode)
    return false;
  char* end = nullptr;
  const float v = std::strtof(answer, &end);
  // The limits themselves are accepted. Without isfinite a NaN would get through, since it is
  // neither below low nor above high.
  if (end == answer || !std::isfinite(v) || v < low || v > high) {
    ErrorBeep();
    return false;
  }
  value = v;
  return true;
}

// name is both the offered text and the result. The answer is trimmed of blanks first, which also
// removes the padding, then checked and put in upper case: " room1 " becomes ROOM1.
bool PromptJobName(const char* title, std::string& name) {
  char answer[10];
  std::snprintf(answer, sizeof answer, "%-8s", name.c_str());
  if (MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, title, "File name:", answer,
                 true, -1, -1) != kOkCode)
    return false;
  std::string n(answer);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(n.begin());
  if (n.empty() || n.find_first_of(".\\/: ") != std::string::npos) {
    ErrorBeep();
    return false;
  }
  name = dos::UpCase(n);
  return true;
}

std::string JobFile(const std::string& name, const char* extension) {
  return JobFolder() + "\\" + name + extension;
}

bool WriteJobFile(const std::string& name, const char* extension, const void* data, size_t bytes) {
  // The folder must exist before the file can be written; if it cannot be made, the write is
  // skipped and the same notice appears.
  if (!EnsureJobFolder() ||
      !dos::WriteFile(JobFile(name, extension).c_str(), data, static_cast<uint32_t>(bytes))) {
    ShowWarning("The file cannot be written:", (name + extension).c_str());
    return false;
  }
  return true;
}

namespace {

using platform::kKeyF7, platform::kKeyF8, platform::kKeyShiftF7, platform::kKeyShiftF8;

struct MarkerKey {
  uint16_t key;
  int step;
};
constexpr MarkerKey kMarkerKeys[] = {{platform::ScanKey(platform::kScanLeft), -1},
                                     {platform::ScanKey(platform::kScanRight), 1},
                                     {platform::ScanKey(0x73), -20},
                                     {platform::ScanKey(0x74), 20}};

struct LevelKey {
  uint16_t key;
  float stepDb;
};
constexpr LevelKey kLevelKeys[] = {
    {kKeyF7, -1.0f}, {kKeyF8, 1.0f}, {kKeyShiftF7, -0.1f}, {kKeyShiftF8, 0.1f}};

}  // namespace

bool MlsMarkerKey(uint16_t key, void (*by)(int step)) {
  for (const MarkerKey& k : kMarkerKeys)
    if (k.key == key) {
      by(k.step);
      return true;
    }
  return false;
}

// Only F4 calls redraw afterwards. A level key changes just the stored MLS level and calls
// levelShown; it sends nothing to the generator itself.
bool MlsSharedKey(uint16_t key, const MlsScreenActions& actions) {
  switch (key) {
    case platform::kKeyF4:
      GeneratorLevelDialog(ModuleSettings[kMlsModuleSettings], 1);
      actions.redraw();
      return true;
    case platform::kKeyF5:
      ChangeDirectoryDialog();
      return true;
    case platform::kKeyF6:
      MakeDirectoryDialog();
      return true;
    case platform::kKeyShiftF4:
      RunSwitchDialog();
      return true;
    default:
      break;
  }
  for (const LevelKey& k : kLevelKeys)
    if (k.key == key) {
      // A level off the tenths is pulled onto them: -20.04 stepped by 0.1 gives -19.9. At a limit,
      // such as 6.0 with F8, the level stays but the key still counts as taken.
      float& level = ModuleMlsSettings.levelDb;
      // Whole tenths, so that ten presses of 0.1 dB make one of 1 dB.
      level = std::clamp(std::round((level + k.stepDb) * 10.0f) / 10.0f, -63.0f, 6.0f);
      actions.levelShown();
      return true;
    }
  return false;
}

bool MlsIconClick(const WindowRecord& window, const MlsScreenActions& actions) {
  // The table is built anew on each call because the actions belong to the window that asks.
  const struct {
    bool (*hit)(const WindowRecord&);
    void (*act)();
  } icons[] = {
      {HitLoadIcon, actions.load}, {HitSaveIcon, actions.save},   {HitPrintIcon, actions.print},
      {HitHelpIcon, actions.help}, {HitCloseIcon, actions.leave},
  };
  for (const auto& icon : icons)
    if (icon.hit(window)) {
      icon.act();
      return true;
    }
  return false;
}

void MlsKeyOrClick(const WindowRecord& w, const MlsInput& input) {
  if (w.resultKind == KeyPress) {
    const uint16_t key = static_cast<uint16_t>(w.resultCode);
    // Own keys return at once, so a window can take over a marker or shared key by listing it.
    for (size_t i = 0; i < input.keyCount; ++i)
      if (input.keys[i].key == key) return input.keys[i].act();
    if (!MlsMarkerKey(key, input.markerBy)) MlsSharedKey(key, *input.shared);
  } else if (w.resultKind == LeftClick || w.resultKind == LeftDrag) {
    if (!MlsIconClick(w, *input.shared)) input.click(w.resultExtra, w.resultCode);
  }
}
