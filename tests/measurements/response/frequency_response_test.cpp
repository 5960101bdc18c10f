// The sinusoidal response's arithmetic against the MLS window's: the same point reads the same
// dB and degrees in both, and the same microphone is divided out by the same rows.
#include "measurements/response/frequency_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "modules/mls/mls_measurement.h"
#include "state/mic_calibration.h"

namespace {

TEST(FrequencyResponse, APointReadsAsTheMlsWindowReadsIt) {
  const ComplexValue values[] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {-0.25f, 0.0f}, {0.003f, -0.04f}};
  for (bool spl : {false, true}) {
    ResponseSettings settings;
    settings.splUnits = spl;
    settings.sensitivityDb = 94.0f;
    MlsResult mls;
    mls.spl = spl;
    mls.sensitivityDb = 94.0f;
    for (const ComplexValue& v : values) {
      const CurvePoint p{v.re, v.im, 1000.0f};
      EXPECT_EQ(ResponseDb(p, settings), MlsLevelDb(mls, v)) << v.re << " " << v.im;
      EXPECT_EQ(ResponseDegrees(p), ResponseDegrees(v)) << v.re << " " << v.im;
    }
  }
  ResponseSettings volts;
  EXPECT_FLOAT_EQ(ResponseDb(CurvePoint{0.0f, 0.0f, 1000.0f}, volts), -160.0f);
}

// A flat device through a microphone of "mic.cal": the correction leaves 1 / the microphone,
// read from the rows of rising frequency only, so a row that goes back down changes nothing.
TEST(FrequencyResponse, TheMicrophoneComesOffByItsRowsOfRisingFrequency) {
  const std::string table = "Mic\n1 2 3\n100 0 0\n1000 -6 -20\n500 9 9\n10000 0 40\n";
  ParseMicCalibration(table.data(), static_cast<uint32_t>(table.size()));
  ImpedanceCurve curve{};
  const float hz[] = {50.0f, 316.227766f, 3162.27766f, 20000.0f};
  const double db[] = {0.0, -3.0, -3.0, 0.0}, degrees[] = {0.0, -10.0, 10.0, 40.0};
  for (int i = 0; i < 4; ++i) curve[i] = {1.0f, 0.0f, hz[i]};
  ApplyMicCorrection(curve);
  for (int i = 0; i < 4; ++i) {
    const std::complex<double> h(curve[i].Re, curve[i].Im);
    EXPECT_NEAR(20.0 * std::log10(std::abs(h)), -db[i], 1e-4) << hz[i];
    EXPECT_NEAR(std::arg(h) * 180.0 / std::numbers::pi, -degrees[i], 1e-3) << hz[i];
  }
  EXPECT_EQ(curve[4].Frequency, 0.0f) << "the curve's end stays where it was";
  MicCalCount = 0;
}

TEST(FrequencyResponse, TheFrdTextHoldsItsHeaderAndOneLinePerPoint) {
  ImpedanceCurve curve{};
  curve[0] = {1.0f, 0.0f, 100.0f};
  curve[1] = {0.0f, -0.5f, 1000.0f};
  ResponseSettings settings;
  EXPECT_EQ(FrdText(curve, settings, "low-pass"),
            "* VARO frequency response\r\n* low-pass\r\n"
            "* dB re generator, stepped sine 20.0 to 20000.0 Hz at 0.0 dB\r\n"
            "* Hz dB degrees\r\n100.0000 0.0000 0.000\r\n1000.0000 -6.0206 -90.000\r\n");
  settings.splUnits = true;
  settings.sensitivityDb = 94.0f;
  EXPECT_EQ(FrdText(curve, settings, ""),
            "* VARO frequency response\r\n"
            "* dB SPL/V, stepped sine 20.0 to 20000.0 Hz at 0.0 dB\r\n"
            "* Hz dB degrees\r\n100.0000 94.0000 0.000\r\n1000.0000 87.9794 -90.000\r\n");
}

}  // namespace
