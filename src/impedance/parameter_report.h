#pragma once
// The loudspeaker-parameter window's picture: the fixed graph of the parameter curve (magnitude
// on a logarithmic 1..1000 ohm axis and phase, over 10 Hz..20 kHz) and the results panel below
// it. The panel has a second page with the results of the complex least-squares fit, which the
// operator turns to with PgDn and back with PgUp; the first page is the report.
#include <cstdint>
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "impedance/speaker_fit.h"
#include "impedance/speaker_record.h"

// The graph panel and area (the area is kept in the impedance graph's GraphX0..GraphY1).
constexpr int kParamGraphWidth = 540;
constexpr int kParamGraphHeight = 320;
// The results panel, 605 x 63 at (18, 372).
constexpr int kResultsLeft = 18, kResultsTop = 372, kResultsWidth = 605, kResultsHeight = 63;

extern const float DecadeValues[4];

void DrawParameterFrame();
// The parameter curve (ParamCurvePtr).
void DrawParameterCurve();
// The page of the results panel that is turned up (ResultsPage).
void DrawParameterResults();

// 0: the report's own fields; 1: the extra fit.
extern uint8_t ResultsPage;
void DrawDesignResults();
void DrawExtraFitResults();

// What the extra fit found for the current curves.
enum ExtraFitMethod : uint8_t {
  kExtraFitFreeAirOnly = 0,
  kExtraFitAddedMass = 1,
  kExtraFitBox = 2
};
struct ExtraFitReport {
  bool valid = false;  // a free-air fit was tried
  SpeakerFit freeAir;
  uint8_t method = kExtraFitFreeAirOnly;
  double amount = 0;  // grams or litres of the second measurement
  SpeakerFit second;  // the second curve on its own (its resonance)
  SpeakerMechanics mechanics;
  // With masses: the free-air curve and every curve with a mass fitted together, which the
  // mechanics come from; the curves are kept for the next mass.
  SpeakerFit joint;
  double dcOhms = 0;
  std::vector<CurvePoint> freeCurve;
  std::vector<std::vector<CurvePoint>> massCurves;
  std::vector<double> masses;  // g, one for each of massCurves
};
extern ExtraFitReport ExtraFit;

// A new free-air curve: fits it and forgets any second measurement. dcOhms > 0 bounds the fit's
// Re by the coil's DC resistance.
void FitFreeAirCurve(const CurvePoint* curve, double dcOhms = 0);
// A second curve with `amount` grams on the cone or in a box of `amount` litres; it replaces any
// second curve before it.
void FitSecondCurve(const CurvePoint* curve, uint8_t method, double amount, double diameterMm);
// One more curve with `grams` on the cone, fitted together with the free-air curve and the masses
// before it (two masses narrow Bl and Mms down).
void FitAnotherMass(const CurvePoint* curve, double grams, double diameterMm);
void ClearExtraFit();

// The extra fit as lines of text (CR LF), for the end of the text export and the tools.
std::string ExtraFitText(const ExtraFitReport& fit);
