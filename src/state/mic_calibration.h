#pragma once
// "mic.cal": the microphone calibration table, a text of a header triple and up to 100 rows of
// frequency and two values. Without the file the table stays empty.
#include <cstdint>

constexpr int kMicCalRowLimit = 100;
// Index 0 is the header, row n is at index n.
extern float MicCalTable[kMicCalRowLimit + 1][3];
extern uint16_t MicCalCount;
inline float (&MicCalHeader)[3] = MicCalTable[0];

void LoadMicCalibration();

// The microphone's response at hz, in dB and degrees, linear in log frequency between the rows
// around it and held beyond the first and the last; false without a table. The rows are those of
// rising positive frequency from row 1 on: the zero row that ends a table (a row that does not
// read is kept as one) is no point of the response, and a row whose frequency goes back down
// would break the axis, so neither is used. A last row above 20000 Hz is a point like any other.
bool MicCalibrationAt(double hz, double& db, double& degrees);
// The same reading from a text, for tests and for LoadMicCalibration.
void ParseMicCalibration(const char* text, uint32_t length);
