#pragma once
// The notices every part of the program shares, so that the same situation looks and reads the
// same everywhere: the two-line warning and the fixed warnings built on it, the "Are you sure ?"
// confirmation, the comment editor, a message that goes away by itself, the check that guards a
// measurement's calibration file, and the status line and overload indicator at the bottom of
// the measurement screens.
#include <cstdint>
#include <string>

#include "toolkit/records.h"

// The titles keep their blanks: they centre the word the way the program always showed it.
constexpr const char* kWarningTitle = "   WARNING     ";
constexpr const char* kConfirmationTitle = "  WARNING  ";
constexpr const char* kCalibrationWarningTitle = "  WARNING  ";
constexpr const char* kCommentTitle = "COMMENT";

// Returns when the operator chooses Ok (Enter, a click, or Esc).
void ShowWarning(const char* line1, const char* line2);
// One text over the notice's two lines, broken at the last blank that keeps a line within
// kNoticeLineLength characters (a notice that wide still fits the screen).
constexpr size_t kNoticeLineLength = 72;
void ShowWarningText(const std::string& text);
void WarnInstability();
void WarnLowMemory();
void WarnNoBoard();
void WarnNoHardware();
// Also puts the arrow pointer back: the fault may have struck under the hourglass.
void WarnSoftwareFault();

// After a measurement: the notice of the sweep that stopped early (SweepStopReport), with its
// cause. False, with nothing shown, when every sweep ran to its end.
bool WarnSweepStopped();

// answer is false only for Cancel (or Esc).
void AskAreYouSure(bool& answer);

// comment: 48 characters, blank-padded and zero-terminated, edited in place. Ok is refused while
// the comment is all blank.
void EditComment(char* comment);

// A framed window that stands for `milliseconds` of interface time and then gives the screen
// back. The title is cut to 25 characters.
void ShowTimedMessage(const char* title, const char* line1, const char* line2,
                      uint16_t milliseconds);
extern toolkit::WindowRecord TimedMessageWindow;

// False, after the calibration warning, when the file cannot be opened in the current
// directory. Only "sin.cal", "rta.cal" and "mls1.cal" have warnings of their own; any other name
// keeps the text set last.
bool CalibrationFilePresent(const char* name);
extern char CalibrationWarningLine[41];

// The bottom strip of a measurement screen: "FILE: " and the file name, and "REFERENCE: " and
// the reference name when there is one.
void ShowStatusLine(const char* fileName, const char* referenceName);
// The bench's wiring and device after the file name, where the bench has described itself; a
// wiring that cannot serve impedanceMode (0 Internal, 1 Constant I, 2 Constant V) is said instead.
std::string BenchStatusText(int impedanceMode);
void ShowBenchStatus(int impedanceMode);
// A text in the status strip at x, in the strip's text style and colour.
void ShowStripText(int x, const char* text);
// "OVERLOAD" on its panel inside the status strip; ClearOverload draws only the panel.
void ShowOverload();
void ClearOverload();
