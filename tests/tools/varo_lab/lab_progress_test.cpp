// varo-lab's progress line: on a terminal, work longer than a second shows it on standard error,
// rewritten in place and gone at the end; standard output is what a pipe would read; and with
// standard error on a pipe there is no trace of it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lab_run.h"
#include "scratch_dir.h"

namespace {

// A job folder: the default woofer as the reference, a wide relative window.
void WriteJob(const test_support::ScratchDir& dir) {
  ASSERT_EQ(RunLab("impedance --resolution 1/12 --save REF.IMP", dir.Path().string()).status, 0);
  std::ofstream(dir.File("LIM.TXT")) << "RELATIVE\n10 5 -5\n20000 5 -5\n";
  std::ofstream(dir.File("JOB.STP")) << "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = LIM.TXT\n";
}

TEST(VaroLabProgress, ATerminalSeesTheLineAndAPipeNever) {
  // Eighty units take some seconds of wall time, well past the quiet first one.
  const std::string qc = "--bench 'batch=80 spread=5' qc JOB.STP";
  const test_support::ScratchDir onTerminal, onPipe;
  WriteJob(onTerminal);
  WriteJob(onPipe);
  const LabRun terminal = RunLabOnTerminal(qc, onTerminal.Path().string());
  const LabRun pipe = RunLab(qc, onPipe.Path().string());
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  ASSERT_EQ(pipe.status, 0) << pipe.err;

  // The line: which unit, the points of the batch, the frequency, the time left.
  EXPECT_NE(terminal.err.find("\rqc: unit "), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find(" of 80, "), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find(" Hz, "), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find(" s left"), std::string::npos) << terminal.err;
  const size_t points = terminal.err.find(" points");
  ASSERT_NE(points, std::string::npos);
  const size_t slash = terminal.err.rfind('/', points);
  ASSERT_NE(slash, std::string::npos);
  // 80 units of 265 points (the job's 1/24 octave from 10 Hz to 20 kHz) in the internal wiring.
  EXPECT_EQ(terminal.err.substr(slash, points - slash), "/21200") << terminal.err;
  // It ends cleared, leaving nothing on the terminal's line.
  const std::string clear = "\r\033[K";
  ASSERT_GE(terminal.err.size(), clear.size());
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - clear.size()), clear);

  // What the pipe on standard output read is the same either way, and holds none of it.
  EXPECT_EQ(terminal.out, pipe.out);
  EXPECT_EQ(pipe.out.find('\r'), std::string::npos);
  EXPECT_EQ(pipe.out.find(" points"), std::string::npos);
  EXPECT_EQ(pipe.err.find('\r'), std::string::npos) << pipe.err;
  EXPECT_EQ(pipe.err.find("points"), std::string::npos) << pipe.err;
}

TEST(VaroLabProgress, QuickWorkShowsNoLine) {
  const test_support::ScratchDir dir;
  const LabRun run = RunLabOnTerminal(
      "--bench 'kind=resistor R=10' impedance --resolution 1/3 --speed fast", dir.Path().string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("34 points, "), std::string::npos) << run.err;
}

}  // namespace
