#pragma once
// The text screen of the PC before graphics start (and after they close): start-up messages
// such as a refusal to run. Lines go to standard output as UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Prints one line of code page 437 text.
void TextScreenWriteLine(const std::string& text);
// On a terminal: waits for one key and returns its character. When standard input is not a
// terminal (tests, pipes, a window started from a desktop) it returns 0 at once.
uint16_t TextScreenWaitKey();
// Every line printed so far, for tests.
const std::vector<std::string>& TextScreenLines();

}  // namespace platform
