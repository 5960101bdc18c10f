// varo-lab distortion: the distortion measurement of input A, by the stepped sine or the log
// sweep, as text (the screen's export) or JSON.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "lab_json.h"
#include "lab_options.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "measurements/distortion/distortion_file.h"
#include "measurements/distortion/distortion_imd.h"
#include "measurements/distortion/distortion_measurement.h"
#include "state/mic_calibration.h"

namespace {

// Put in DistortionStepHook while the distortion measurement runs; it only passes the frequency on
// to the progress display.
void WatchDistortion(float hz) {
  ProgressPoint(hz);
}

// A ratio re the fundamental in dB, null where the harmonic was not measured (at or above half
// the sample rate) or the method gives none.
std::string HarmonicsJson(const DistortionPoint& p, int harmonics) {
  // The array starts with the second harmonic, so harmonic h is read at index h - 2: with
  // harmonics = 5 the items are H2 to H5 from indices 0 to 3. A number below 2 gives an empty
  // array.
  std::vector<std::string> items;
  for (int h = 2; h <= harmonics; ++h) {
    const float r = p.harmonics[h - 2];
    items.push_back(JsonNumber(r == kNotMeasured ? NAN : RatioDb(r)));
  }
  return JsonArray(items);
}

// H2 first, in degrees re k times the fundamental's phase; null where not measured.
std::string PhasesJson(const DistortionPoint& p, int harmonics) {
  std::vector<std::string> items;
  // The phase goes to JsonNumber as it is, so one that was not measured must be held as a
  // non-finite value to come out as null.
  for (int h = 2; h <= harmonics; ++h) items.push_back(JsonNumber(p.harmonicPhases[h - 2]));
  return JsonArray(items);
}

// Two kinds of absence are kept apart: null when no intermodulation measurement was asked for, and
// an object with both members null when it was made but gave no valid result.
std::string ImdJson(const ImdResult* imd) {
  if (!imd) return "null";
  return JsonObject()
      .Number("smpte_percent", imd->valid ? imd->smptePercent : NAN)
      .Number("ccif_percent", imd->valid ? imd->ccifPercent : NAN)
      .Json();
}

void PrintDistortionJson(const DistortionCurve& curve, const DistortionSettings& s,
                         const ImdResult* imd) {
  std::vector<std::string> points;
  for (int i = 0; i < curve.count; ++i) {
    const DistortionPoint& p = curve.points[i];
    // A point outside the log sweep's band has no reading: nulls.
    const bool read = p.fundamentalVolts > 0.0f;
    // NAN is the way to write null here, since JsonNumber turns each non-finite value into it. The
    // missing readings have different marks: a fundamental of 0 blanks its level and the THD,
    // while a negative thdn blanks THD+N alone.
    points.push_back(JsonObject()
                         .Number("frequency", p.frequency)
                         .Number("fundamental_dbv", read ? RatioDb(p.fundamentalVolts) : NAN)
                         .Number("fundamental_db_spl", SplUnits(s) ? FundamentalLevelDb(p, s) : NAN)
                         .Number("generator_db", p.generatorDb)
                         .Value("harmonics", HarmonicsJson(p, s.harmonics))
                         .Value("harmonic_phases_deg", PhasesJson(p, s.harmonics))
                         .Number("thd_percent", read ? Percent(p.thd) : NAN)
                         .Number("thdn_percent", p.thdn < 0 ? NAN : Percent(p.thdn))
                         .Number("high_harmonics_percent", Percent(p.highHarmonics))
                         .Number("residual_crest", p.residualCrest)
                         .Json());
  }
  const std::string json =
      JsonObject()
          .String("command", "distortion")
          .String("method", s.method == DistortionMethod::Stepped ? "stepped" : "sweep")
          .Number("levelDb", s.levelDb)
          .Number("targetSplDb", SplUnits(s) ? s.targetSplDb : NAN)
          .Integer("harmonicsUpTo", s.harmonics)
          .Value("stopped", SweepStopJson())
          .Value("imd", ImdJson(imd))
          .Break()
          .Value("points", JsonArray(points, true))
          .Json();
  std::printf("%s\n", json.c_str());
}

}  // namespace

int RunDistortion(const LabSetup& setup) {
  const LabOptions& o = setup.options;
  // The level is stored in the shared OutputLevelDb as well as set on the output, because the
  // settings below take their level from that variable. Without the option they take the level
  // already in force.
  if (o.levelDb) {
    OutputLevelDb = *o.levelDb;
    SetOutputLevel(OutputLevelDb);
  }
  DistortionSettings s;
  s.startHz = o.startHz;
  s.stopHz = o.stopHz;
  s.resolution = o.resolution;
  s.speed = o.speed;
  s.harmonics = uint8_t(o.harmonics);
  s.method = o.logSweep ? DistortionMethod::LogSweep : DistortionMethod::Stepped;
  s.levelDb = OutputLevelDb;
  s.averages = uint8_t(o.averages);
  s.sweepSeconds = o.sweepSeconds;
  if (o.targetSplDb) {
    // The calibration must be loaded before MicCalCount is read below; the correction is switched
    // on only if it brought at least one point.
    LoadMicCalibration();
    s.drive = DistortionDrive::TargetSpl;
    s.targetSplDb = *o.targetSplDb;
    s.sensitivityDb = o.sensitivityDb;
    s.micCorrection = MicCalCount > 0;
  }
  static DistortionCurve curve;
  StartProgress("distortion",
                SweepGridPoints(s.startHz, s.stopHz, ResolutionStepRatio(s.resolution)));
  // The hook is in place only for the main measurement. It is cleared before MeasureImd, which
  // therefore does not report its tones as further points of the sweep.
  DistortionStepHook = WatchDistortion;
  MeasureDistortion(s, curve);
  DistortionStepHook = nullptr;
  ImdResult imd;
  if (o.imd) imd = MeasureImd();
  EndProgress();
  // The curve is printed even when the sweep was stopped, with the reason in the JSON; the exit
  // status at the end tells a script that it is not complete.
  if (o.json) {
    PrintDistortionJson(curve, s, o.imd ? &imd : nullptr);
  } else {
    std::fputs(DistortionText(curve, s, "varo-lab distortion").c_str(), stdout);
    if (o.imd && imd.valid)
      std::printf("* IMD SMPTE %.4f %%, CCIF %.4f %%\n", imd.smptePercent, imd.ccifPercent);
  }
  return ReportSweepStop() ? 1 : 0;
}
