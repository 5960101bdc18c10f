#pragma once
// The generator and the capture the measurements call: a continuous sine played from the play
// buffer until it is stopped, the MLS played round and round while one period is captured in
// step with it, blocks of one or both inputs, and the scale of a code in volts at the input
// connector. Every one of them starts the generator by the board's one sequence (StartPlayback)
// and tells by its one flag (GeneratorRunning) whether it plays.
#include <cstdint>
#include <vector>

struct SineLoop {
  int32_t samples;  // N, at most the play buffer's 32767 samples
  int32_t periods;  // k whole periods in them
};

// How a continuous sine lays its whole periods into the play buffer.
enum class SineFit : uint8_t {
  // The loop that comes closest to the asked frequency within the whole buffer: the panel's
  // sine, meant to be listened to.
  Closest,
  // The stepped-sine engine's layout, the fewest periods that make a pass of over 500 samples
  // (up to 0.1 % off): a capture in step with the generator starts within a short pass.
  ShortPass,
};
// The loop of SineFit::Closest.
SineLoop GeneratorLoop(uint16_t sampleRate, float frequency);

// What the sine started last plays: k periods in GeneratorSampleCount samples at the rate.
extern float GeneratorPlayedHz;

// Stops whatever plays, puts the board at sampleRate, builds the loop of whole periods of the
// sine table that `fit` gives for `frequency` at the output level as it is set (attenuator and
// fine factor) and starts it. It plays until StopGeneratorSine or F1. Returns the frequency
// played; 0 without a board.
float StartGeneratorSine(uint16_t sampleRate, float frequency, SineFit fit);
// True while the sine StartGeneratorSine started for this rate and frequency plays.
bool GeneratorPlaysSine(uint16_t sampleRate, float frequency);
// A few passes of the playing sine, on which the network on the output settles before anything
// is read.
void SettleGenerator();
// Stops a playing sine at the end of a pass, on silence; nothing when nothing plays.
void StopGeneratorSine();
// F1: stops the generator at once, whatever it plays.
void ModuleF1Service();

// Plays the sequence (bit 0 as +amplitude, 1 as -amplitude) round and round and captures one
// period of `channel` in step with it, after three periods of settling; then stops.
// bits: kMlsLength entries; period: kMlsLength samples on return. The calibration and the
// measurement both take their period this way, so "mls1.cal" and a measurement line up.
void CaptureMlsPeriod(const std::vector<uint8_t>& bits, int16_t amplitude, uint8_t channel,
                      std::vector<int16_t>& period);

// The same for any block of play codes (at most kMaxSineSampleCount, so that the capture fits
// the record buffer), after settlePeriods passes.
void CapturePlayedPeriod(const std::vector<int16_t>& block, uint8_t channel, int settlePeriods,
                         std::vector<int16_t>& period);

// count frames of the capture channel mode (0 A, 1 B, 3 A - B) into out; with `sync` in step
// with the generator's period. count is at most 32000 for one channel.
void CaptureChannel(int32_t count, uint8_t mode, bool sync, std::vector<int16_t>& out);
// count frames of both inputs (at most 16000).
void CaptureBoth(int32_t count, bool sync, std::vector<int16_t>& a, std::vector<int16_t>& b);

// Volts at the input connector for one code on the present input range.
float VoltsPerCode();
// Peak volts of the open generator for the present output level and the whole sine table.
float GeneratorPeakVolts();
