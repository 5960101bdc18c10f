/*
 * Opens three measurement windows in turn over a filled screen and closes each with a different
 * key. The entry call blocks while its window waits, so an idle hook looks at the screen and
 * pushes the key from inside that wait, sharing its state with the test through file-level
 * variables.
 */
#include "measurements/measurement_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace {

std::vector<uint8_t> ScreenBefore;
uint16_t KeyToPress = 0;
bool ShownWhileWaiting = false;

bool ScreenAsBefore() {
  // Compares as many bytes as ScreenBefore holds, so the copy must be taken first: an empty one
  // would match any screen.
  return std::equal(ScreenBefore.begin(), ScreenBefore.end(), gfx::Framebuffer());
}

// The first pass of the window's wait looks at the screen and answers with the key.
void AnswerOnce() {
  if (KeyToPress == 0) return;
  ShownWhileWaiting = !ScreenAsBefore();
  toolkit::PushKey(KeyToPress);
  KeyToPress = 0;
}

TEST(ModuleEntries, TheWindowWaitsForEscOrItsButtonAndLeavesTheScreenAsItWas) {
  struct Case {
    const char* name;
    void (*entry)();
    uint16_t key;
  } cases[] = {
      {"IASCA scoring by Esc", ScoringModule, platform::kKeyEsc},
      {"Leq by Enter", LeqModule, platform::kKeyEnter},
      {"polar by the button's letter", PolarModule, 0x1372},
  };
  for (const Case& c : cases) {
    platform::ResetPlatform();
    gfx::InitGraph();
    gfx::SetFillStyle(gfx::SolidFill, 3);
    gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
    ScreenBefore.assign(gfx::Framebuffer(), gfx::Framebuffer() + gfx::kScreenWidth * 480);
    KeyToPress = c.key;
    ShownWhileWaiting = false;
    toolkit::SetIdleHook(AnswerOnce);
    c.entry();
    toolkit::SetIdleHook(nullptr);
    // The hook clears the key when it runs, so a key still set means it was never called.
    EXPECT_EQ(KeyToPress, 0) << c.name << ": never waited";
    EXPECT_TRUE(ShownWhileWaiting) << c.name;
    EXPECT_TRUE(ScreenAsBefore()) << c.name;
  }
}

}  // namespace
