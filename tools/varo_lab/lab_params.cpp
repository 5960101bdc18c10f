#include "lab_params.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/curve_point.h"
#include "dsp/complex.h"
#include "impedance/imp_file.h"
#include "impedance/lc_meter.h"
#include "impedance/parameter_report.h"
#include "impedance/speaker_parameters.h"
#include "impedance/zma.h"

namespace {

ImpedanceCurve FreeCurve;
ImpedanceCurve LoadedCurve;

bool EndsWithImp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".imp";
}

// A curve file of the host: an impedance data file from byte 342, else .zma or text.
bool ReadHostCurve(const std::string& path, CurvePoint* curve, std::string& error) {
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
    if (bytes.size() < kImpedanceHeaderSize + sizeof(ImpedanceCurve)) {
      error = path + " is shorter than an impedance data file";
      return false;
    }
    std::memcpy(curve, bytes.data() + kImpedanceHeaderSize, sizeof(ImpedanceCurve));
    return true;
  }
  const FileCheck check = ParseZmaText(bytes, curve);
  if (!check) error = path + ": " + check.reason;
  return static_cast<bool>(check);
}

bool CopyLoadedCurve(CurvePoint* curve) {
  std::memcpy(curve, LoadedCurve, sizeof(ImpedanceCurve));
  return true;
}

uint8_t SecondMethod = kExtraFitFreeAirOnly;
double SecondAmount = 0;
void FitCaptured(const CurvePoint* curve) {
  FitSecondCurve(curve, SecondMethod, SecondAmount, Speaker.Diameter);
}

int Points(const CurvePoint* curve) {
  int n = 0;
  while (n < kCurvePoints && curve[n].Frequency != 0.0f) ++n;
  return n;
}

struct Field {
  const char* name;
  double value;
  const char* unit;
};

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

std::vector<Field> FitFields() {
  const ExtraFitReport& e = ExtraFit;
  std::vector<Field> f;
  if (!e.valid || !e.freeAir.ok) return f;
  const SpeakerFit& a = e.freeAir;
  f = {{"Re", a.Re, "ohm"},
       {"Le", a.Le * 1000.0, "mH"},
       {"Fs", a.Fs, "Hz"},
       {"Qms", a.Qms, ""},
       {"Qes", a.Qes, ""},
       {"Qts", a.Qts, ""},
       {"L2", a.L2 * 1000.0, "mH"},
       {"R2", a.R2, "ohm"},
       {"rmsError", a.rmsError * 100.0, "%"}};
  if (e.method != kExtraFitFreeAirOnly && e.second.ok) {
    f.push_back({e.method == kExtraFitAddedMass ? "FsMa" : "FsBox", e.second.Fs, "Hz"});
    if (e.mechanics.ok) {
      f.push_back({"Bl", e.mechanics.Bl, "N/A"});
      f.push_back({"Mms", e.mechanics.Mms, "g"});
      f.push_back({"Cms", e.mechanics.Cms, "mm/N"});
      f.push_back({"Vas", e.mechanics.Vas, "l"});
    }
  }
  return f;
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string JsonObject(const std::vector<Field>& fields) {
  std::string t = "{";
  for (size_t i = 0; i < fields.size(); ++i)
    t += std::string(i ? ", " : "") + "\"" + fields[i].name + "\": " + JsonNumber(fields[i].value);
  return t + "}";
}

void PrintText(const std::vector<Field>& fields) {
  for (const Field& f : fields) std::printf("  %-10s %10.3f %s\n", f.name, f.value, f.unit);
}

}  // namespace

