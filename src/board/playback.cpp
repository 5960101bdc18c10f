/*
 * Loops the play buffer through DMA channel 3, sets the codec's period counter and the shared
 * generator variables to match, and stops either at once or during silence.
 */
#include "board/playback.h"

#include <cstring>

#include "board/board_registers.h"
#include "board/dma.h"
#include "board/sample_buffers.h"
#include "machine/clock.h"
#include "machine/memory.h"

namespace {
constexpr uint8_t kPlayAutoInitialise = 0x58;  // single, auto-initialise, memory to device
}

void StartPlayback(int32_t samples) {
  // The DMA count is the length in bytes less one: 1024 samples give 2047, or 0x07FF. More than
  // 32768 samples do not fit.
  const auto lastByte = static_cast<uint16_t>(2 * samples - 1);
  DmaSetMode(kGeneratorDmaChannel, kPlayAutoInitialise);
  DmaSetPage(kGeneratorDmaChannel, PlayPage);
  DmaSetAddress(kGeneratorDmaChannel, 0, 0);
  DmaSetCount(kGeneratorDmaChannel, static_cast<uint8_t>(lastByte & 0xFF),
              static_cast<uint8_t>(lastByte >> 8));
  SetPlaybackCount(static_cast<uint16_t>(samples - 1));  // one interrupt per pass of the buffer
  GeneratorSampleCount = static_cast<uint16_t>(samples);
  GeneratorRunning = true;
  DmaUnmask(kGeneratorDmaChannel);
}

void StopPlayback() {
  DmaMask(kGeneratorDmaChannel);
  GeneratorRunning = false;
  DmaSetMode(kGeneratorDmaChannel, 0);
}

void StopPlaybackAfterPass() {
  const int32_t n = GeneratorSampleCount;
  const uint32_t half = static_cast<uint32_t>(n) >> 1;
  machine::Clock& clock = machine::TheClock();
  uint64_t deadline = clock.NowUs() + kPollTimeoutUs;
  // The count runs down from 2n - 1: with n = 1024, fewer than 512 of 2048 bytes remain, so the
  // half zeroed next has already played.
  while (DmaReadCount(kGeneratorDmaChannel) >= half && clock.NowUs() < deadline) {
  }
  std::memset(machine::TheMemory().At(PlayBuffer), 0, static_cast<size_t>(n));
  deadline = clock.NowUs() + kPollTimeoutUs;
  // The reload at the wrap lifts the count above half again, which shows the silent part is
  // playing.
  while (DmaReadCount(kGeneratorDmaChannel) <= half && clock.NowUs() < deadline) {
  }
  StopPlayback();
}
