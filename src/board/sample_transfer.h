#pragma once
// Programmed-I/O capture: frames of four bytes (A low, A high, B low, B high) straight from the
// codec into a 64 KiB page of conventional memory.
#include <cstdint>

enum TransferMode : uint8_t {
  kTransferChannelA = 0,
  kTransferChannelB = 1,
  kTransferBoth = 2,        // A then B, 4 bytes per frame
  kTransferDifference = 3,  // A - B, overflow saturates to 32767
};

// Stores lastIndex + 1 frames at page:offset after dropping the first frame and then skip more;
// syncByte != 0 first waits for the codec's playback-period interrupt. Any mode above 3 does
// nothing.
void ReadSamples(uint16_t lastIndex, uint8_t page, uint16_t offset, uint16_t skip, uint8_t syncByte,
                 uint8_t mode);

// Maskable interrupts as the capture leaves them: off for the whole transfer, on again after.
extern bool InterruptsEnabled;
