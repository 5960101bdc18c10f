/*
 * Decides as a sweep starts whether the sound card permits it, dropping an outdated sine
 * calibration before asking whether one is in use.
 */
#include "modules/calibration/card_sweep.h"

#include "board/sine_engine.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"

bool CardAllowsSweep(bool needsCalibration) {
  CardSettings now;
  if (!CurrentCardSettings(now)) return true;
  if (SineCalibrationInUse() && !CardCalibrationStillFits()) ForgetSineCalibration();
  if (!needsCalibration || SineCalibrationInUse()) return true;
  RefuseSweep(kInternalNeedsCalibration);
  return false;
}
