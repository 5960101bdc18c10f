/*
 * Converts the current curve to pixel polylines and paints them with axes, limits and a marker.
 * Conversion and painting are separate steps: BuildCurvePolyline maps CurvePtr through
 * CurvePointPixel into a slot, and DrawImpedanceCurves paints the stored slots without reading
 * CurvePtr. A change of range, axis type or PhaseDisplay therefore reaches a curve only when its
 * polyline is rebuilt. DrawImpedanceFrame sets the graph rectangle that curves, limits and marker
 * share as their viewport. BuildLimitCurves uses CurvePtr and the current slot as workspace, so a
 * measured curve has to be put back and built after it.
 */
#include "impedance/impedance_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "impedance/fixed_text.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_settings.h"
#include "impedance/speaker_record.h"
#include "modules/log_axis.h"
#include "platform/graphics.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/window_drawing.h"

// The same values DrawImpedanceFrame computes: (605 - 540) / 2 + 18 = 50 and (410 - 380) / 2 + 24
// - 5 = 34, with 540 and 380 added for the far corner.
int16_t GraphX0 = 50, GraphY0 = 34, GraphX1 = 590, GraphY1 = 414;

// A zeroed slot has lastIndex 0, which counts as one point at pixel (0, 0); an empty slot has -1.
PolylineSlot CurveSlots[kCurveSlotCount] = {};
PolylineSlot LimitSlots[kLimitSlotCount] = {};
uint8_t CurrentSlot = 0;
uint8_t OverlayCount = 0;

toolkit::WindowRecord* OverlayButtonWindow = nullptr;
toolkit::ButtonData* OverlayButton = nullptr;

bool QcMode = false;
bool QcShowFsQts = false;
std::string QcReferenceFile;
const ToleranceRow* QcTolerances = nullptr;
int16_t QcLastRow = -1;
bool QcAbsoluteLimits = false;

