#include "modules/calibration/sine_analysis.h"

#include "board/board_registers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "modules/calibration/calibration_files.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"

void SineStepAnalyse() {
  const ComplexValue nominal = SineNominalAmplitude();
  SineResult = nominal;
  if (SineCaptureMode != kTransferChannelA && SineCaptureMode != kTransferChannelB) return;
  const int setting = InputSettingIndex(InputRange, SinePaddedLadder);
  ComplexValue loopback;
  if (!SineCalibrationResponse(SineCaptureMode, setting, SweepFrequency, SineSampleRate, loopback))
    return;
  // The loopback read what an open generator at 0 dB gives on this channel and setting, so the
  // ratio to it is the voltage ratio itself, the board's errors gone. The sweep divides by the
  // range gain next; multiplying it in here leaves that division with nothing to correct.
  const ComplexValue ratio = ComplexDiv(nominal, loopback);
  const float g = SweepRangeGain(InputRange, SinePaddedLadder);
  SineResult = {ratio.re * g, ratio.im * g};
}

void InstallSineServices() {
  SineServices.sweepPrepare = SweepPrepare;
  SineServices.stepPrepare = SineStepPrepare;
  SineServices.tableIndex = SineTableIndex;
  SineServices.stepAnalyse = SineStepAnalyse;
  SineServices.f1Service = ModuleF1Service;
}
