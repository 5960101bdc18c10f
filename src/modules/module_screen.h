#pragma once
// The screen the measurement modules share: a full-screen window with its title, the graph
// panel (20, 28)-(619, 428) that print takes, a status line below it and a row of buttons, and
// the keys every module answers the same way: Enter or "&Go" measures, Ctrl+F1 and "&Help"
// open the module's help, Alt+P and "&Print" print the graph, F1 stops the generator, F2 saves,
// F3 loads, Shift+F2 exports text, F4 the generator level, F7/F8 the level by 1 dB (with
// Shift 0.1 dB), F10 a more sensitive input range, Esc and "E&xit" leave.
#include <cstdint>
#include <string>

struct ModuleScreen {
  const char* title;
  const char* helpTopic;
  int16_t kind;  // MeasurementKind, for the print's report
  const char* printName;
  // The graph inside the panel (the viewport is the panel's inside, clipped).
  void (*drawGraph)();
  std::string (*statusText)();
  void (*go)();
  // Keys of the module's own; true when one was used.
  bool (*key)(uint16_t keyWord);
  bool (*save)();        // F2, false beeps
  bool (*load)();        // F3
  bool (*exportText)();  // Shift+F2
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
