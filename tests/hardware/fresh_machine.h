#pragma once
// A test whose every case starts on a fresh platform: bus, memory and clock as at power-on.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hardware::testing {

struct FreshMachine : ::testing::Test {
  FreshMachine() { platform::ResetPlatform(); }
};

}  // namespace hardware::testing
