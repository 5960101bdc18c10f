/*
 * Checks the pieces that let a crashing process leave a short report: turning a number into text,
 * swapping a finished file in for the old one, and a handler that runs a writer before the process
 * dies. The target path is prepared while the process is healthy, and the writer later uses only
 * that prepared state. The crashes happen in death-test children, so the parent survives to read
 * the file.
 */
#include "platform/fault_signals.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FaultSignals, DecimalsWithoutTheCLibrary) {
  const struct {
    long long value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-1, "-1"},
               {216, "216"},
               {5638, "5638"},
               {LLONG_MAX, "9223372036854775807"},
               {LLONG_MIN, "-9223372036854775808"}};
  for (const auto& c : cases) {
    // LLONG_MIN needs 20 characters, so 24 bytes hold every case; the text is taken by the
    // returned length, not by a terminator.
    char out[24] = {};
    const size_t n = FormatDecimal(c.value, out);
    EXPECT_EQ(std::string(out, n), c.text);
  }
}

TEST(FaultSignals, AFaultFileReplacesTheOldOneWhole) {
  const test_support::ScratchDir scratch;
  FaultFile file;
  ASSERT_TRUE(PrepareFaultFile(scratch.File("varo.deb"), file));
  std::ofstream(scratch.File("varo.deb")) << "old";
  ASSERT_TRUE(WriteFaultFile(file, "new text", 8));
  EXPECT_EQ(Contents(scratch.File("varo.deb")), "new text");
  EXPECT_FALSE(fs::exists(file.temporary));

  // A directory that is gone: nothing is written and nothing is left.
  FaultFile lost;
  // Preparing succeeds even though the directory is missing; the failure only shows when writing.
  ASSERT_TRUE(PrepareFaultFile(scratch.File("gone/varo.deb"), lost));
  EXPECT_FALSE(WriteFaultFile(lost, "x", 1));
  EXPECT_FALSE(WriteFaultFile(FaultFile(), "x", 1)) << "a file never prepared";
  EXPECT_FALSE(PrepareFaultFile(std::string(PATH_MAX, 'a'), lost));
}

// At file scope because the handler passes its writer nothing but the signal number.
FaultFile Written;
void WriteSignalNumber(int signal) {
  char text[24];
  const size_t n = FormatDecimal(signal, text);
  WriteFaultFile(Written, text, n);
}

// A real bad pointer, not a sent signal: the writer runs, then the fault ends the process.
TEST(FaultSignals, AFaultRunsTheWriterAndStillEndsTheProcess) {
  const test_support::ScratchDir scratch;
  ASSERT_TRUE(PrepareFaultFile(scratch.File("fault.txt"), Written));
  EXPECT_EXIT(
      {
        InstallFaultHandler(WriteSignalNumber);
        // Not null, so the sanitizers let it through to the hardware fault.
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(Contents(scratch.File("fault.txt")), std::to_string(SIGSEGV));

  // The same prepared file serves a second crash, whose number must replace the first one's.
  EXPECT_EXIT(
      {
        InstallFaultHandler(WriteSignalNumber);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(Contents(scratch.File("fault.txt")), std::to_string(SIGABRT));
}

}  // namespace
}  // namespace platform
