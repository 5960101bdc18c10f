#pragma once
// The prompts of the MLS analysis and the cumulative spectral decay: a number asked for in a
// message box, and the files of the job folder by a name asked for there.
#include <cstddef>
#include <string>

// False, with a beep for an answer outside low .. high, when no new value came.
bool PromptNumber(const char* title, const char* question, float& value, float low, float high);
// An 8-character name for a file of the job folder; false when cancelled or empty.
bool PromptJobName(const char* title, std::string& name);
// The DOS path of name + extension (".MLR") in the job folder.
std::string JobFile(const std::string& name, const char* extension);
// Writes the file, with a notice when it cannot be written.
bool WriteJobFile(const std::string& name, const char* extension, const void* data, size_t bytes);
// A measurement's own file: as WriteJobFile, after "Replace it ?" when it is there already.
// False when it was not written.
bool SaveJobFile(const std::string& name, const char* extension, const void* data, size_t bytes);
