#pragma once
// The screen the measurement modules share: a full-screen window with its title and the title
// bar's icons, the graph panel (20, 28)-(619, 428) that print takes, a status line below it and
// a row of buttons, and the keys every module answers the same way, as the impedance screen
// does: Enter or "&Go" measures, "&Sett" (where the module has settings) opens its dialog,
// Ctrl+F1 and "&Help" open the module's help, Alt+P and "&Print" print the graph, F1 stops the
// generator, F2 saves and F3 loads a file of the job folder through the file dialogs, Shift+F2
// exports text under a name asked for, F4 the generator level, F5/F6 change or make the job
// folder, F7/F8 the level by 1 dB (with Shift 0.1 dB), F10 a more sensitive input range,
// Shift+F4 the amplifier and switch box, Esc and "E&xit" leave.
#include <cstdint>
#include <string>

// A module's files, all in the job folder: its own binary file and its text export.
struct ModuleFiles {
  const char* extension;        // of the module's own files, "FRQ" (no dot)
  const char* exportExtension;  // of the text export, "FRD"
  // The name the data carries (8 characters and the zero): "NONAME" after a measurement, the
  // file's name after a save or a load. Print and the save dialog show it.
  char* name;
  // The export prompt's buffer (8 characters and the zero), kept for the run.
  char* exportName;
  bool (*valid)();  // something to save or export
  bool (*save)(const char* dosPath);
  // A load that fails leaves the module as it was and says why ("is short").
  bool (*load)(const char* dosPath, std::string& why);
  std::string (*exportText)();
};

struct ModuleScreen {
  const char* title;
  const char* helpTopic;
  int16_t kind;  // MeasurementKind, for the print's report
  // The graph inside the panel (the viewport is the panel's inside, clipped).
  void (*drawGraph)();
  std::string (*statusText)();
  // Enter and "&Go"; true when it measured (the data is then "NONAME").
  bool (*go)();
  // Keys of the module's own; true when one was used.
  bool (*key)(uint16_t keyWord);
  // "&Sett": the module's settings dialog; null gives no such button.
  void (*settings)();
  ModuleFiles files;
};

// Graph panel in screen pixels, and its drawing area inside the frame.
constexpr int kPanelX0 = 20, kPanelY0 = 28, kPanelX1 = 619, kPanelY1 = 428;
constexpr int kPlotX0 = 70, kPlotY0 = 40, kPlotX1 = 590, kPlotY1 = 400;

constexpr int kPanelColour = 9;
constexpr int kGridColour = 13;
constexpr int kTraceColour = 2;
constexpr int kSecondTraceColour = 14;
constexpr int kOverlayColour = 4;
constexpr int kMarkerColour = 15;
constexpr int kTextColour = 15;

void RunModuleScreen(const ModuleScreen& screen);
// Redraws the panel, the graph and the status line (after a measurement or a change of view).
void RedrawModuleScreen(const ModuleScreen& screen);
// A notice of one or two lines.
void ModuleNotice(const char* line1, const char* line2 = "");

// The file services of the screen (F2, F3, Shift+F2). Save and export answer false when there is
// nothing to save (the screen beeps); a cancelled dialog or a refusal told in a notice answers
// true. Load answers true when a file was read (the screen redraws).
bool SaveModuleFile(const ModuleFiles& files);
bool LoadModuleFile(const ModuleFiles& files);
bool ExportModuleText(const ModuleFiles& files);
