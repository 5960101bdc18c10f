// The reverberation figures as text: the window's table rows keep their columns whether a time
// is given or not, and the exported table holds every band and its warning.
#include "measurements/rt60/rt60_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Rt60Band Band(double hz, bool t30) {
  Rt60Band b;
  b.centreHz = hz;
  b.edt = {true, 0.912, -0.99};
  b.t20 = {true, 0.854, -0.995};
  b.t30 = {t30, t30 ? 0.861 : 0.0, t30 ? -0.998 : 0.0};
  b.c80Db = -1.25;
  b.d50Percent = 41.6;
  b.rangeDb = t30 ? 60.0 : 40.0;
  return b;
}

TEST(Rt60Text, TableRowsKeepTheirColumns) {
  EXPECT_EQ(Rt60CentreText(125), "125");
  EXPECT_EQ(Rt60CentreText(1000), "1K");
  EXPECT_EQ(Rt60CentreText(12500), "12.5K");
  EXPECT_EQ(Rt60TableRow(Band(125, true)), "  125 0.91 0.85 0.86 -1.2  42");
  EXPECT_EQ(Rt60TableRow(Band(1250, false)), "1.25K 0.91 0.85   -- -1.2  42");
}

TEST(Rt60Text, TheExportHoldsEveryBandAndItsWarning) {
  Rt60Result r;
  r.sampleRate = 12800;
  r.band = {Band(500, true), Band(1000, false)};
  const std::string text = Rt60Text(r, "ROOM1", "hall");
  EXPECT_EQ(text.rfind("VARO reverberation time: ROOM1  hall\n12800 Hz, octave bands\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n    500   0.912   0.854   0.861 -0.9900 -0.9950 -0.9980    0.00   -1.25"
                      "    41.6     0.0     60.0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n   1000   0.912   0.854      -- -0.9900 -0.9950  0.0000    0.00   -1.25"
                      "    41.6     0.0     40.0  decay range under 45 dB: no T30\n"),
            std::string::npos)
      << text;
}

}  // namespace
