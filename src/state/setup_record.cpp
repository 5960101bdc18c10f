#include "state/setup_record.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "board/board_registers.h"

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
