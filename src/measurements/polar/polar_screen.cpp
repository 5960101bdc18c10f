// The polar response window: the set's range, plane and method, the measurement with the
// turntable, the four views with their marker, and the set's files in the job folder. The
// measurement is polar_measurement, the views polar_views; the frame does the rest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/input_settings.h"
#include "dialogs/notices.h"
#include "machine/operator_action.h"
#include "measurements/measurement_entries.h"
#include "measurements/polar/polar_analysis.h"
#include "measurements/polar/polar_file.h"
#include "measurements/polar/polar_views.h"
#include "measurements/screen/job_prompts.h"
#include "measurements/screen/measurement_screen.h"
#include "measurements/screen/paper_graph.h"
#include "modules/generator/generator_level.h"
#include "modules/job_directory.h"
#include "modules/mls/mls_session.h"
#include "platform/dos.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr size_t kMaxOverlays = 3;

constexpr int16_t kSetCode = 101, kViewCode = 102, kNormCode = 103, kFreqCode = 104,
                  kOverCode = 105, kGoCode = 106;
char kSetLabel[] = "&Set";
char kViewLabel[] = "&View";
char kNormLabel[] = "&Norm";
char kFreqLabel[] = "&Freq";
char kOverLabel[] = "&Over";
char kGoLabel[] = "&Go";
ButtonData SetButton{93, 12, kSetLabel, kSetCode, 0, 0};
ButtonData ViewButton{93, 12, kViewLabel, kViewCode, 0, 0};
ButtonData NormButton{93, 12, kNormLabel, kNormCode, 0, 1};
ButtonData FreqButton{93, 12, kFreqLabel, kFreqCode, 0, 0};
ButtonData OverButton{93, 12, kOverLabel, kOverCode, 0, 1};
ButtonData GoButton{93, 12, kGoLabel, kGoCode, 0, 0};
ControlRecord PolarControls[] = {
    {PushButton, 439, 20, TabStop | Enabled, &SetButton, 'S'},
    {PushButton, 439, 122, TabStop | Enabled, &ViewButton, 'V'},
    {LatchButton, 439, 224, TabStop | Enabled, &NormButton, 'N'},
    {PushButton, 439, 326, TabStop | Enabled, &FreqButton, 'F'},
    {LatchButton, 439, 428, TabStop | Enabled, &OverButton, 'O'},
    {PushButton, 439, 530, TabStop | Enabled | Default, &GoButton, 'G'},
    EndOfControls(),
};

const char* PlaneName(PolarPlane plane) {
  return plane == PolarPlane::Vertical ? "vertical" : "horizontal";
}

void StatusLine() {
  char line[100];
  const PolarSettings& s = Polar.settings;
  const char* views[kPolarViewCount] = {"plot", "map", "index", "averages"};
  char shown[32] = "no set";
  if (Polar.valid)
    std::snprintf(shown, sizeof shown, "set: %zu angles %s", Polar.set.curves.size(),
                  Polar.set.plane == PolarPlane::Vertical ? "ver" : "hor");
  std::snprintf(line, sizeof line, "%g to %g by %g\xF8 %s, %s   %s   %s", s.fromDeg, s.toDeg,
                s.stepDeg, PlaneName(s.plane), s.method == PolarMethod::Mls ? "MLS" : "sine", shown,
                views[int(Polar.view)]);
  PaperStatusLine(line);
}

void DrawPolar() {
  DrawPolarView();
  StatusLine();
  PaperFileStrip(Polar.name);
  DrawPolarMarker();
}

// Input, microphone correction and sensitivity come from the MLS module's acquisition settings,
// the gate from the set's own.
void TakeInputSettings(PolarSettings& s) {
  const AcquisitionSettings& a = ModuleSettings[kMlsModuleSettings];
  s.mls.channel = a.InputChannel == 1 ? 1 : 0;
  s.mls.micCorrection = a.MicCorrection != 0;
  s.mls.sensitivityDb = a.InputChannel == 1 ? a.SensitivityB : a.SensitivityA;
  s.sine.micCorrection = s.mls.micCorrection;
  s.sine.splUnits = s.mls.micCorrection;
  s.sine.sensitivityDb = a.SensitivityA;
  s.sine.levelDb = OutputLevelDb;
}

