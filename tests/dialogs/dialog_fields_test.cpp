// The numbers of the settings dialogs' edit fields, read back from the first word of the text.
#include "dialogs/dialog_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogFields, TheFirstWordIsTheNumber) {
  EXPECT_EQ(EntryValue("  150.5  "), 150.5f);
  EXPECT_EQ(EntryValue("20 000"), 20.0f);
  EXPECT_EQ(EntryValue("abc"), 0.0f);
  EXPECT_EQ(EntryValue("     "), 0.0f);
}

}  // namespace
