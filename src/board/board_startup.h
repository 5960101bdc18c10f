#pragma once
// The board's part of program start: detection, the identification byte, initialisation and
// one capture that lets the converters settle.
#include <cstdint>

// The byte our board answers at base + 4.
constexpr uint8_t kBoardIdentificationValue = 0x56;

extern uint8_t BoardIdentity;  // as read at start-up

// Runs detection through the settling capture; captureMode is the channel mode of the setup's
// acquisition settings. The sample buffers must exist. Leaves NoBoard set when no board answered
// or the identification byte is wrong.
void StartBoard(uint8_t captureMode);
