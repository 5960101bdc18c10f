/*
 * Evaluates a loudspeaker from its impedance curves, or reads one coil or capacitor, and prints
 * the result as text or JSON. RunParams gets a free-air curve from a file or a sweep, fits it,
 * settles the DC resistance, finds the resonance and Q factors, then may add a mass or box
 * measurement and a second mass. Its steps pass their results through the globals Speaker and
 * ExtraFit, so the order matters: each step reads what an earlier one left there, and the field
 * builders read both at the end. RunLc stands apart: it ranges, takes one reading and prints it.
 */
#include "lab_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/curve_point.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "impedance/imp_file.h"
#include "impedance/lc_meter.h"
#include "impedance/parameter_report.h"
#include "impedance/speaker_parameters.h"
#include "impedance/zma.h"
#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "machine/operator_action.h"

namespace {

// Static storage, because ParamCurvePtr goes on pointing at FreeCurve after RunParams returns.
ImpedanceCurve FreeCurve;
ImpedanceCurve LoadedCurve;

// Matches in any letter case, so "box.IMP" counts. Names under four characters leave first, since
// size() - 4 would wrap around. The cast to unsigned char matters because tolower is undefined for
// negative values.
bool EndsWithImp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".imp";
}

// A curve file of the host: an impedance data file from byte 342, else .zma or text.
bool ReadHostCurve(const std::string& path, CurvePoint* curve, std::string& error) {
  // Binary mode, so that no byte is translated and the offset behind the header holds.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  if (EndsWithImp(path)) {
    // Keeps the copy below inside the bytes read. A longer file passes, and what follows the curve
    // is ignored.
    if (bytes.size() < kImpedanceHeaderSize + sizeof(ImpedanceCurve)) {
      error = path + " is shorter than an impedance data file";
      return false;
    }
    // A raw copy: the file has to hold the curve in the very memory layout of ImpedanceCurve.
    std::memcpy(curve, bytes.data() + kImpedanceHeaderSize, sizeof(ImpedanceCurve));
    return true;
  }
  const FileCheck check = ParseZmaText(bytes, curve);
  if (!check) error = path + ": " + check.reason;
  return static_cast<bool>(check);
}

ImpedanceCurve SecondLoadedCurve;

// The second mass: its curve from the second --loaded file, or swept on the bench around the
// free-air resonance with the mass on the cone, as the first. False when no curve came.
bool SecondMassCurve(const LabOptions& o, bool fromFiles) {
  if (fromFiles) {
    std::string error;
    if (ReadHostCurve(o.secondLoadedFile, SecondLoadedCurve, error)) return true;
    std::fprintf(stderr, "varo-lab: %s\n", error.c_str());
    return false;
  }
  // The curve goes to FitAnotherMass later, with the same secondMassGrams that is attached here.
  machine::OperatorAction(machine::OperatorActionKind::AttachMass, *o.secondMassGrams);
  SweepAroundResonance(SecondLoadedCurve, Speaker.Fs);
  // Comes before the stop is checked, so the mass is taken off after a stopped sweep too.
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  return SweepStopReport() == nullptr;
}

// Serves as SecondCurveSource when the curves come from files. It can always answer true, because
// an unreadable file has already ended the run in ReadCurveFiles.
bool CopyLoadedCurve(CurvePoint* curve) {
  std::memcpy(curve, LoadedCurve, sizeof(ImpedanceCurve));
  return true;
}

// The hook is handed nothing but the curve, so the method and its amount (grams or litres) wait
// here for FitCaptured. SecondMeasurement sets both before it installs the hook; RunParams also
// reads SecondMethod to choose the printed fields.
uint8_t SecondMethod = kExtraFitFreeAirOnly;
double SecondAmount = 0;
void FitCaptured(const CurvePoint* curve) {
  FitSecondCurve(curve, SecondMethod, SecondAmount, Speaker.Diameter);
}

// A zero frequency ends a curve that is not full. The bound is tested first, so a full curve is
// not read past its last point.
int Points(const CurvePoint* curve) {
  int n = 0;
  while (n < kCurvePoints && curve[n].Frequency != 0.0f) ++n;
  return n;
}

