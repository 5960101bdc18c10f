/*
 * Formats reverberation figures as fixed-width text, for the window's compact rows and for the
 * exported table. Both tables take their decay times from one helper that pads a missing time to
 * the same width as a real one, so the columns stay aligned whichever fits are valid.
 */
#include "measurements/rt60/rt60_text.h"

#include <cstdio>

#include "measurements/rt60/rt60_measurement.h"

namespace {

// A fit's time in `width` characters, two decimals in the table's 5 and three in wider ones;
// "--" where the decay range did not allow it.
std::string Time(const DecayFit& fit, int width) {
  char text[16];
  if (fit.valid)
    std::snprintf(text, sizeof text, "%*.*f", width, width > 5 ? 3 : 2, fit.seconds);
  else
    std::snprintf(text, sizeof text, "%*s", width, "--");
  return text;
}

}  // namespace

std::string Rt60CentreText(double hz) {
  char text[16];
  // %g drops trailing zeros: 2000 gives "2K", 12500 gives "12.5K" and 31.5 stays "31.5".
  if (hz >= 1000)
    std::snprintf(text, sizeof text, "%gK", hz / 1000);
  else
    std::snprintf(text, sizeof text, "%g", hz);
  return text;
}

std::string Rt60TableRow(const Rt60Band& b) {
  char text[64];
  std::snprintf(text, sizeof text, "%5s%s%s%s%5.1f%4.0f", Rt60CentreText(b.centreHz).c_str(),
                Time(b.edt, 5).c_str(), Time(b.t20, 5).c_str(), Time(b.t30, 5).c_str(), b.c80Db,
                b.d50Percent);
  return text;
}

std::string Rt60Text(const Rt60Result& r, const char* name, const char* comment) {
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "VARO reverberation time: %s  %s\n%g Hz, %s bands\n", name,
                comment, r.sampleRate, r.bands == Rt60Bands::Octave ? "octave" : "third-octave");
  text += line;
  text +=
      "     Hz   EDT s   T20 s   T30 s    rEDT     r20     r30  C50 dB  C80 dB   D50 %   Ts ms "
      "range dB\n";
  for (const Rt60Band& b : r.band) {
    // The r of a fit that is not valid is printed as 0, beside the "--" of its time. Ts is held in
    // seconds and shown in ms, and the two blanks before the warning appear only when there is
    // one.
    std::snprintf(line, sizeof line,
                  "%7g %s %s %s %7.4f %7.4f %7.4f %7.2f %7.2f %7.1f %7.1f %8.1f%s%s\n", b.centreHz,
                  Time(b.edt, 7).c_str(), Time(b.t20, 7).c_str(), Time(b.t30, 7).c_str(),
                  b.edt.valid ? b.edt.r : 0.0, b.t20.valid ? b.t20.r : 0.0,
                  b.t30.valid ? b.t30.r : 0.0, b.c50Db, b.c80Db, b.d50Percent, 1e3 * b.tsSec,
                  b.rangeDb, *Rt60RangeWarning(b) ? "  " : "", Rt60RangeWarning(b));
    text += line;
  }
  return text;
}
