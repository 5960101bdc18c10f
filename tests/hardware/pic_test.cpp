// The interrupt controllers as the program programs them: the masks, and the initialisation
// words in the order ICW1 asks for.
#include "hardware/pic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fresh_machine.h"
#include "hardware/machine.h"

namespace hardware {
namespace {

using machine::In;
using machine::Out;
using testing::FreshMachine;

TEST_F(FreshMachine, MasterPicMaskReadsBackAndTheTimerBitIsBitZero) {
  Machine machine;
  uint8_t mask = In(0x21);
  Out(0x21, uint8_t(mask | 0x01));
  EXPECT_EQ(In(0x21), mask | 0x01);
  EXPECT_EQ(machine.InterruptControllers().MasterMask() & 0x01, 0x01);
  Out(0x21, uint8_t(In(0x21) & 0xFE));
  EXPECT_EQ(In(0x21), mask & 0xFE);
  Out(0xA1, 0x5A);
  EXPECT_EQ(machine.InterruptControllers().SlaveMask(), 0x5A);
  EXPECT_EQ(In(0x21), mask & 0xFE) << "the slave's mask is its own";
}

TEST(Pic, InitialisationWordsFollowIcw1ThenTheMaskTakesTheProgramsWrites) {
  // ICW1 says whether ICW3 (cascade) and ICW4 come after ICW2; the next data word is the mask.
  const struct {
    uint16_t command;
    uint8_t icw1;
    std::vector<uint8_t> words;  // ICW2 onwards
    uint8_t vectorBase;
  } cases[] = {
      {0x20, 0x11, {0x08, 0x04, 0x01}, 0x08},  // the AT BIOS: cascaded, with ICW4
      {0xA0, 0x11, {0x70, 0x02, 0x01}, 0x70},
      {0x20, 0x13, {0x50, 0x01}, 0x50},  // single chip: no ICW3
      {0x20, 0x10, {0x68, 0x04}, 0x68},  // cascaded, no ICW4
      {0xA0, 0x12, {0x7D}, 0x78},        // single, no ICW4; the low bits of ICW2 are the line
  };
  for (const auto& c : cases) {
    platform::ResetPlatform();
    Machine machine;
    Pic& pic = machine.InterruptControllers();
    const int chip = c.command == 0xA0 ? 1 : 0;
    const uint16_t data = uint16_t(c.command + 1);
    const uint8_t otherMask = chip ? pic.MasterMask() : pic.SlaveMask();
    Out(c.command, c.icw1);
    EXPECT_EQ(In(data), 0x00) << "ICW1 clears the mask";
    for (uint8_t word : c.words) {
      EXPECT_TRUE(pic.Initialising(chip)) << int(c.icw1);
      Out(data, word);
    }
    EXPECT_FALSE(pic.Initialising(chip)) << int(c.icw1);
    EXPECT_EQ(chip ? pic.SlaveVectorBase() : pic.MasterVectorBase(), c.vectorBase) << int(c.icw1);
    EXPECT_EQ(In(data), 0x00) << int(c.icw1);
    // The data port is the mask again, and the program's writes work on it: the timer line
    // masked and unmasked by read, change bit 0, write back. End of interrupt and a register
    // select on the command port start nothing.
    Out(data, 0xB8);
    Out(data, uint8_t(In(data) | 0x01));
    Out(c.command, 0x20);  // OCW2: non-specific end of interrupt
    Out(c.command, 0x0B);  // OCW3: read the in-service register
    EXPECT_FALSE(pic.Initialising(chip)) << int(c.icw1);
    EXPECT_EQ(In(c.command), 0x00) << "nothing is in service";
    EXPECT_EQ(In(data), 0xB9) << int(c.icw1);
    Out(data, uint8_t(In(data) & 0xFE));
    EXPECT_EQ(chip ? pic.SlaveMask() : pic.MasterMask(), 0xB8) << int(c.icw1);
    EXPECT_EQ(chip ? pic.MasterMask() : pic.SlaveMask(), otherMask) << "the other chip is its own";
  }
}

}  // namespace
}  // namespace hardware
