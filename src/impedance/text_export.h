#pragma once
// The text exports of the impedance and loudspeaker-parameter windows, lines ended by CR LF, and
// where they go: "data\" + job + "\" + name + ".txt", the name used exactly as the name prompt
// left it.
#include <string>

#include "board/curve_point.h"
#include "impedance/speaker_record.h"

// The current curve's rows of points that never settled end in a fourth column, "UNSETTLED".
std::string ImpedanceExportText(const CurvePoint* curve);
// fitLeHenry >= 0: the least-squares fit's Le, on a line of its own after L1K and L10K.
std::string ParameterExportText(const CurvePoint* curve, const SpeakerRecord& speaker,
                                double fitLeHenry = -1.0);
std::string ExportTextPath(const std::string& jobName, const char* name);
// Hourglass pointer while the file is written. No error is reported to the operator; the result
// says whether the file was written.
bool WriteImpedanceExport(const std::string& jobName, const char* name, const CurvePoint* curve);
bool WriteParameterExport(const std::string& jobName, const char* name, const CurvePoint* curve,
                          const SpeakerRecord& speaker);