// One printed figure, already scaled to its unit. The name is both the text label and the JSON
// key; FieldsJson leaves the unit out, so changing a scale here changes the JSON without any sign
// of it.
struct Field {
  const char* name;
  double value;
  const char* unit;
};

// Takes the figures from Speaker and scales some for display: an L1K of 0.0005 becomes 0.5 mH, an
// Sd of 0.0133 becomes 133 cm2. Without a second measurement the list ends after L10K, since the
// rest depends on the mass or box.
std::vector<Field> DesignFields(bool second, uint8_t method) {
  const SpeakerRecord& s = Speaker;
  std::vector<Field> f = {
      {"Re", s.Re, "ohm"},
      {"Fs", s.Fs, "Hz"},
      {"F1", s.F1, "Hz"},
      {"F2", s.F2, "Hz"},
      {"Zm", s.Zm, "ohm"},
      {"Z3dB", s.Z3dB, "ohm"},
      {"Qms", s.Qms, ""},
      {"Qes", s.Qes, ""},
      {"Qts", s.Qts, ""},
      {"L1K", s.L1K * 1000.0, "mH"},
      {"L10K", s.L10K * 1000.0, "mH"},
  };
  if (!second) return f;
  if (method == kExtraFitAddedMass) {
    f.push_back({"AddedMass", s.AddedMass, "g"});
    f.push_back({"FsMa", s.FsMa, "Hz"});
  } else {
    f.push_back({"BoxVolume", s.BoxVolume, "l"});
    f.push_back({"FsBox", s.FsBox, "Hz"});
  }
  const Field rest[] = {{"D", s.Diameter, "mm"}, {"Sd", s.Sd * 1e4, "cm2"}, {"Cms", s.Cms, "mm/N"},
                        {"Mms", s.Mms, "g"},     {"Bl", s.Bl, "N/A"},       {"Vas", s.Vas, "l"},
                        {"Rms", s.Rms, "kg/s"},  {"dBSpl", s.dBSpl, "dB"}};
  f.insert(f.end(), std::begin(rest), std::end(rest));
  return f;
}

// Prefers the joint fit and falls back on the free-air one. An empty list means there is no fit,
// and PrintParams relies on that to print null or "no fit".
std::vector<Field> FitFields() {
  const ExtraFitReport& e = ExtraFit;
  std::vector<Field> f;
  if (!e.valid || !e.freeAir.ok) return f;
  const SpeakerFit& a = e.joint.ok ? e.joint : e.freeAir;
  f = {{"Re", a.Re, "ohm"},         {"Le", a.Le * 1000.0, "mH"}, {"Fs", a.Fs, "Hz"},
       {"Qms", a.Qms, ""},          {"Qes", a.Qes, ""},          {"Qts", a.Qts, ""},
       {"L2", a.L2 * 1000.0, "mH"}, {"R2", a.R2, "ohm"}};
  // The figures of the coil model the fit chose beyond Le and L2 || R2, and the creep.
  const std::vector<Field> more[kCoilModelCount] = {
      {},
      {},
      {{"K", a.K, "ohm s^n"}, {"n", a.n, ""}},
      {{"Kr", a.Kr, "ohm s^Xr"}, {"Xr", a.Xr, ""}, {"Ki", a.Ki, "ohm s^Xi"}, {"Xi", a.Xi, ""}},
      {{"L3", a.L3 * 1000.0, "mH"}, {"R3", a.R3, "ohm"}}};
  // The coil model is the index into the table, so the rows must stay in the order of the model
  // values. The first two models add no figures of their own.
  f.insert(f.end(), more[a.coil].begin(), more[a.coil].end());
  if (a.creep != 0) f.push_back({"creep", a.creep, "/decade"});
  // The error is held as a fraction: 0.012 prints as 1.2 %.
  f.push_back({"rmsError", a.rmsError * 100.0, "%"});
  // The loaded resonance needs only the second fit to have worked; the mechanical figures further
  // down also need mechanics.ok.
  if (e.method != kExtraFitFreeAirOnly && e.second.ok) {
    f.push_back({e.method == kExtraFitAddedMass ? "FsMa" : "FsBox", e.second.Fs, "Hz"});
    // The size is tested first because masses[1] exists only from two masses on.
    if (e.masses.size() > 1) f.push_back({"AddedMass2", e.masses[1], "g"});
    if (e.mechanics.ok) {
      f.push_back({"Bl", e.mechanics.Bl, "N/A"});
      f.push_back({"Mms", e.mechanics.Mms, "g"});
      f.push_back({"Cms", e.mechanics.Cms, "mm/N"});
      f.push_back({"Vas", e.mechanics.Vas, "l"});
    }
  }
  return f;
}

