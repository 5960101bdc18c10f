#pragma once
// The reverberation figures as text: a band's centre as the screens write frequencies ("1K",
// "12.5K"), its row of the window's table, and the exported table of every band.
#include <string>

#include "measurements/rt60/rt60_analysis.h"

std::string Rt60CentreText(double hz);
// 28 characters: centre, EDT, T20, T30 (s, "--" where not given), C80 (dB), D50 (%).
std::string Rt60TableRow(const Rt60Band& band);
// A title line with the name and comment, the rate and bands, a header, one line per band with
// every figure, and the warnings.
std::string Rt60Text(const Rt60Result& result, const char* name, const char* comment);
