#pragma once
// The files of a woofer line in a scratch program folder: a reference curve that is the golden
// unit's true impedance on the sweep grid, a relative tolerance table around it, and a job that
// names both with windows the golden unit lies inside.
#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bench/devices.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace qc_test {

using test_support::ScratchDir;

inline void WriteText(const ScratchDir& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir.File(name), std::ios::binary) << text;
}

inline std::string ReadText(const ScratchDir& dir, const std::string& name) {
  std::ifstream in(dir.File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The grid of a 1/24-octave sweep from 10 Hz, as the engine steps it.
inline std::vector<float> SweepGrid(float stopHz) {
  std::vector<float> f;
  const float ratio = ResolutionStepRatio(3);
  for (float x = 10.0f; x < stopHz * ratio && f.size() < 535; x *= ratio) f.push_back(x);
  return f;
}

// A reference .IMP holding the true impedance of a device on the sweep grid.
inline void WriteReference(const std::string& name, const bench::DeviceConfig& device,
                           float stopHz) {
  ImpedanceFileData data;
  const std::vector<float> grid = SweepGrid(stopHz);
  for (size_t i = 0; i < grid.size(); ++i) {
    const std::complex<double> z = bench::DeviceImpedance(device, 2 * std::numbers::pi * grid[i]);
    data.curve[i] = {float(z.real()), float(z.imag()), grid[i]};
  }
  ASSERT_TRUE(WriteImpedanceFile(name.c_str(), data));  // a DOS name, in the program folder
}

inline constexpr char kLimits[] =
    "; woofer line, ohms around the golden unit\n"
    "RELATIVE\n"
    "15   4.0  -4.0\n"
    "30  12.0 -12.0\n"
    "60  12.0 -12.0\n"
    "200  1.5  -1.5\n"
    "1500 1.5  -1.5\n";

inline std::string GoodJob(const std::string& extra = "") {
  return "; line 3\n"
         "IMPREFCURVE = REF.IMP\n"
         "IMPREFLIMITS = WOOFER.LIM\n"
         "IMPREDC = 6.2\n"
         "IMPFSLOWER = 35.0\n"
         "IMPFSUPPER = 41.0\n"
         "IMPQLOWER = 0.34\n"
         "IMPQUPPER = 0.42\n"
         "START = 10\n"
         "STOP = 2000\n"
         "RESOLUTION = 24\n"
         "MESSAGEONGOOD = \"  GOOD  \"\n"
         "MESSAGEONBAD = REJECT ; to the red bin\n" +
         extra;
}

class QcFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(dir_.Path().string());
    WriteReference("REF.IMP", bench::DeviceConfig{}, 2000.0f);
    WriteText(dir_, "WOOFER.LIM", kLimits);
  }
  ScratchDir dir_;
};

}  // namespace qc_test