// The 95 % half-widths of the fit's figures, in percent; empty without a fit.
std::vector<Field> ConfidenceFields() {
  const ExtraFitReport& e = ExtraFit;
  if (!e.valid || !e.freeAir.ok) return {};
  // The same choice of fit as in FitFields, so that the widths belong to the figures printed above
  // them.
  const FitConfidence& c = (e.joint.ok ? e.joint : e.freeAir).confidence;
  std::vector<Field> f = {{"Re", c.Re, "%"},
                          {"Le", c.Le, "%"},
                          {"Fs", c.Fs, "%"},
                          {"Qms", c.Qms, "%"},
                          {"Qes", c.Qes, "%"}};
  // Bl, Mms and Cms get a width only from the joint fit.
  if (e.joint.ok) {
    f.push_back({"Bl", c.Bl, "%"});
    f.push_back({"Mms", c.Mms, "%"});
    f.push_back({"Cms", c.Cms, "%"});
  }
  return f;
}

// Tests the same condition as FitFields, so it is nullptr exactly when that list is empty.
// PrintParams leaves before its %s in that case.
const char* FitCoilName() {
  const ExtraFitReport& e = ExtraFit;
  return e.valid && e.freeAir.ok ? CoilModelName(e.freeAir.coil) : nullptr;
}

std::string FieldsJson(const std::vector<Field>& fields) {
  JsonObject object;
  for (const Field& f : fields) object.Number(f.name, f.value);
  return object.Json();
}

void PrintText(const std::vector<Field>& fields) {
  for (const Field& f : fields) std::printf("  %-10s %10.3f %s\n", f.name, f.value, f.unit);
}

}  // namespace

