#pragma once
// What is running and how the program was started: read by every module, set by the main menu
// (the kind and its tag) and by the command line (the launch state).
#include <cstdint>

enum MeasurementKind : uint8_t {
  KindNone = 0,
  KindFft = 1,
  KindT60 = 2,
  KindMls = 3,
  KindFrequencyResponse = 4,
  KindImpedance = 5,
  KindParameters = 6,
  KindDistortion = 7,
  KindRta = 8,
  KindWaterfall = 9,
  KindScope = 12,
  KindLeq = 13,
  KindPolar = 14,
  KindQualityControl = 15,
  KindGeneratorLevel = 16,
};

extern uint8_t CurrentKind;
extern char MeasurementTag[4];
// Set by the waterfall module to ask the menu for one more MLS run and a return there.
extern bool WaterfallAgain;
// Set when the global input settings dialog changed the setup's record.
extern bool GlobalSettingsChanged;

extern bool LaunchMode;
extern uint8_t LaunchKind;
extern char LaunchJob[9];    // upper case, at most 8 characters; empty without a job
extern char LaunchFile[13];  // upper case, at most 12 characters; empty without a file
