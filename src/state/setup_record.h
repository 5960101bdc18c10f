#pragma once
// The persistent configuration ("varo.stp", one fixed-size record written once at exit) and the
// names, comments and settings that every module reads and keeps for the whole run.
#include <cstddef>
#include <cstdint>

#include "board/acquisition_settings.h"

#pragma pack(push, 1)

struct SetupRecord {
  uint8_t JobName[256];     // length byte, then up to 255 characters
  uint8_t SystemName[256];  // length byte, then up to 255 characters
  uint8_t FormFeed;         // 0 or 1
  uint8_t PrinterType;      // 0 IBM, 1 EPSON, 2 HP, 3 BITMAP FILE
  uint8_t PaletteNumber;    // 1..7
  AcquisitionSettings Acquisition;
  uint16_t BoardBase;    // where the board was found at the last run
  uint8_t PrinterPort;   // 1 LPT1, 2 LPT2
  uint8_t SwitchPort;    // 0 OFF, 1 LPT1, 2 LPT2
  uint8_t SwitchModel;   // 0..2: MODEL 1..3
  uint8_t SwitchOutput;  // the last byte written to the switch box
};
static_assert(sizeof(SetupRecord) == 539);
static_assert(offsetof(SetupRecord, FormFeed) == 512);
static_assert(offsetof(SetupRecord, Acquisition) == 515);
static_assert(offsetof(SetupRecord, BoardBase) == 533);
static_assert(offsetof(SetupRecord, SwitchOutput) == 538);

#pragma pack(pop)

constexpr const char* kSetupFileName = "varo.stp";

extern SetupRecord Setup;

// "VERSION 4.23" and its terminating zero, as the about box and "varo.deb" show it.
extern char VersionText[5];
extern char ReleaseText[19];

// Names, comments and settings the measurement modules keep for the whole run. The shell only
// gives them their first values; each module owns its slot.
constexpr int kModuleNameCount = 12;
struct ModuleFileName {
  char name[9];      // up to 8 characters
  char comment[51];  // edited as a zero-terminated text of 48 characters
};
extern ModuleFileName ModuleNames[kModuleNameCount];
extern char ReferenceNames[2][9];  // both "NONE" at start-up
extern uint8_t ReferenceExtra[3];  // the bytes after the second name
extern uint8_t ModuleFlags[13];
extern uint16_t ModuleCounter;
extern uint8_t ModuleMode;  // starts at 2

constexpr int kModuleSettingsCount = 9;
// Slots 0..5 are forced to 51200 Hz at start-up; slot 0 is the stepped-sine modules' record and
// slot 8 supplies the channel of the settling capture.
extern AcquisitionSettings ModuleSettings[kModuleSettingsCount];
constexpr int kSineModuleSettings = 0;
constexpr int kStartupCaptureSettings = 8;

// The values a first run starts with, field by field.
void SetDefaultSetup(SetupRecord& setup);

// Length-prefixed texts of the setup.
void SetCountedText(uint8_t* field, const char* text);
int CountedTextLength(const uint8_t* field);
