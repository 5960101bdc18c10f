#include "board/sample_transfer.h"

#include "board/board_registers.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"

bool InterruptsEnabled = true;

namespace {

using machine::In;
using machine::Out;

constexpr uint8_t kInterruptPending = 0x01;
constexpr uint8_t kSampleReady = 0x20;

// A status bit that never comes would freeze the machine with interrupts off; give up instead
// and leave what was stored so far.
bool WaitStatus(uint8_t bit) {
  machine::Clock& clock = machine::TheClock();
  uint64_t deadline = 0;
  for (uint32_t polls = 0; polls < kPollLimit; ++polls) {
    if (In(StatusPort) & bit) return true;
    if (polls == 0) {
      deadline = clock.NowUs() + kPollTimeoutUs;
    } else if ((polls & 0xFF) == 0xFF && clock.NowUs() > deadline) {
      return false;
    }
  }
  return false;
}

}  // namespace

void ReadSamples(uint16_t lastIndex, uint8_t page, uint16_t offset, uint16_t skip, uint8_t syncByte,
                 uint8_t mode) {
  if (NoBoard) return;
  if (mode > kTransferDifference) return;
  const uint32_t bytesPerFrame = mode == kTransferBoth ? 4 : 2;
  uint8_t* pageBase = machine::TheMemory().At(static_cast<uint32_t>(page) << 16);

  InterruptsEnabled = false;
  bool alive = true;
  if (syncByte != 0) {
    Out(StatusPort, syncByte);
    alive = WaitStatus(kInterruptPending);
  }
  for (int i = 0; i < 4; ++i) (void)In(CaptureDataPort);  // the frame in flight is stale

  // The position wraps within the page, so a block that runs past 64 KiB cannot leave it.
  uint16_t position = offset;
  uint32_t stored = 0;
  const uint32_t wanted = static_cast<uint32_t>(lastIndex) + 1;
  while (alive && stored < wanted) {
    if (!WaitStatus(kSampleReady)) break;
    uint8_t aLow = In(CaptureDataPort);
    uint8_t aHigh = In(CaptureDataPort);
    uint8_t bLow = In(CaptureDataPort);
    uint8_t bHigh = In(CaptureDataPort);
    int16_t a = static_cast<int16_t>(aLow | (aHigh << 8));
    int16_t b = static_cast<int16_t>(bLow | (bHigh << 8));
    uint16_t word;
    switch (mode) {
      case kTransferChannelA:
        word = static_cast<uint16_t>(a);
        break;
      case kTransferChannelB:
        word = static_cast<uint16_t>(b);
        break;
      case kTransferBoth:
        word = static_cast<uint16_t>(a);
        break;
      default: {
        int32_t d = static_cast<int32_t>(a) - b;
        // Overload is marked by the positive limit in both directions.
        word = static_cast<uint16_t>(d > 32767 || d < -32768 ? 32767 : d);
        break;
      }
    }
    pageBase[position] = static_cast<uint8_t>(word);
    pageBase[static_cast<uint16_t>(position + 1)] = static_cast<uint8_t>(word >> 8);
    if (mode == kTransferBoth) {
      pageBase[static_cast<uint16_t>(position + 2)] = bLow;
      pageBase[static_cast<uint16_t>(position + 3)] = bHigh;
    }
    position = static_cast<uint16_t>(position + bytesPerFrame);
    if (skip > 0) {
      position = static_cast<uint16_t>(position - bytesPerFrame);
      --skip;
      continue;
    }
    ++stored;
  }
  InterruptsEnabled = true;
}
