/*
 * Checks the text exports of an impedance curve and of a speaker's parameters byte for byte, down
 * to the blanks and CRLF line ends. The tests fill curve points as real part, imaginary part and
 * frequency, and compare the returned text with a literal. One test also writes an export to disk
 * and reads it back, so its folders must exist first. The marks for unsettled points are shared
 * state, which the test that sets them clears again.
 */
#include "impedance/text_export.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "curve_file_bytes.h"
#include "impedance/impedance_settings.h"
#include "platform/dos.h"

namespace {

using test_support::Bytes;

using TextExport = test_support::CurveFileTest;

TEST_F(TextExport, ImpedanceExportIsTheHeaderAndOneRowAPoint) {
  static ImpedanceCurve curve = {};
  // The points exercise the conversion to magnitude and phase in different quadrants: -1.5 + 1.5i
  // gives sqrt(4.5) = 2.12 ohms at 135 degrees, which a plain arctangent of Im/Re would report as
  // -45.
  curve[0] = {6.2f, 0.0f, 125.89f};
  curve[1] = {0.0f, -8.0f, 19952.62f};
  curve[2] = {-1.5f, 1.5f, 20000.0f};
  const std::string want =
      "    Freq\t     Ohm\t   Phase\r\n"
      "  125.89\t    6.20\t    0.00\r\n"
      "19952.62\t    8.00\t  -90.00\r\n"
      "20000.00\t    2.12\t  135.00\r\n";
  EXPECT_EQ(ImpedanceExportText(curve), want);

  // One point: the header and exactly one row; an empty curve still writes its point 0.
  curve[1].Frequency = 0.0f;
  // Point 2 still holds 20000 Hz, yet it must not be printed: the first zero frequency after point
  // 0 ends the curve, whatever lies behind it.
  EXPECT_EQ(ImpedanceExportText(curve),
            "    Freq\t     Ohm\t   Phase\r\n  125.89\t    6.20\t    0.00\r\n");
  std::memset(curve, 0, sizeof curve);
  EXPECT_EQ(ImpedanceExportText(curve),
            "    Freq\t     Ohm\t   Phase\r\n    0.00\t    0.00\t    0.00\r\n");
}

// The current curve's points that never settled say so in a fourth column; another curve (an
// overlay, a QC unit's) has no marks of the current one.
TEST_F(TextExport, UnsettledPointsOfTheCurrentCurveSaySo) {
  CurvePtr[0] = {6.2f, 0.0f, 10.0f};
  CurvePtr[1] = {8.0f, 0.0f, 20.0f};
  CurvePtr[2] = {0.0f, 0.0f, 0.0f};
  std::memset(CurveUnsettled, 0, sizeof CurveUnsettled);
  CurveUnsettled[1] = true;
  EXPECT_EQ(ImpedanceExportText(CurvePtr),
            "    Freq\t     Ohm\t   Phase\r\n"
            "   10.00\t    6.20\t    0.00\r\n"
            "   20.00\t    8.00\t    0.00\tUNSETTLED\r\n");
  static ImpedanceCurve other = {};
  // The copy has the same points, so the missing mark shows that the marks go with the current
  // curve itself and not with equal contents.
  std::memcpy(other, CurvePtr, sizeof other);
  EXPECT_EQ(ImpedanceExportText(other).find("UNSETTLED"), std::string::npos);
  std::memset(CurveUnsettled, 0, sizeof CurveUnsettled);
}

TEST_F(TextExport, ExportGoesToTheJobFolderUnderTheNameAsGiven) {
  EXPECT_EQ(ExportTextPath("JOB1", "TEST"), "data\\JOB1\\TEST.txt");
  // Trailing blanks in the name are kept, not trimmed, so they end up before the extension.
  EXPECT_EQ(ExportTextPath("JOB1", "TEST    "), "data\\JOB1\\TEST    .txt");
  static ImpedanceCurve curve = {};
  curve[0] = {3.0f, 4.0f, 1000.0f};
  ASSERT_EQ(dos::MakeDirectory("data"), 0);
  ASSERT_EQ(dos::MakeDirectory("data\\JOB1"), 0);
  ASSERT_TRUE(WriteImpedanceExport("JOB1", "TEST", curve));
  Bytes b;
  // The name is read back in upper case although the path was built with "data" and ".txt", so
  // this also relies on lookup that ignores case.
  ASSERT_TRUE(dos::ReadFile("DATA\\JOB1\\TEST.TXT", b));
  EXPECT_EQ(std::string(b.begin(), b.end()), ImpedanceExportText(curve));
  EXPECT_FALSE(WriteImpedanceExport("NOJOB", "TEST", curve)) << "no such job folder";
}

TEST_F(TextExport, ParameterExportListsTheRecordAsStored) {
  static ImpedanceCurve curve = {};
  curve[0] = {6.2f, 0.0f, 10.0f};
  curve[1] = {0.0f, 60.0f, 40.0f};
  SpeakerRecord s = {};
  // Byte 0 is the length. The 15 bytes copied are 14 characters and the literal's terminating
  // zero, so the zero counts as part of the name and reaches the export.
  s.Manufacturer[0] = 15;
  std::memcpy(s.Manufacturer + 1, "SEAS          ", 15);
  s.Model[0] = 15;
  std::memcpy(s.Model + 1, "P17RCY        ", 15);
  s.Re = 6.2f;
  s.Fs = 40.0f;
  s.F1 = 28.27f;
  s.F2 = 56.6f;
  s.Zm = 60.0f;
  s.Diameter = 130.0f;
  s.Qms = 2.5f;
  s.Qes = 0.45f;
  s.Qts = 0.3814f;
  s.Bl = 5.9f;
  s.L1K = 0.00042f;
  s.L10K = 0.000126f;
  s.Mms = 12.3f;
  s.Vas = 1234.567f;
  s.dBSpl = 87.1f;
  s.Cms = -0.5f;
  s.AddedMass = 10.0f;
  s.FsMa = 33.3f;
  s.Rms = 99.0f;  // not exported, nor FsBox, BoxVolume, Cas, Sd, Z3dB
  s.FsBox = 99.0f;
  // The zeros are appended as single characters because a zero inside a literal would end the
  // string there.
  std::string want = std::string("MANUFACTURER : SEAS          ") + '\0' +
                     "  MODEL : P17RCY        " + '\0' + "\r\n";
  // The spacing is part of the format: here "Phase" has a blank after it, unlike in the plain
  // impedance export, and the unit of Re has one that the unit of Zm lacks. Inductances are stored
  // in henries and printed in millihenries, so 0.000126 becomes 0.13.
  want +=
      "\r\n"
      "IMPEDANCE\r\n"
      "    Freq\t     Ohm\t   Phase \r\n"
      "   10.00\t    6.20\t    0.00\r\n"
      "   40.00\t   60.00\t   90.00\r\n"
      "\r\n"
      "PARAMETERS\r\n"
      "\r\n"
      "Re   \t6.20\t[\xEA ]\r\n"
      "Fs   \t40.00\t[Hz]\r\n"
      "F1   \t28.27\t[Hz]\r\n"
      "F2   \t56.60\t[Hz]\r\n"
      "Zm   \t60.00\t[\xEA]\r\n"
      "D    \t130.00\t[mm]\r\n"
      "Qms  \t2.50\r\n"
      "Qes  \t0.45\r\n"
      "Qts  \t0.38\r\n"
      "Bl   \t5.90\t[N/A]\r\n"
      "L1K  \t0.42\t[mH]\r\n"
      "L10K \t0.13\t[mH]\r\n"
      "Ms   \t12.30\t[g]\r\n"
      "Vas  \t1234.57\t[l]\r\n"
      "dBSpl\t87.10\t[dB]\r\n"
      "Cms  \t-0.50\t[mm/N]\r\n"
      "Ma   \t10.00\t[g]\r\n"
      "FsMa \t33.30\t[Hz]\r\n";
  EXPECT_EQ(ParameterExportText(curve, s), want);
  // With the fit's Le it follows L1K and L10K, which keep their figures.
  const std::string withFit = ParameterExportText(curve, s, 0.00005);
  const std::string lines =
      "L1K  \t0.42\t[mH]\r\nL10K \t0.13\t[mH]\r\nLeFit\t0.05\t[mH]\r\nMs   \t";
  EXPECT_NE(withFit.find(lines), std::string::npos) << withFit;
  // The length may grow by exactly the one added line, so no other line can have been added along
  // with it.
  EXPECT_EQ(withFit.size(), want.size() + std::string("LeFit\t0.05\t[mH]\r\n").size());
}

}  // namespace
