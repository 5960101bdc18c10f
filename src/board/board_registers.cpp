/*
 * Reaches the codec by writing a register number to the index port and then using the data port,
 * so each access has to finish before another begins. DetectBoard finds the port block and sets
 * NoBoard; InitBoard then programs format, rate and levels, and the setters change single fields
 * by read-modify-write. While NoBoard is set they touch no port. A register selected with 0x40
 * added stays in mode change until the index is written without it. The range and attenuation
 * setters write registers only and do not update InputRange or OutputStep.
 */
#include "board/board_registers.h"

#include <cmath>
#include <cstring>

#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"

uint16_t IndexPort = kPrimaryBoardBase;
uint16_t DataPort = kPrimaryBoardBase + 1;
uint16_t StatusPort = kPrimaryBoardBase + 2;
uint16_t CaptureDataPort = kPrimaryBoardBase + 3;
uint16_t IdentificationPort = kPrimaryBoardBase + 4;

bool NoBoard = false;
int16_t OutputStep = 8;
int16_t InputRange = 0;
float OutputLevelDb = 0.0f;
float OutputFineFactor = 1.0f;
float PreviousFineFactor = 1.0f;
bool ControlLineOn = true;
bool CaptureFormatSet = false;
bool GeneratorRunning = false;
uint16_t GeneratorSampleCount = 0;
uint16_t InitialSampleRate = 51200;
void (*WarnNoHardwareHook)() = nullptr;

namespace {

using machine::In;
using machine::Out;

// Codec register indexes as written; 0x40 is mode change enable.
constexpr uint8_t kMce = 0x40;
constexpr uint8_t kInputControlA = 0x00;
constexpr uint8_t kInputControlB = 0x01;
constexpr uint8_t kOutputLeft = 0x06;
constexpr uint8_t kOutputRight = 0x07;
constexpr uint8_t kClockFormat = 0x08;
constexpr uint8_t kInterfaceConfig = 0x09;
constexpr uint8_t kPinControl = 0x0A;
constexpr uint8_t kErrorStatus = 0x0B;
constexpr uint8_t kModeId = 0x0C;
constexpr uint8_t kPlaybackCountHigh = 0x0E;
constexpr uint8_t kPlaybackCountLow = 0x0F;
constexpr uint8_t kFeatureEnable1 = 0x10;
constexpr uint8_t kFeatureEnable2 = 0x11;
constexpr uint8_t kFeatureStatus = 0x18;
constexpr uint8_t kCaptureFormat = 0x1C;

constexpr uint8_t kCalibrationBusy = 0x20;    // I11
constexpr uint8_t kPlaybackInterrupt = 0x10;  // I24
constexpr uint8_t kStartCalibration = 0x08;   // I9

// The codes fill the low nibble of the clock register: 0xB for 51200 is crystal bit 1 with 5 in
// the divider bits.
struct RateCode {
  uint16_t rate;
  uint8_t code;
};
// Bit 0 picks the crystal, bits 1-3 the divider.
constexpr RateCode kRateCodes[] = {{1600, 0x0},  {3200, 0x2},  {6400, 0x1},
                                   {12800, 0x3}, {25600, 0x7}, {51200, 0xB}};

struct LadderStep {
  bool pad;
  uint8_t gainCode;
  bool boost;
};
// Index = range + 4.
constexpr LadderStep kNormalLadder[kInputRangeCount] = {
    {false, 15, true}, {false, 7, true}, {false, 0, true}, {false, 7, false},
    {false, 0, false}, {true, 0, true},  {true, 7, false}, {true, 0, false}};
// The pad stays in throughout, so ranges -4 to -1 all end at the same highest gain; 1 to 3 are the
// same as on the normal ladder.
constexpr LadderStep kPaddedLadder[kInputRangeCount] = {
    {true, 15, true}, {true, 15, true}, {true, 15, true}, {true, 15, true},
    {true, 7, true},  {true, 0, true},  {true, 7, false}, {true, 0, false}};

void Wait(uint64_t ms) {
  machine::TheClock().DelayMs(ms);
}

uint8_t ReadRegister(uint8_t index) {
  Out(IndexPort, index);
  return In(DataPort);
}

// An index with kMce keeps mode change enabled after the write, until the index port next gets a
// number without it.
void WriteRegister(uint8_t index, uint8_t value) {
  Out(IndexPort, index);
  Out(DataPort, value);
}

// Select, read, write back changed: the index must not be touched in between.
template <typename Change>
void ModifyRegister(uint8_t index, Change change) {
  Out(IndexPort, index);
  uint8_t value = In(DataPort);
  Out(DataPort, static_cast<uint8_t>(change(value)));
}

// The busy poll shared by detection and calibration: true when the bit cleared within 100 reads.
bool PollCalibrationDone() {
  // Reads whatever register is selected, so kErrorStatus must be on the index port beforehand. The
  // count reaches 101 only when read 100 was still busy; at 10 ms a read, giving up takes about a
  // second.
  uint32_t count = 0;
  uint8_t value;
  do {
    value = In(DataPort);
    ++count;
    Wait(10);
  } while ((value & kCalibrationBusy) && count <= 100);
  return count <= 100;
}

// Asks for a calibration and sees whether it ends. Where no board answers, reads give 0xFF, so the
// busy bit stays set and the poll runs out.
bool ProbeAtCurrentPorts() {
  ModifyRegister(kInterfaceConfig | kMce, [](uint8_t v) { return v | kStartCalibration; });
  Out(IndexPort, kErrorStatus);  // leaving MCE starts the calibration
  return PollCalibrationDone();
}

// SetInputPad waits 600 ms, so each range change takes at least that long, even between ranges
// with the same pad.
void ApplyLadder(const LadderStep& step) {
  SetInputPad(step.pad);
  SetInputGain(step.gainCode);
  SetInputBoost(step.boost);
}

}  // namespace