namespace {

// The sweeps of the parameter window on the bench, with the progress line: the free-air sweep,
// and the second one around the resonance the first found.
void WatchParamsStep(const CurvePoint*, int, bool measured) {
  // Calls with measured set are passed over: ProgressPoint counts one more point at each call, so
  // a point announced twice would count double.
  if (!measured) ProgressPoint(SweepFrequency);
}
// The grid the window's sweeps step on.
const float kParamsStepRatio = ResolutionStepRatio(3);

// The second measurement: the mass or the box, and its resonance. The failure, or nullptr.
const char* SecondMeasurement(const LabOptions& o, bool fromFiles, bool& failed) {
  // With both a mass and a box given, the mass wins here and in the choice of method below. The
  // caller makes sure that one of them is present; diameterMm must hold a value too.
  SecondMethod = o.addedMassGrams ? kExtraFitAddedMass : kExtraFitBox;
  SecondAmount = o.addedMassGrams ? *o.addedMassGrams : *o.boxLitres;
  Speaker.Diameter = *o.diameterMm;
  if (o.addedMassGrams) Speaker.AddedMass = *o.addedMassGrams;
  if (o.boxLitres) Speaker.BoxVolume = *o.boxLitres;
  // Both hooks must be in place before the method runs: FitCaptured passes the second curve to the
  // fit, and CopyLoadedCurve supplies it when there is no bench.
  SecondCurveHook = FitCaptured;
  if (fromFiles) SecondCurveSource = CopyLoadedCurve;
  const float fs = Speaker.Fs;
  // The points already done plus the second grid, from a fifth to five times the resonance, held
  // within 10 and 15000 Hz. An fs of 40 Hz would begin at 8 and is raised to 10, and ends at 200
  // Hz.
  SetProgressTotal(Points(FreeCurve) + SweepGridPoints(std::max(fs / 5.0f, 10.0f),
                                                       std::min(fs * 5.0f, 15000.0f),
                                                       kParamsStepRatio));
  if (o.addedMassGrams)
    AddedMassMethod(failed);
  else
    KnownVolumeMethod(failed);
  // Cleared on every outcome, before the first return, so that later work such as the second mass
  // does not run into them.
  SecondCurveHook = nullptr;
  SecondCurveSource = nullptr;
  // Asked before failed, so that a stopped sweep is named as such and not as a resonance out of
  // range.
  if (SweepStopReport() != nullptr) return "the second sweep stopped";
  if (!failed) return nullptr;
  return o.addedMassGrams ? "resonance frequency with added mass out of range"
                          : "resonance frequency with known volume out of range";
}

// Prints the report after a failure too, with the reason beside it. In JSON the keys stay the same
// in every case, and what is missing becomes null.
void PrintParams(const LabOptions& o, const char* reSource, const char* failure,
                 const std::vector<Field>& design, const std::vector<Field>& fit) {
  if (o.json) {
    const std::string json =
        JsonObject()
            .Integer("points", Points(FreeCurve))
            .String("reSource", reSource)
            .Bool("ok", failure == nullptr)
            .StringOrNull("failure", failure)
            .Break()
            .Value("report", FieldsJson(design))
            .Break()
            .Value("fit", fit.empty() ? "null" : FieldsJson(fit))
            .StringOrNull("coil", FitCoilName())
            .Break()
            .Value("confidence95", fit.empty() ? "null" : FieldsJson(ConfidenceFields()))
            .Json();
    std::printf("%s\n", json.c_str());
    return;
  }
  std::printf("free-air curve: %d points; Re %s\n", Points(FreeCurve), reSource);
  if (failure) std::printf("evaluation failed: %s\n", failure);
  std::printf("REPORT\n");
  PrintText(design);
  std::printf("LEAST-SQUARES FIT\n");
  if (fit.empty()) std::printf("  no fit\n");
  PrintText(fit);
  if (fit.empty()) return;
  std::printf("  coil       %10s\n", FitCoilName());
  std::printf("CONFIDENCE (95 %%)\n");
  for (const Field& f : ConfidenceFields()) std::printf("  %-10s %9.3f %%\n", f.name, f.value);
}

// The loaded curve is read only if it is named and the free-air one was read, so error holds the
// first failure.
bool ReadCurveFiles(const LabOptions& o) {
  std::string error;
  if (ReadHostCurve(o.freeFile, FreeCurve, error) &&
      (o.loadedFile.empty() || ReadHostCurve(o.loadedFile, LoadedCurve, error)))
    return true;
  std::fprintf(stderr, "varo-lab: %s\n", error.c_str());
  return false;
}

}  // namespace

int RunParams(const LabOptions& o) {
  const bool fromFiles = !o.freeFile.empty();
  ParamCurvePtr = FreeCurve;
  // A fresh record, so figures of steps that are not reached print with their initial values.
  Speaker = SpeakerRecord{};
  // Each sweep in the internal wiring stops where input A has no signal.
  const SweepSignalNeeded needed;
  if (fromFiles) {
    if (!ReadCurveFiles(o)) return 2;
  } else {
    StartProgress("params", SweepGridPoints(10.0f, 20000.0f, kParamsStepRatio));
    // Stays installed for the second sweeps as well. Each way out after this point has to remove
    // it and end the progress line.
    SweepStepHook = WatchParamsStep;
    SweepFreeAir(FreeCurve);
    // Without a free-air curve there is nothing to evaluate, so this leaves with no report on
    // standard output.
    if (ReportSweepStop()) {
      SweepStepHook = nullptr;
      EndProgress();
      return 1;
    }
  }
  // The fit first: without --re its DC resistance is the one the evaluation works with.
  FitFreeAirCurve(FreeCurve, o.reOhms ? *o.reOhms : 0.0);
  // The given value comes first, then the fit's; 0 marks that there is neither and fails the test
  // below.
  Speaker.Re = o.reOhms              ? *o.reOhms
               : ExtraFit.freeAir.ok ? static_cast<float>(ExtraFit.freeAir.Re)
                                     : 0.0f;
  const char* reSource = o.reOhms ? "given" : ExtraFit.freeAir.ok ? "fit" : "none";
  bool failed = false;
  const char* failure = nullptr;
  // Anything under 1 ohm counts as no resistance, including a --re of 0.5.
  if (Speaker.Re < 1.0f) {
    failed = true;
    failure = "no DC resistance (give --re)";
  } else {
    EvaluateQFactors(FreeCurve, failed);
    if (failed) failure = "resonance frequency not found";
  }
  // The second measurement sweeps around the free-air resonance, so it needs the evaluation above
  // to have succeeded.
  const bool second = !failed && (o.addedMassGrams || o.boxLitres);
  if (second) {
    // From here the returned text decides: nullptr is success, and failed is derived from it
    // again.
    failure = SecondMeasurement(o, fromFiles, failed);
    failed = failure != nullptr;
  }
  if (second && !failed && o.secondMassGrams) {
    if (!SecondMassCurve(o, fromFiles)) {
      failed = true;
      failure = "the second mass's curve is missing";
    } else {
      FitAnotherMass(SecondLoadedCurve, *o.secondMassGrams, Speaker.Diameter);
    }
  }
  SweepStepHook = nullptr;
  // Takes the progress line off the terminal before the results are printed.
  EndProgress();
  // After a failure the mass or box figures are left out, even if only the second mass failed. The
  // fit does not depend on failed, so it can appear beside a failed evaluation.
  PrintParams(o, reSource, failure, DesignFields(second && !failed, SecondMethod), FitFields());
  // The return value is not needed: a sweep that stopped this late has already set failed.
  ReportSweepStop();
  return failed ? 1 : 0;
}

