#pragma once
// The generator: DMA channel 3 plays the first samples of the play buffer round and round into
// the codec, whose playback-period interrupt comes once per pass. Every sound the program makes
// (the stepped sine, the continuous sine, the MLS) is started here, by this one sequence, and
// stopped here.
#include <cstdint>

constexpr uint8_t kGeneratorDmaChannel = 3;

// Channel 3 in single, auto-initialise, memory-to-device mode over 2 x samples bytes from the
// start of the play buffer, the codec's period counter at one pass, then the channel unmasked.
// The samples must be in the buffer already. GeneratorRunning and GeneratorSampleCount then say
// what plays, so that SetOutputLevel rescales it in place.
void StartPlayback(int32_t samples);

// Masks the channel at once, wherever the pass stands, and resets its mode.
void StopPlayback();

// Lets the sine finish its last whole pass and masks the channel while it plays silence, so the
// device under test sees no click: waits for the last quarter of the buffer, zeroes its first
// half, waits for the wrap into it, then stops.
void StopPlaybackAfterPass();
