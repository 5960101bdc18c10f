#pragma once
// "VARO - IMPEDANCE ANALYSIS": the impedance module's screen on the measurement screen frame.
// The main menu enters it with RunImpedanceModule and it returns when the operator leaves; its
// curve, settings and display live on between visits (the scratch curve and dumgraf.Imp carry
// them).
#include <cstdint>

#include "impedance/line_hooks.h"
#include "toolkit/records.h"

void RunImpedanceModule();
void MeasureImpedance();
void LeaveImpedanceModule();
// name: empty asks with the file dialog.
void LoadImpedanceFile(const char* name);
void SaveImpedanceFile(const char* name, uint8_t mode);
void PrintImpedanceScreen();
// The text export of the current curve into the job folder, after the name prompt.
void ExportImpedanceText();

// The window's toggles and the marker's screen x, for tests.
extern toolkit::ButtonData PhaseButton;
extern toolkit::ButtonData OverButton;
extern int16_t MarkerX;
// The name buffer of the text export, kept for the run.
extern char ImpedanceExportName[9];
