// Impulse responses in WAV files: every format written is read back at its rate with its
// samples (to the format's resolution), files that are no mono response are refused, and a
// decay made to order keeps its reverberation time in every band through every format.
#include "measurements/rt60/rt60_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measurements/rt60/rt60_analysis.h"
#include "measurements/rt60/rt60_decays.h"

namespace {

struct Format {
  WavSampleFormat format;
  const char* name;
  double resolution;  // of the written samples, scaled to a peak of 0.99
};
constexpr Format kFormats[] = {{WavSampleFormat::Pcm16, "16-bit PCM", 1.0 / 32768},
                               {WavSampleFormat::Pcm24, "24-bit PCM", 1.0 / 8388608},
                               {WavSampleFormat::Pcm32, "32-bit PCM", 1e-9},
                               {WavSampleFormat::Float32, "float", 0.0}};

TEST(Rt60Wav, EveryFormatComesBackAtItsRate) {
  ASSERT_TRUE(WavFilesSupported());
  for (uint32_t rate : {8000u, 12800u, 44100u, 96000u}) {
    WavImpulse in;
    in.sampleRate = rate;
    for (int i = 0; i < 3000; ++i)
      in.samples.push_back(0.5 * std::sin(i * 0.01) * std::exp(-i * 1e-3));
    in.samples[10] = -0.75;
    for (const Format& f : kFormats) {
      SCOPED_TRACE(testing::Message() << f.name << " at " << rate << " Hz");
      const std::vector<uint8_t> bytes = EncodeWavImpulse(in, f.format);
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
      WavImpulse out;
      const FileCheck check = DecodeWavImpulse(bytes, out);
      ASSERT_TRUE(check) << check.reason;
      EXPECT_EQ(out.sampleRate, rate);
      ASSERT_EQ(out.samples.size(), in.samples.size());
      // PCM is scaled to a peak of 0.99, float is kept as it is.
      const double scale = f.format == WavSampleFormat::Float32 ? 1.0 : 0.99 / 0.75;
      double worst = 0;
      for (size_t i = 0; i < in.samples.size(); ++i)
        worst = std::max(worst, std::fabs(out.samples[i] - in.samples[i] * scale));
      // Float to the float's own precision; PCM to two steps (libsndfile writes full scale as
      // 2^(n-1) - 1 and reads it back over 2^(n-1)).
      EXPECT_LE(worst, f.format == WavSampleFormat::Float32 ? 1e-7 : 2 * f.resolution);
    }
  }
}

TEST(Rt60Wav, WhatIsNoMonoResponseIsRefused) {
  WavImpulse none;
  EXPECT_TRUE(EncodeWavImpulse(none, WavSampleFormat::Pcm16).empty());
  const std::vector<uint8_t> text = {'R', 'I', 'F', 'F', 'x', 'y'};
  WavImpulse out;
  EXPECT_FALSE(DecodeWavImpulse(text, out));
  // Two channels: the same header with the channel count (offset 22) and block align (32)
  // doubled.
  WavImpulse in{48000, std::vector<double>(100, 0.25)};
  std::vector<uint8_t> stereo = EncodeWavImpulse(in, WavSampleFormat::Pcm16);
  ASSERT_EQ(stereo[22], 1);
  stereo[22] = 2;
  stereo[32] = 4;
  stereo[28] = uint8_t(48000 * 4 & 0xFF), stereo[29] = uint8_t(48000 * 4 >> 8 & 0xFF),
  stereo[30] = uint8_t(48000 * 4 >> 16);
  const FileCheck check = DecodeWavImpulse(stereo, out);
  EXPECT_FALSE(check);
  EXPECT_EQ(check.reason, "a WAV file of 2 channels; an impulse response is one");
  EXPECT_TRUE(out.samples.empty());
}

// An exact decay of T60 0.9 s, 3 s at 44.1 kHz, through each format: T30 within 1 % in every
// octave band and every third-octave band from 100 Hz. 16-bit PCM puts a floor about 100 dB down,
// which the analysis stops at.
TEST(Rt60Wav, ADecayWrittenAsWavKeepsItsReverberationTime) {
  const WavImpulse in{44100, rt60_testing::DecayingModes(44100, 3.0, 0.9)};
  for (const Format& f : kFormats) {
    WavImpulse out;
    ASSERT_TRUE(DecodeWavImpulse(EncodeWavImpulse(in, f.format), out));
    for (Rt60Bands bands : {Rt60Bands::Octave, Rt60Bands::Third}) {
      const Rt60Result r = AnalyseRt60(out.samples, out.sampleRate, bands);
      ASSERT_EQ(r.band.size(), Rt60Centres(bands, 44100).size());
      for (const Rt60Band& b : r.band) {
        if (bands == Rt60Bands::Third && b.centreHz < 100) continue;
        SCOPED_TRACE(testing::Message() << f.name << ", band " << b.centreHz);
        ASSERT_TRUE(b.t30.valid);
        EXPECT_NEAR(b.t30.seconds, 0.9, 0.01 * 0.9);
      }
    }
  }
}

}  // namespace
