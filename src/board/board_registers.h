#pragma once
// Driver for the measurement board: a codec with the indexed-register interface of the CS4231
// family (index port, data port, status, capture data, identification byte), a switchable input
// attenuator and a control line. Every operation is a handful of port accesses; nothing is cached
// except the control line, so the registers always tell the truth.
#include <cstdint>

// The five ports; detection may move the block from 0x300 to 0x310.
extern uint16_t IndexPort;           // base + 0: register number, 0x40 = mode change enable
extern uint16_t DataPort;            // base + 1: data of the selected register
extern uint16_t StatusPort;          // base + 2: bit 0 interrupt pending, bit 5 sample ready
extern uint16_t CaptureDataPort;     // base + 3: four bytes per stereo frame
extern uint16_t IdentificationPort;  // base + 4

constexpr uint16_t kPrimaryBoardBase = 0x300;
constexpr uint16_t kSecondaryBoardBase = 0x310;

extern bool NoBoard;
extern int16_t OutputStep;  // attenuator step InitBoard writes
extern int16_t InputRange;  // -4..3, higher is less sensitive
extern float OutputLevelDb;
extern float OutputFineFactor;    // digital factor (<= 1) on top of the attenuator step
extern float PreviousFineFactor;  // the factor the samples now in the play buffer carry
extern bool ControlLineOn;
extern bool CaptureFormatSet;
extern bool GeneratorRunning;          // DMA channel 3 plays the play buffer (board/playback.h)
extern uint16_t GeneratorSampleCount;  // 16-bit samples of the running signal in the play buffer

// InitBoard programs this rate; the shell sets it from the setup's acquisition settings first.
extern uint16_t InitialSampleRate;

// Where the driver's notices go. The shell points this at the common "Hardware is not present!"
// warning once the toolkit runs; with none installed detection only sets NoBoard.
extern void (*WarnNoHardwareHook)();

void DetectBoard();
void InitBoard();
void CalibrateBoard();
void StartConverters();
void StopConverters();
void SetSampleRate(uint16_t rate);
uint16_t GetSampleRate();  // 0 for a code outside the rate table or without a board
void SetCaptureFormat();
void SetExtendedMode(bool on);
void SetHighPassFilter(bool on);
void SetPlaybackCount(uint16_t count);
void WaitPlaybackPeriod();
void SetInputGain(uint8_t code);
void SetInputBoost(bool on);
void SetInputPad(bool on);
void SetControlLine(bool on);
void SetOutputMuteLeft(bool on);
void SetOutputMuteRight(bool on);
void SetOutputMute(bool on);
void SetOutputAttenuation(uint8_t step);
void SetInputRange(int16_t range);
void SetInputRangePadded(int16_t range);
// True when the pad, gain code and boost registers of both inputs hold the range (-4..3) on the
// normal or the padded ladder; true without a board, where there is nothing to apply.
bool InputRangeApplied(int16_t range, bool padded);
bool InputOverloaded();  // false without a board
void SetOutputLevel(float levelDb);
void ResetBoardLevels();

// Moves the port block to base..base + 4.
void SetBoardBase(uint16_t base);
uint16_t BoardBase();

// A status poll that the board never satisfies would hang the program: polled waits give up after
// this much virtual time (far longer than any playback period at the slowest rate) or this many
// polls if time stands still.
constexpr uint64_t kPollTimeoutUs = 5'000'000;
constexpr uint32_t kPollLimit = 20'000'000;