void SetBoardBase(uint16_t base) {
  IndexPort = base;
  DataPort = base + 1;
  StatusPort = base + 2;
  CaptureDataPort = base + 3;
  IdentificationPort = base + 4;
}

uint16_t BoardBase() {
  return IndexPort;
}

// The second probe runs only when the first fails. If both fail, the ports stay at the secondary
// block.
void DetectBoard() {
  NoBoard = !ProbeAtCurrentPorts();
  if (!NoBoard) return;
  SetBoardBase(kSecondaryBoardBase);
  NoBoard = !ProbeAtCurrentPorts();
  if (NoBoard && WarnNoHardwareHook) WarnNoHardwareHook();
}

void InitBoard() {
  if (NoBoard) return;
  SetExtendedMode(true);
  WriteRegister(kClockFormat | kMce, 0x4B);  // 16-bit mono, 51200 Hz
  Wait(200);
  SetCaptureFormat();
  WriteRegister(kFeatureEnable1, 0x01);
  // Playback and capture on; capture by programmed I/O, playback by DMA.
  WriteRegister(kInterfaceConfig | kMce, 0x83);
  // Ends the mode change that the interface write left enabled.
  Out(IndexPort, 0x00);
  WriteRegister(kOutputLeft, 0x00);
  WriteRegister(kOutputRight, 0x00);
  // ControlLineOn starts out true, so the first call does reach the register.
  SetControlLine(false);
  SetInputBoost(false);
  SetInputPad(false);
  // 0x4B already holds the code of 51200, so that rate returns at once; another goes through the
  // full change.
  SetSampleRate(InitialSampleRate);
  CalibrateBoard();
  SetOutputAttenuation(static_cast<uint8_t>(OutputStep));
  SetInputRange(InputRange);
}

void CalibrateBoard() {
  if (NoBoard) return;
  StopConverters();
  Wait(10);
  // StopConverters uses the index port itself, so this register is selected only after it, and
  // stays selected for the read and write below.
  Out(IndexPort, kInterfaceConfig | kMce);
  Wait(10);
  Out(DataPort, In(DataPort) | kStartCalibration);
  Wait(10);
  Out(IndexPort, kErrorStatus);
  PollCalibrationDone();  // a calibration that never ends is not our problem to report
  StartConverters();
}

void StartConverters() {
  if (NoBoard) return;
  ModifyRegister(kInterfaceConfig, [](uint8_t v) { return v | 0x03; });
}

void StopConverters() {
  if (NoBoard) return;
  ModifyRegister(kInterfaceConfig, [](uint8_t v) { return v & 0xFC; });
}

uint16_t GetSampleRate() {
  if (NoBoard) return 0;
  uint8_t code = ReadRegister(kClockFormat) & 0x0F;
  for (const RateCode& entry : kRateCodes)
    if (entry.code == code) return entry.rate;
  return 0;
}

