#pragma once
// The few notices the shell shows: a two-line warning with an Ok button, the "Are you sure ?"
// confirmation and the check that a calibration file exists. Kept small here until the shared
// notices library takes them over.

void ShowWarning(const char* line1, const char* line2);
bool AskAreYouSure();
// False, after the calibration warning, when the file cannot be opened.
bool CalibrationFilePresent(const char* name);

void WarnLowMemory();
void WarnNoBoard();
void WarnNoHardware();
void WarnSoftwareFault();
