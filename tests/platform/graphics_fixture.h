#pragma once
// A fresh graphics kernel for each test, and the screen as a set of lit pixels or as bytes.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/graphics.h"

namespace graphics_test {

using Pixels = std::set<std::pair<int, int>>;

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { gfx::InitGraph(); }

  static int At(int x, int y) { return gfx::Framebuffer()[y * gfx::kScreenWidth + x]; }

  // Every pixel of the screen that is not 0.
  static Pixels Lit() {
    Pixels p;
    for (int y = 0; y < gfx::kScreenHeight; ++y)
      for (int x = 0; x < gfx::kScreenWidth; ++x)
        if (At(x, y)) p.insert({x, y});
    return p;
  }

  static std::vector<uint8_t> Snapshot() {
    return {gfx::Framebuffer(), gfx::Framebuffer() + gfx::kScreenWidth * gfx::kScreenHeight};
  }
};

}  // namespace graphics_test
