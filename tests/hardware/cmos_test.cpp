/*
 * One write to port 0x70 both selects a CMOS register and gates NMI; port 0x71 carries the data.
 */
#include "hardware/cmos.h"

#include <gtest/gtest.h>

#include "fresh_machine.h"
#include "hardware/machine.h"

namespace hardware {
namespace {

using machine::In;
using machine::Out;
using testing::FreshMachine;

TEST_F(FreshMachine, CmosIndexBitSevenDisablesNmi) {
  Machine machine;
  EXPECT_FALSE(machine.CmosRam().NmiDisabled());
  Out(0x70, 0x80);
  EXPECT_TRUE(machine.CmosRam().NmiDisabled());
  // 0x80 without bit 7 is index 0.
  EXPECT_EQ(machine.CmosRam().SelectedRegister(), 0);
  Out(0x70, 0x0E);
  Out(0x71, 0x42);
  EXPECT_FALSE(machine.CmosRam().NmiDisabled());
  // Selected again, so the read does not rely on the index outlasting the write.
  Out(0x70, 0x0E);
  EXPECT_EQ(In(0x71), 0x42);
}

}  // namespace
}  // namespace hardware
