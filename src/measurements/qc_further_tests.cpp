#include "measurements/qc_further_tests.h"

#include <memory>

#include "board/board_registers.h"
#include "measurements/distortion/distortion_measurement.h"
#include "measurements/qc/qc_line.h"

namespace {

// A third of an octave a step, the fastest settling: a few seconds per unit at most.
constexpr uint8_t kRubBuzzResolution = 0;
constexpr uint8_t kRubBuzzSpeed = 0;

// The stepped sine at the job's level, the generator's level put back afterwards.
QcRubBuzzFigures MeasureRubBuzz(const QcRubBuzzTest& test) {
  DistortionSettings s;
  s.startHz = test.startHz;
  s.stopHz = test.stopHz;
  s.resolution = kRubBuzzResolution;
  s.speed = kRubBuzzSpeed;
  s.levelDb = test.levelDb;
  const float kept = OutputLevelDb;
  SetOutputLevel(OutputLevelDb = test.levelDb);
  const auto curve = std::make_unique<DistortionCurve>();
  SweepSteppedDistortion(s, *curve);
  SetOutputLevel(OutputLevelDb = kept);
  const RubBuzzReading worst = WorstRubBuzz(*curve);
  return {Percent(worst.highHarmonics),
          worst.highAtHz,
          worst.crest,
          worst.crestAtHz,
          worst.points,
          Percent(worst.thd)};
}

}  // namespace

void RunQcFurtherTests(QcUnitResult& r) {
  const QcRubBuzzTest& rubBuzz = TheQcLine.job.rubBuzz;
  if (rubBuzz.on) JudgeRubBuzz(rubBuzz, MeasureRubBuzz(rubBuzz), r);
}

void InstallQcFurtherTests() {
  QcFurtherTests = RunQcFurtherTests;
}
