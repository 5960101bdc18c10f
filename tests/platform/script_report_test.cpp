// The script's "report" lines: what a long run watching the program from outside reads on
// standard error, in the order of the script, with the pointer's show counter of that moment.
#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/script.h"

namespace platform {
namespace {

void Mouse(uint16_t function) {
  MouseRegisters regs;
  regs.ax = function;
  MouseInterrupt(regs);
}

std::string Addition() {
  return "sweeps 7";
}

TEST(ScriptReport, EachLineCarriesItsTextThePointersCounterAndTheProgramsAddition) {
  ResetPlatform();
  Mouse(0);  // reset: hidden, counter -1
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadScriptText("report start\nkey F1\n"));
  EXPECT_EQ(BiosReadKey(), 0x3B00);
  Mouse(1);  // shown: counter 0
  SetScriptReport(Addition);
  ASSERT_TRUE(LoadScriptText("report after a key\nreport\n"));
  PollInput();
  SetScriptReport(nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "report start pointer -1\n"
            "report after a key pointer 0 sweeps 7\n"
            "report pointer 0 sweeps 7\n");
}

// A hide more than shows is what the long run looks for: the counter reports it.
TEST(ScriptReport, AnUnbalancedHideShows) {
  ResetPlatform();
  Mouse(0);
  Mouse(1);
  Mouse(2);
  Mouse(2);
  Mouse(1);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadScriptText("report x\n"));
  PollInput();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "report x pointer -1\n");
}

TEST(ScriptReport, BadLinesStayBad) {
  ResetPlatform();
  std::string error;
  EXPECT_FALSE(LoadScriptText("report fine\nreporting\n", &error));
  EXPECT_EQ(error, "line 2: unknown command reporting");
}

}  // namespace
}  // namespace platform
