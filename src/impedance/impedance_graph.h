#pragma once
// The impedance graph: the frame with its magnitude or phase axis and logarithmic frequency
// axis, the current curve as a screen polyline, the ring of ten polyline slots that makes the
// overlay display, the quality-control limit curves and Fs/Qts box, and the marker with its
// read-out of frequency, magnitude and phase.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/curve_point.h"
#include "modules/printing.h"
#include "toolkit/records.h"

// The graph area in screen pixels (540 x 380), computed by DrawImpedanceFrame.
extern int16_t GraphX0, GraphY0, GraphX1, GraphY1;
constexpr int kGraphWidth = 540;
constexpr int kGraphHeight = 380;

constexpr int kSlotPointCount = 536;

#pragma pack(push, 1)

// One curve as drawn: graph-viewport pixels, one pair per curve point.
struct PolylineSlot {
  int16_t points[kSlotPointCount][2];  // x, y
  int16_t lastIndex;                   // point count - 1
  uint8_t spare;
};

#pragma pack(pop)

static_assert(sizeof(PolylineSlot) == 2147);
static_assert(offsetof(PolylineSlot, lastIndex) == 2144);

constexpr int kCurveSlotCount = 10;
constexpr int kLimitSlotCount = 2;  // 0 upper limit, 1 lower limit
extern PolylineSlot CurveSlots[kCurveSlotCount];
extern PolylineSlot LimitSlots[kLimitSlotCount];
extern uint8_t CurrentSlot;   // slot of the newest curve
extern uint8_t OverlayCount;  // slots from 0 upward drawn as overlays

// The "&Over" toggle of the module window, which ResetOverlays releases and redraws; none until
// the window sets them.
extern toolkit::WindowRecord* OverlayButtonWindow;
extern toolkit::ButtonData* OverlayButton;

// Quality-control inputs, set by the sequencer.
struct ToleranceRow {
  float Frequency;  // Hz, rising from row to row
  float Upper;      // ohms (absolute limits) or ohms added to the reference magnitude
  float Lower;
};
static_assert(sizeof(ToleranceRow) == 12);
extern bool QcMode;                  // the graph shows the limit curves
extern bool QcShowFsQts;             // the graph shows the Fs/Qts box
extern std::string QcReferenceFile;  // impedance data file with the reference curve
extern const ToleranceRow* QcTolerances;
extern int16_t QcLastRow;  // index of the table's last row, -1 for no table
extern bool QcAbsoluteLimits;

void DrawImpedanceFrame();
// The current curve (CurvePtr) into the polyline of CurrentSlot, moving to the next slot first
// when the overlays are on.
void BuildCurvePolyline();
void DrawImpedanceCurves();
// Where a curve point lies in the graph viewport under the current axes and PhaseDisplay.
void CurvePointPixel(const CurvePoint& p, int16_t& x, int16_t& y);
// One segment of a curve being measured, in the current curve's colour, clipped to the graph.
void DrawCurveSegment(const CurvePoint& from, const CurvePoint& to);
void ResetOverlays();
// XOR line at screen x and the read-out below the graph; the same x again erases the line.
void DrawMarker(int x);
// Both limit polylines from the reference file and the tolerance table; afterwards the current
// curve is the reference curve. False, with nothing changed, when the impedance screen's load
// would refuse the reference file (ReadImpedanceFile).
bool BuildLimitCurves();
void DrawFsQtsBox();
// The curves as the print's legend names them: the current curve, then the limits or the
// overlays in their shared colour.
std::span<const PrintPen> ImpedancePrintPens();
