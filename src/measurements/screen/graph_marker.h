#pragma once
// The marker of the measurement screens: what the curve reads at a screen column (interpolated
// between its points, as the impedance graph's marker reads; a column of a logarithmic axis is
// LogFrequencyAxis::Hz), and the drawing the screens share: a dotted line in XOR, so that drawing
// it twice takes it off again, and the read-out in the strip at the foot of the screen.
#include <span>
#include <string>
#include <vector>

#include "modules/mls/mls_measurement.h"

// Milliseconds at column xr of a linear time axis of spanMs over width.
double MarkerMs(double xr, double width, double spanMs);

struct ResponseReading {
  double hz, db, degrees;
};
// The response at hz between the two points around it: dB and degrees linear in frequency, the
// phase the short way round across +-180. False before the first point and from the last one on.
bool ReadResponse(const MlsResult& r, double hz, ResponseReading& out);

struct ImpulseReading {
  double ms, value;
};
// The impulse at ms between the two taps around it; false outside the taps.
bool ReadImpulse(const MlsResult& r, double ms, ImpulseReading& out);

struct DecayReading {
  double hz, ms, db;  // ms: where the slice starts
};
// A curve of points (x rising) at `at`, linear between the two points around it; false before the
// first point and from the last one on. Only as many points as both vectors hold count.
bool ReadCurve(const std::vector<float>& x, const std::vector<float>& y, double at, double& value);

// The read-out texts, left to right; the strip shows them at the impedance marker's columns.
struct ReadOut {
  std::string first, second, third;
};
ReadOut ResponseReadOut(const ResponseReading& r, bool spl);
ReadOut ImpulseReadOut(const ImpulseReading& r);
ReadOut DecayReadOut(const DecayReading& r, bool spl);

// Screen pixels; XOR, colour 15, dotted, clipped to the rectangle given.
void DrawMarkerLine(int x, int top, int bottom, int clipLeft, int clipRight);
// The read-out strip (0, 455)-(639, 479): its bar cleared and the texts written; an empty
// ReadOut only clears it.
void WriteMarkerReadOut(const ReadOut& texts);
// The same strip with texts at columns of one's own (strip pixels), as during a sweep.
struct StripText {
  int x;
  const char* text;
};
void WriteStripTexts(std::span<const StripText> texts);