// Before each angle: on a real sound card the operator turns the loudspeaker and says so.
bool BeforeAngle(float degrees) {
  char line[80];
  std::snprintf(line, sizeof line, "Measuring at %g\xF8 %s ...", degrees,
                PlaneName(Polar.settings.plane));
  PaperStatusLine(line);
  if (machine::OperatorActionHandled()) return true;
  std::snprintf(line, sizeof line, "%g degrees %s, then press Enter.", degrees,
                PlaneName(Polar.settings.plane));
  ShowWarning("Turn the loudspeaker to", line);
  return true;
}

void KeepAsOverlay() {
  if (Polar.over && Polar.valid) {
    Polar.overlays.push_back(Polar.set);
    if (Polar.overlays.size() > kMaxOverlays) Polar.overlays.erase(Polar.overlays.begin());
  } else {
    Polar.overlays.clear();
  }
}

// The set on screen, and the last of its plane for the averages.
void Show(PolarSet&& set) {
  KeepAsOverlay();
  Polar.set = std::move(set);
  Polar.valid = true;
  (Polar.set.plane == PolarPlane::Vertical ? Polar.vertical : Polar.horizontal) = Polar.set;
  const PolarCurve* axis = PolarCurveAt(Polar.set, 0.0);
  Polar.markerAngle = axis ? size_t(axis - Polar.set.curves.data()) : 0;
}

void Measure() {
  if (NoBoard) {
    ErrorBeep();
    return;
  }
  TakeInputSettings(Polar.settings);
  const AcquisitionSettings& a = ModuleSettings[kMlsModuleSettings];
  const uint16_t keptRate = GetSampleRate();
  if (a.SampleRate != 0 && a.SampleRate != keptRate) SetSampleRate(a.SampleRate);
  PolarSet set;
  MlsOutcome mls = MlsOutcome::Ok;
  const PolarOutcome outcome = MeasurePolar(Polar.settings, set, BeforeAngle, mls);
  if (GetSampleRate() != keptRate && keptRate != 0) SetSampleRate(keptRate);
  const char* line1 = "The set stopped before its last angle.";
  const char* line2 = "";
  if (outcome == PolarOutcome::MlsFailed) MlsOutcomeText(mls, line1, line2);
  if (outcome == PolarOutcome::NoAngles) line1 = "The range and step give no angles.";
  if (outcome == PolarOutcome::SineFailed) line2 = "The stepped sine found no signal.";
  if (outcome != PolarOutcome::Ok) {
    ShowWarning(line1, line2);
    DrawPolar();
    return;
  }
  Show(std::move(set));
  Polar.comment[0] = 0;
  Polar.name.clear();
  DrawPolar();
}

bool PromptChoice(const char* question, PolarPlane& plane) {
  float v = plane == PolarPlane::Vertical ? 1.0f : 0.0f;
  if (!PromptNumber("POLAR SET", question, v, 0.0f, 1.0f)) return false;
  plane = v >= 0.5f ? PolarPlane::Vertical : PolarPlane::Horizontal;
  return true;
}

