#include "shell/setup.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "dialogs/switch_box.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "shell/launch.h"
#include "state/run_state.h"
#include "toolkit/event_loop.h"

void LoadSetup() {
  // A file too short for the whole record (cut off by a full disk or a crash) would leave zeros
  // in the fields it lacks, and they would be saved back at exit: it counts as no file.
  SetupRecord stored;
  const int handle = dos::Open(kSetupFileName, dos::OpenMode::Read);
  const int got = handle >= 0 ? dos::Read(handle, &stored, sizeof stored) : -1;
  if (handle >= 0) dos::Close(handle);
  if (got == static_cast<int>(sizeof stored))
    Setup = stored;
  else
    SetDefaultSetup(Setup);
  if (LaunchMode && LaunchJob[0] != '\0') SetCountedText(Setup.JobName, LaunchJob);
  LoadSettleSettings(got == static_cast<int>(sizeof stored));
}

void LoadSettleSettings(bool setupFound) {
  // A setup from before the settling check has no file of it: it measures as it always did.
  SettleSettings stored;
  const int handle = dos::Open(kSettleFileName, dos::OpenMode::Read);
  const int got = handle >= 0 ? dos::Read(handle, &stored, sizeof stored) : -1;
  if (handle >= 0) dos::Close(handle);
  if (got == static_cast<int>(sizeof stored) && stored.On <= 1 && stored.PeriodLimit > 0 &&
      stored.Tolerance > 0.0f && stored.Tolerance < 1.0f)
    ImpSettle = stored;
  else
    ImpSettle = setupFound ? kSettleOff : kNewSetupSettle;
}

bool SaveSetup() {
  Setup.BoardBase = BoardBase();
  const bool settle = dos::WriteFile(kSettleFileName, &ImpSettle, sizeof ImpSettle);
  return dos::WriteFile(kSetupFileName, &Setup, sizeof Setup) && settle;
}

void InitStartupDefaults() {
  std::strcpy(VersionText, "4.23");
  std::strcpy(ReleaseText, "VERSION ");
  std::strcat(ReleaseText, VersionText);

  for (ModuleFileName& m : ModuleNames) {
    std::strcpy(m.name, "NONAME");
    std::memset(m.comment, ' ', 48);
    m.comment[48] = '\0';
  }
  std::strcpy(ReferenceNames[0], "NONE");
  std::strcpy(ReferenceNames[1], "NONE");
  std::memset(ReferenceExtra, 0, sizeof ReferenceExtra);
  std::memset(ModuleFlags, 0, sizeof ModuleFlags);
  ModuleCounter = 0;
  ModuleMode = 2;
  toolkit::InputCheckOff = true;

  std::strcpy(MeasurementTag, "mls");

  static constexpr double kExponents[kFrequencyStepCount] = {0.00625, 0.0125, 0.025, 0.05,
                                                             0.1,     0.15,   0.3};
  for (int i = 0; i < kFrequencyStepCount; ++i)
    FrequencyStepRatios[i] = static_cast<float>(std::pow(10.0L, kExponents[i]));
  StepRatio = FrequencyStepRatios[3];
  GeneratorRunning = false;

  LoadLevelCalibration();
  LoadSetup();

  for (AcquisitionSettings& s : ModuleSettings) s = Setup.Acquisition;
  for (int i = 0; i < 6; ++i) ModuleSettings[i].SampleRate = 51200;

  // The box goes back to where the last run left it before the printer is set up.
  RestoreSwitchOutput();
  PrinterSetup();
}
