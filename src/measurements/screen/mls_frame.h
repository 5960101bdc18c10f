#pragma once
// What the MLS analysis window and the cumulative spectral decay window share: the graph area
// and its drawing helpers, the prompts for numbers and file names, the job folder's files, and
// the keys and title-bar icons that both answer as the impedance module does (F4 the generator
// panel, F5/F6 the job folder, Shift+F4 the switch box, F7/F8 the MLS level).
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/toolkit.h"

// The graph area in screen pixels: 540 columns, as wide as the impedance graph.
constexpr int kMlsX0 = 70, kMlsY0 = 60, kMlsX1 = 610, kMlsY1 = 400;
constexpr int kMlsPaper = 15, kMlsGrid = 7, kMlsAxisText = 0;
constexpr int kMlsCurveColours[] = {1, 4, 2, 5, 6, 3, 9, 12, 10, 13};
// The MLS module's own acquisition settings among the setup's module copies.
constexpr int kMlsModuleSettings = 2;

void ClearMlsGraph();
void MlsText(int x, int y, const char* text, int horiz);
// Screen x of hz on a log axis from lowHz (at x0) to highHz (at x1).
int LogAxisX(double hz, double lowHz, double highHz, int x0, int x1);
void DrawLogFrequencyAxis(double lowHz, double highHz, int x0, int x1, int y0, int y1);
// The strip at the foot of the screen with "FILE: " and the name, as the impedance window has it.
void MlsFileStrip(const std::string& name);

bool PromptNumber(const char* title, const char* question, float& value, float low, float high);
// An 8-character name for a file of the job folder; false when cancelled or empty.
bool PromptJobName(const char* title, std::string& name);
std::string JobFile(const std::string& name, const char* extension);
bool WriteJobFile(const std::string& name, const char* extension, const void* data, size_t bytes);

struct MlsKeyAction {
  uint16_t key;
  void (*act)();
};

// The marker's keys, as in the impedance window: Left/Right move it by a pixel, Ctrl+Left/Right
// by 20; `by` gets the step. True when it was one of them.
bool MlsMarkerKey(uint16_t key, void (*by)(int step));

// The actions each window gives the shared keys and icons.
struct MlsScreenActions {
  void (*load)();
  void (*save)();
  void (*print)();
  void (*help)();
  void (*leave)();
  void (*redraw)();      // after a dialog that covered the graph
  void (*levelShown)();  // after F7/F8 changed the MLS level
};
// A window's keys and clicks: its own keys first, then the marker's and the shared ones; a
// click on a title-bar icon, else `click` with the screen x and y.
struct MlsInput {
  const MlsKeyAction* keys;
  size_t keyCount;
  void (*markerBy)(int step);
  void (*click)(int x, int y);
  const MlsScreenActions* shared;
};
void MlsKeyOrClick(const toolkit::WindowRecord& window, const MlsInput& input);

// Keys both windows answer: F4, F5, F6, Shift+F4, F7/F8 and Shift+F7/F8. True when it was one.
bool MlsSharedKey(uint16_t key, const MlsScreenActions& actions);
// A click on one of the title bar's icons; true when it was one.
bool MlsIconClick(const toolkit::WindowRecord& window, const MlsScreenActions& actions);
