/*
 * Runs one measurement screen at a time from its MeasurementScreen record: it shows the window,
 * then takes an event, acts on it and finishes the step until a handler sets the leaving flag. The
 * shared actions are functions without arguments, so they find the screen through a pointer that
 * is set only during the run. A key is looked up in tables in a fixed order: the screen's own, the
 * marker's, the level's, then the shared ones. A click goes to the icons first and then to the
 * screen's click handler.
 */
#include "measurements/screen/measurement_screen.h"

#include <algorithm>
#include <cmath>

#include "board/board_registers.h"
#include "dialogs/switch_box.h"
#include "modules/files/file_dialogs.h"
#include "modules/generator/generator_level.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// What print takes of every screen: the graph's panel.
constexpr int16_t kPrintX0 = 20, kPrintY0 = 28, kPrintX1 = 619, kPrintY1 = 428;
// A lower InputRange is a more sensitive one; F10 stops stepping down here.
constexpr int16_t kMostSensitiveRange = -4;

// One record serves every screen; RunMeasurementScreen puts in the title and controls each time.
WindowRecord Window{0, 0, 479, 639, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const MeasurementScreen* Current = nullptr;
bool Leaving = false;

// There is no null check, so whatever calls this may run only inside RunMeasurementScreen.
const MeasurementScreen& Screen() {
  return *Current;
}

void Save() {
  Screen().files.save();
}
void Load() {
  Screen().files.load();
}
void ExportText() {
  Screen().files.exportText();
}

void GeneratorPanel() {
  GeneratorLevelDialog(ModuleSettings[Screen().settingsSlot], 1);
  Screen().redraw();
}

void OutputShown() {
  if (Screen().levelShown) Screen().levelShown();
}

// At the limit InputRange stays as it is, but the range is still set again and the level display
// refreshed.
void MoreSensitiveRange() {
  if (InputRange > kMostSensitiveRange) --InputRange;
  SetInputRange(InputRange);
  OutputShown();
}

void LeaveScreen() {
  LeaveMeasurementScreen();
  if (Screen().leave) Screen().leave();
}

constexpr ScreenKey kSharedKeys[] = {
    {platform::kKeyF1, ModuleF1Service},
    {platform::kKeyF2, Save},
    {platform::kKeyF3, Load},
    {platform::kKeyShiftF2, ExportText},
    {platform::kKeyF4, GeneratorPanel},
    {platform::kKeyF5, ChangeDirectoryDialog},
    {platform::kKeyF6, MakeDirectoryDialog},
    {platform::kKeyF10, MoreSensitiveRange},
    {platform::kKeyShiftF4, RunSwitchDialog},
    {platform::kKeyCtrlF1, HelpForCurrentScreen},
    {platform::kKeyAltP, PrintCurrentScreen},
    {platform::kKeyEsc, LeaveScreen},
};

struct LevelKey {
  uint16_t key;
  float stepDb;
};
constexpr LevelKey kLevelKeys[] = {{platform::kKeyF7, -1.0f},
                                   {platform::kKeyF8, 1.0f},
                                   {platform::kKeyShiftF7, -0.1f},
                                   {platform::kKeyShiftF8, 0.1f}};

struct MarkerKey {
  uint16_t key;
  int step;
};
constexpr MarkerKey kMarkerKeys[] = {{platform::ScanKey(platform::kScanLeft), -1},
                                     {platform::ScanKey(platform::kScanRight), 1},
                                     {platform::ScanKey(platform::kScanCtrlLeft), -20},
                                     {platform::ScanKey(platform::kScanCtrlRight), 20}};

struct IconAction {
  bool (*hit)(const WindowRecord&);
  void (*act)();
};
constexpr IconAction kIcons[] = {
    {HitLoadIcon, Load},
    {HitSaveIcon, Save},
    {HitPrintIcon, PrintCurrentScreen},
    {HitHelpIcon, HelpForCurrentScreen},
    {HitCloseIcon, LeaveScreen},
};

// The first match wins and null means no match. Calls with a plain array must name Entry, because
// a span's element type is not deduced from an array.
template <typename Entry, typename Value>
const Entry* Find(std::span<const Entry> table, Value Entry::*field, Value value) {
  for (const Entry& entry : table)
    if (entry.*field == value) return &entry;
  return nullptr;
}

// The first table that holds the key settles it, so a screen's own F7 replaces the level step. A
// marker key on a screen without a marker does nothing and is not looked up further.
void ActOnKey(const MeasurementScreen& s, uint16_t key) {
  if (const ScreenKey* own = Find(s.keys, &ScreenKey::key, key)) {
    own->act();
    if (s.changed) s.changed();
  } else if (const MarkerKey* marker = Find<MarkerKey>(kMarkerKeys, &MarkerKey::key, key)) {
    if (s.markerBy) s.markerBy(marker->step);
  } else if (const LevelKey* level = Find<LevelKey>(kLevelKeys, &LevelKey::key, key)) {
    StepLevel(s.level, level->stepDb);
    OutputShown();
  } else if (const ScreenKey* shared = Find<ScreenKey>(kSharedKeys, &ScreenKey::key, key)) {
    shared->act();
  }
}

void ActOnClick(const MeasurementScreen& s, const WindowRecord& w) {
  for (const IconAction& icon : kIcons)
    if (icon.hit(w)) return icon.act();
  // For a click the record holds x in resultExtra and y in resultCode, the field that carries the
  // key or button code for the other kinds.
  if (s.click) s.click(w.resultExtra, w.resultCode);
}

void ActOn(const MeasurementScreen& s, const WindowRecord& w) {
  switch (w.resultKind) {
    case Command:
      if (const ScreenButton* b = Find(s.buttons, &ScreenButton::code, w.resultCode)) b->act();
      break;
    case KeyPress:
      ActOnKey(s, static_cast<uint16_t>(w.resultCode));
      break;
    case LeftClick:
    // A drag is treated as a click, on the icons too.
    case LeftDrag:
      ActOnClick(s, w);
      break;
    default:
      break;
  }
}

}  // namespace

