/*
 * Asks for numbers and file names in message boxes and writes files into the job folder. Both
 * prompts check the typed text before they touch the caller's variable, so on false it keeps its
 * old value. SaveJobFile asks before it replaces a file and then hands on to WriteJobFile, which
 * makes the folder if needed and shows its own notice on failure.
 */
#include "measurements/screen/job_prompts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialogs/notices.h"
#include "measurements/screen/measurement_screen.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

bool PromptNumber(const char* title, const char* question, float& value, float low, float high) {
  char answer[16];
  std::snprintf(answer, sizeof answer, "%-10g", value);
  if (MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, title, question, answer, true,
                 -1, -1) != kOkCode)
    return false;
  char* end = nullptr;
  const float v = std::strtof(answer, &end);
  // end == answer means that no number was read; whatever follows a number is ignored, so the
  // padding blanks do no harm. A NaN would pass both range comparisons, hence isfinite.
  if (end == answer || !std::isfinite(v) || v < low || v > high) {
    ErrorBeep();
    return false;
  }
  value = v;
  return true;
}

bool PromptJobName(const char* title, std::string& name) {
  char answer[10];
  std::snprintf(answer, sizeof answer, "%-8s", name.c_str());
  if (MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, title, "File name:", answer,
                 true, -1, -1) != kOkCode)
    return false;
  std::string n(answer);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(n.begin());
  // Refusing dots, separators, colons and inner blanks keeps name + extension one plain file name.
  if (n.empty() || n.find_first_of(".\\/: ") != std::string::npos) {
    ErrorBeep();
    return false;
  }
  name = dos::UpCase(n);
  return true;
}

std::string JobFile(const std::string& name, const char* extension) {
  return JobFolder() + "\\" + name + extension;
}

bool WriteJobFile(const std::string& name, const char* extension, const void* data, size_t bytes) {
  if (!EnsureJobFolder() ||
      !dos::WriteFile(JobFile(name, extension).c_str(), data, static_cast<uint32_t>(bytes))) {
    ShowWarning("The file cannot be written:", (name + extension).c_str());
    return false;
  }
  return true;
}

bool SaveJobFile(const std::string& name, const char* extension, const void* data, size_t bytes) {
  return MayWriteFile(JobFile(name, extension), name + extension) &&
         WriteJobFile(name, extension, data, bytes);
}
