#include "lab_progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "machine/clock.h"

namespace {

using Wall = std::chrono::steady_clock;

constexpr double kQuietSeconds = 1.0;  // work done sooner shows no line
constexpr double kRedrawSeconds = 0.1;

struct Progress {
  bool shown = false;  // on a terminal, between Start and End
  bool drawn = false;  // the line is on the screen
  const char* what = "";
  std::string stage;
  int done = 0, total = 0;
  int begun = 0;  // points ProgressPoint announced; the one in progress is not done yet
  float hz = 0.0f;
  Wall::time_point start, lastDraw;
};
Progress& State() {
  static Progress progress;
  return progress;
}

void Draw() {
  Progress& p = State();
  if (!p.shown) return;
  const Wall::time_point t = Wall::now();
  const double elapsed = std::chrono::duration<double>(t - p.start).count();
  if (elapsed < kQuietSeconds) return;
  if (p.drawn && std::chrono::duration<double>(t - p.lastDraw).count() < kRedrawSeconds) return;
  p.lastDraw = t;
  p.drawn = true;
  const std::string line = ProgressText(p.what, p.stage, p.done, p.total, p.hz, elapsed);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

std::string Duration(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 60)
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld s", s);
  return text;
}

}  // namespace

std::string ProgressText(const char* what, const std::string& stage, int done, int total, float hz,
                         double elapsedSeconds) {
  // One snprintf a part: GCC 12's Release build takes "x" + text for an overlapping copy.
  char part[96];
  std::string line = what;
  line += ':';
  if (!stage.empty()) {
    std::snprintf(part, sizeof part, " %s,", stage.c_str());
    line += part;
  }
  if (done > 0 || total > 0) {
    std::snprintf(part, sizeof part, total > 0 ? " %d/%d points" : " %d points", done, total);
    line += part;
  }
  if (hz > 0.0f) {
    std::snprintf(part, sizeof part, ", %.1f Hz", hz);
    line += part;
  }
  const bool counted = done > 0 || total > 0 || hz > 0.0f;
  if (total > 0 && done > 0 && done <= total) {
    line += ", ";
    line += Duration(elapsedSeconds * (total - done) / done);
    line += " left";
  } else {
    line += counted ? ", " : " ";
    line += Duration(elapsedSeconds);
  }
  return line;
}

void StartProgress(const char* what, int total) {
  Progress& p = State();
  p = Progress{};
  p.shown = isatty(STDERR_FILENO) == 1;
  if (!p.shown) return;
  p.what = what;
  p.total = total;
  p.start = Wall::now();
  // Time moves in every wait of the measurement, so the clock's pump redraws the line even while
  // no point ends (a long capture, a sound card's settling).
  machine::TheClock().SetPumpHook([] { Draw(); });
}

void SetProgressTotal(int total) {
  State().total = total;
}

void ProgressPoint(float hz, const std::string& stage) {
  SetProgressDone(State().begun, hz, stage);
  ++State().begun;
}

void SetProgressDone(int done, float hz, const std::string& stage) {
  Progress& p = State();
  p.done = done;
  p.begun = done;
  p.hz = hz;
  p.stage = stage;
  Draw();
}

void ClearProgressLine() {
  Progress& p = State();
  if (!p.drawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  p.drawn = false;
}

void EndProgress() {
  Progress& p = State();
  if (!p.shown) return;
  machine::TheClock().SetPumpHook(nullptr);
  ClearProgressLine();
  p = Progress{};
}
