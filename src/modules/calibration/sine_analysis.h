#pragma once
// The stepped-sine engine's reduction of a capture, on the sine calibration in use, and the
// hand-over of all the sine services the engine calls (board/sine_engine.h SineServices): the
// table and its phase mapping (modules/generator/sine_table.h), this analysis, and the F1 stop
// of the generator (modules/generator/generator_service.h).

// SineResult = SineNominalAmplitude(). With a sine calibration in use for this rate, channel A or
// B is scaled by the loopback response of its channel and input setting instead of the nominal
// figures, so that after the sweep's division by the range gain it is the true voltage ratio.
void SineStepAnalyse();

void InstallSineServices();