// lcMode must hold a value. The progress total is 0 because the number of readings is not known
// before ranging; each one counts as a point at its test frequency.
int RunLc(const LabOptions& o) {
  const uint8_t mode = *o.lcMode;
  StartProgress("lc", 0);
  const LcRanging r = RangeLcMeter(
      mode,
      [mode](float hz) {
        ProgressPoint(hz);
        return MeasureMeterRatio(mode, hz);
      },
      [] { return false; }, [] {});
  EndProgress();
  // Checked before the reading is worked out, so no figure is printed from a measurement that a
  // fault cut short.
  if (ReportAnalogFault("LC meter's reading")) return 1;
  const LcMeterReading reading = TakeLcReading(mode, r);
  const bool inductance = mode == kMeterInductance;
  // The unit follows the size of the main value and scales the reactance value too, so the two can
  // be compared. With a perSi of 1000, 0.00047 shows as 0.470.
  const LcUnit unit = LcUnitFor(mode, reading.value);
  const double shown = reading.value * unit.perSi;
  const bool outrange = reading.show == kShowOutrange;
  const double partValue = reading.parts.value * unit.perSi;
  // Out of range the reading has no losses to tell: they come out null, or not at all.
  const double none = NAN;
  if (o.json) {
    const std::string json =
        JsonObject()
            .String("mode", inductance ? "inductance" : "capacitance")
            .Number("testHz", r.testHz)
            .Number("measuredHz", r.measuredHz)
            .Number("ratio", r.ratio)
            .Bool("outrange", outrange)
            .Number("ohms", reading.ohms)
            .Number("value", shown)
            .String("unit", unit.plain)
            .Number("reactanceValue", partValue)
            .Number("seriesOhms", reading.hasParts ? reading.parts.seriesOhms : none)
            .Number(inductance ? "q" : "lossFactor",
                    reading.hasParts ? reading.parts.qualityOrLoss : none)
            .Json();
    std::printf("%s\n", json.c_str());
  } else {
    std::printf("%s %.3f %s at %.2f Hz (ratio %.3f)%s\n", inductance ? "L" : "C", shown, unit.plain,
                r.testHz, r.ratio, outrange ? "  OUTRANGE" : "");
    if (reading.hasParts)
      std::printf("from the reactance %.3f %s, series resistance %.3f ohm, %s %.4g\n", partValue,
                  unit.plain, reading.parts.seriesOhms, inductance ? "Q" : "tan(delta)",
                  reading.parts.qualityOrLoss);
  }
  // An out-of-range reading is still printed, but the exit status tells a script not to use it.
  return outrange ? 1 : 0;
}