// Returning early when the rate is already set spares the converter stop and the 200 ms wait. A
// rate outside the table leaves the register as it was, though the converters still stop and
// restart.
void SetSampleRate(uint16_t rate) {
  if (NoBoard) return;
  if (GetSampleRate() == rate) return;
  StopConverters();
  Out(IndexPort, kClockFormat | kMce);
  for (const RateCode& entry : kRateCodes) {
    if (entry.rate != rate) continue;
    // The high nibble, the sample format, is kept: 0x4B going to 25600 becomes 0x40 + 0x7 = 0x47.
    Out(DataPort, static_cast<uint8_t>((In(DataPort) & 0xF0) + entry.code));
    break;
  }
  Out(IndexPort, 0x00);
  Wait(200);
  StartConverters();
}

void SetCaptureFormat() {
  if (NoBoard) return;
  WriteRegister(kCaptureFormat | kMce, 0x50);  // 16-bit linear stereo
  Out(IndexPort, 0x00);
  CaptureFormatSet = true;
}

void SetExtendedMode(bool on) {
  if (NoBoard) return;
  ModifyRegister(kModeId, [on](uint8_t v) { return on ? v | 0x40 : v & 0xBF; });
}

void SetHighPassFilter(bool on) {
  if (NoBoard) return;
  ModifyRegister(kFeatureEnable2, [on](uint8_t v) { return on ? v | 0x01 : v & 0xFE; });
}

// count is the period less one: StartPlayback passes samples - 1.
void SetPlaybackCount(uint16_t count) {
  if (NoBoard) return;
  for (int pass = 0; pass < 2; ++pass) {
    WriteRegister(kPlaybackCountHigh, static_cast<uint8_t>(count >> 8));
    WriteRegister(kPlaybackCountLow, static_cast<uint8_t>(count & 0xFF));
  }
}

// Waits for the next period interrupt, not one left over from before the call. A timeout returns
// the same way, so the caller cannot tell the two apart.
void WaitPlaybackPeriod() {
  if (NoBoard) return;
  Out(StatusPort, 0x00);  // any write clears what is pending
  machine::Clock& clock = machine::TheClock();
  const uint64_t deadline = clock.NowUs() + kPollTimeoutUs;
  for (uint32_t polls = 0; polls < kPollLimit; ++polls) {
    if (ReadRegister(kFeatureStatus) & kPlaybackInterrupt) return;
    if ((polls & 0xFF) == 0xFF && clock.NowUs() > deadline) return;
  }
}

// code must stay within 0..15: it is added to the kept high nibble, and 16 would spill into it.
void SetInputGain(uint8_t code) {
  if (NoBoard) return;
  for (uint8_t index : {kInputControlA, kInputControlB})
    ModifyRegister(index, [code](uint8_t v) { return (v & 0xF0) + code; });
}

// On sets bits 7 and 5; off clears the whole high nibble and keeps the gain code.
void SetInputBoost(bool on) {
  if (NoBoard) return;
  for (uint8_t index : {kInputControlA, kInputControlB})
    ModifyRegister(index, [on](uint8_t v) { return on ? v | 0xA0 : v & 0x0F; });
}

// The bit is inverted: bit 7 clear means the pad is in, which InputRangeApplied relies on.
void SetInputPad(bool on) {
  if (NoBoard) return;
  ModifyRegister(kPinControl, [on](uint8_t v) { return on ? v & 0x7F : v | 0x80; });
  Wait(600);  // the attenuator relay settles even when it did not move
}

void SetControlLine(bool on) {
  if (NoBoard) return;
  if (on == ControlLineOn) return;
  ModifyRegister(kPinControl, [on](uint8_t v) { return on ? v & 0xBF : v | 0x40; });
  ControlLineOn = on;
}

void SetOutputMuteLeft(bool on) {
  if (NoBoard) return;
  ModifyRegister(kOutputLeft, [on](uint8_t v) { return on ? v | 0x80 : v & 0x7F; });
}

void SetOutputMuteRight(bool on) {
  if (NoBoard) return;
  ModifyRegister(kOutputRight, [on](uint8_t v) { return on ? v | 0x80 : v & 0x7F; });
}