void SetDialog() {
  PolarSettings s = Polar.settings;
  PolarPlane method = s.method == PolarMethod::Sine ? PolarPlane::Vertical : PolarPlane::Horizontal;
  if (!PromptNumber("POLAR SET", "From angle [\xF8]:", s.fromDeg, -360.0f, 360.0f) ||
      !PromptNumber("POLAR SET", "To angle [\xF8]:", s.toDeg, s.fromDeg, 360.0f) ||
      !PromptNumber("POLAR SET", "Step [\xF8]:", s.stepDeg, 0.5f, 360.0f) ||
      !PromptChoice("Plane (0 horiz., 1 vert.):", s.plane) ||
      !PromptChoice("Method (0 MLS, 1 sine):", method))
    return;
  s.method = method == PolarPlane::Vertical ? PolarMethod::Sine : PolarMethod::Mls;
  if (s.method == PolarMethod::Mls &&
      (!PromptNumber("POLAR SET", "Gate start [ms]:", s.mls.gateStartMs, 0.0f, 300.0f) ||
       !PromptNumber("POLAR SET", "Gate end [ms]:", s.mls.gateEndMs, s.mls.gateStartMs + 0.5f,
                     320.0f)))
    return;
  Polar.settings = s;
  StatusLine();
}

void NextView() {
  Polar.view = PolarViewKind((int(Polar.view) + 1) % kPolarViewCount);
  DrawPolar();
}
void ToggleNorm() {
  Polar.normalised = NormButton.state != 0;
  DrawPolar();
}
void ToggleOver() {
  Polar.over = OverButton.state != 0;
  if (!Polar.over) Polar.overlays.clear();
  DrawPolar();
}

void FreqDialog() {
  float hz = float(Polar.plotHz);
  if (!PromptNumber("POLAR PLOT", "First frequency [Hz]:", hz, 20.0f, 20000.0f)) return;
  // The nearest third-octave centre.
  const std::vector<double> centres = ThirdOctaveHz(20.0, 20000.0);
  Polar.plotHz = *std::min_element(centres.begin(), centres.end(), [hz](double a, double b) {
    return std::fabs(std::log(a / hz)) < std::fabs(std::log(b / hz));
  });
  DrawPolar();
}

void SavePolar() {
  if (!Polar.valid) {
    ErrorBeep();
    return;
  }
  std::string name = Polar.name;
  if (!PromptJobName("SAVE POLAR SET", name)) return;
  const std::vector<uint8_t> bytes = EncodePolarSet({Polar.set, Polar.comment});
  if (SaveJobFile(name, ".POL", bytes.data(), bytes.size())) Polar.name = name;
  PaperFileStrip(Polar.name);
  WriteMarkerReadOut(PolarMarkerReadOut());
}

void LoadPolar() {
  std::string name = Polar.name;
  if (!PromptJobName("LOAD POLAR SET", name)) return;
  PolarFileData data;
  const FileCheck check = ReadAndDecode(JobFile(name, ".POL").c_str(), data, DecodePolarSet);
  if (!check) {
    ShowWarning((name + ".POL is refused:").c_str(), check.reason.c_str());
    return;
  }
  Show(std::move(data.set));
  std::snprintf(Polar.comment, sizeof Polar.comment, "%s", data.comment.c_str());
  Polar.name = name;
  DrawPolar();
}

// The crossover tools read long names ("NAME hor 30.frd") that a DOS name cannot hold; the files
// go beside the job's own in its folder on the host.
bool WriteBesideJob(const std::string& folder, const std::string& file, const std::string& text) {
  if (dos::WriteHostFile(folder + "/" + file, text.data(), text.size())) return true;
  ShowWarning("The file cannot be written:", file.c_str());
  return false;
}

void ExportSet() {
  std::string folder;
  if (!Polar.valid) {
    ErrorBeep();
    return;
  }
  std::string name = Polar.name;
  if (!PromptJobName("EXPORT .FRD SET", name)) return;
  if (!EnsureJobFolder() || !dos::HostPath(JobFolder().c_str(), folder)) {
    ShowWarning("The job folder cannot be written:", JobFolder().c_str());
    return;
  }
  const PolarSet& set = Polar.set;
  for (const PolarCurve& c : set.curves)
    if (!WriteBesideJob(folder, PolarFrdName(name, set.plane, c.degrees),
                        PolarFrdText(set, c, name, Polar.comment)))
      return;
  const char* table = set.plane == PolarPlane::Vertical ? " ver.txt" : " hor.txt";
  if (!WriteBesideJob(folder, name + table, PolarSetText(set, name, Polar.comment))) return;
  SpatialAverages a;
  std::string why;
  if (!ComputeSpatialAverages(Polar.horizontal, Polar.vertical, ThirdOctaveHz(20, 20000), a, why))
    return;
  for (int k = 0; k < 6; ++k)
    if (!WriteBesideJob(folder, SpatialFrdName(name, k), SpatialFrdText(a, k, name))) return;
}

