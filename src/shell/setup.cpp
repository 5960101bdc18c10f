#include "shell/setup.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "shell/launch.h"
#include "shell/main_menu.h"
#include "toolkit/event_loop.h"

// The record goes to disk as it lies in memory; that is the file's little-endian layout only on
// a little-endian host.
static_assert(std::endian::native == std::endian::little);

SetupRecord Setup{};
char VersionText[5] = {};
char ReleaseText[19] = {};

ModuleFileName ModuleNames[kModuleNameCount] = {};
char ReferenceNames[2][9] = {};
uint8_t ReferenceExtra[3] = {};
uint8_t ModuleFlags[13] = {};
uint16_t ModuleCounter = 0;
uint8_t ModuleMode = 0;
AcquisitionSettings ModuleSettings[kModuleSettingsCount] = {};

void SetCountedText(uint8_t* field, const char* text) {
  const size_t length = std::min<size_t>(std::strlen(text), 255);
  field[0] = static_cast<uint8_t>(length);
  std::memcpy(field + 1, text, length);
}

int CountedTextLength(const uint8_t* field) {
  return field[0];
}

void SetDefaultSetup(SetupRecord& setup) {
  SetCountedText(setup.JobName, "JOB1");
  SetCountedText(setup.SystemName, "SYSTEM");
  setup.FormFeed = 1;
  setup.PrinterType = 1;
  setup.PaletteNumber = 4;
  AcquisitionSettings& a = setup.Acquisition;
  a.SampleRate = 51200;
  a.PressureMode = 0;
  a.SensitivityA = 100.0f;
  a.SensitivityB = 100.0f;
  a.SensitivityUnit = 2;
  a.MicCorrection = 0;
  a.ModeLevel = 10.0f;
  a.InputChannel = 0;
  // Detection has not run yet, so this is still the primary base.
  setup.BoardBase = BoardBase();
  setup.PrinterPort = 1;
  setup.SwitchPort = 0;
  setup.SwitchModel = 0;
  setup.SwitchOutput = 0;
}

void LoadSetup() {
  const int handle = dos::Open(kSetupFileName, dos::OpenMode::Read);
  if (handle >= 0) {
    // No size check: a short file leaves the rest of the record as it was.
    dos::Read(handle, &Setup, sizeof Setup);
    dos::Close(handle);
  } else {
    SetDefaultSetup(Setup);
  }
  if (LaunchMode && LaunchJob[0] != '\0') SetCountedText(Setup.JobName, LaunchJob);
}

void SaveSetup() {
  Setup.BoardBase = BoardBase();
  dos::WriteFile(kSetupFileName, &Setup, sizeof Setup);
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

  PrinterSetup();
}
