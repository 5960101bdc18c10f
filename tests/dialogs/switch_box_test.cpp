// The switch box as the emulated PC sees it: every byte the program sends lands on a parallel
// port's data latch, where the tests read it with the time it came.
#include "dialogs/switch_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "hardware/machine.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "platform/key_words.h"
#include "switch_box_fixture.h"

namespace dialogs_test {
namespace {

using namespace toolkit;

// The cast comes first because plain char may be signed: without it a character above 0x7F would
// arrive as a negative number.
uint16_t K(char c) {
  return platform::KeyWordForChar(static_cast<uint8_t>(c));
}

// Entry n of the table pairs with the BIOS word at 0x400 + 2n, serial ports in entries 0 to 3 and
// parallel ports in 4 to 7. The word at 0x40E therefore lands in entry 7, since (0x40E - 0x400) /
// 2 = 7.
TEST_F(SwitchBoxTest, ThePortTableTakesTheBiosWordsAndKeepsDefaultsForZeros) {
  EXPECT_EQ(std::vector<uint16_t>(PortTable, PortTable + kPortTableSize),
            (std::vector<uint16_t>{0x3F8, 0x2F8, 0, 0, 0x378, 0x278, 0, 0}));

  Build({0x3BC, 0x378, 0x278});
  machine::TheMemory().Write16(0x400, 0x3E8);
  machine::TheMemory().Write16(0x406, 0x2E8);
  machine::TheMemory().Write16(0x40E, 0x1234);
  // Build has already filled the table once, before the three words above were written, so it must
  // be read again for them to show.
  InitPortTable();
  EXPECT_EQ(std::vector<uint16_t>(PortTable, PortTable + kPortTableSize),
            (std::vector<uint16_t>{0x3E8, 0x2F8, 0, 0x2E8, 0x3BC, 0x378, 0x278, 0x1234}));

  // No parallel ports at all: the defaults stand in.
  Build({0, 0, 0});
  EXPECT_EQ(PortTable[kLpt1Entry], 0x378);
  EXPECT_EQ(PortTable[kLpt2Entry], 0x278);
}

// The second port sits at 0x3BC here instead of the default 0x278, so a fixed address for port 2
// would fail.
TEST_F(SwitchBoxTest, LptTwoWritesWhereTheBiosFoundIt) {
  Build({0x378, 0x3BC, 0});
  EXPECT_EQ(Run([] { SetSwitchOutput(2, 0x55); }), (std::vector<Sent>{{0x3BC, 0x55}}));
  EXPECT_EQ(Run([] { SetSwitchOutput(1, 0x66); }), (std::vector<Sent>{{0x378, 0x66}}));
}

TEST_F(SwitchBoxTest, TheOutputByteGoesToLptOneOrTwoAndIsKept) {
  // Ports 0 and 3 send nothing yet still store the new byte, while a missing board blocks both the
  // sending and the storing. The starting value 0x11 differs from 0x5A so that the two outcomes
  // can be told apart.
  const struct {
    bool noBoard;
    uint8_t port;
    std::vector<Sent> sent;
    uint8_t kept;
  } cases[] = {
      {false, 1, {{0x378, 0x5A}}, 0x5A},
      {false, 2, {{0x278, 0x5A}}, 0x5A},
      {false, 0, {}, 0x5A},
      {false, 3, {}, 0x5A},
      {true, 1, {}, 0x11},
      {true, 2, {}, 0x11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + (c.noBoard ? " without a board" : ""));
    NoBoard = c.noBoard;
    ::Setup.SwitchOutput = 0x11;
    // The trace is cleared and switched on just around the action, so its size counts that
    // action's port accesses alone. One entry for one sent byte also means that the port is not
    // read first, unlike with SetSwitchBit.
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
    EXPECT_EQ(Run([&] { SetSwitchOutput(c.port, 0x5A); }), c.sent);
    machine::ThePorts().SetTrace(false);
    EXPECT_EQ(::Setup.SwitchOutput, c.kept);
    EXPECT_EQ(machine::ThePorts().Trace().size(), c.sent.size()) << "no other port is touched";
  }
}

// A single line is set on the byte read back from the port, which may differ from the kept one.
TEST_F(SwitchBoxTest, ASingleBitIsChangedOnTheByteReadBackFromThePort) {
  // The port holds 0x30 and the record 0xEE, so the result tells which one was used: bit 0 on
  // gives 0x30 | 0x01 = 0x31, where the record would have given 0xEF. Bit 4 off gives 0x20. Bit 5
  // is already on and the byte is still sent. An "on" value of 2 is neither off nor on and changes
  // nothing.
  const struct {
    bool noBoard;
    uint8_t port, bit, on;
    std::vector<Sent> sent;
    uint8_t kept;
  } cases[] = {
      {false, 1, 0, 1, {{0x378, 0x31}}, 0x31},
      {false, 1, 4, 0, {{0x378, 0x20}}, 0x20},
      {false, 1, 7, 1, {{0x378, 0xB0}}, 0xB0},
      {false, 1, 5, 1, {{0x378, 0x30}}, 0x30},
      {false, 2, 1, 1, {{0x278, 0x32}}, 0x32},
      {false, 1, 0, 2, {}, 0xEE},
      {false, 0, 0, 1, {}, 0xEE},
      {false, 3, 0, 1, {}, 0xEE},
      {true, 1, 0, 1, {}, 0xEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + " bit " + std::to_string(c.bit) + " on " +
                 std::to_string(c.on) + (c.noBoard ? " without a board" : ""));
    NoBoard = false;
    // These two writes reach the data listeners as well, but Run empties the list before its
    // action, so they never count as sent.
    machine::Out(0x378, 0x30);
    machine::Out(0x278, 0x30);
    NoBoard = c.noBoard;
    ::Setup.SwitchOutput = 0xEE;
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
    EXPECT_EQ(Run([&] { SetSwitchBit(c.port, c.bit, c.on); }), c.sent);
    machine::ThePorts().SetTrace(false);
    EXPECT_EQ(::Setup.SwitchOutput, c.kept);
    const auto& trace = machine::ThePorts().Trace();
    if (!c.sent.empty()) {
      // ASSERT rather than EXPECT, because the lines below index the trace and must not run on an
      // empty one.
      ASSERT_EQ(trace.size(), 2u);
      EXPECT_FALSE(trace[0].write) << "the byte is read first";
      EXPECT_EQ(trace[0].port, c.sent[0].port);
    } else {
      // Where nothing is sent, the port is not even read.
      EXPECT_TRUE(trace.empty());
    }
  }
}

// Each action from a starting byte, as the box model reads it; bits 4 to 7 stay.
TEST_F(SwitchBoxTest, InputAndImpedanceActionsPerModel) {
  // Input n from 3 up gives the low nibble 8 + n - 1, so input 5 on 0x30 gives 0x3C. Models 2 and
  // 3 do the same for inputs 1 and 2, and their impedance action clears bit 3: 0x3F becomes 0x37.
  // Model 1 keeps bit 3 for inputs 1 and 2 and replaces bits 0 to 2, so 0x0E with input 2 becomes
  // 0x09; its impedance action sets bits 1 and 2, turning 0x01 into 0x07.
  const struct {
    uint8_t model, from;
    int input;  // 0: the impedance action
    uint8_t to;
  } cases[] = {
      {kSwitchModel1, 0xF1, 1, 0xF0}, {kSwitchModel1, 0xF6, 1, 0xF0},
      {kSwitchModel1, 0xF0, 2, 0xF1}, {kSwitchModel1, 0x0E, 2, 0x09},
      {kSwitchModel1, 0x01, 0, 0x07}, {kSwitchModel1, 0x00, 0, 0x06},
      {kSwitchModel1, 0xA0, 3, 0xAA}, {kSwitchModel1, 0x00, 8, 0x0F},
      {kSwitchModel2, 0xF5, 1, 0xF8}, {kSwitchModel2, 0x05, 2, 0x09},
      {kSwitchModel2, 0x09, 0, 0x01}, {kSwitchModel2, 0x01, 0, 0x01},
      {kSwitchModel3, 0xF0, 8, 0xFF}, {kSwitchModel3, 0x30, 5, 0x3C},
      {kSwitchModel3, 0x3F, 0, 0x37}, {kSwitchModel3, 0x07, 1, 0x08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model + 1) + " from " + std::to_string(c.from) +
                 " input " + std::to_string(c.input));
    // The starting byte goes into the setup record and not onto the port, so these actions are
    // shown to work from the record, where SetSwitchBit works from the port.
    Box(1, c.model, c.from);
    uint64_t took = 0;
    const std::vector<Sent> sent =
        Run([&] { c.input == 0 ? SelectSwitchImpedance() : SelectSwitchInput(uint8_t(c.input)); },
            &took);
    // One byte goes out even when nothing changes, as for model 2 from 0x01 to 0x01.
    EXPECT_EQ(sent, (std::vector<Sent>{{0x378, c.to}}));
    EXPECT_EQ(::Setup.SwitchOutput, c.to);
    EXPECT_EQ(took, 200'000u) << "the relays' 200 ms";
  }
}

// The sequences of the box's manual, byte by byte on the port.
TEST_F(SwitchBoxTest, ChoicesInARowSendTheirBytesInOrder) {
  // Each action starts from the byte the one before it left: 0x05 becomes 0x09 for input 2, then
  // clearing bit 3 gives 0x01.
  Box(2, kSwitchModel2, 0x05);
  EXPECT_EQ(Run([] {
              SelectSwitchInput(2);
              SelectSwitchImpedance();
            }),
            (std::vector<Sent>{{0x278, 0x09}, {0x278, 0x01}}));
  Box(1, kSwitchModel1, 0x01);
  EXPECT_EQ(Run([] {
              SelectSwitchImpedance();
              SelectSwitchInput(1);
            }),
            (std::vector<Sent>{{0x378, 0x07}, {0x378, 0x00}}));
}

// With the box off, or without a board, the actions only wait.
TEST_F(SwitchBoxTest, WithoutAPortOrABoardTheActionsOnlyWait) {
  for (bool noBoard : {false, true}) {
    SCOPED_TRACE(noBoard ? "no board" : "box off");
    NoBoard = noBoard;
    // The case without a board keeps port 1 selected, so that the missing board alone is what
    // stops the byte.
    Box(noBoard ? 1 : 0, kSwitchModel3, 0x0A);
    for (const auto& action : {std::function<void()>(SelectSwitchImpedance),
                               std::function<void()>([] { SelectSwitchInput(1); }),
                               std::function<void()>([] { SelectSwitchInput(7); }),
                               std::function<void()>(RestoreSwitchOutput)}) {
      uint64_t took = 0;
      EXPECT_TRUE(Run(action, &took).empty());
      EXPECT_EQ(took, 200'000u);
      // Input 1 would have made this 0x08 and input 7 0x0E, so the record stays untouched too,
      // although SetSwitchOutput called directly with port 0 does store its byte.
      EXPECT_EQ(::Setup.SwitchOutput, 0x0A);
    }
  }
}

TEST_F(SwitchBoxTest, StartUpPutsBackTheByteOfTheLastRun) {
  Box(2, kSwitchModel1, 0xC3);
  uint64_t took = 0;
  EXPECT_EQ(Run(RestoreSwitchOutput, &took), (std::vector<Sent>{{0x278, 0xC3}}));
  EXPECT_EQ(took, 200'000u);
}

TEST_F(SwitchBoxTest, WithTheBoxOffTheDialogDoesNotOpen) {
  Box(0, kSwitchModel1, 0);
  toolkit_test::Paint(14);
  const std::vector<uint8_t> before = Screen();
  // The key shows whether the dialog ran: an open dialog would have taken it and closed, and here
  // it must still be waiting.
  PushKey(platform::kKeyEsc);
  RunSwitchDialog();
  EXPECT_TRUE(KeyWaiting()) << "nothing took the key";
  EXPECT_TRUE(Screen() == before);
}

// The item that shows the byte now on the box.
TEST_F(SwitchBoxTest, TheDialogMarksTheCurrentChoice) {
  // The last mark belongs to the impedance item, the ones before it to the inputs in order. Bytes
  // that match no item differ by model: 0x02 and 0x05 on model 1 give 1 for all three, 0x0A on
  // model 2 gives 0 for all three. The high nibble is ignored, so 0xFC on model 3 marks input 5.
  const struct {
    uint8_t model, output;
    std::vector<int16_t> marks;
  } cases[] = {
      {kSwitchModel1, 0x00, {1, 0, 0}},
      {kSwitchModel1, 0xF1, {0, 1, 0}},
      {kSwitchModel1, 0x06, {0, 0, 1}},
      {kSwitchModel1, 0x07, {0, 0, 1}},
      {kSwitchModel1, 0x02, {1, 1, 1}},  // set by a module's single bit: neither path
      {kSwitchModel1, 0x05, {1, 1, 1}},
      {kSwitchModel2, 0x08, {1, 0, 0}},
      {kSwitchModel2, 0x09, {0, 1, 0}},
      {kSwitchModel2, 0x0A, {0, 0, 0}},
      {kSwitchModel2, 0x01, {0, 0, 1}},
      {kSwitchModel3, 0x08, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kSwitchModel3, 0x0F, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {kSwitchModel3, 0xFC, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {kSwitchModel3, 0x07, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model + 1) + " byte " + std::to_string(c.output));
    Box(1, c.model, c.output);
    // The key is queued beforehand because RunSwitchDialog returns only once the dialog has
    // closed.
    Keys({platform::kKeyEsc});
    EXPECT_TRUE(Run(RunSwitchDialog).empty()) << "opening sends nothing";
    // Model 3 has its own array of nine items, eight inputs and the impedance; the other models
    // share one of three.
    const bool large = c.model == kSwitchModel3;
    EXPECT_EQ(Marks(large ? SwitchItemsLarge : SwitchItems, large ? 9 : 3), c.marks);
  }
}

TEST_F(SwitchBoxTest, TheWindowsOfTheModels) {
  const struct {
    uint8_t model;
    const WindowRecord& window;
    const WindowRecord& other;
    int top, left, height, width;
  } cases[] = {{kSwitchModel1, SwitchWindow, SwitchWindowLarge, 150, 220, 135, 200},
               {kSwitchModel2, SwitchWindow, SwitchWindowLarge, 150, 220, 135, 200},
               {kSwitchModel3, SwitchWindowLarge, SwitchWindow, 160, 170, 165, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model + 1);
    Box(1, c.model, 0);
    // The window records are global and keep their phase after closing, so both are reset or an
    // earlier case would look like a run of this one.
    SwitchWindow.phase = SwitchWindowLarge.phase = PhaseNone;
    toolkit_test::Paint(14);
    const std::vector<uint8_t> before = Screen();
    Keys({platform::kKeyEsc});
    RunSwitchDialog();
    // The unary plus hands the macro a promoted copy instead of a reference to the record's field.
    EXPECT_EQ(+c.window.phase, PhaseWait) << "this window ran";
    EXPECT_EQ(+c.other.phase, PhaseNone) << "the other did not";
    EXPECT_STREQ(c.window.title, "DORIDU CONTROLS");
    EXPECT_EQ(+c.window.top, c.top);
    EXPECT_EQ(+c.window.left, c.left);
    EXPECT_EQ(+c.window.height, c.height);
    EXPECT_EQ(+c.window.width, c.width);
    EXPECT_TRUE(Screen() == before) << "the screen under the dialog is back";
  }
}

// The dialog switches the box while it is open; Ok or Esc only close it.
TEST_F(SwitchBoxTest, TheDialogSwitchesAtOnceAndHasNoCancel) {
  Box(1, kSwitchModel2, 0x05);
  Keys({K('2'), K('I'), platform::kKeyEsc});
  EXPECT_EQ(Run(RunSwitchDialog), (std::vector<Sent>{{0x378, 0x09}, {0x378, 0x01}}));
  EXPECT_EQ(::Setup.SwitchOutput, 0x01);
  Keys({platform::kKeyEnter});  // Ok has the focus
  EXPECT_TRUE(Run(RunSwitchDialog).empty());
  EXPECT_EQ(Marks(SwitchItems, 3), (std::vector<int16_t>{0, 0, 1}));

  // "MODEL 3": inputs 3 to 8 by their digits, and a click on an item.
  Box(2, kSwitchModel3, 0x00);
  Keys({K('3'), K('4'), K('5'), K('6'), K('7'), K('8')});
  // "Input &2 " at row 55, column 40 of the window at 160, 170: its circle at 220, 220.
  Click(170 + 40 + 10, 160 + 55 + 5);
  // Queued after the click, so its byte 0x09 falls between those of 8 and I. O closes the dialog
  // without sending, which leaves nine bytes for ten inputs.
  Keys({K('I'), K('1'), K('O')});
  EXPECT_EQ(Run(RunSwitchDialog), (std::vector<Sent>{{0x278, 0x0A},
                                                     {0x278, 0x0B},
                                                     {0x278, 0x0C},
                                                     {0x278, 0x0D},
                                                     {0x278, 0x0E},
                                                     {0x278, 0x0F},
                                                     {0x278, 0x09},
                                                     {0x278, 0x01},
                                                     {0x278, 0x08}}));
  EXPECT_EQ(::Setup.SwitchOutput, 0x08);
}

}  // namespace
}  // namespace dialogs_test