void SetOutputMute(bool on) {
  SetOutputMuteLeft(on);
  SetOutputMuteRight(on);
}

// Bit 7 is the mute and is kept, so a muted output stays muted through a level change.
void SetOutputAttenuation(uint8_t step) {
  if (NoBoard) return;
  for (uint8_t index : {kOutputLeft, kOutputRight})
    ModifyRegister(index, [step](uint8_t v) { return (v & 0x80) + step; });
}

void SetInputRange(int16_t range) {
  if (NoBoard) return;
  if (range < -4 || range > 3) return;
  ApplyLadder(kNormalLadder[range + 4]);
}

void SetInputRangePadded(int16_t range) {
  if (NoBoard) return;
  if (range < -4 || range > 3) return;
  ApplyLadder(kPaddedLadder[range + 4]);
}

// Reads the registers back and does not look at InputRange. Both inputs must match, and boost is
// judged by bit 5 alone.
bool InputRangeApplied(int16_t range, bool padded) {
  if (NoBoard) return true;
  if (range < -4 || range > 3) return false;
  const LadderStep& step = (padded ? kPaddedLadder : kNormalLadder)[range + 4];
  const bool padIn = !(ReadRegister(kPinControl) & 0x80);
  if (padIn != step.pad) return false;
  for (uint8_t index : {kInputControlA, kInputControlB}) {
    const uint8_t v = ReadRegister(index);
    if ((v & 0x0F) != step.gainCode || ((v & 0x20) != 0) != step.boost) return false;
  }
  return true;
}

// Bits 0-1 and bits 2-3 each hold a two-bit code; 2 or 3 in either counts as overload.
bool InputOverloaded() {
  if (NoBoard) return false;
  uint8_t value = ReadRegister(kErrorStatus);
  return (value & 0x03) >= 2 || ((value >> 2) & 0x03) >= 2;
}

// Splits the level into a coarse attenuator step and a digital factor. 0 dB is a gain of 1.0, that
// of step 8. A level under -63 dB is ignored and the old one stays.
void SetOutputLevel(float levelDb) {
  if (NoBoard) return;
  if (levelDb < -63.0f) return;
  float a = Power(10.0f, levelDb / 20.0f);
  if (a > OutputStepGains[0]) a = OutputStepGains[0];
  // The last step whose gain is strictly above a; the fine factor then trims down to a. A
  // calibration table that never drops below a stops at the last step instead of running off.
  int n = 0;
  while (n < kOutputStepCount && OutputStepGains[n] > a) ++n;
  // Say steps 7 and 8 hold 1.19 and 1.00: at 0 dB the scan stops at 8, step 7 is taken and the
  // factor is 1.00 / 1.19, about 0.84. When a equals the gain of step 0 the scan stops at 0, hence
  // the clamp below.
  n = n - 1;
  if (n < 0) n = 0;
  SetOutputAttenuation(static_cast<uint8_t>(n));
  OutputFineFactor = a / OutputStepGains[n];
  if (OutputFineFactor > 1.0f) OutputFineFactor = 1.0f;
  // The samples already carry the previous factor, so only the ratio is applied: going from 0.8 to
  // 0.4 halves them.
  const float ratio = OutputFineFactor / PreviousFineFactor;
  if (GeneratorRunning) {
    uint8_t* samples = machine::TheMemory().At(PlayBuffer);
    for (uint32_t j = 0; j < GeneratorSampleCount; ++j) {
      int16_t s;
      std::memcpy(&s, samples + 2 * j, 2);
      long scaled = std::lrint(static_cast<double>(s) * ratio);
      // A ratio above 1 can push a sample past 16 bits; it saturates here because the cast would
      // wrap.
      if (scaled > 32767) scaled = 32767;
      if (scaled < -32768) scaled = -32768;
      s = static_cast<int16_t>(scaled);
      std::memcpy(samples + 2 * j, &s, 2);
    }
  }
  // Recorded even when nothing plays and no sample was rescaled, so whoever fills the buffer next
  // must scale by OutputFineFactor.
  PreviousFineFactor = OutputFineFactor;
}

void ResetBoardLevels() {
  if (NoBoard) return;
  OutputLevelDb = 0.0f;
  OutputFineFactor = 1.0f;
  OutputStep = 8;
  InputRange = 0;
  SetOutputAttenuation(8);
  SetInputRange(0);
}
