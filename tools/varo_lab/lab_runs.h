#pragma once
// varo-lab's measurements once the machine stands: each prints its results as text (or as the
// file format or JSON the options ask for) and returns the exit status, 0 done, 1 the
// measurement failed or stopped early, 2 a file could not be read or written.
#include <cstdint>

#include "lab_options.h"
#include "modules/calibration/calibration_files.h"

// What the start-up found for the measurement: how sin.cal was taken, and the impedance mode and
// reference resistance of the bench's wiring.
struct LabSetup {
  const LabOptions& options;
  CalibrationFileStatus sine;
  uint8_t mode;
  float referenceOhms;
};

int RunImpedance(const LabSetup& setup);
int RunResponse(const LabSetup& setup);
int RunMlsResponse(const LabSetup& setup);
int RunSpectrum(const LabSetup& setup);
int RunDistortion(const LabSetup& setup);
int RunCalibrate(const LabSetup& setup);
// The units of a batch: the bench's, unless --units says.
int RunQc(const LabSetup& setup, int batchUnits);
// rta and slm, on input A.
int RunRta(const LabSetup& setup);
int RunSlm(const LabSetup& setup);
int RunRt60(const LabOptions& options);
int RunPolar(const LabSetup& setup);
// qc-learn: the batch's units unless --units says.
int RunQcLearn(const LabSetup& setup, int batchUnits);
// qc-stats: needs no board.
int RunQcStats(const LabOptions& options);
