#include "measurements/rt60/rt60_text.h"

#include <cstdio>

#include "measurements/rt60/rt60_measurement.h"

namespace {

std::string Time(const DecayFit& fit, const char* format) {
  char text[16];
  if (fit.valid)
    std::snprintf(text, sizeof text, format, fit.seconds);
  else
    std::snprintf(text, sizeof text, "%5s", "--");
  return text;
}

}  // namespace

std::string Rt60CentreText(double hz) {
  char text[16];
  if (hz >= 1000)
    std::snprintf(text, sizeof text, "%gK", hz / 1000);
  else
    std::snprintf(text, sizeof text, "%g", hz);
  return text;
}

std::string Rt60TableRow(const Rt60Band& b) {
  char text[64];
  std::snprintf(text, sizeof text, "%5s%s%s%s%5.1f%4.0f", Rt60CentreText(b.centreHz).c_str(),
                Time(b.edt, "%5.2f").c_str(), Time(b.t20, "%5.2f").c_str(),
                Time(b.t30, "%5.2f").c_str(), b.c80Db, b.d50Percent);
  return text;
}

std::string Rt60Text(const Rt60Result& r, const char* name, const char* comment) {
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "VARO reverberation time: %s  %s\n%g Hz, %s bands\n", name,
                comment, r.sampleRate, r.bands == Rt60Bands::Octave ? "octave" : "third-octave");
  text += line;
  text +=
      "     Hz   EDT s   T20 s   T30 s     r20     r30  C50 dB  C80 dB   D50 %   Ts ms range dB\n";
  for (const Rt60Band& b : r.band) {
    std::snprintf(line, sizeof line, "%7g %s %s %s %7.4f %7.4f %7.2f %7.2f %7.1f %7.1f %8.1f  %s\n",
                  b.centreHz, Time(b.edt, "%7.3f").c_str(), Time(b.t20, "%7.3f").c_str(),
                  Time(b.t30, "%7.3f").c_str(), b.t20.valid ? b.t20.r : 0.0,
                  b.t30.valid ? b.t30.r : 0.0, b.c50Db, b.c80Db, b.d50Percent, 1e3 * b.tsSec,
                  b.rangeDb, Rt60RangeWarning(b));
    text += line;
  }
  return text;
}
