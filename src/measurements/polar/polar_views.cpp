#include "measurements/polar/polar_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "measurements/polar/polar_analysis.h"
#include "measurements/screen/paper_graph.h"
#include "platform/graphics.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

PolarScreenState Polar;
// None in two yellows; the indices in black and red.
const int kAverageColours[6] = {2, 4, 6, 3, 0, 10};

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
// The polar plot: its centre and the radius of its 0 dB ring, 40 dB down to the centre.
constexpr int kPlotX = 300, kPlotY = 228, kPlotRadius = 150;
constexpr double kPlotSpanDb = 40.0;
// The frequency views run where a gated measurement means something.
constexpr double kLowHz = 100.0, kHighHz = 20000.0;
constexpr LogFrequencyAxis kAxis{kLowHz, kHighHz, kPaperX0, kPaperX1};
// The map leaves room on its right for the bands' legend.
constexpr int kMapRight = 550;
constexpr LogFrequencyAxis kMapAxis{kLowHz, kHighHz, kPaperX0, kMapRight};

// The map's bands: 3 dB wide round 0, -3, ... -24 dB re on-axis, with one above them and one
// below; the colours of a heat scale in the program's palette.
constexpr double kBandDb = 3.0;
constexpr int kBandColours[] = {11, 10, 6, 14, 2, 5, 3, 4, 7, 8, 0};
constexpr int kBandCount = 11;

void Text(int x, int y, const char* text, int horiz) {
  PaperText(x, y, text, horiz);
}

// The on-axis level, or the loudest angle's where no curve lies at 0.
bool ReferenceDb(const PolarSet& set, double hz, double& db) {
  if (const PolarCurve* axis = PolarCurveAt(set, 0.0)) return CurveLevelAt(set, *axis, hz, db);
  bool any = false;
  for (const PolarCurve& c : set.curves) {
    double v;
    if (CurveLevelAt(set, c, hz, v) && (!any || v > db)) db = v, any = true;
  }
  return any;
}

// The level the plot and the map show: re on-axis, or as measured.
bool ShownDb(const PolarSet& set, const PolarCurve& c, double hz, bool normalised, double& db) {
  double reference = 0.0;
  if (!CurveLevelAt(set, c, hz, db)) return false;
  if (normalised && !ReferenceDb(set, hz, reference)) return false;
  db -= reference;
  return true;
}

// The plot's outer ring: 0 dB re on-axis, or the loudest level rounded up to 5 dB.
double PlotTopDb() {
  if (Polar.normalised || !Polar.valid) return 0.0;
  double top = -200.0;
  for (double hz : PlotFrequencies())
    for (const PolarCurve& c : Polar.set.curves) {
      double db;
      if (CurveLevelAt(Polar.set, c, hz, db)) top = std::max(top, db);
    }
  return 5.0 * std::ceil(top / 5.0);
}

void PlotPoint(double degrees, double db, double topDb, int& x, int& y) {
  const double r = kPlotRadius * std::clamp(1.0 + (db - topDb) / kPlotSpanDb, 0.0, 1.0);
  x = kPlotX + int(std::lrint(r * std::sin(degrees * kRad)));
  y = kPlotY - int(std::lrint(r * std::cos(degrees * kRad)));
}

