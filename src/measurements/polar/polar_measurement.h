#pragma once
// The polar measurement without its window: the loudspeaker turned on its turntable through a
// range of angles in one plane, and at each angle its response measured by the gated MLS (one
// gate for every angle) or by the stepped sine. The turns are the operator's: the bench performs
// them, and with a real sound card the caller asks the operator to turn it by hand.
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/complex.h"
#include "modules/mls/mls_measurement.h"
#include "modules/response/stepped_response.h"

enum class PolarPlane : uint8_t { Horizontal, Vertical };
enum class PolarMethod : uint8_t { Mls, Sine };

struct PolarSettings {
  float fromDeg = 0.0f, toDeg = 180.0f, stepDeg = 10.0f;
  PolarPlane plane = PolarPlane::Horizontal;
  PolarMethod method = PolarMethod::Mls;
  MlsSettings mls;        // its gate is every angle's
  ResponseSettings sine;  // the stepped sine's range, resolution, speed and level
};

// The angles of a set: from, from + step, ... up to `to`, both ends included. A whole turn or
// more leaves out the angle that repeats the first; none when the range or step is out of
// -360..360 or the step is not above 0.
std::vector<float> PolarAngles(const PolarSettings& settings);

// One angle: its response on its own frequency grid.
struct PolarCurve {
  float degrees = 0.0f;
  std::vector<float> hz;
  std::vector<ComplexValue> response;
};

// A set: the angles in the order measured, and how its levels read (dB re 1 V/V, or dB SPL per
// volt of generator through the sensitivity).
struct PolarSet {
  PolarPlane plane = PolarPlane::Horizontal;
  PolarMethod method = PolarMethod::Mls;
  bool spl = false;
  float sensitivityDb = 0.0f;
  float levelDb = 0.0f;
  float gateStartMs = 0.0f, gateEndMs = 0.0f;  // the MLS gate; 0, 0 for the stepped sine
  std::vector<PolarCurve> curves;
};

// The level of a response point as the set reads it.
float PolarLevelDb(const PolarSet& set, ComplexValue v);

enum class PolarOutcome { Ok, NoAngles, Stopped, MlsFailed, SineFailed };

// The turntable to an angle: the operator's word to the bench.
void TurnTurntable(PolarPlane plane, float degrees);

// Measures the set. beforeAngle is called after each turn is asked for and before the angle is
// measured; false stops the set there. The turntable is put back at 0 whatever the outcome. With
// MlsFailed, mls holds why; with SineFailed the sweep's stop report says.
PolarOutcome MeasurePolar(const PolarSettings& settings, PolarSet& set,
                          const std::function<bool(float degrees)>& beforeAngle, MlsOutcome& mls);

// One angle by the method chosen, with the turntable where it is.
PolarOutcome MeasurePolarAngle(const PolarSettings& settings, PolarCurve& curve, PolarSet& set,
                               MlsOutcome& mls);
