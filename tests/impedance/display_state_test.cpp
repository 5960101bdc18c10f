/*
 * Fills the curve and limit slots with numbers that tell slot and point apart, writes them to the
 * display state file and checks bytes at fixed offsets. The slots are then zeroed and read back,
 * and files that must be refused come last. The steps build on each other: the short and the
 * damaged file are made from the bytes written first.
 */
#include "impedance/display_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "curve_file_bytes.h"
#include "impedance/impedance_graph.h"
#include "platform/dos.h"

namespace {

using test_support::Bytes;

using DisplayState = test_support::CurveFileTest;

// A slot takes 2147 bytes: 536 points of two 16-bit values (2144), the last index (2) and the
// spare byte (1). Ten curve slots fill 21470 bytes and two limit slots follow, 12 x 2147 = 25764.
TEST_F(DisplayState, KeepsTheSlotsAtTheirOffsets) {
  for (int s = 0; s < kCurveSlotCount; ++s) {
    for (int i = 0; i < 536; ++i) {
      CurveSlots[s].points[i][0] = static_cast<int16_t>(s * 1000 + i);
      CurveSlots[s].points[i][1] = static_cast<int16_t>(-i);
    }
    CurveSlots[s].lastIndex = static_cast<int16_t>(100 + s);
    CurveSlots[s].spare = static_cast<uint8_t>(s);
  }
  LimitSlots[0].points[7][1] = -3420;
  LimitSlots[0].lastIndex = 7;
  LimitSlots[1].lastIndex = -1;
  ASSERT_TRUE(WriteDisplayState());
  Bytes b;
  ASSERT_TRUE(dos::ReadFile("DUMGRAF.IMP", b));
  ASSERT_EQ(b.size(), 25764u);
  // Slot 3 at 3 x 2147: its point 5 is (3005, -5), its last index 103.
  const size_t slot3 = 3 * 2147;
  EXPECT_EQ(b[slot3 + 20] | b[slot3 + 21] << 8, 3005);
  EXPECT_EQ(static_cast<int16_t>(b[slot3 + 22] | b[slot3 + 23] << 8), -5);
  EXPECT_EQ(b[slot3 + 2144] | b[slot3 + 2145] << 8, 103);
  EXPECT_EQ(b[slot3 + 2146], 3);
  EXPECT_EQ(static_cast<int16_t>(b[21470 + 7 * 4 + 2] | b[21470 + 7 * 4 + 3] << 8), -3420);
  EXPECT_EQ(b[21470 + 2147 + 2144], 0xFF) << "last index -1 of the lower limit";

  std::memset(CurveSlots, 0, sizeof CurveSlots);
  std::memset(LimitSlots, 0, sizeof LimitSlots);
  ASSERT_TRUE(ReadDisplayState());
  // The slots are packed (most at odd addresses): compared as copies, not through references.
  EXPECT_EQ(int16_t{CurveSlots[9].points[535][0]}, 9535);
  EXPECT_EQ(int16_t{CurveSlots[9].lastIndex}, 109);
  EXPECT_EQ(int16_t{LimitSlots[0].points[7][1]}, -3420);
  EXPECT_EQ(int16_t{LimitSlots[1].lastIndex}, -1);

  // Short or damaged: refused, the slots keep what they hold.
  Bytes shortFile(b.begin(), b.end() - 1);
  ASSERT_TRUE(dos::WriteFile(kDisplayStateName, shortFile.data(), shortFile.size()));
  // The file holds 100 here, so 42 survives only if a refused read stores nothing.
  CurveSlots[0].lastIndex = 42;
  FileCheck check = ReadDisplayState();
  EXPECT_FALSE(check);
  EXPECT_NE(check.reason.find("25763 bytes"), std::string::npos) << check.reason;
  Bytes badIndex = b;
  // Past the last point, 535. Slot 0 comes before this slot, so a reader that stored slots while
  // checking them would lose the 42.
  badIndex[2 * 2147 + 2144] = 0x30;  // 0x0230 = 560
  badIndex[2 * 2147 + 2145] = 0x02;
  ASSERT_TRUE(dos::WriteFile(kDisplayStateName, badIndex.data(), badIndex.size()));
  check = ReadDisplayState();
  EXPECT_FALSE(check);
  EXPECT_NE(check.reason.find("560"), std::string::npos) << check.reason;
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 42);
  ASSERT_TRUE(dos::DeleteFile(kDisplayStateName));
  EXPECT_FALSE(ReadDisplayState());
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 42);
}

}  // namespace
