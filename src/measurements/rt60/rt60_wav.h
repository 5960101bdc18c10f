#pragma once
// Impulse responses as WAV files, through libsndfile on the bytes the file kit reads and
// writes: read mono files of 16, 24 or 32-bit PCM or 32/64-bit float at any rate; written in
// the format asked for. PCM holds -1 to 1, so a response is written to PCM scaled to a peak of
// 0.99 (the times and ratios do not depend on its scale); float keeps its values.
#include <cstdint>
#include <vector>

#include "modules/files/file_kit.h"

enum class WavSampleFormat : uint8_t { Pcm16, Pcm24, Pcm32, Float32 };

struct WavImpulse {
  uint32_t sampleRate = 0;
  std::vector<double> samples;
};

// False in a build without libsndfile; then every WAV file is refused with a reason that says so.
bool WavFilesSupported();
FileCheck DecodeWavImpulse(const std::vector<uint8_t>& bytes, WavImpulse& impulse);
// Empty when it cannot be encoded (no samples, no rate, or no libsndfile).
std::vector<uint8_t> EncodeWavImpulse(const WavImpulse& impulse, WavSampleFormat format);
