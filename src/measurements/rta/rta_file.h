#pragma once
// The RTA's own file (.RTA) through the file kit: the settings of the run and each band's
// nominal and exact centre, averaged level and peak, in dB.
#include <string>

#include "measurements/rta/rta_measure.h"

bool SaveRtaFile(const char* dosName, const RtaRun& run, const RtaSpectrum& s);
// A file that cannot be used leaves run and s as they were and says why ("is damaged").
bool LoadRtaFile(const char* dosName, RtaRun& run, RtaSpectrum& s, std::string& why);
// The export: one line a band, centre, level and peak.
std::string RtaText(const RtaSpectrum& s);
