#pragma once
// A fresh PC for every dialog test: the graphics kernel, the pointer driver, a program
// directory of its own, the numeric constants, the setup as on a first run, and the scripted
// input of the toolkit tests (keys and mouse actions, one per pass of a waiting loop; a window
// that still waits after the script ran out fails the test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dsp/numeric.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "scratch_dir.h"
#include "shell/main_menu.h"
#include "shell/setup.h"
#include "toolkit/toolkit_fixture.h"

namespace dialogs_test {

using toolkit_test::Action;
using toolkit_test::KeyAction;
using toolkit_test::Press;
using toolkit_test::Release;

class DialogTest : public toolkit_test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The pointer reset put back the viewport an earlier test of this process left saved.
    toolkit::SavedViewPort = gfx::ViewPort{0, 0, gfx::kMaxX, gfx::kMaxY, true};
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    dos::SetProgramRoot(scratch_.Path().string());
    InitNumeric();
    SetDefaultSetup(::Setup);
    CurrentKind = KindNone;
    NoBoard = false;
  }

 public:
  // The keys and clicks a window is to get, in order.
  void Script(std::initializer_list<Action> actions) { Run(actions); }
  void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) toolkit_test::Script().push_back(KeyAction(k));
  }
  void Type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c)
      toolkit_test::Script().push_back(KeyAction(platform::KeyWordForChar(uint8_t(*c))));
  }
  // A left click at a screen point, its press and release each seen by a poll.
  // A pause first keeps two clicks in a row from making a double click.
  void Click(int x, int y) {
    Run({toolkit_test::WaitSincePress(toolkit::kDoubleClickTicks + 1), Press(x, y), Release(x, y)});
  }

  std::vector<uint8_t> Screen() const {
    return std::vector<uint8_t>(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  }

 protected:
  test_support::ScratchDir scratch_;
};

// The texts of the message box that is up now (the toolkit keeps the last box's records).
struct BoxTexts {
  std::string title, line1, line2;
  bool operator==(const BoxTexts&) const = default;
};
inline BoxTexts CurrentBox() {
  using toolkit::MessageControls;
  using toolkit::MessageWindow;
  auto text = [](const toolkit::ControlRecord& c) -> std::string {
    if (c.kind == toolkit::EditField) return static_cast<toolkit::EditFieldData*>(c.data)->buffer;
    return c.data != nullptr ? static_cast<const char*>(c.data) : "";
  };
  return BoxTexts{MessageWindow.title, text(MessageControls[0]), text(MessageControls[1])};
}
inline void PrintTo(const BoxTexts& b, std::ostream* out) {
  *out << "[" << b.title << "|" << b.line1 << "|" << b.line2 << "]";
}

// Labels of the push buttons of the last box, left to right.
inline std::vector<std::string> BoxButtons() {
  std::vector<std::string> labels;
  for (int i = 2; toolkit::MessageControls[i].kind == toolkit::PushButton; ++i)
    labels.push_back(static_cast<toolkit::ButtonData*>(toolkit::MessageControls[i].data)->label);
  return labels;
}

}  // namespace dialogs_test
