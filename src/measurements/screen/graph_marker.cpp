/*
 * Reads measured data at a marker's position, between the stored points, and shows the result as a
 * line on the graph and texts in a strip near the foot of the screen. The Read functions return
 * false outside the data and leave their output untouched. The ReadOut functions turn a reading
 * into up to three texts, which WriteMarkerReadOut sets in fixed columns.
 */
#include "measurements/screen/graph_marker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/graphics.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int kMarkerColour = 15;
constexpr int kStripFill = 5, kStripText = 1;
constexpr int kStripTop = 455;
constexpr int kColumns[] = {250, 380, 500};

// The index i of the point with x[i] <= v < x[i + 1], or -1 when v is outside them.
template <typename Axis>
int Bracket(const Axis& x, size_t count, double v) {
  // The negated comparisons also turn away NaN. The last point itself is outside, so callers can
  // always use i + 1. The x values must ascend: in 100, 200, 400 a v of 200 gives 1.
  if (count < 2 || !(v >= x[0]) || !(v < x[count - 1])) return -1;
  const auto* first = &x[0];
  const auto* above = std::upper_bound(first, first + count, v);
  return static_cast<int>(above - first) - 1;
}

double Lerp(double a, double b, double t) {
  return a + t * (b - a);
}

std::string Format(const char* format, double v, const char* unit = "") {
  char text[32];
  std::snprintf(text, sizeof text, format, v, unit);
  return text;
}

}  // namespace

double MarkerMs(double xr, double width, double spanMs) {
  // Pixel 100 of a 400 pixel width over 20 ms is 5 ms; width must not be zero.
  return spanMs * xr / width;
}

bool ReadResponse(const MlsResult& r, double hz, ResponseReading& out) {
  const int i = Bracket(r.frequency, std::min(r.frequency.size(), r.response.size()), hz);
  if (i < 0) return false;
  const double t = (hz - r.frequency[i]) / (r.frequency[i + 1] - r.frequency[i]);
  const double d0 = ResponseDegrees(r.response[i]);
  double step = ResponseDegrees(r.response[i + 1]) - d0;
  // Neighbours 1/48 octave apart never turn by half a cycle: a step beyond 180 is the wrap.
  if (step > 180.0) step -= 360.0;
  if (step < -180.0) step += 360.0;
  // From 170 to -170 degrees the step of -340 has become 20, so t = 0.75 gives 185, which is
  // brought back to -175. The result lies above -180 and up to 180.
  double degrees = d0 + t * step;
  if (degrees > 180.0) degrees -= 360.0;
  if (degrees <= -180.0) degrees += 360.0;
  out = {hz, Lerp(MlsLevelDb(r, r.response[i]), MlsLevelDb(r, r.response[i + 1]), t), degrees};
  return true;
}

bool ReadImpulse(const MlsResult& r, double ms, ImpulseReading& out) {
  if (r.sampleRate == 0 || r.impulse.size() < 2) return false;
  const double tap = ms * 1e-3 * r.sampleRate;
  // Stops short of the last sample because the one after i is read too; NaN fails the test as
  // well.
  if (!(tap >= 0.0) || !(tap < static_cast<double>(r.impulse.size() - 1))) return false;
  const size_t i = static_cast<size_t>(tap);
  out = {ms, Lerp(r.impulse[i], r.impulse[i + 1], tap - static_cast<double>(i))};
  return true;
}

bool ReadCurve(const std::vector<float>& x, const std::vector<float>& y, double at, double& value) {
  // The shorter of the two vectors sets the range, so y is not read past its end.
  const int i = Bracket(x, std::min(x.size(), y.size()), at);
  if (i < 0) return false;
  value = Lerp(y[i], y[i + 1], (at - x[i]) / (x[i + 1] - x[i]));
  return true;
}

ReadOut ResponseReadOut(const ResponseReading& r, bool spl) {
  return {Format("FREQ: %.2fHz", r.hz), Format(spl ? "SPL: %.2fdB" : "MAG: %.2fdB", r.db),
          Format("PHASE: %.1f\xF8", r.degrees)};
}

ReadOut ImpulseReadOut(const ImpulseReading& r) {
  return {Format("TIME: %.3fms", r.ms), Format("VALUE: %.4e", r.value), ""};
}

ReadOut DecayReadOut(const DecayReading& r, bool spl) {
  return {Format("FREQ: %.2fHz", r.hz), Format("TIME: %.2fms", r.ms),
          Format(spl ? "SPL: %.1fdB" : "MAG: %.1fdB", r.db)};
}

void DrawMarkerLine(int x, int top, int bottom, int clipLeft, int clipRight) {
  // The limits themselves are excluded, so the line does not invert the graph's frame.
  if (x <= clipLeft || x >= clipRight) return;
  const gfx::ViewPortKeeper keep;
  toolkit::HidePointer();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  // With XOR a second call at the same x takes the line away again and restores the graph beneath,
  // without a redraw.
  gfx::SetWriteMode(gfx::XorPut);
  gfx::SetColor(kMarkerColour);
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::Line(x, top, x, bottom);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  // Back to plain copying, or whatever is drawn next would be inverted into the screen.
  gfx::SetWriteMode(gfx::CopyPut);
  toolkit::ShowPointer();
}

void WriteStripTexts(std::span<const StripText> texts) {
  const gfx::ViewPortKeeper keep;
  toolkit::HidePointer();
  gfx::SetViewPort(0, kStripTop, gfx::kMaxX, gfx::kMaxY, true);
  // Clears the old texts first, since a shorter one would leave the end of the longer behind.
  // Heights count from the strip's top, not the screen's.
  toolkit::FillBox(kStripFill, 250, 2, 628, 17);
  toolkit::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  gfx::SetColor(kStripText);
  for (const StripText& t : texts) gfx::OutTextXY(t.x, 10, t.text);
  toolkit::ShowPointer();
}

// Each text keeps its own column even when an earlier one is empty. The entries point into the
// caller's strings, so they hold only during this call.
void WriteMarkerReadOut(const ReadOut& texts) {
  StripText shown[3];
  size_t count = 0;
  const std::string* parts[] = {&texts.first, &texts.second, &texts.third};
  for (int k = 0; k < 3; ++k)
    if (!parts[k]->empty()) shown[count++] = {kColumns[k], parts[k]->c_str()};
  WriteStripTexts({shown, count});
}
