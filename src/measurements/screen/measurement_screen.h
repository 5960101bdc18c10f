#pragma once
// The one frame of the measurement screens. A screen is a MeasurementScreen record: its title,
// help topic and kind, its buttons and keys, and the handlers that draw it and act for it. The
// frame shows the full-screen window with the title bar's icons, runs the event loop and
// answers what every screen shares, in one table:
//   F1 stops the generator, F2 saves, F3 loads, Shift+F2 exports text, F4 opens the generator
//   panel on the screen's acquisition settings, F5/F6 change or make the job folder, F7/F8 step
//   the screen's level by 1 dB and Shift+F7/F8 by 0.1 dB, F10 takes a more sensitive input
//   range, Shift+F4 opens the amplifier and switch box, Ctrl+F1 the screen's help, Alt+P prints,
//   Esc leaves; the icons load, save, print, show the help and leave;
// and, on a screen with a marker, Left/Right step it by one (a pixel, or a point of the curve)
// and Ctrl+Left/Right by 20.
// A screen's own keys are looked at first.
#include <cstdint>
#include <span>
#include <string>

#include "modules/printing.h"
#include "state/run_state.h"
#include "toolkit/records.h"

struct PanelScreen;

struct ScreenKey {
  uint16_t key;
  void (*act)();
};
struct ScreenButton {
  int16_t code;
  void (*act)();
};

// The level F7/F8 step: the generator's (OutputLevelDb, which the board then plays) or one a
// measurement keeps for its own stimulus.
struct LevelTarget {
  float* levelDb;
  bool drivesOutput;  // SetOutputLevel with the new level
};

// F2, F3 and Shift+F2, and the file icons. Each says what it has to say itself: a beep when
// there is nothing to save, a notice when a file is refused.
struct ScreenFiles {
  void (*save)();
  void (*load)();
  void (*exportText)();
};

// What a screen does not have stays null (or empty); the rest it must give.
struct MeasurementScreen {
  const char* title;
  const char* helpTopic;
  MeasurementKind kind;
  toolkit::ControlRecord* controls;  // its buttons, then EndOfControls
  std::span<const ScreenButton> buttons;
  std::span<const ScreenKey> keys = {};   // its own, looked at before the shared ones
  void (*enter)() = nullptr;              // before the window is drawn: button states, its data
  void (*shown)();                        // after the window and its icons: its own drawing
  void (*redraw)();                       // after the generator panel covered the screen
  void (*levelShown)() = nullptr;         // after a level or input range key
  void (*changed)() = nullptr;            // after one of its own keys, when they do not draw
  void (*markerBy)(int step) = nullptr;   // the marker keys; a screen without a marker has none
  void (*toggleMarker)() = nullptr;       // the XOR marker off or back on (around a print)
  void (*click)(int x, int y) = nullptr;  // a left click beside the icons
  ScreenFiles files;
  // What the print carries: the data's name and comment, and the colour printed as paper.
  const char* (*name)();
  const char* (*comment)() = nullptr;
  int16_t paperColour;
  std::span<const PrintPen> (*pens)() = nullptr;  // the legend of its curves
  void (*leave)() = nullptr;  // its own steps when Esc or the close icon leaves it
  void (*exit)() = nullptr;   // after the loop
  int settingsSlot;           // the module settings the generator panel edits
  LevelTarget level;
  const PanelScreen* panel = nullptr;  // the module screens' panel look (panel_screen.h)
};

void RunMeasurementScreen(const MeasurementScreen& screen);
// Ends the loop after the present event: the close icon and Esc call it, and so may a screen.
void LeaveMeasurementScreen();
// The screen being run and its window; only while RunMeasurementScreen runs.
const MeasurementScreen& CurrentMeasurementScreen();
toolkit::WindowRecord& MeasurementWindow();

// The actions behind the shared keys and icons, for screens' buttons that do the same.
void PrintMeasurementScreen(const MeasurementScreen& screen);
void PrintCurrentScreen();
void HelpForCurrentScreen();

// One step of a level key: the level moves by stepDb on whole tenths of a dB and stays within
// the generator's range (generator_level.h); the generator takes it when the target drives it.
void StepLevel(const LevelTarget& target, float stepDb);

// Before a file of the job folder is written over: "Replace it ?" when it is there. True when
// it may be written.
bool MayWriteFile(const std::string& dosPath, const std::string& fileName);

// The marker keys' rule: whether the marker at x, moved by step, still lies strictly between
// left and right.
bool MarkerStepStaysInside(int x, int step, int left, int right);
