#pragma once
// The look of the module screens (oscilloscope, FFT analysis, frequency response) on the frame:
// the graph panel (20, 28)-(619, 428) that print takes, a status line below it and the row of
// buttons "&Go" (also Enter), "&Sett" (where the module has settings), "&Print", "&Help" and
// "E&xit"; and their files, all in the job folder: F2 saves and F3 loads through the file
// dialogs, Shift+F2 exports text under a name asked for. After one of its own keys, the
// generator panel and a level or input range key the panel is drawn again.
#include <string>

#include "measurements/screen/measurement_screen.h"

// A module's files: its own binary file and its text export.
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

struct PanelScreen {
  // The graph inside the panel (the viewport is the panel's inside, clipped).
  void (*drawGraph)();
  std::string (*statusText)();
  // Enter and "&Go"; true when it measured (the data is then "NONAME").
  bool (*go)();
  // "&Sett": the module's settings dialog; null gives no such button.
  void (*settings)();
  ModuleFiles files;
};

// The graph panel in screen pixels.
constexpr int kPanelX0 = 20, kPanelY0 = 28, kPanelX1 = 619, kPanelY1 = 428;

constexpr int kPanelColour = 9;
constexpr int kGridColour = 13;
constexpr int kTraceColour = 2;
constexpr int kSecondTraceColour = 14;
constexpr int kOverlayColour = 4;
constexpr int kMarkerColour = 15;
constexpr int kTextColour = 15;

// A module screen's record: its title, help topic, kind and own keys, the panel's look and
// files in the frame's slots, the generator's level for F7/F8 and the sine module settings for
// the generator panel; a marker's step where the module has a marker.
MeasurementScreen PanelMeasurementScreen(const char* title, const char* helpTopic,
                                         MeasurementKind kind, std::span<const ScreenKey> keys,
                                         const PanelScreen& panel,
                                         void (*markerBy)(int step) = nullptr);

// Redraws the panel, the graph and the status line (after a measurement or a change of view).
void RedrawPanel(const PanelScreen& panel);

// The file services (F2, F3, Shift+F2). Save and export answer false when there is nothing to
// save (the screen beeps); a cancelled dialog or a refusal told in a notice answers true. Load
// answers true when a file was read (the screen redraws).
bool SaveModuleFile(const ModuleFiles& files);
bool LoadModuleFile(const ModuleFiles& files);
bool ExportModuleText(const ModuleFiles& files);
