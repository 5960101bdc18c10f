#pragma once
// The sound level meter's own file (.LEQ) through the file kit: the settings, the results of
// the run and its time history (the time-weighted level every 10 ms), and the per-second log as
// CSV text.
#include <string>
#include <vector>

#include "measurements/leq/leq_measure.h"

struct LeqRecord {
  LeqSettings settings;
  SoundLevelResult result;
  std::vector<float> history;
};

bool SaveLeqFile(const char* dosName, const LeqRecord& record);
// A file that cannot be used leaves record as it was and says why ("is damaged").
bool LoadLeqFile(const char* dosName, LeqRecord& record, std::string& why);
// The results as text lines, for the export.
std::string LeqText(const LeqRecord& record);
// The log: a header and one row a second (end time, Leq of the second, the level at its end,
// Lmax in it).
std::string LeqLogCsv(const SoundLevelResult& result);
