/*
 * Puts failures and early stops into words on standard error and hands the caller a status or a
 * flag to act on. The sweep functions both read SweepStopReport, where nullptr means the sweep ran
 * through. Sound card faults come through AnalogFaultHook instead.
 */
#include "lab_report.h"

#include <cstdio>

#include "board/sine_engine.h"
#include "lab_json.h"

int Fail(const std::string& message) {
  std::fprintf(stderr, "varo-lab: %s\n", message.c_str());
  return 2;
}

std::string SineCalibrationText(CalibrationFileStatus sine) {
  return sine == CalibrationFileStatus::Ok ? "in use" : CalibrationFileStatusText(sine);
}

bool ReportSweepStop(const std::string& prefix) {
  const SweepSignalReport* stop = SweepStopReport();
  if (stop == nullptr) return false;
  // A sweep refused before its first point has no frequency to name.
  if (stop->stopHz > 0.0f)
    std::fprintf(stderr, "varo-lab: %sthe sweep stopped at %.2f Hz: %s\n", prefix.c_str(),
                 stop->stopHz, stop->cause);
  else
    std::fprintf(stderr, "varo-lab: %s%s\n", prefix.c_str(), stop->cause);
  return true;
}

// The input is told by address: the report counts as B when it is the second element of
// SweepSignal, otherwise as A.
std::string SweepStopJson() {
  const SweepSignalReport* stop = SweepStopReport();
  if (stop == nullptr) return "null";
  return JsonObject()
      .Number("hz", stop->stopHz)
      .String("input", stop == &SweepSignal[1] ? "B" : "A")
      .String("cause", stop->cause)
      .Json();
}

bool ReportAnalogFault(const char* what) {
  // With no hook installed there is no fault to report.
  const char* fault = AnalogFaultHook ? AnalogFaultHook() : nullptr;
  if (fault == nullptr) return false;
  std::fprintf(stderr, "varo-lab: the %s stopped: %s\n", what, fault);
  return true;
}
