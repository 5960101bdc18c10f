/*
 * Draws the loudspeaker-parameter screen (a log-log graph of impedance and phase with a two-page
 * results panel below it) and keeps the least-squares fit shown on the second page. The frame has
 * to be drawn before the curve, because it sets the GraphX0..GraphY1 rectangle in which the curve
 * is plotted. The fit builds up in the shared ExtraFit report: a free-air curve starts it afresh,
 * and a second measurement with a known box or added masses extends it. The second page draws from
 * that report, the first page borrows only its Le, and the text export formats whichever report it
 * is handed.
 */
#include "impedance/parameter_report.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/complex.h"
#include "impedance/fixed_text.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "impedance/speaker_parameters.h"
#include "platform/graphics.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/window_drawing.h"

const float DecadeValues[4] = {1.0f, 10.0f, 100.0f, 1000.0f};
// 0 shows the report page and 1 the fit page; DrawParameterResults treats any value other than 1
// as the report page.
uint8_t ResultsPage = 0;
ExtraFitReport ExtraFit;

namespace {

using Extended = long double;

constexpr int kPanelLeft = 18, kPanelTop = 24, kPanelWidth = 605, kPanelHeight = 346;
constexpr int kPanelColour = 9;
constexpr int kAxisColour = 13;
constexpr int kMagnitudeColour = 2;
constexpr int kPhaseColour = 4;
constexpr uint16_t kLabelledFrequencies[] = {10, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// A tie goes to the even integer in the default rounding mode, so 0.5 gives 0 and 1.5 gives 2.
int Round(Extended v) {
  return static_cast<int>(std::nearbyint(v));
}

// Pixels per natural-log unit: 10 Hz..20 kHz across 540 pixels, 1..1000 ohms over 320.
Extended FrequencyFactor() {
  // The span is ln(20000 / 10) = ln 2000 = 7.601, about 71 pixels per unit. 100 Hz lies ln 10 =
  // 2.303 units from the left edge, at x = 164.
  return kParamGraphWidth / std::log(2000.0L);
}
Extended MagnitudeFactor() {
  // ln 1000 = 6.908 gives about 46.3 pixels per unit, so one decade takes 106.67 pixels, the step
  // DrawMagnitudeAxis uses between its main lines.
  return kParamGraphHeight / std::log(1000.0L);
}

// A panel of the window: the double frame in the band colour around a solid fill.
void DrawPanelBox(int width, int height) {
  // The box is drawn from 0,0 of the current viewport, so the caller sets the viewport first. The
  // axis colour is left selected on return, and the text and lines that follow rely on it.
  gfx::SetColor(toolkit::FrameBandColour);
  gfx::Rectangle(0, 0, width, height);
  gfx::Rectangle(1, 1, width - 1, height - 1);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(2, 2, width - 2, height - 2);
  gfx::SetColor(kAxisColour);
}

void DrawMagnitudeAxis() {
  const Extended k = MagnitudeFactor();
  for (int p = 0; p <= 3; ++p) {
    // The four lines fall at y = 0, 107, 213 and 320, labelled 1000, 100, 10 and 1 ohm on the
    // left. The same lines serve the phase scale on the right as 180, 60, -60 and -180 degrees,
    // which matches the 160 - 0.8889 * phase used by DrawParameterCurve.
    const int y = Round(p * 106.666667L);
    gfx::SetTextJustify(gfx::RightText, gfx::CenterText);
    gfx::OutTextXY(-3, y, FixedText(DecadeValues[3 - p], 0, 0).c_str());
    gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
    gfx::OutTextXY(545, y, FixedText(180.0L - (180.0L / 3) * p * 2, 0, 0).c_str());
    gfx::Line(1, y, kParamGraphWidth, y);
    if (p > 2) continue;  // the ticks stay inside the 1..1000 ohm axis
    for (int s = 1; s <= 9; ++s) {
      // s runs over 2 to 10 times the decade's start: for p = 0 that is 2..10 ohms, with the 2 ohm
      // tick at y = 288. A pass with p = 3 would start at 2000 ohms, above the top line.
      const Extended v = (s + 1) * static_cast<Extended>(DecadeValues[p]);
      const int ty = Round(kParamGraphHeight - std::log(v) * k);
      gfx::Line(0, ty, 1, ty);
      gfx::Line(kParamGraphWidth, ty, kParamGraphWidth - 1, ty);
    }
  }
}

void DrawFrequencyAxis() {
  const Extended kf = FrequencyFactor();
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  for (uint16_t f : FrequencyGrid) {
    // Every grid frequency gets its vertical line, but only those in kLabelledFrequencies get a
    // tick and a label; 1000 Hz lands at x = 327 and reads "1K".
    const int x = Round(std::log(f / 10.0L) * kf);
    gfx::Line(x, 0, x, kParamGraphHeight);
    if (std::find(std::begin(kLabelledFrequencies), std::end(kLabelledFrequencies), f) ==
        std::end(kLabelledFrequencies))
      continue;
    const std::string label = f >= 1000 ? std::to_string(f / 1000) + "K" : std::to_string(f);
    gfx::OutTextXY(x, 325, label.c_str());
    gfx::Line(x, 322, x, 324);
  }
  gfx::OutTextXY(30, 325, "Hz");
}

// A counted text of the record as the screen shows it: the characters as stored, up to the
// zero character the speaker-data dialog leaves at the end.
std::string StoredText(const uint8_t* counted) {
  // The stored count includes the closing zero, which stays inside the returned string. Drawing
  // and measuring go through c_str() and so stop at it. A count above 20 is read as 20.
  return std::string(reinterpret_cast<const char*>(counted + 1), std::min<int>(counted[0], 20));
}

void Text(int x, int y, const std::string& text) {
  gfx::OutTextXY(x, y, text.c_str());
}

std::string Value(Extended v) {
  return FixedText(v, 3, 2);
}

// The results panel's frame and text settings, shared by both pages.
void BeginResultsPanel() {
  gfx::SetViewPort(kResultsLeft, kResultsTop, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
  DrawPanelBox(kResultsWidth, kResultsHeight);
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
}

// The buttons and notices draw their labels in the text style they find: each drawing here
// gives it back as it was.
class KeepTextStyle {
 public:
  // The settings are captured on construction and given back by the destructor, so the early
  // returns in DrawExtraFitResults restore them too. The pointer is not covered: each exit must
  // call ShowPointer itself.
  KeepTextStyle() : text_(gfx::GetTextSettings()) {}
  ~KeepTextStyle() {
    gfx::SetTextStyle(text_.font, text_.direction, text_.charSize);
    gfx::SetTextJustify(text_.horiz, text_.vert);
  }

 private:
  gfx::TextSettings text_;
};

}  // namespace

void DrawParameterFrame() {
  const KeepTextStyle keep;
  toolkit::HidePointer();
  gfx::SetViewPort(kPanelLeft, kPanelTop, gfx::kMaxX, gfx::kMaxY, false);
  DrawPanelBox(kPanelWidth, kPanelHeight);
  // These are screen coordinates, centred in the panel and then raised 5 pixels to leave room for
  // the frequency labels. The viewport set from them does not clip, since the labels and side
  // lines lie outside the graph rectangle.
  GraphX0 = (kPanelWidth - kParamGraphWidth) / 2 + kPanelLeft;
  GraphY0 = (kPanelHeight - kParamGraphHeight) / 2 + kPanelTop - 5;
  GraphX1 = GraphX0 + kParamGraphWidth;
  GraphY1 = GraphY0 + kParamGraphHeight;
  gfx::SetViewPort(GraphX0, GraphY0, GraphX1, GraphY1, false);
  gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
  gfx::SetTextJustify(gfx::RightText, gfx::CenterText);
  gfx::OutTextXY(-10, 20, "\xEA");
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  gfx::OutTextXY(550, 20, "Deg");
  DrawMagnitudeAxis();
  gfx::Line(-1, 0, -1, kParamGraphHeight);
  gfx::Line(541, 0, 541, kParamGraphHeight);
  DrawFrequencyAxis();
  toolkit::ShowPointer();
}

void DrawParameterCurve() {
  if (ParamCurvePtr == nullptr) return;
  toolkit::HidePointer();
  // Clipping is on here, unlike in the frame, so values off the scale are cut at the graph's edge
  // instead of running over the labels.
  gfx::SetViewPort(GraphX0, GraphY0, GraphX1, GraphY1, true);
  const Extended kx = FrequencyFactor(), ky = MagnitudeFactor(), kp = 0.8888889L;
  static int16_t magnitude[kCurvePoints][2], phase[kCurvePoints][2];
  int count = 0;
  for (int i = 0; i < kCurvePoints; ++i) {
    const CurvePoint& p = ParamCurvePtr[i];
    const ComplexValue z = {p.Re, p.Im};
    // The small offset keeps the logarithm finite for a zero impedance: ln(1e-6) puts the point at
    // y = 960, well below the graph, where it is clipped.
    const Extended m = ComplexAbs(z) + 1e-6L;
    const Extended ph = ComplexPhase(z) + 1e-6L;
    // A point at 0 Hz (a curve of one empty point) is held far left, where clipping cuts it.
    const Extended lx = p.Frequency > 0.0f ? std::log(p.Frequency / 10.0L) * kx : -32000.0L;
    // The clamp keeps coordinates within int16_t, which would otherwise wrap and throw a line
    // across the graph.
    const int x = std::clamp(Round(lx), -32000, 32000);
    magnitude[count][0] = phase[count][0] = static_cast<int16_t>(x);
    magnitude[count][1] =
        static_cast<int16_t>(std::clamp(Round(320 - std::log(m) * ky), -32000, 32000));
    // 0 degrees is the middle line at y = 160 and 160 / 180 = 0.8889 pixels make one degree, so
    // +45 degrees is drawn at y = 120.
    phase[count][1] = static_cast<int16_t>(160 - Round(ph * kp));
    ++count;
    // A frequency of 0 ends a curve shorter than kCurvePoints. The test looks at the next point,
    // so the first one is plotted even when the curve is empty and count is at least 1.
    if (i + 1 >= kCurvePoints || ParamCurvePtr[i + 1].Frequency == 0.0f) break;
  }
  auto polyline = [count](const int16_t(*points)[2], int colour) {
    gfx::SetColor(colour);
    // A single point has no segment to join, so it is drawn as a line onto itself.
    if (count == 1) gfx::Line(points[0][0], points[0][1], points[0][0], points[0][1]);
    for (int i = 1; i < count; ++i)
      gfx::Line(points[i - 1][0], points[i - 1][1], points[i][0], points[i][1]);
  };
  polyline(magnitude, kMagnitudeColour);
  polyline(phase, kPhaseColour);
  toolkit::ShowPointer();
}

// The least room between a value and its unit.
constexpr int kUnitGap = 4;
// Where the fit's Le ends, inside the panel.
constexpr int kLeFitRight = 588;

void DrawDesignResults() {
  const KeepTextStyle keep;
  toolkit::HidePointer();
  BeginResultsPanel();
  const SpeakerRecord& s = Speaker;
  Text(100, 10, "MANUFACTURER : " + StoredText(s.Manufacturer));
  const std::string model = "MODEL : " + StoredText(s.Model);
  Text(350, 10, model);
  // Above L1K and L10K, which the resonance skews on a small driver: the fit's own Le, at the
  // panel's right edge (a model name of up to 16 letters leaves room for it).
  if (ExtraFit.valid && ExtraFit.freeAir.ok) {
    const std::string le = "Le fit " + Value(ExtraFit.freeAir.Le * 1000.0) + " mH";
    const int x = kLeFitRight - gfx::TextWidth(le.c_str());
    // The model text starts at x = 350; when it would come within kUnitGap of the fit's Le, the Le
    // is left out rather than overprinted.
    if (x > 350 + gfx::TextWidth(model.c_str()) + kUnitGap) Text(x, 10, le);
  }
  // Each row carries its own position. A null unit marks a dimensionless Q, whose unitX is then
  // unused; L1K and L10K are multiplied by 1000 to show millihenries.
  const struct {
    int x, y;
    const char* label;
    Extended value;
    int unitX;
    const char* unit;
  } fields[] = {
      {10, 25, "D : ", s.Diameter, 80, "[ mm ]"},
      {10, 37, "Re : ", s.Re, 80, "[ \xEA ]"},
      {10, 49, "Fs : ", s.Fs, 80, "[ Hz ]"},
      {160, 25, "Qms :  ", s.Qms, 0, nullptr},
      {160, 37, "Qes :  ", s.Qes, 0, nullptr},
      {160, 49, "Qts :  ", s.Qts, 0, nullptr},
      {310, 25, "Mms : ", s.Mms, 380, "[ g ]"},
      {310, 37, "Cms : ", s.Cms, 380, "[ mm/N ]"},
      {310, 49, "Vas : ", s.Vas, 380, "[ l ]"},
      {460, 25, "Bl : ", s.Bl, 540, "[ N/A ]"},
      {460, 37, "L1K : ", s.L1K * 1000.0L, 540, "[ mH ]"},
      {460, 49, "L10K : ", s.L10K * 1000.0L, 540, "[ mH ]"},
  };
  for (const auto& f : fields) {
    const std::string field = f.label + Value(f.value);
    Text(f.x, f.y, field);
    // A long value pushes its unit right rather than running into it.
    const int valueEnd = f.x + gfx::TextWidth(field.c_str()) + kUnitGap;
    if (f.unit != nullptr) Text(std::max(f.unitX, valueEnd), f.y, f.unit);
  }
  toolkit::ShowPointer();
}

namespace {

// The coil model the fit chose and its figures, on one line.
std::string CoilText(const SpeakerFit& f) {
  // Both the lossy and the two-branch model begin with L2 and R2, so the text is built once for
  // the two cases.
  const std::string branch = "L2 " + Value(f.L2 * 1000.0) + " mH R2 " + Value(f.R2) + " \xEA";
  switch (f.coil) {
    case kCoilLossy:
      return branch;
    case kCoilTwoBranch:
      return branch + " L3 " + Value(f.L3 * 1000.0) + " R3 " + Value(f.R3);
    case kCoilSemi:
      return "semi-inductance K " + FixedText(f.K, 1, 4) + " n " + FixedText(f.n, 1, 3);
    case kCoilEddy:
      return "eddy Kr " + FixedText(f.Kr, 1, 4) + " Xr " + FixedText(f.Xr, 1, 2) + " Ki " +
             FixedText(f.Ki, 1, 4) + " Xi " + FixedText(f.Xi, 1, 2);
    default:
      return "no lossy coil term";
  }
}

}  // namespace

void DrawExtraFitResults() {
  const KeepTextStyle keep;
  toolkit::HidePointer();
  BeginResultsPanel();
  Text(10, 10, "COMPLEX LEAST-SQUARES FIT (PgUp: REPORT)");
  const ExtraFitReport& e = ExtraFit;
  if (!e.valid) {
    Text(10, 37, "no free-air curve evaluated yet");
    toolkit::ShowPointer();
    return;
  }
  const SpeakerFit& f = e.freeAir;
  if (!f.ok) {
    Text(10, 37, "the fit found no resonance in the free-air curve");
    toolkit::ShowPointer();
    return;
  }
  Text(350, 10,
       "rms error " + FixedText(f.rmsError * 100.0, 1, 2) + " %  " + std::to_string(f.points) +
           " points");
  Text(10, 25, "Re : " + Value(f.Re) + " \xEA");
  Text(10, 37, "Le : " + Value(f.Le * 1000.0) + " mH");
  Text(10, 49, "Fs : " + Value(f.Fs) + " Hz");
  Text(160, 25, "Qms : " + Value(f.Qms));
  Text(160, 37, "Qes : " + Value(f.Qes));
  Text(160, 49, "Qts : " + Value(f.Qts));
  Text(260, 25, CoilText(f));
  // The method, not the success of the second fit, decides whether a second measurement is listed;
  // mechanics.ok then decides between the figures and the notice.
  if (e.method == kExtraFitFreeAirOnly) {
    Text(260, 49, "second measurement: none");
  } else {
    const char* how = e.method == kExtraFitAddedMass ? "mass " : "box ";
    const std::string amount =
        FixedText(e.amount, 1, 2) + (e.method == kExtraFitAddedMass ? " g" : " l");
    Text(260, 37, std::string(how) + amount + ":  Fs' " + Value(e.second.Fs) + " Hz");
    if (e.mechanics.ok) {
      Text(260, 49,
           "Bl " + Value(e.mechanics.Bl) + "  Mms " + Value(e.mechanics.Mms) + " g  Cms " +
               FixedText(e.mechanics.Cms, 1, 3) + "  Vas " + Value(e.mechanics.Vas) + " l");
    } else {
      Text(260, 49, "the second curve gives no mechanics");
    }
  }
  toolkit::ShowPointer();
}

void DrawParameterResults() {
  if (ResultsPage == 1)
    DrawExtraFitResults();
  else
    DrawDesignResults();
}

void ClearExtraFit() {
  ExtraFit = ExtraFitReport{};
}

void FitFreeAirCurve(const CurvePoint* curve, double dcOhms) {
  // Clearing first drops the second measurement, its mechanics and the collected mass curves,
  // which belong to the previous free-air curve.
  ClearExtraFit();
  ExtraFit.valid = true;
  ExtraFit.dcOhms = dcOhms;
  SpeakerFitOptions options;
  options.dcOhms = dcOhms;
  ExtraFit.freeAir = FitSpeakerCurve(curve, options);
  // The joint fit needs the free-air curve again when a mass is added later, so a copy is kept
  // that does not depend on the caller's buffer. The caller must supply kCurvePoints readable
  // points, however short the curve is.
  ExtraFit.freeCurve.assign(curve, curve + kCurvePoints);
}

namespace {

void FitMasses(double diameterMm) {
  ExtraFitReport& e = ExtraFit;
  // The entries point into e.massCurves without copying, so that list must not change until
  // FitWithMasses returns. Entry i pairs with e.masses[i], which is why both lists are always
  // extended and cleared together.
  std::vector<MassCurve> loaded;
  for (size_t i = 0; i < e.massCurves.size(); ++i)
    loaded.push_back({e.massCurves[i].data(), e.masses[i]});
  SpeakerFitOptions options;
  options.dcOhms = e.dcOhms;
  e.joint = FitWithMasses(e.freeCurve.data(), loaded, e.freeAir, options);
  // When the joint fit fails, mechanics from an earlier, smaller set of masses are discarded as
  // well.
  e.mechanics = e.joint.ok ? MechanicsOfMassFit(e.joint, diameterMm) : SpeakerMechanics{};
}

}  // namespace

void FitSecondCurve(const CurvePoint* curve, uint8_t method, double amount, double diameterMm) {
  if (!ExtraFit.valid || !ExtraFit.freeAir.ok) return;
  // The method has to be stored before FitAnotherMass is called below, because that function
  // returns at once unless it finds the added-mass method here.
  ExtraFit.method = method;
  ExtraFit.amount = amount;
  ExtraFit.second = FitSpeakerCurve(curve);
  ExtraFit.mechanics = {};
  ExtraFit.joint = {};
  // A new second measurement replaces the earlier ones; only direct calls to FitAnotherMass
  // accumulate masses.
  ExtraFit.massCurves.clear();
  ExtraFit.masses.clear();
  if (!ExtraFit.second.ok) return;
  if (method != kExtraFitAddedMass) {
    ExtraFit.mechanics =
        MechanicsFromKnownBox(ExtraFit.freeAir, ExtraFit.second, amount, diameterMm);
    return;
  }
  FitAnotherMass(curve, amount, diameterMm);
}

void FitAnotherMass(const CurvePoint* curve, double grams, double diameterMm) {
  if (!ExtraFit.valid || !ExtraFit.freeAir.ok || ExtraFit.method != kExtraFitAddedMass) return;
  // Masses add up and the whole set is fitted again each time: 10 g through FitSecondCurve and
  // then 20 g here leave masses {10, 20} and a joint fit over three curves. amount and second
  // still describe the 10 g measurement.
  ExtraFit.massCurves.emplace_back(curve, curve + kCurvePoints);
  ExtraFit.masses.push_back(grams);
  FitMasses(diameterMm);
}

std::string ExtraFitText(const ExtraFitReport& e) {
  std::string t = "LEAST-SQUARES FIT\r\n\r\n";
  auto line = [&t](const char* label, double v, int decimals, const char* unit) {
    // An empty unit also drops the tab before it, so a Qms of 2.5 becomes "Qms", tab, "2.50" and
    // the line end.
    t += std::string(label) + FixedText(v, 3, decimals) + (unit[0] ? "\t" : "") + unit + "\r\n";
  };
  if (!e.valid || !e.freeAir.ok) return t + "no fit\r\n";
  const SpeakerFit& f = e.freeAir;
  line("Re   \t", f.Re, 2, "[\xEA]");
  line("Le   \t", f.Le * 1000.0, 3, "[mH]");
  line("Fs   \t", f.Fs, 2, "[Hz]");
  line("Qms  \t", f.Qms, 2, "");
  line("Qes  \t", f.Qes, 2, "");
  line("Qts  \t", f.Qts, 2, "");
  line("L2   \t", f.L2 * 1000.0, 3, "[mH]");
  line("R2   \t", f.R2, 2, "[\xEA]");
  line("Err  \t", f.rmsError * 100.0, 2, "[%]");
  t += std::string("Coil \t") + CoilModelName(f.coil) + "\r\n";
  if (e.method != kExtraFitFreeAirOnly && e.second.ok) {
    line(e.method == kExtraFitAddedMass ? "FsMa \t" : "FsBox\t", e.second.Fs, 2, "[Hz]");
    if (e.mechanics.ok) {
      line("Bl   \t", e.mechanics.Bl, 2, "[N/A]");
      line("Ms   \t", e.mechanics.Mms, 2, "[g]");
      line("Cms  \t", e.mechanics.Cms, 3, "[mm/N]");
      line("Vas  \t", e.mechanics.Vas, 2, "[l]");
    }
  }
  // The 95 % half-widths, of the fit with masses when there is one.
  const bool joint = e.joint.ok;
  // With a joint fit the widths of Re, Le, Fs and the Qs come from it as well, while the values
  // printed above remain those of the free-air fit.
  const FitConfidence& c = (joint ? e.joint : f).confidence;
  t += "\r\nCONFIDENCE 95 %\r\n\r\n";
  // Bl, Ms and Cms have widths only from the joint fit with masses; mechanics found with a known
  // box are exported without them.
  const struct {
    const char* label;
    double value;
    bool shown;
  } widths[] = {{"Re   \t", c.Re, true},   {"Le   \t", c.Le, true},  {"Fs   \t", c.Fs, true},
                {"Qms  \t", c.Qms, true},  {"Qes  \t", c.Qes, true}, {"Bl   \t", c.Bl, joint},
                {"Ms   \t", c.Mms, joint}, {"Cms  \t", c.Cms, joint}};
  for (const auto& w : widths)
    if (w.shown) line(w.label, w.value, 3, "[%]");
  return t;
}
