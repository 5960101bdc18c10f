/*
 * Checks the start and the end of a run: the memory minimum, the placing of the sample buffers,
 * the notices about the board, and the steps that leave files and hardware in order. Exit tests
 * call InitStartupDefaults first, run the exit steps, and then judge them by what they leave
 * behind: the diagnostic file, the setup file, the text screen or the port writes. The last two
 * tests use the dialog fixtures, since they need a switch box or boxes that wait for a key.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dialogs/dialogs_fixture.h"
#include "dialogs/notices.h"
#include "dialogs/switch_box_fixture.h"
#include "hardware/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "platform/dos.h"
#include "platform/input.h"
#include "platform/key_words.h"
#include "platform/script.h"
#include "platform/text_screen.h"
#include "shell/setup.h"
#include "shell_fixture.h"

namespace {

using shell_test::ShellTest;

// Splits at each CR LF and keeps blank lines, so the callers can count lines and index them by
// number. Text after the last CR LF is not returned but fails the check at the end.
std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

TEST(StartupMemory, TheMinimumIsInclusive) {
  struct Case {
    uint32_t bytes;
    bool enough;
  };
  // 260000 is just enough and one byte less is not.
  for (const Case& c : {Case{260000, true}, Case{259999, false}, Case{259984, false},
                        Case{0, false}, Case{524288, true}})
    EXPECT_EQ(MemoryIsEnough(c.bytes), c.enough) << c.bytes;
}

class StartupTest : public ShellTest {};

// The pad that brings the heap to a page boundary is held while line 2 is taken and given back
// before line 3.
TEST_F(StartupTest, BufferDiagnosticsCountThePad) {
  // The pad is the distance from heapStart to the next multiple of 0x10000. From 0x10100 that is
  // 0xFF00, which puts the record buffer at 0x20000, page 2; a start already on a boundary needs
  // none.
  struct Case {
    uint32_t heapStart;
    uint32_t pad;
    int recordPage;
  };
  for (const Case& c : {Case{0x10000, 0, 1}, Case{0x10100, 0xFF00, 2}, Case{0x2FFF0, 0x10, 3}}) {
    // Each case needs its own heap, so the machine is reset again; the temporary directory stays
    // the same.
    Fresh({.heapStart = c.heapStart, .heapBytes = 0x60000});
    const uint32_t startFree = machine::TheMemory().FreeBytes();
    ASSERT_TRUE(AllocateBuffersWithDiagnostics()) << std::hex << c.heapStart;
    // A PC DMA channel with 8-bit transfers cannot cross a 64 KB page, so each buffer has to start
    // on one.
    EXPECT_EQ(RecordBuffer % 0x10000, 0u);
    EXPECT_EQ(PlayBuffer, RecordBuffer + 0x10000);
    const uint32_t freeNow = machine::TheMemory().FreeBytes();
    EXPECT_EQ(freeNow, startFree - 2 * 0x10000) << "the pad is given back";
    // The first figure is taken while the pad is held and the second after its release. With
    // 262144 bytes free at the end and a pad of 65280 they read 196864 and 262144.
    EXPECT_EQ(std::string(DiagnosticLines[1]), "Memory Max : " + std::to_string(freeNow - c.pad));
    EXPECT_EQ(std::string(DiagnosticLines[2]), "Memory Use : " + std::to_string(freeNow));
    EXPECT_EQ(std::string(DiagnosticLines[3]), "PageRec : " + std::to_string(c.recordPage));
    EXPECT_EQ(std::string(DiagnosticLines[4]), "PagePlay : " + std::to_string(c.recordPage + 1));
  }
}

TEST_F(StartupTest, ExitStepsWriteElevenDiagnosticLinesAndTheSetup) {
  InitStartupDefaults();
  // The lines are global and go to the file as they stand, so old text would spoil the ones
  // expected to be blank.
  std::memset(DiagnosticLines, 0, sizeof DiagnosticLines);
  std::strcpy(DiagnosticLines[0], "Memory Start : 524288");
  std::strcpy(DiagnosticLines[9], "from a module");
  RunExitSteps(0);

  const std::vector<std::string> lines = Lines(Contents(kDiagnosticFileName));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Memory Start : 524288");
  EXPECT_EQ(lines[5], "DOS VERSION: " + std::to_string(dos::DosVersion()));
  EXPECT_EQ(lines[6], "ERROR : 0");
  EXPECT_EQ(lines[7], "VARO REL : VERSION 4.23");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "from a module");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(Contents(kSetupFileName).size(), 539u);
}

// A folder where the setup file goes makes the disk refuse it. The window is closed by then, so
// the text screen says so; the diagnostics are written all the same.
TEST_F(StartupTest, ASetupTheDiskRefusesAtExitIsToldOnTheTextScreen) {
  InitStartupDefaults();
  std::filesystem::create_directory(root_ / kSetupFileName);
  // Only lines added by the exit steps count, so the number already on the screen is noted first.
  const size_t before = platform::TextScreenLines().size();
  RunExitSteps(0);
  const std::vector<std::string>& shown = platform::TextScreenLines();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back(), "varo.stp could not be written: the setup changes of this run are lost");
  EXPECT_EQ(Lines(Contents(kDiagnosticFileName)).size(), 11u);

  // With the folder gone the same steps can write the file, and the count must not grow a second
  // time.
  std::filesystem::remove(root_ / kSetupFileName);
  RunExitSteps(0);
  EXPECT_EQ(platform::TextScreenLines().size(), before + 1) << "a setup written is not told";
}

TEST_F(StartupTest, AFaultCodeIsKeptInLineSeven) {
  InitStartupDefaults();
  RunExitSteps(-200);
  const std::vector<std::string> lines = Lines(Contents(kDiagnosticFileName));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[6], "ERROR : -200");
}

// The operator closes the window while the fault notice waits: the quit handler re-enters the
// exit routine, which must still write both files, with the fault's code.
TEST_F(StartupTest, AWindowClosedUnderTheFaultNoticeStillWritesBothFiles) {
  InitStartupDefaults();
  // The exit would end the test program, so it runs in a child process. What the child changes in
  // memory is lost to the parent, which can judge only the exit code and the files. The code is 0
  // even though the fault is -200.
  EXPECT_EXIT(
      {
        GraphicsOpen = true;
        platform::SetQuitHandler(QuitFromClosedWindow);
        platform::LoadScriptText("wait 200\nquit\n");
        ExitRoutine(-200);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> lines = Lines(Contents(kDiagnosticFileName));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[6], "ERROR : -200");
  EXPECT_EQ(Contents(kSetupFileName).size(), 539u);
}

// The generator and capture channels end masked with their modes cleared, and the timer
// interrupt unmasked, whatever a measurement left behind.
TEST_F(StartupTest, ExitStepsStopBothDmaChannelsAndUnmaskTheTimer) {
  InitStartupDefaults();
  // Tracing starts after the defaults are set, so the exit steps are what it records.
  machine::ThePorts().SetTrace(true);
  RunExitSteps(0);
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  for (const machine::PortAccess& a : machine::ThePorts().Trace())
    if (a.write) writes.emplace_back(a.port, a.value);
  // Tells whether a write took place, not when; the order of the stops is left open.
  auto wrote = [&](uint16_t port, uint8_t value) {
    for (const auto& w : writes)
      if (w.first == port && w.second == value) return true;
    return false;
  };
  // In the mask register at 0x0A the low two bits choose the channel and 4 sets its mask, so 7 is
  // channel 3 and 5 is channel 1. The mode register at 0x0B takes the channel the same way, with
  // the other bits 0 here.
  EXPECT_TRUE(wrote(0x0A, 0x07)) << "channel 3 masked";
  EXPECT_TRUE(wrote(0x0A, 0x05)) << "channel 1 masked";
  EXPECT_TRUE(wrote(0x0B, 0x03)) << "channel 3 mode 0";
  EXPECT_TRUE(wrote(0x0B, 0x01)) << "channel 1 mode 0";
  bool timerUnmasked = false;
  // Each write to the interrupt mask replaces the one before, so the last decides. Bit 0 is the
  // timer, and no write at all leaves the flag false and fails.
  for (const auto& w : writes)
    if (w.first == 0x21) timerUnmasked = (w.second & 1) == 0;
  EXPECT_TRUE(timerUnmasked);
}

}  // namespace

namespace dialogs_test {
namespace {

using namespace toolkit;

// The exit leaves the box on its impedance path; the setup file keeps the operator's choice.
TEST_F(SwitchBoxTest, TheExitRoutineSwitchesToImpedanceButSavesTheLastChoice) {
  InitStartupDefaults();
  Box(1, kSwitchModel1, 0x01);
  // One byte, 0x07, goes to the printer port at 0x378, while the stored choice remains 0x01.
  EXPECT_EQ(Run([] { RunExitSteps(0); }), (std::vector<Sent>{{0x378, 0x07}}));
  EXPECT_EQ(::Setup.SwitchOutput, 0x01);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(dos::ReadFile("varo.stp", saved));
  ASSERT_EQ(saved.size(), 539u);
  // The switch output is the last byte of the 539.
  EXPECT_EQ(saved[538], 0x01);
}

// Global because the idle hook is a plain function and cannot capture a local list.
std::vector<BoxTexts> Seen;

// Each box that waits is noted and answered with Enter.
void AnswerEachBox() {
  // An Enter not yet read belongs to a box already noted; going on would note that box twice.
  if (KeyWaiting()) return;
  // Ends a run in which boxes keep coming: five are noted, and the next one throws.
  if (Seen.size() > 4) throw std::runtime_error("a box keeps waiting");
  Seen.push_back(CurrentBox());
  PushKey(platform::kKeyEnter);
}

using StartupNoticeTest = DialogTest;

TEST_F(StartupNoticeTest, WithoutABoardDetectionsNoticeComesFirstThenTheDemoNotice) {
  const BoxTexts noHardware{"   WARNING     ", "Hardware is not present!", ""};
  const BoxTexts demo{"   WARNING     ", "Software is working in demo mode !", ""};
  const struct {
    // A base of 0 stands for no board. A board that answers with the wrong identity brings only
    // the demo notice, since hardware was found.
    const char* name;
    uint16_t base;
    uint8_t identity;
    std::vector<BoxTexts> notices;
  } cases[] = {
      {"no board", 0, 0x56, {noHardware, demo}},
      {"a board with another identity", 0x300, 0x12, {demo}},
      {"the board at its second address", 0x310, 0x56, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture prepares the machine once per test, so each case has to do it again before it
    // builds its own PC.
    platform::ResetPlatform();
    gfx::InitGraph();
    SetBoardBase(kPrimaryBoardBase);
    // The flag and the two hooks below are set to the opposite of what is expected, so
    // StartBoardWithNotices has to set them itself.
    NoBoard = false;
    ControlLineOn = true;
    hardware::MachineConfig config;
    config.board.base = c.base;
    config.board.identity = c.identity;
    // Lives until the end of the pass, so the next case does not find this board.
    hardware::Machine pc(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    WarnNoHardwareHook = nullptr;
    ShowOverloadHook = nullptr;
    Seen.clear();
    SetIdleHook(AnswerEachBox);
    StartBoardWithNotices();
    // Compares the order as well as the texts.
    EXPECT_EQ(Seen, c.notices);
    // Demo mode follows from either failure, so the flag is set exactly in the cases that expect a
    // notice.
    EXPECT_EQ(NoBoard, !c.notices.empty());
    EXPECT_EQ(WarnNoHardwareHook, &WarnNoHardware);
    EXPECT_EQ(ShowOverloadHook, &ShowOverload);
  }
}

}  // namespace
}  // namespace dialogs_test
