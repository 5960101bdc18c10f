// varo-lab qc as a line engineer runs it: one line per unit and the summary, and a unit whose
// file the disk refuses, which ends the run with a message and a non-zero status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bench/devices.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "lab_run.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A job folder: the golden woofer's true curve as the reference, a wide relative table.
void WriteJobFolder(const test_support::ScratchDir& dir) {
  dos::SetProgramRoot(dir.Path().string());
  ImpedanceFileData data;
  const bench::DeviceConfig golden;
  int i = 0;
  for (float hz = 10.0f; hz < 2000.0f && i < kCurvePoints - 1; hz *= ResolutionStepRatio(3), ++i) {
    const std::complex<double> z = bench::DeviceImpedance(golden, 2 * std::numbers::pi * hz);
    data.curve[i] = {float(z.real()), float(z.imag()), hz};
  }
  ASSERT_TRUE(WriteImpedanceFile("REF.IMP", data));
  std::ofstream(dir.File("LIM.TXT")) << "RELATIVE\n15 5 -5\n1500 5 -5\n";
  std::ofstream(dir.File("JOB.STP")) << "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = LIM.TXT\n"
                                        "STOP = 2000\nIMPAUTOSAVE = YES\nIMPSAVENAME = WF\n";
}

TEST(VaroLabQc, AUnitWhoseCurveTheDiskRefusesEndsTheRunWithAMessage) {
  const struct {
    const char* refused;  // a folder stands where this file goes; nullptr: none
    int status;
    std::vector<std::string> saved;  // the names on the unit lines
    const char* message;
  } cases[] = {
      {nullptr, 0, {"WF000001.IMP", "WF000002.IMP", "WF000003.IMP"}, ""},
      {"WF000002.IMP",
       1,
       {"WF000001.IMP", ""},
       "varo-lab: unit 2: WF000002.IMP could not be written; the line stops\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused ? c.refused : "none refused");
    const test_support::ScratchDir dir;
    WriteJobFolder(dir);
    if (c.refused) std::filesystem::create_directory(dir.File(c.refused));
    const LabRun run = RunLab("--bench \"batch=3 spread=5\" qc JOB.STP --units 3", dir.Path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.message);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), c.saved.size() + 1) << run.out;
    for (size_t u = 0; u < c.saved.size(); ++u) {
      const std::string& line = lines[u];
      const bool named = line.size() > 12 && line.substr(line.size() - 12) ==
                                                 "WF00000" + std::to_string(u + 1) + ".IMP";
      EXPECT_EQ(named, !c.saved[u].empty()) << line;
    }
    EXPECT_EQ(lines.back().rfind("units " + std::to_string(c.saved.size()) + ", ", 0), 0u)
        << lines.back();
  }
}

}  // namespace
