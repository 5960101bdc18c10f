#pragma once
// What every measurement of varo-lab says beside its results: whether sin.cal is in use, and why
// a measurement stopped early (a sweep without signal, a sound card's fault).
#include <string>

#include "modules/calibration/calibration_files.h"

// "varo-lab: message" on standard error; returns 2, the status of what cannot even start.
int Fail(const std::string& message);

// "in use", or why sin.cal is not.
std::string SineCalibrationText(CalibrationFileStatus sine);

// The last sweep's stop on standard error ("the sweep stopped at 123.40 Hz: no signal on input
// A"); true when it stopped early.
bool ReportSweepStop(const std::string& prefix = "");
// The same as a JSON value: {"hz": ..., "input": "A", "cause": "..."}, or null.
std::string SweepStopJson();

// A sound card's fault after work that is no sweep (a capture, the LC meter's readings) on
// standard error; true when there is one, and nothing it measured is worth printing.
bool ReportAnalogFault(const char* what);
