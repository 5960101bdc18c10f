#pragma once
// A loudspeaker the bench knows only from measurements: its free-air impedance curve from a .zma
// file, and further curves taken with known masses on the cone or in boxes of known volume. The
// bench answers with the curve of what the operator attached, interpolated in log frequency.
//
// A curve carries no network, so the start transient comes from an equivalent circuit estimated
// from the curve itself (resonance, peak, the -3 dB points and the lowest resistance): its poles
// give the ringing that a measurement started from rest sees, while the steady state is the
// measured curve.
#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct MeasuredCurve {
  std::string source;                // file name, for messages
  std::vector<double> hz;            // strictly rising
  std::vector<double> logMagnitude;  // ln |Z|
  std::vector<double> phaseRad;      // unwrapped along the curve
  // The equivalent loudspeaker behind the transient, when the curve has a resonance.
  struct Equivalent {
    double Re, Fs, Qms, Qes;
  };
  std::optional<Equivalent> equivalent;

  // Z at hz; below the first and above the last point the end values hold.
  std::complex<double> At(double hz) const;
};

// Reads a .zma text: one point a line, "frequency magnitude phase" (Hz, ohms, degrees), blanks,
// tabs or commas between; lines starting with '*', ';', '#' or a letter are comments. Returns
// nullptr and sets problem ("<file>:<line>: <what>" or "<file>: <what>") when it cannot be used.
std::shared_ptr<const MeasuredCurve> ReadZmaText(const std::string& text, const std::string& source,
                                                 std::string& problem);
std::shared_ptr<const MeasuredCurve> ReadZmaFile(const std::string& path, std::string& problem);

// The free-air curve and the second measurements, keyed by grams of added mass or litres of box.
struct MeasuredDriver {
  std::string file;
  std::shared_ptr<const MeasuredCurve> freeAir;
  struct Keyed {
    double amount;  // grams or litres
    std::string file;
    std::shared_ptr<const MeasuredCurve> curve;
  };
  std::vector<Keyed> masses;
  std::vector<Keyed> boxes;

  // The curve of a setup, or nullptr when the bench has none for it. Amounts match to within
  // 0.01 % (they come from the operator's entries, through 32-bit reals).
  const MeasuredCurve* CurveFor(double grams, double litres) const;
};

// Text for a message: "10 g, 20 g" or "none".
std::string ListAmounts(const std::vector<MeasuredDriver::Keyed>& list, const char* unit);

}  // namespace bench
