#include "modules/response/stepped_response.h"

#include <complex>
#include <cstring>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "state/mic_calibration.h"

void SweepFrequencyResponse(CurvePoint* curve, const ResponseSettings& settings) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  const float ratio = ResolutionStepRatio(settings.resolution);
  SweepSine(settings.startHz, settings.stopHz, ratio, curve, 0, 1, 0, settings.speed);
  std::vector<CurvePoint> reference(kCurvePoints);
  // The generator on B is as loud as the output: a loud output sends B through the pad.
  const uint8_t padded = OutputLevelDb > 0.0f ? 1 : 0;
  SweepSine(settings.startHz, settings.stopHz, ratio, reference.data(), 1, 1, padded,
            settings.speed);
  // A point of A whose reference was not measured has no response.
  CutCurveAtSweepStop(curve);
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const std::complex<double> a(curve[i].Re, curve[i].Im), b(reference[i].Re, reference[i].Im);
    const std::complex<double> h = std::abs(b) > 0 ? a / b : 0.0;
    curve[i].Re = static_cast<float>(h.real());
    curve[i].Im = static_cast<float>(h.imag());
  }
  if (settings.micCorrection) ApplyMicCorrection(curve);
}

void ApplyMicCorrection(CurvePoint* curve) {
  if (MicCalCount == 0) return;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const std::complex<double> h =
        std::complex<double>(curve[i].Re, curve[i].Im) / MicResponse(curve[i].Frequency);
    curve[i].Re = static_cast<float>(h.real());
    curve[i].Im = static_cast<float>(h.imag());
  }
}