void InputSettings() {
  uint8_t result = kSettingsKept;
  EditAcquisitionSettings(ModuleSettings[kMlsModuleSettings], result);
}

void MarkerBy(int step) {
  StepPolarMarker(step);
}

const char* Name() {
  return Polar.name.c_str();
}
const char* Comment() {
  return Polar.comment;
}

// The legend of a print: the plot's frequencies, or the averages' curves.
std::span<const PrintPen> Pens() {
  static std::vector<std::string> names;
  static std::vector<PrintPen> pens;
  names.clear();
  pens.clear();
  if (Polar.view == PolarViewKind::Plot)
    for (double hz : PlotFrequencies())
      names.push_back(std::to_string(int(std::lrint(hz))) + " Hz");
  else if (Polar.view == PolarViewKind::Averages)
    for (const char* n : kSpatialCurveNames) names.push_back(n);
  const int* colours = Polar.view == PolarViewKind::Averages ? kAverageColours : kPaperCurveColours;
  for (size_t i = 0; i < names.size(); ++i) pens.push_back({int16_t(colours[i]), names[i].c_str()});
  return pens;
}

void Enter() {
  // The first visit starts from the MLS window's gate (as its scratch file keeps it); Set
  // changes the set's own after that.
  LoadMlsScratchOnce();
  static bool gateTaken = false;
  if (!gateTaken) {
    Polar.settings.mls.gateStartMs = ModuleMlsSettings.gateStartMs;
    Polar.settings.mls.gateEndMs = ModuleMlsSettings.gateEndMs;
    gateTaken = true;
  }
  Polar.settings.mls.levelDb = ModuleMlsSettings.levelDb;
  Polar.markerX = (kPaperX0 + kPaperX1) / 2;
  NormButton.state = Polar.normalised ? 1 : 0;
  OverButton.state = Polar.over ? 1 : 0;
}

// The turntable goes back to where the loudspeaker faces the microphone.
void Leave() {
  TurnTurntable(Polar.settings.plane, 0.0f);
}

constexpr ScreenButton kButtons[] = {
    {kSetCode, SetDialog},   {kViewCode, NextView},   {kNormCode, ToggleNorm},
    {kFreqCode, FreqDialog}, {kOverCode, ToggleOver}, {kGoCode, Measure},
};

constexpr ScreenKey kKeys[] = {
    {platform::kKeyShiftF1, InputSettings},
};

const MeasurementScreen kScreen{.title = "VARO - POLAR RESPONSE",
                                .helpTopic = "POLAR",
                                .kind = KindPolar,
                                .controls = PolarControls,
                                .buttons = kButtons,
                                .keys = kKeys,
                                .enter = Enter,
                                .shown = DrawPolar,
                                .redraw = DrawPolar,
                                .levelShown = StatusLine,
                                .markerBy = MarkerBy,
                                .toggleMarker = DrawPolarMarker,
                                .click = PolarMarkerAt,
                                .files = {SavePolar, LoadPolar, ExportSet},
                                .name = Name,
                                .comment = Comment,
                                .paperColour = kPaperColour,
                                .pens = Pens,
                                .leave = Leave,
                                .settingsSlot = kMlsModuleSettings,
                                .level = {&Polar.settings.mls.levelDb, false}};

}  // namespace

void PolarModule() {
  RunMeasurementScreen(kScreen);
}
