#pragma once
// The analogue figures of our board that the driver relies on but cannot read from a register.
// The nominal scale of the sine analysis and its latency compensation are built from them; a
// measured level calibration replaces the scale later, the latency stays a property of the codec.
#include <cstdint>

// DAC: a full-scale play sample (32768) gives 1.0 V peak open-circuit at attenuator step 8.
constexpr double kDacFullScaleVolts = 1.0;
// ADC: 2.0 V peak at the input reads full scale (32768) on range 0.
constexpr double kAdcFullScaleVolts = 2.0;
// The codec's output reaches the inputs this many sample periods after the sample left the
// play buffer at the same instant a capture frame is taken.
constexpr int32_t kCodecLatencySamples = 8;
// Series resistance between the generator and the device in the internal wiring, ohms.
constexpr double kInternalSourceOhms = 100.1;