namespace {

using Extended = long double;

// The outer panel of the graph, and the strip below it that carries the marker read-out.
constexpr int kPanelLeft = 18, kPanelTop = 24, kPanelWidth = 605, kPanelHeight = 410;
constexpr int kStripLeft = 0, kStripTop = 455, kStripRight = 639, kStripBottom = 479;

constexpr int kPanelColour = 9;
constexpr int kAxisColour = 13;
constexpr int kLimitColour = 4;
constexpr int kOverlayColour = 4;
constexpr int kCurveColour = 2;
constexpr int kMarkerColour = 15;
constexpr int kStripColour = 5;
constexpr int kStripTextColour = 1;
constexpr int kBoxColour = 2;
constexpr int kBoxTextColour = 0;  // black on the box, as the verdict on its panel

// The grid frequencies that carry a label.
constexpr uint16_t kLabelledFrequencies[] = {10, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// The magnitude labels stand this many pixels clear of the frame line left of the graph, as
// the phase labels do on the right.
constexpr int kLabelGap = 4;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(Extended v) {
  return static_cast<int>(std::nearbyint(v));
}

// A pixel coordinate as the slots store it. A curve point far off the axis (a magnitude of 0 on
// a logarithmic axis, or a damaged value) is held at the edge of the 16-bit range, where the
// clipping viewport still cuts it.
int16_t ToPixel(Extended v) {
  // A NaN fails both range comparisons below and would reach the cast, whose result is then
  // undefined.
  if (std::isnan(v)) return INT16_MIN;
  v = std::nearbyint(v);
  if (v < INT16_MIN) return INT16_MIN;
  if (v > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(v);
}

// Widens the table entry so that ratios of two grid frequencies are formed in floating point.
Extended GridFrequency(int index) {
  return FrequencyGrid[index];
}

// Pixels per natural-log unit of frequency across the 540-pixel axis.
Extended FrequencyScaleFactor() {
  // For an axis from 10 to 20000 Hz this is 540 / ln 2000, about 71.04, so an octave takes about
  // 49 pixels. LowIndex and HighIndex must name different frequencies, or the logarithm is 0.
  return kGraphWidth / std::log(GridFrequency(HighIndex) / GridFrequency(LowIndex));
}

bool LogAxis() {
  return ImpSettings.LogAmplitude != 0;
}

// A linear axis has five divisions, a logarithmic one about one per decade: 1000 over 1 gives 3,
// and 200 over 1 gives 2, since log10 is 2.3. Labels and minor ticks must use the same count to
// line up.
int MagnitudeDivisions() {
  if (!LogAxis()) return 5;
  const Extended ratio = static_cast<Extended>(ImpSettings.AmplitudeMax) / ImpSettings.AmplitudeMin;
  // A settings record that slipped past the dialog's checks must not divide by zero below.
  return std::max(1, Round(std::log10(ratio)));
}

// Puts the origin at the graph's top left corner. The frame is drawn unclipped because its labels
// and side lines lie outside the 540 by 380 area; curves and marker are clipped to it.
void SetGraphViewPort(bool clip) {
  gfx::SetViewPort(GraphX0, GraphY0, GraphX1, GraphY1, clip);
}

void DrawPanel() {
  gfx::SetViewPort(kPanelLeft, kPanelTop, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetColor(toolkit::FrameBandColour);
  gfx::Rectangle(0, 0, kPanelWidth, kPanelHeight);
  gfx::Rectangle(1, 1, kPanelWidth - 1, kPanelHeight - 1);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(2, 2, kPanelWidth - 2, kPanelHeight - 2);
  // Stays set on return: the unit texts, magnitude labels and frame lines that follow rely on it.
  gfx::SetColor(kAxisColour);
}

// Works from the top down, s = 0 being the maximum. On a logarithmic axis from 1 to 1000 with q =
// 3, s = 1 gives 1000 / exp(6.908 / 3) = 100 at y = 127, and the phase label there is 180 - 60 * 1
// * 2 = 60. Phase labels stay linear from 180 to -180 whatever the magnitude axis.
void DrawMagnitudeAxis(int q) {
  const Extended top = ImpSettings.AmplitudeMax, bottom = ImpSettings.AmplitudeMin;
  for (int s = 0; s <= q; ++s) {
    const int y = Round(static_cast<Extended>(s) * kGraphHeight / q);
    const Extended v =
        LogAxis() ? top / std::exp(s * std::log(top / bottom) / q) : top - (top - bottom) / q * s;
    gfx::SetTextJustify(gfx::RightText, gfx::CenterText);
    gfx::OutTextXY(-1 - kLabelGap, y, FixedText(v, 0, v > 99.0L ? 0 : 2).c_str());
    gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
    gfx::OutTextXY(545, y, FixedText(180.0L - (180.0L / q) * s * 2.0L, 0, 0).c_str());
    gfx::Line(1, y, kGraphWidth, y);
  }
}

void DrawFrequencyAxis() {
  DrawLogFrequencyAxis(
      {double(FrequencyGrid[LowIndex]), double(FrequencyGrid[HighIndex]), 0, kGraphWidth},
      {.gridHz = FrequencyGrid,
       .labelHz = kLabelledFrequencies,
       .gridTop = 0,
       .gridBottom = kGraphHeight,
       .gridStyle = gfx::SolidLn,
       .gridColour = kAxisColour,
       .labelColour = kAxisColour,
       .gridAtEnds = true,
       .labelTop = 385,
       .tickLength = 3,
       .unit = "Hz",
       .unitOffset = 30});
}

void MinorTick(int y) {
  gfx::Line(0, y, 1, y);
  gfx::Line(kGraphWidth - 1, y, kGraphWidth, y);
}

// A linear axis gets ten ticks per division. A logarithmic one gets ticks at 2 to 9 times each
// power of ten above the minimum; the multiples of 1 are left to the division lines.
void DrawMinorTicks(int q) {
  if (!LogAxis()) {
    for (int p = 0; p <= 10 * q; ++p)
      MinorTick(Round(static_cast<Extended>(p) * kGraphHeight / (10 * q)));
    return;
  }
  const Extended bottom = ImpSettings.AmplitudeMin;
  const Extended span = std::log(static_cast<Extended>(ImpSettings.AmplitudeMax) / bottom);
  for (int p = 0; p < q; ++p) {
    for (int k = 2; k <= 9; ++k) {
      // With an axis from 1 to 1000, p = 1 and k = 2 give 20 ohms, which is 165 pixels above the
      // bottom, at y = 215.
      const Extended v = k * std::pow(10.0L, p) * bottom;
      MinorTick(kGraphHeight - Round(std::log(v / bottom) * kGraphHeight / span));
    }
  }
}

void DrawPolyline(const PolylineSlot& slot) {
  // A lastIndex of -1 gives count 0 and draws nothing; the cap keeps a too large index inside the
  // array.
  const int count = std::min<int>(slot.lastIndex + 1, kCurvePoints);
  if (count <= 0) return;
  // A single point has no segment to draw, so a line of zero length marks it.
  if (count == 1) {
    gfx::Line(slot.points[0][0], slot.points[0][1], slot.points[0][0], slot.points[0][1]);
    return;
  }
  for (int i = 1; i < count; ++i)
    gfx::Line(slot.points[i - 1][0], slot.points[i - 1][1], slot.points[i][0], slot.points[i][1]);
}

// A small ring around each point of the current curve that never settled.
void DrawUnsettledMarks(const PolylineSlot& slot) {
  // The marks belong to the latest sweep and share its point indexes, so only the current slot is
  // passed here, not the overlays.
  const int count = std::min<int>(slot.lastIndex + 1, kCurvePoints);
  for (int i = 0; i < count; ++i)
    if (CurveUnsettled[i]) gfx::Circle(slot.points[i][0], slot.points[i][1], 3);
}

void ClearReadOut() {
  gfx::SetFillStyle(gfx::SolidFill, kStripColour);
  gfx::Bar(250, 2, 628, 17);
}

// The read-out of the marker at graph x xr: frequency, and the magnitude and phase interpolated
// between the two curve points around it. No read-out left of the first point or beyond the
// second-last one.
void WriteReadOut(int xr) {
  gfx::SetViewPort(kStripLeft, kStripTop, kStripRight, kStripBottom, true);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  gfx::SetColor(kStripTextColour);
  const Extended low = GridFrequency(LowIndex), high = GridFrequency(HighIndex);
  // Inverse of the x mapping in CurvePointPixel: each pixel multiplies the frequency by the 540th
  // root of high / low. On a 10 to 20000 Hz axis xr = 270 gives about 447.28 Hz.
  const Extended fm = low * std::pow(std::pow(high / low, 1.0L / kGraphWidth), xr + 0.01L);
  // Positions come from the slot but values from CurvePtr, so both must hold the same curve.
  const PolylineSlot& slot = CurveSlots[CurrentSlot];
  const int last = std::clamp<int>(slot.lastIndex, -1, kCurvePoints - 1);
  int j = 0;
  while (j < last && slot.points[j][0] < xr) ++j;
  const int i = j - 1;
  ClearReadOut();
  // The search stops at last both for a marker in the final segment and for one beyond the curve.
  // Either way i is last - 1, and the read-out stays blank.
  if (i < 0 || i >= last - 1) return;
  const CurvePoint& a = CurvePtr[i];
  const CurvePoint& b = CurvePtr[i + 1];
  // Linear in frequency: between 100 Hz and 106 Hz, 103 Hz gives 0.5, so 8 and 10 ohms read as 9.
  // Because point positions are rounded to pixels, t can fall slightly outside 0 to 1.
  const Extended t = (fm - a.Frequency) / (static_cast<Extended>(b.Frequency) - a.Frequency);
  const Extended ma = ComplexAbs({a.Re, a.Im}), mb = ComplexAbs({b.Re, b.Im});
  const Extended pa = ComplexPhase({a.Re, a.Im}), pb = ComplexPhase({b.Re, b.Im});
  const std::string freq = "FREQ: " + FixedText(fm, 4, 2) + "Hz";
  const std::string mod = "MOD: " + FixedText(ma + t * (mb - ma), 3, 2) + "\xEA";
  const std::string phase = "PHASE: " + FixedText(pa + t * (pb - pa), 3, 1) + "\xF8";
  gfx::OutTextXY(250, 10, freq.c_str());
  gfx::OutTextXY(380, 10, mod.c_str());
  gfx::OutTextXY(500, 10, phase.c_str());
}

// The tolerance at frequency f for one limit (Upper or Lower), interpolated in log frequency
// between the rows around f.
Extended Tolerance(Extended f, int pass) {
  // The caller must ensure at least two rows and a frequency strictly inside the table. With 2 at
  // 100 Hz and 4 at 1000 Hz, 316 Hz lies halfway in log frequency and gives 3.
  const ToleranceRow* t = QcTolerances;
  int r = 0;
  while (r + 1 < QcLastRow && t[r + 1].Frequency < f) ++r;
  const Extended lr = pass == 0 ? t[r].Upper : t[r].Lower;
  const Extended lr1 = pass == 0 ? t[r + 1].Upper : t[r + 1].Lower;
  const Extended u = std::log(f / t[r].Frequency) /
                     std::log(static_cast<Extended>(t[r + 1].Frequency) / t[r].Frequency);
  return lr + u * (lr1 - lr);
}

// The reference curve turned into one limit curve: each point's magnitude becomes the limit,
// with zero phase.
void MakeLimitCurve(const CurvePoint* reference, int pass) {
  constexpr float kUpperOutside = 1000.0f;
  constexpr float kLowerOutside = 1.0e-16f;  // the power floor of the complex library
  // Copies the terminating zero frequency too, which the loop never writes.
  std::memcpy(CurvePtr, reference, sizeof(ImpedanceCurve));
  for (int i = 0; i < kCurvePoints && reference[i].Frequency != 0.0f; ++i) {
    const CurvePoint& p = reference[i];
    const Extended f = p.Frequency;
    // The first and last rows themselves count as outside, so Tolerance has a row on either side.
    // With no table or a single row, every point takes the wide fixed limits.
    const bool outside = QcTolerances == nullptr || QcLastRow < 1 ||
                         f <= QcTolerances[0].Frequency || f >= QcTolerances[QcLastRow].Frequency;
    Extended limit = pass == 0 ? kUpperOutside : kLowerOutside;
    if (!outside) {
      limit = Tolerance(f, pass);
      // Relative tolerances are signed offsets: at 8 ohms a Lower of -1 puts the limit at 7.
      if (!QcAbsoluteLimits) limit += ComplexAbs({p.Re, p.Im});
    }
    CurvePtr[i] = {static_cast<float>(limit), 0.0f, p.Frequency};
  }
}

}  // namespace

// The span points into static storage, so the next call overwrites what an earlier caller still
// holds. Limits take precedence over overlays in the second entry's name.
std::span<const PrintPen> ImpedancePrintPens() {
  static PrintPen pens[2];
  pens[0] = {kCurveColour, PhaseDisplay ? "PHASE [\xF8]" : "MAGNITUDE [\xEA]"};
  pens[1] = {static_cast<int16_t>(QcMode ? kLimitColour : kOverlayColour),
             QcMode ? "LIMITS" : "EARLIER CURVES"};
  return {pens, QcMode || OverlayOn ? 2u : 1u};
}

void DrawImpedanceFrame() {
  toolkit::HidePointer();
  DrawPanel();
  GraphX0 = (kPanelWidth - kGraphWidth) / 2 + kPanelLeft;
  GraphY0 = (kPanelHeight - kGraphHeight) / 2 + kPanelTop - 5;
  GraphX1 = GraphX0 + kGraphWidth;
  GraphY1 = GraphY0 + kGraphHeight;
  SetGraphViewPort(false);
  gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
  gfx::SetTextJustify(gfx::RightText, gfx::CenterText);
  gfx::OutTextXY(-10, 23, "\xEA");
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  gfx::OutTextXY(550, 23, "Deg");
  const int q = MagnitudeDivisions();
  DrawMagnitudeAxis(q);
  gfx::Line(-1, 0, -1, kGraphHeight);
  gfx::Line(kGraphWidth + 1, 0, kGraphWidth + 1, kGraphHeight);
  DrawFrequencyAxis();
  DrawMinorTicks(q);
  toolkit::ShowPointer();
}

void CurvePointPixel(const CurvePoint& p, int16_t& x, int16_t& y) {
  const Extended k = FrequencyScaleFactor();
  const Extended low = GridFrequency(LowIndex);
  const Extended top = ImpSettings.AmplitudeMax, bottom = ImpSettings.AmplitudeMin;
  const Extended magnitude = ComplexAbs({p.Re, p.Im});
  x = ToPixel(std::log(p.Frequency / low) * k);
  if (PhaseDisplay) {
    const Extended phase = ComplexPhase({p.Re, p.Im});
    // 380 pixels over 360 degrees, with zero at half height: 180 lands on y = 0, 90 on 95 and -180
    // on 380, matching the phase labels.
    y = ToPixel(190 - std::nearbyint(phase * 1.0555556L));
  } else if (LogAxis()) {
    // On an axis from 1 to 1000, 10 ohms lands on y = 253. A magnitude of 0 gives an infinite y,
    // which ToPixel holds far below the graph.
    y = ToPixel(kGraphHeight -
                std::log(magnitude / bottom) * kGraphHeight / std::log(top / bottom));
  } else {
    // On an axis from 0 to 50, 10 ohms lands on 380 - 7.6 * 10 = 304.
    y = ToPixel(kGraphHeight - kGraphHeight / (top - bottom) * (magnitude - bottom));
  }
}

void BuildCurvePolyline() {
  // The first build with overlays on moves from slot 0 to slot 1 and sets the count to 1, so the
  // earlier curve becomes the overlay. After slot 9 the ring returns to slot 0 and overwrites the
  // oldest curve. With overlays off the same slot is reused.
  if (OverlayOn) {
    if (OverlayCount < kCurveSlotCount - 1) ++OverlayCount;
    CurrentSlot = static_cast<uint8_t>((CurrentSlot + 1) % kCurveSlotCount);
  }
  PolylineSlot& slot = CurveSlots[CurrentSlot];
  int i = 0;
  // The first point is converted before any test, so an empty curve still stores one point, held
  // far left of the graph where clipping hides it.
  do {
    // The slot's points are packed: go through locals, not references into them.
    int16_t x = 0, y = 0;
    CurvePointPixel(CurvePtr[i], x, y);
    slot.points[i][0] = x;
    slot.points[i][1] = y;
    ++i;
  } while (i < kCurvePoints && CurvePtr[i].Frequency != 0.0f);
  slot.lastIndex = static_cast<int16_t>(i - 1);
}

void DrawCurveSegment(const CurvePoint& from, const CurvePoint& to) {
  int16_t x1, y1, x2, y2;
  CurvePointPixel(from, x1, y1);
  CurvePointPixel(to, x2, y2);
  toolkit::HidePointer();
  // The caller's viewport is put back afterwards, but colour and line style are not. No slot is
  // touched, so the segment survives a redraw only once the polyline is built.
  const gfx::ViewPort saved = gfx::GetViewSettings();
  SetGraphViewPort(true);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetColor(kCurveColour);
  gfx::Line(x1, y1, x2, y2);
  gfx::SetViewPort(saved.left, saved.top, saved.right, saved.bottom, saved.clip);
  toolkit::ShowPointer();
}

void DrawImpedanceCurves() {
  toolkit::HidePointer();
  SetGraphViewPort(true);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  if (QcMode) {
    gfx::SetColor(kLimitColour);
    for (const PolylineSlot& slot : LimitSlots) DrawPolyline(slot);
  }
  if (OverlayOn) {
    gfx::SetColor(kOverlayColour);
    for (int s = 0; s < OverlayCount; ++s) DrawPolyline(CurveSlots[s]);
  }
  gfx::SetColor(kCurveColour);
  // Drawn after limits and overlays so that the current curve stays on top in its own colour.
  DrawPolyline(CurveSlots[CurrentSlot]);
  DrawUnsettledMarks(CurveSlots[CurrentSlot]);
  // Comes last because the box covers the curves and changes the viewport.
  if (QcMode && QcShowFsQts) DrawFsQtsBox();
  toolkit::ShowPointer();
}

void ResetOverlays() {
  OverlayOn = false;
  if (OverlayButtonWindow != nullptr && OverlayButton != nullptr) {
    OverlayButton->state = 0;
    toolkit::RedrawControl(*OverlayButtonWindow, OverlayButton);
  }
  // The slots keep their contents: slot 0 shows its old polyline until the next
  // BuildCurvePolyline.
  CurrentSlot = 0;
  OverlayCount = 0;
}

void DrawMarker(int x) {
  toolkit::HidePointer();
  const int xr = x - GraphX0;
  SetGraphViewPort(true);
  gfx::SetWriteMode(gfx::XorPut);
  gfx::SetColor(kMarkerColour);
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::Line(xr, 0, xr, kGraphHeight - 1);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  // The mode must be restored here, or later lines would invert what they cross instead of
  // replacing it.
  gfx::SetWriteMode(gfx::CopyPut);
  WriteReadOut(xr);
  toolkit::ShowPointer();
}

bool BuildLimitCurves() {
  // Read as the screen's load reads an impedance file: one the load refuses draws no limits.
  static ImpedanceFileData file;
  if (!ReadImpedanceFile(QcReferenceFile.c_str(), file)) return false;
  const CurvePoint* reference = file.curve;
  for (int pass = 0; pass < kLimitSlotCount; ++pass) {
    MakeLimitCurve(reference, pass);
    // Goes through the current slot, so that slot's polyline is lost, or with overlays on two
    // further slots are taken.
    BuildCurvePolyline();
    LimitSlots[pass] = CurveSlots[CurrentSlot];
  }
  // CurrentSlot still holds the lower limit's polyline at this point; the reference needs a build
  // of its own to be shown.
  std::memcpy(CurvePtr, reference, sizeof file.curve);
  return true;
}

// Leaves the viewport on the box, so later drawing in graph coordinates has to set its own first.
// Speaker is read at the time of drawing, so Fs and Qts must be up to date by then.
void DrawFsQtsBox() {
  toolkit::HidePointer();
  gfx::SetViewPort(220, 50, 440, 65, true);
  gfx::SetFillStyle(gfx::SolidFill, kBoxColour);
  gfx::Bar(0, 0, 220, 15);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::CenterText, gfx::CenterText);
  gfx::SetColor(kBoxTextColour);
  const std::string text =
      "Fs=" + FixedText(Speaker.Fs, 6, 2) + "Hz " + " Qts=" + FixedText(Speaker.Qts, 6, 2);
  gfx::OutTextXY(110, 8, text.c_str());
  toolkit::ShowPointer();
}