int RunParams(const LabOptions& o) {
  const bool fromFiles = !o.freeFile.empty();
  std::string error;
  ParamCurvePtr = FreeCurve;
  Speaker = SpeakerRecord{};
  if (fromFiles) {
    if (!ReadHostCurve(o.freeFile, FreeCurve, error)) {
      std::fprintf(stderr, "varo-lab: %s\n", error.c_str());
      return 2;
    }
    if (!o.loadedFile.empty() && !ReadHostCurve(o.loadedFile, LoadedCurve, error)) {
      std::fprintf(stderr, "varo-lab: %s\n", error.c_str());
      return 2;
    }
  } else {
    SweepFreeAir(FreeCurve);
  }
  // The fit first: without --re its DC resistance is the one the evaluation works with.
  FitFreeAirCurve(FreeCurve);
  Speaker.Re = o.reOhms              ? *o.reOhms
               : ExtraFit.freeAir.ok ? static_cast<float>(ExtraFit.freeAir.Re)
                                     : 0.0f;
  const char* reSource = o.reOhms ? "given" : ExtraFit.freeAir.ok ? "fit" : "none";
  bool failed = false;
  const char* failure = nullptr;
  if (Speaker.Re < 1.0f) {
    failed = true;
    failure = "no DC resistance (give --re)";
  } else {
    EvaluateQFactors(FreeCurve, failed);
    if (failed) failure = "resonance frequency not found";
  }
  const bool second = !failed && (o.addedMassGrams || o.boxLitres);
  if (second) {
    SecondMethod = o.addedMassGrams ? kExtraFitAddedMass : kExtraFitBox;
    SecondAmount = o.addedMassGrams ? *o.addedMassGrams : *o.boxLitres;
    Speaker.Diameter = *o.diameterMm;
    if (o.addedMassGrams) Speaker.AddedMass = *o.addedMassGrams;
    if (o.boxLitres) Speaker.BoxVolume = *o.boxLitres;
    SecondCurveHook = FitCaptured;
    if (fromFiles) SecondCurveSource = CopyLoadedCurve;
    if (o.addedMassGrams)
      AddedMassMethod(failed);
    else
      KnownVolumeMethod(failed);
    SecondCurveHook = nullptr;
    SecondCurveSource = nullptr;
    if (failed)
      failure = o.addedMassGrams ? "resonance frequency with added mass out of range"
                                 : "resonance frequency with known volume out of range";
  }
  const std::vector<Field> design = DesignFields(second && !failed, SecondMethod);
  const std::vector<Field> fit = FitFields();
  if (o.json) {
    // Quoted by appends: GCC 12's Release build takes "\"" + text for an overlapping copy.
    std::string quoted = "null";
    if (failure) {
      quoted = "\"";
      quoted += failure;
      quoted += "\"";
    }
    std::printf("{\"points\": %d, \"reSource\": \"%s\", \"ok\": %s, \"failure\": %s,\n",
                Points(FreeCurve), reSource, failed ? "false" : "true", quoted.c_str());
    std::printf(" \"report\": %s,\n \"fit\": %s}\n", JsonObject(design).c_str(),
                fit.empty() ? "null" : JsonObject(fit).c_str());
  } else {
    std::printf("free-air curve: %d points; Re %s\n", Points(FreeCurve), reSource);
    if (failure) std::printf("evaluation failed: %s\n", failure);
    std::printf("REPORT\n");
    PrintText(design);
    std::printf("LEAST-SQUARES FIT\n");
    if (fit.empty()) std::printf("  no fit\n");
    PrintText(fit);
  }
  return failed ? 1 : 0;
}

int RunLc(const LabOptions& o) {
  const uint8_t mode = *o.lcMode;
  const LcRanging r = RangeLcMeter(
      mode, [mode](float hz) { return MeasureMeterRatio(mode, hz); }, [] { return false; }, [] {});
  const LcMeterReading reading = TakeLcReading(mode, r);
  const bool inductance = mode == kMeterInductance;
  const double shown = inductance ? reading.value * 1e3 : reading.value * 1e6;
  const char* unit = inductance ? "mH" : "uF";
  const bool outrange = reading.show == kShowOutrange;
  const double partValue = inductance ? reading.parts.value * 1e3 : reading.parts.value * 1e6;
  if (o.json) {
    std::printf(
        "{\"mode\": \"%s\", \"testHz\": %s, \"measuredHz\": %s, \"ratio\": %s, \"outrange\": %s, "
        "\"ohms\": %s, \"value\": %s, \"unit\": \"%s\", \"reactanceValue\": %s, "
        "\"seriesOhms\": %s, \"%s\": %s}\n",
        inductance ? "inductance" : "capacitance", JsonNumber(r.testHz).c_str(),
        JsonNumber(r.measuredHz).c_str(), JsonNumber(r.ratio).c_str(), outrange ? "true" : "false",
        JsonNumber(reading.ohms).c_str(), JsonNumber(shown).c_str(), unit,
        JsonNumber(partValue).c_str(), JsonNumber(reading.parts.seriesOhms).c_str(),
        inductance ? "q" : "lossFactor", JsonNumber(reading.parts.qualityOrLoss).c_str());
  } else {
    std::printf("%s %.3f %s at %.2f Hz (ratio %.3f)%s\n", inductance ? "L" : "C", shown, unit,
                r.testHz, r.ratio, outrange ? "  OUTRANGE" : "");
    std::printf("from the reactance %.3f %s, series resistance %.3f ohm, %s %.4g\n", partValue,
                unit, reading.parts.seriesOhms, inductance ? "Q" : "tan(delta)",
                reading.parts.qualityOrLoss);
  }
  return outrange ? 1 : 0;
}
