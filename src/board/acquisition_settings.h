#pragma once
// The sampling and input settings a measurement starts from: one record inside the setup, and
// one more per measurement module. It describes how the board samples, and lives here because
// the shell (which stores it) and the modules (which edit their copies) both stand on the board.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct AcquisitionSettings {
  uint16_t SampleRate;      // Hz: 51200, 25600, 12800, 6400, 3200 or 1600
  uint8_t PressureMode;     // 0 or 1
  float SensitivityA;       // dB SPL that gives 1 V on channel A
  float SensitivityB;       // the same for channel B
  uint8_t SensitivityUnit;  // shown as 0 mV/Pa, 1 dBV/Pa, 2 dB SPL/V
  uint8_t MicCorrection;    // 0 or 1
  float ModeLevel;          // 110.0 with PressureMode, else 10.0
  uint8_t InputChannel;     // 0 channel A, 1 channel B, 3 A - B (a capture channel mode)
};
static_assert(sizeof(AcquisitionSettings) == 18);
static_assert(offsetof(AcquisitionSettings, SensitivityA) == 3);
static_assert(offsetof(AcquisitionSettings, ModeLevel) == 13);
static_assert(offsetof(AcquisitionSettings, InputChannel) == 17);

#pragma pack(pop)
