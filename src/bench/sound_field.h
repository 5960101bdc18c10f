#pragma once
// A sound field at the microphone on input A that the generator has no part in: a steady tone,
// pink or white noise, or a tone switched on for burst_ms in every period_ms. Its level is the
// sound pressure level at the microphone, its volts those of a microphone of the given
// sensitivity. Noise is one long period laid out in frequency from the seed, so a field with the
// same settings gives the same volts at the same moment on every run.
#include <cstdint>
#include <vector>

#include "hardware/analog/analog_load.h"

namespace bench {

enum class FieldKind { Tone, Pink, White, Burst };

struct FieldConfig {
  FieldKind kind = FieldKind::Pink;
  double frequency = 1000.0;  // Hz, of the tone and the burst
  double level = 94.0;        // dB SPL: of the tone (while it sounds) or of the noise, rms
  double burstMs = 200.0;     // how long each burst sounds
  double periodMs = 2000.0;   // from the start of one burst to the next
  double sensitivity = 12.5;  // mV/Pa of the microphone
  uint32_t seed = 1;
};

// 20 uPa, the reference of sound pressure levels.
constexpr double kReferencePascal = 20e-6;
// The band the noise fills, cut at 0.45 of the rate where that is lower.
constexpr double kFieldLowestHz = 20.0;
constexpr double kFieldHighestHz = 20000.0;
// Frames in the period of the noise: about 2.7 s at 48 kHz.
constexpr uint32_t kFieldNoiseFrames = 1u << 17;

// Rms volts of a level in dB SPL at a microphone of mvPerPa.
double FieldVolts(double levelDb, double mvPerPa);

class SoundField : public hardware::AmbientSignal {
 public:
  explicit SoundField(const FieldConfig& config = {}) : config_(config) {}
  void Configure(const FieldConfig& config);
  const FieldConfig& Config() const { return config_; }

  double VoltsAt(double atSec, uint32_t rate) const override;
  double PeakVolts(uint32_t rate) const override;

 private:
  // The noise's period at a rate, built at the first frame at that rate (the codec asks from
  // its one thread).
  const std::vector<double>& NoiseAt(uint32_t rate) const;

  FieldConfig config_;
  mutable uint32_t noiseRate_ = 0;
  mutable std::vector<double> noise_;
  mutable double noisePeak_ = 0.0;
};

}  // namespace bench
