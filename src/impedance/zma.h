#pragma once
// Impedance curves as the text other loudspeaker programs exchange: one point a line of
// frequency (Hz), magnitude (ohms) and phase (degrees).
//
// Written as ".zma": `*` lines with the name, comment, mode and date, then "f ohms degrees" with
// blanks between, lines ended by CR LF.
//
// Read from ".zma" or ".txt": lines starting with `*`, `#` or `;` are comments, blank lines are
// skipped, and one line of column titles (no number in it) may stand before the first point;
// every other line holds exactly three numbers separated by commas, tabs or blanks. Frequencies
// must be positive and rise. A curve of at most 535 points that lies on one of the sweep grids
// (10 Hz x a resolution's step ratio to a whole power) is taken as it is; any other is resampled
// onto the 1/48-octave grid between its first and last frequency, interpolating magnitude and
// (unwrapped) phase linearly in log frequency.
#include <string>

#include "board/curve_point.h"
#include "impedance/impedance_settings.h"
#include "modules/files/file_kit.h"

std::string ZmaText(const CurvePoint* curve, const char* name, const char* comment,
                    const MeasurementConditions& conditions);
bool WriteZmaFile(const char* fileName, const CurvePoint* curve, const char* name,
                  const char* comment, const MeasurementConditions& conditions);

// The curve (536 points, zero after the data) from the text, or the reason it was refused, with
// the curve untouched.
FileCheck ParseZmaText(const std::string& text, CurvePoint* curve);
FileCheck ImportZmaFile(const char* fileName, CurvePoint* curve);
