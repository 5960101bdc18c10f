#pragma once
// Scripted input for tests and demos. The script is a text, one command per line; blank lines
// and lines starting with '#' are skipped. Each input event is handed over when the program
// next polls for input (interrupts.h PollInput), so a script does not depend on how fast the
// program runs; "wait" is the only timing and counts virtual time.
//
//   key NAME            a key press: F1..F10, Esc, Enter, Tab, Backspace, Space, Up, Down,
//                       Left, Right, Home, End, PgUp, PgDn, Ins, Del, a letter, a digit or a
//                       punctuation mark; prefixed by any of Shift+ Ctrl+ Alt+ (Alt+P,
//                       Shift+Tab, Ctrl+Left). "key 0x3B00" gives a key word directly.
//   type TEXT           the rest of the line as typed characters (UTF-8, into code page 437)
//   move X Y            the pointer to X, Y (screen pixels, 640 x 480)
//   press [BUTTON]      BUTTON is left (the default), right or middle; "press left X Y"
//   release [BUTTON]    moves first when X Y follow the button
//   click [BUTTON] X Y  move, press and release
//   wait MS             nothing happens for MS milliseconds of virtual time
//   screenshot FILE     a PNG of the screen as it is at that poll ("screenshot FILE pointer"
//                       draws the pointer in)
//   quit                as if the window were closed
//   report TEXT         a line on standard error at that poll: "report TEXT pointer N" and
//                       whatever the program adds (SetScriptReport); N is the pointer's show
//                       counter (0 shown). For long runs that watch the program from outside.
//
// When the script has run out, quit is requested as well, so that a headless run ends.
#include <string>

namespace platform {

// Replaces any earlier script. False with a message naming the line when a line is wrong;
// nothing is installed then.
bool LoadScriptText(const std::string& text, std::string* error = nullptr);
bool LoadScriptFile(const std::string& path, std::string* error = nullptr);
bool ScriptFinished();
void ClearScript();

// What the program adds to each "report" line (words, no line end); none when unset.
void SetScriptReport(std::string (*addition)());

// The key word a script key name stands for, 0 when the name is unknown.
uint16_t ScriptKeyWord(const std::string& name);

}  // namespace platform
