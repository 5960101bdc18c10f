#pragma once
// What the oscilloscope and the FFT analysis share: a generator sine that keeps playing while
// they capture, blocks of one or both inputs taken from the codec, and the scale of a code in
// volts at the input connector.
#include <cstdint>
#include <vector>

// Starts the generator on a sine of about `hz` (whole periods in the play buffer, so its exact
// frequency is given back) at the present output level; it plays until StopGeneratorSine.
float StartGeneratorSine(float hz);
void StopGeneratorSine();
bool GeneratorSinePlaying();

// count frames of the capture channel mode (0 A, 1 B, 3 A - B) into out; with `sync` in step
// with the generator's period. count is at most 32000 for one channel.
void CaptureChannel(int32_t count, uint8_t mode, bool sync, std::vector<int16_t>& out);
// count frames of both inputs (at most 16000).
void CaptureBoth(int32_t count, bool sync, std::vector<int16_t>& a, std::vector<int16_t>& b);

// Volts at the input connector for one code on the present input range.
float VoltsPerCode();
// Peak volts of the open generator for the present output level and the whole sine table.
float GeneratorPeakVolts();