void PlotGrid(double topDb) {
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::SetColor(kPaperGrid);
  for (int ring = 1; ring <= 4; ++ring) gfx::Circle(kPlotX, kPlotY, kPlotRadius * ring / 4);
  for (int degrees = 0; degrees < 360; degrees += 30) {
    int x, y;
    PlotPoint(degrees, topDb, topDb, x, y);
    gfx::Line(kPlotX, kPlotY, x, y);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  char label[16];
  for (int ring = 0; ring < 4; ++ring) {
    std::snprintf(label, sizeof label, "%g", topDb - 10.0 * ring + 0.0);
    // Down the 180 degree spoke, where a loudspeaker's curves are fewest.
    Text(kPlotX + 3, kPlotY + kPlotRadius * (4 - ring) / 4 - 10, label, gfx::LeftText);
  }
  for (int degrees = 0; degrees < 360; degrees += 30) {
    const int x = kPlotX + int(std::lrint((kPlotRadius + 6) * std::sin(degrees * kRad)));
    const int y = kPlotY - int(std::lrint((kPlotRadius + 8) * std::cos(degrees * kRad)));
    const double shown = degrees > 180 ? degrees - 360 : degrees;
    std::snprintf(label, sizeof label, "%g\xF8", shown);
    const int horiz = degrees == 0 || degrees == 180 ? gfx::CenterText
                      : degrees < 180                ? gfx::LeftText
                                                     : gfx::RightText;
    Text(x + (degrees % 180 == 0 ? 0 : degrees < 180 ? 4 : -4), y - 4, label, horiz);
  }
}

// One set's curve at hz, in angle order; closed when it goes all the way round.
void PlotCurve(const PolarSet& set, double hz, double topDb, int colour) {
  std::vector<const PolarCurve*> order;
  for (const PolarCurve& c : set.curves) order.push_back(&c);
  std::sort(order.begin(), order.end(),
            [](const PolarCurve* a, const PolarCurve* b) { return a->degrees < b->degrees; });
  gfx::SetColor(colour);
  bool first = true;
  int x0 = 0, y0 = 0;
  for (const PolarCurve* c : order) {
    double db;
    if (!ShownDb(set, *c, hz, Polar.normalised, db)) continue;
    int x, y;
    PlotPoint(c->degrees, db, topDb, x, y);
    if (first) {
      gfx::MoveTo(x, y);
      x0 = x, y0 = y;
    } else {
      gfx::LineTo(x, y);
    }
    first = false;
  }
  const bool round =
      order.size() > 2 && order.back()->degrees - order.front()->degrees >= 350.0f - 1e-3f;
  if (!first && round) gfx::LineTo(x0, y0);
}

// A legend of coloured swatches and names in a box of the paper's colour, right-aligned at x.
void Legend(int right, int top, const std::vector<std::string>& names, const int* colours) {
  int width = 0;
  for (const std::string& n : names) width = std::max(width, gfx::TextWidth(n.c_str()));
  const int left = right - width - 26;
  gfx::SetFillStyle(gfx::SolidFill, kPaperColour);
  gfx::Bar(left, top, right, top + 6 + 12 * int(names.size()));
  gfx::SetColor(kPaperText);
  gfx::Rectangle(left, top, right, top + 6 + 12 * int(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const int y = top + 4 + 12 * int(i);
    gfx::SetFillStyle(gfx::SolidFill, colours[i]);
    gfx::Bar(left + 4, y + 1, left + 16, y + 7);
    Text(left + 22, y, names[i].c_str(), gfx::LeftText);
  }
}

std::string HzText(double hz) {
  char text[16];
  if (hz >= 1000.0)
    std::snprintf(text, sizeof text, "%gK", std::round(hz / 100.0) / 10.0);
  else
    std::snprintf(text, sizeof text, "%g", std::round(hz));
  return text;
}

void DrawPlot() {
  const double top = PlotTopDb();
  PlotGrid(top);
  Text(kPaperX0 + 4, kPaperY0 + 4, Polar.normalised ? "dB re on-axis" : "dB", gfx::LeftText);
  const std::vector<double> hz = PlotFrequencies();
  std::vector<std::string> names;
  for (double f : hz) names.push_back(HzText(f) + " Hz");
  if (Polar.valid) {
    gfx::SetLineStyle(gfx::DashedLn, 0, 1);
    for (size_t o = 0; o < Polar.overlays.size(); ++o)
      PlotCurve(Polar.overlays[o], hz.front(), top, kPaperCurveColours[std::min<size_t>(o + 6, 9)]);
    gfx::SetLineStyle(gfx::SolidLn, 0, 1);
    for (size_t i = 0; i < hz.size(); ++i) PlotCurve(Polar.set, hz[i], top, kPaperCurveColours[i]);
  }
  Legend(kPaperX1 - 6, kPaperY0 + 6, names, kPaperCurveColours);
}

// The rows of the map: each angle from the midpoint to its neighbours, top the highest angle.
struct MapRow {
  const PolarCurve* curve;
  int top, bottom;
};
std::vector<MapRow> MapRows() {
  std::vector<const PolarCurve*> order;
  for (const PolarCurve& c : Polar.set.curves) order.push_back(&c);
  std::sort(order.begin(), order.end(),
            [](const PolarCurve* a, const PolarCurve* b) { return a->degrees > b->degrees; });
  std::vector<MapRow> rows;
  const int height = kPaperY1 - kPaperY0 - 1;
  for (size_t i = 0; i < order.size(); ++i) {
    const int top = kPaperY0 + 1 + int(i * size_t(height) / order.size());
    const int bottom = kPaperY0 + int((i + 1) * size_t(height) / order.size());
    rows.push_back({order[i], top, bottom});
  }
  return rows;
}

void MapLegend() {
  char label[16];
  const int step = (kPaperY1 - kPaperY0 - 20) / kBandCount;
  for (int b = 0; b < kBandCount; ++b) {
    const int y = kPaperY0 + 4 + b * step;
    gfx::SetFillStyle(gfx::SolidFill, kBandColours[b]);
    gfx::Bar(kMapRight + 8, y, kMapRight + 20, y + step - 4);
    gfx::SetColor(kPaperText);
    gfx::Rectangle(kMapRight + 8, y, kMapRight + 20, y + step - 4);
    if (b == 0)
      std::snprintf(label, sizeof label, ">");
    else if (b == kBandCount - 1)
      std::snprintf(label, sizeof label, "<");
    else
      std::snprintf(label, sizeof label, "%g", -kBandDb * (b - 1) + 0.0);
    Text(kMapRight + 24, y + (step - 12) / 2, label, gfx::LeftText);
  }
  Text(kMapRight + 24, kPaperY0 + 4 + kBandCount * step, "dB", gfx::LeftText);
}

void DrawMap() {
  Text(kPaperX0, kPaperY0 - 14, "DIRECTIVITY MAP [dB re on-axis]", gfx::LeftText);
  Text(kMapRight, kPaperY0 - 14, "FREQUENCY [Hz]", gfx::RightText);
  MapLegend();
  if (!Polar.valid) return;
  const std::vector<MapRow> rows = MapRows();
  for (int x = kPaperX0 + 1; x < kMapRight; x += 2) {
    const double hz = kMapAxis.Hz(x);
    for (const MapRow& row : rows) {
      double db;
      if (!ShownDb(Polar.set, *row.curve, hz, true, db)) continue;
      gfx::SetFillStyle(gfx::SolidFill, MapBandColour(db));
      gfx::Bar(x, row.top, std::min(x + 1, kMapRight - 1), row.bottom);
    }
  }
  DrawPaperFrequencyAxis(kMapAxis, kPaperY0, kPaperY1);
  gfx::SetColor(kPaperText);
  gfx::Rectangle(kPaperX0, kPaperY0, kMapRight, kPaperY1);
  // The angles at the left, as many as fit.
  char label[16];
  const size_t every = std::max<size_t>(1, (rows.size() * 12 + 339) / 340);
  for (size_t i = 0; i < rows.size(); i += every) {
    std::snprintf(label, sizeof label, "%g\xF8", rows[i].curve->degrees);
    Text(kPaperX0 - 4, (rows[i].top + rows[i].bottom) / 2 - 3, label, gfx::RightText);
  }
}

// A frequency graph's frame: the axis, level lines every 5 dB from topDb and their labels.
void FrequencyFrame(double topDb, double dbPerDivision, const char* title) {
  DrawPaperFrequencyAxis(kAxis, kPaperY0, kPaperY1);
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  for (int d = 0; d <= 10; ++d) {
    const int y = kPaperY0 + d * (kPaperY1 - kPaperY0) / 10;
    gfx::SetColor(kPaperGrid);
    if (d > 0 && d < 10) gfx::Line(kPaperX0 + 1, y, kPaperX1 - 1, y);
    char label[16];
    std::snprintf(label, sizeof label, "%g", topDb - dbPerDivision * d + 0.0);
    Text(kPaperX0 - 6, y - 3, label, gfx::RightText);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  Text(kPaperX0, kPaperY0 - 14, title, gfx::LeftText);
  Text(kPaperX1, kPaperY0 - 14, "FREQUENCY [Hz]", gfx::RightText);
}

// A curve of (hz, dB) on the frequency frame.
void FrequencyCurve(const std::vector<double>& hz, const std::vector<double>& db, double topDb,
                    double dbPerDivision, int colour) {
  gfx::SetColor(colour);
  gfx::SetViewPort(kPaperX0 + 1, kPaperY0 + 1, kPaperX1 - 1, kPaperY1 - 1, true);
  for (size_t i = 0; i < hz.size(); ++i) {
    const int x = kAxis.X(hz[i]) - kPaperX0 - 1;
    const int y =
        int(std::lrint((topDb - db[i]) / (10 * dbPerDivision) * (kPaperY1 - kPaperY0))) - 1;
    if (i == 0)
      gfx::MoveTo(x, y);
    else
      gfx::LineTo(x, y);
  }
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
}

// The frequency views' grid: 1/24 octave across the axis.
std::vector<double> ViewGrid() {
  std::vector<double> hz;
  for (double f = kLowHz; f <= kHighHz * 1.0001; f *= std::pow(2.0, 1.0 / 24)) hz.push_back(f);
  return hz;
}

void IndexCurve(const PolarSet& set, int colour) {
  std::vector<double> hz, di;
  for (double f : ViewGrid()) {
    double v;
    if (DirectivityIndexDb(set, f, v)) hz.push_back(f), di.push_back(v);
  }
  FrequencyCurve(hz, di, 30.0, 3.0, colour);
}

void DrawIndex() {
  FrequencyFrame(30.0, 3.0, "DIRECTIVITY INDEX [dB]");
  if (!Polar.valid) return;
  double probe;
  if (!DirectivityIndexDb(Polar.set, 1000.0, probe)) {
    Text((kPaperX0 + kPaperX1) / 2, (kPaperY0 + kPaperY1) / 2,
         "The index needs the angles from 0 to 180 degrees", gfx::CenterText);
    return;
  }
  for (size_t o = 0; o < Polar.overlays.size(); ++o)
    IndexCurve(Polar.overlays[o], kPaperCurveColours[std::min<size_t>(o + 1, 9)]);
  IndexCurve(Polar.set, kPaperCurveColours[0]);
}

void DrawAverages() {
  SpatialAverages a;
  std::string why;
  const bool ok = ComputeSpatialAverages(Polar.horizontal, Polar.vertical, ViewGrid(), a, why);
  double top = 0.0;
  if (ok) top = 5.0 * std::ceil((*std::max_element(a.onAxis.begin(), a.onAxis.end()) + 2) / 5.0);
  FrequencyFrame(top, 5.0, "SPATIAL AVERAGES [dB]  DI [dB] at the right");
  char label[16];
  for (int d = 0; d <= 10; d += 2) {
    std::snprintf(label, sizeof label, "%d", 5 * d);
    Text(kPaperX1 + 4, kPaperY1 - d * (kPaperY1 - kPaperY0) / 10 - 3, label, gfx::LeftText);
  }
  if (!ok) {
    Text((kPaperX0 + kPaperX1) / 2, (kPaperY0 + kPaperY1) / 2 - 6,
         "Spatial averages:", gfx::CenterText);
    Text((kPaperX0 + kPaperX1) / 2, (kPaperY0 + kPaperY1) / 2 + 6, why.c_str(), gfx::CenterText);
    return;
  }
  std::vector<std::string> names;
  for (int k = 0; k < 6; ++k) {
    std::vector<double> curve = SpatialCurve(a, k);
    // The indices on the right-hand scale: 0 at the foot.
    if (k >= 4)
      for (double& v : curve) v += top - 50.0;
    FrequencyCurve(a.hz, curve, top, 5.0, kAverageColours[k]);
    names.push_back(kSpatialCurveNames[k]);
  }
  Legend(kPaperX1 - 6, kPaperY0 + 6, names, kAverageColours);
}

// Where the marker stands on the plot.
void PlotMarkerLine() {
  if (Polar.markerAngle >= Polar.set.curves.size()) return;
  int x, y;
  PlotPoint(Polar.set.curves[Polar.markerAngle].degrees, 0.0, 0.0, x, y);
  gfx::SetWriteMode(gfx::XorPut);
  gfx::SetColor(15);
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::Line(kPlotX, kPlotY, x, y);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetWriteMode(gfx::CopyPut);
}

int MarkerRight() {
  return Polar.view == PolarViewKind::Map ? kMapRight : kPaperX1;
}

double MarkerHz() {
  return (Polar.view == PolarViewKind::Map ? kMapAxis : kAxis).Hz(Polar.markerX);
}

std::string Number(const char* format, double v) {
  char text[48];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The angle at which the level first falls 6 dB below on-axis, on the side of positive angles.
bool HalfBeam(double hz, double& degrees) {
  std::vector<const PolarCurve*> order;
  for (const PolarCurve& c : Polar.set.curves)
    if (c.degrees >= 0) order.push_back(&c);
  std::sort(order.begin(), order.end(),
            [](const PolarCurve* a, const PolarCurve* b) { return a->degrees < b->degrees; });
  for (const PolarCurve* c : order) {
    double db;
    if (ShownDb(Polar.set, *c, hz, true, db) && db <= -6.0) {
      degrees = c->degrees;
      return true;
    }
  }
  return false;
}

ReadOut FrequencyReadOut() {
  const double hz = MarkerHz();
  ReadOut r{Number("%.1f Hz", hz), "", ""};
  double v;
  if (Polar.view == PolarViewKind::Map) {
    r.second = HalfBeam(hz, v) ? Number("-6 dB AT %g\xF8", v) : "-6 dB: NONE";
  } else if (Polar.view == PolarViewKind::Index) {
    if (DirectivityIndexDb(Polar.set, hz, v)) r.second = Number("DI %.2f dB", v);
  } else {
    SpatialAverages a;
    std::string why;
    if (ComputeSpatialAverages(Polar.horizontal, Polar.vertical, {hz}, a, why)) {
      r.second = Number("LW %.2f dB", a.listeningWindow[0]);
      r.third = Number("SP DI %.2f dB", a.soundPowerDi[0]);
    }
  }
  return r;
}

}  // namespace

std::vector<double> PlotFrequencies() {
  std::vector<double> hz;
  for (int k = 0; k < 6 && Polar.plotHz * std::pow(2.0, k) <= 20000.0 * 1.01; ++k)
    hz.push_back(Polar.plotHz * std::pow(2.0, k));
  return hz;
}

int MapBandColour(double dbReAxis) {
  const double half = kBandDb / 2;
  if (dbReAxis > half) return kBandColours[0];
  const int band = 1 + int(std::floor((half - dbReAxis) / kBandDb));
  return kBandColours[std::min(band, kBandCount - 1)];
}

void DrawPolarView() {
  ClearPaperGraph();
  HidePointer();
  switch (Polar.view) {
    case PolarViewKind::Plot:
      DrawPlot();
      break;
    case PolarViewKind::Map:
      DrawMap();
      break;
    case PolarViewKind::Index:
      DrawIndex();
      break;
    case PolarViewKind::Averages:
      DrawAverages();
      break;
  }
  ShowPointer();
}

ReadOut PolarMarkerReadOut() {
  if (Polar.view != PolarViewKind::Plot) return FrequencyReadOut();
  if (Polar.markerAngle >= Polar.set.curves.size()) return {};
  const PolarCurve& c = Polar.set.curves[Polar.markerAngle];
  ReadOut r{Number("ANGLE %g\xF8", c.degrees), "", ""};
  const std::vector<double> hz = PlotFrequencies();
  std::string* texts[] = {&r.second, &r.third};
  for (size_t i = 0; i < 2 && i < hz.size(); ++i) {
    double db;
    if (ShownDb(Polar.set, c, hz[i], Polar.normalised, db))
      *texts[i] = HzText(hz[i]) + Number(": %.1f dB", db);
  }
  return r;
}

void DrawPolarMarker() {
  if (!Polar.valid) return;
  HidePointer();
  if (Polar.view == PolarViewKind::Plot)
    PlotMarkerLine();
  else
    DrawMarkerLine(Polar.markerX, kPaperY0 + 1, kPaperY1 - 1, kPaperX0, MarkerRight());
  ShowPointer();
  WriteMarkerReadOut(PolarMarkerReadOut());
}

bool StepPolarMarker(int step) {
  if (!Polar.valid) return false;
  if (Polar.view == PolarViewKind::Plot) {
    const long to = long(Polar.markerAngle) + (step > 0 ? 1 : -1) * (std::abs(step) > 1 ? 5 : 1);
    if (to < 0 || to >= long(Polar.set.curves.size())) return false;
    DrawPolarMarker();
    Polar.markerAngle = size_t(to);
    DrawPolarMarker();
    return true;
  }
  if (!(Polar.markerX + step > kPaperX0 && Polar.markerX + step < MarkerRight())) return false;
  DrawPolarMarker();
  Polar.markerX += step;
  DrawPolarMarker();
  return true;
}

void PolarMarkerAt(int x, int y) {
  if (!Polar.valid || y <= kPaperY0 || y >= kPaperY1 || x <= kPaperX0 || x >= MarkerRight()) return;
  DrawPolarMarker();
  if (Polar.view == PolarViewKind::Plot) {
    // The measured angle nearest the click's direction from the centre.
    const double clicked = std::atan2(double(x - kPlotX), double(kPlotY - y)) / kRad;
    double best = 1e9;
    for (size_t i = 0; i < Polar.set.curves.size(); ++i) {
      double by = std::fabs(std::remainder(Polar.set.curves[i].degrees - clicked, 360.0));
      if (by < best) best = by, Polar.markerAngle = i;
    }
  } else {
    Polar.markerX = x;
  }
  DrawPolarMarker();
}
