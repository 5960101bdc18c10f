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

#include "platform/dos.h"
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
  // One a kill left half written is a save's temporary, which the next start removes.
  std::ofstream(file.temporary) << "half";
  dos::SetProgramRoot(scratch.Path().string());
  EXPECT_EQ(dos::RemoveLeftTemporaries(), 1);
  EXPECT_FALSE(fs::exists(file.temporary));

  // A directory that is gone: nothing is written and nothing is left.
  FaultFile lost;
  ASSERT_TRUE(PrepareFaultFile(scratch.File("gone/varo.deb"), lost));
  EXPECT_FALSE(WriteFaultFile(lost, "x", 1));
  EXPECT_FALSE(WriteFaultFile(FaultFile(), "x", 1)) << "a file never prepared";
  EXPECT_FALSE(PrepareFaultFile(std::string(PATH_MAX, 'a'), lost));
}

// Whatever a hostile user plants in the handler's way, it writes the file where it belongs and
// nothing else: a link on the temporary's name is not followed (nor made the file), a link on
// the file itself is replaced, not written through.
TEST(FaultSignals, AFaultFileRefusesPlantedLinks) {
  const struct {
    const char* what;
    bool onTemporary;   // else on the file itself
    bool targetExists;  // else the link dangles, and following it would make the file
  } cases[] = {
      {"link on the temporary to a file outside", true, true},
      {"dangling link on the temporary", true, false},
      {"link on the file to a file outside", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::ScratchDir program;
    const test_support::ScratchDir outside;
    const fs::path victim = outside.Path() / "victim.txt";
    if (c.targetExists) std::ofstream(victim) << "keep";
    FaultFile file;
    ASSERT_TRUE(PrepareFaultFile(program.File("varo.deb"), file));
    fs::create_symlink(victim,
                       c.onTemporary ? fs::path(file.temporary) : program.Path() / "varo.deb");

    ASSERT_TRUE(WriteFaultFile(file, "new text", 8));
    EXPECT_EQ(Contents(program.Path() / "varo.deb"), "new text");
    EXPECT_FALSE(fs::is_symlink(program.Path() / "varo.deb"));
    if (c.targetExists)
      EXPECT_EQ(Contents(victim), "keep");
    else
      EXPECT_FALSE(fs::exists(victim));
  }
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
