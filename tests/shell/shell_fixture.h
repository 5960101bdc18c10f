#pragma once
// A fresh PC with a temporary program directory and the graphics kernel for every test. Keys
// are queued in the BIOS ring up front; a window that waits after they are used up fails the
// test instead of waiting for ever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace shell_test {

inline int& IdlePasses() {
  static int passes = 0;
  return passes;
}

inline void FailWhenStarved() {
  if (toolkit::KeyWaiting()) {
    IdlePasses() = 0;
    return;
  }
  if (++IdlePasses() > 2000) throw std::runtime_error("a window waits for a key nobody sends");
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override {
    toolkit::SetIdleHook(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void Fresh(const platform::PlatformConfig& config = {}) {
    platform::ResetPlatform(config);
    if (root_.empty()) {
      root_ = std::filesystem::temp_directory_path() /
              ("varo-shell-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(root_);
    }
    dos::SetProgramRoot(root_.string());
    gfx::InitGraph();
    toolkit::InputCheckOff = true;
    toolkit::SetIdleHook(FailWhenStarved);
    IdlePasses() = 0;
  }

  void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) toolkit::PushKey(k);
  }

  void Touch(const std::string& name) { ASSERT_TRUE(dos::WriteFile(name.c_str(), "x", 1)); }

  std::vector<uint8_t> Contents(const char* name) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(dos::ReadFile(name, bytes)) << name;
    return bytes;
  }

  std::filesystem::path root_;
};

}  // namespace shell_test
