#pragma once
// The progress line: while a measurement runs longer than a second and standard error is a
// terminal, one line there, rewritten in place, says how far it got: the points done (of how
// many, when that is known), the frequency being measured and the time left. Standard output,
// which a pipe or a file may read, never gets any of it, and nothing is shown at all when
// standard error is not a terminal.
#include <string>

// Begins the line for a measurement (its name leads the line); total is the points it will
// measure, 0 when unknown.
void StartProgress(const char* what, int total);
// The total, when it becomes known or changes (a second sweep whose range the first decides).
void SetProgressTotal(int total);
// One more point begins, at hz (0 when it has no frequency); `stage` names a part of the work
// ("unit 3 of 10", "the sine response"), empty for none.
void ProgressPoint(float hz, const std::string& stage = "");
// Points done so far, for work that counts them itself.
void SetProgressDone(int done, float hz, const std::string& stage = "");
// Takes the line off the screen until the next redraw, for a line of results in between.
void ClearProgressLine();
// Clears the line; the summary lines follow on a clean one.
void EndProgress();

// The line itself, for the given state: "impedance: 12/67 points, 1234.5 Hz, 3 s left".
std::string ProgressText(const char* what, const std::string& stage, int done, int total, float hz,
                         double elapsedSeconds);