void RunMeasurementScreen(const MeasurementScreen& s) {
  // Runs must not be nested: Current, Leaving and Window are shared, and Current ends as null, not
  // as an earlier screen. The record must live until the loop ends.
  Current = &s;
  Leaving = false;
  Window.title = s.title;
  Window.controls = s.controls;
  // enter comes before ShowWindow because it may change the control flags, as the panel screens do
  // to hide a button.
  if (s.enter) s.enter();
  ShowWindow(Window);
  DrawFrameIcons(Window, true, true);
  s.shown();
  // The flag is tested only between steps, so the event that leaves the screen still gets its
  // FinishEventStep.
  while (!Leaving) {
    EventStep(Window);
    ActOn(s, Window);
    FinishEventStep(Window);
  }
  if (s.exit) s.exit();
  // The whole screen is the measurement's: the menu draws itself again afterwards.
  Current = nullptr;
}

void LeaveMeasurementScreen() {
  Leaving = true;
}

const MeasurementScreen& CurrentMeasurementScreen() {
  return Screen();
}

WindowRecord& MeasurementWindow() {
  return Window;
}

// The two toggles must stay paired: an odd number of them would leave the XOR marker in the wrong
// state after the print.
void PrintMeasurementScreen(const MeasurementScreen& s) {
  // The marker stays off the paper.
  if (s.toggleMarker) s.toggleMarker();
  PrintScreen(kPrintX0, kPrintY0, kPrintX1, kPrintY1, s.paperColour, s.kind,
              s.comment ? s.comment() : "", s.name(), "",
              s.pens ? s.pens() : std::span<const PrintPen>{});
  if (Setup.FormFeed) PrintFollowUp();
  if (s.toggleMarker) s.toggleMarker();
}

void PrintCurrentScreen() {
  PrintMeasurementScreen(Screen());
}

void HelpForCurrentScreen() {
  HelpTopic(Screen().helpTopic);
}

void StepLevel(const LevelTarget& target, float stepDb) {
  // The new level is written through the pointer, so the target must point at a living variable.
  float& level = *target.levelDb;
  level = SteppedLevelDb(level, stepDb);
  if (target.drivesOutput) SetOutputLevel(level);
}

bool MayWriteFile(const std::string& dosPath, const std::string& fileName) {
  return !dos::FileExists(dosPath.c_str()) || ConfirmReplace(fileName);
}

// A step that would reach or pass the edge is refused, not shortened. With left 70 and step -20
// the marker must be beyond 90: from 91 it goes to 71, from 90 it stays.
bool MarkerStepStaysInside(int x, int step, int left, int right) {
  return step < 0 ? x > left - step : x < right - step;
}
