#pragma once
// What the close button of a window manager does, for tests on a server that has none: the
// window is asked to close (WM_DELETE_WINDOW). Apart from the tests so that Xlib's macros stay
// out of them.
#include <string>

namespace test_support {

// `window` is the decimal X window id, as xdotool prints it; false when nothing was sent.
bool CloseWindow(const std::string& window);

}  // namespace test_support
