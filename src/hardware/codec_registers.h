#pragma once
// The CS4231-family codec as the board wires it: its five ports, its indexed registers I0-I31
// with their power-on values, and every bit of them the board tests or sets.
#include <array>
#include <cstdint>

namespace hardware::codec {

// Ports, as offsets from the board's base address.
constexpr int kIndexPort = 0;        // register index and its two flags
constexpr int kDataPort = 1;         // the indexed register
constexpr int kStatusPort = 2;       // status; any write acknowledges the interrupts
constexpr int kCaptureDataPort = 3;  // the bytes of the captured frame, one after the other
constexpr int kIdentityPort = 4;     // the board's identification byte

// Index port.
constexpr uint8_t kIndexBits = 0x1F;               // the register, I0-I31
constexpr uint8_t kTransferRequestDisable = 0x20;  // TRD
constexpr uint8_t kModeChange = 0x40;              // MCE: clock and formats may change

// Status port.
constexpr uint8_t kStatusInterrupt = 0x01;     // INT: a playback or timer interrupt is pending
constexpr uint8_t kStatusSampleError = 0x10;   // SER: an underrun or overrun since I11 was read
constexpr uint8_t kStatusCaptureReady = 0x20;  // CRDY: a frame waits at the capture data port

// The indexed registers the board gives a meaning.
constexpr int kLeftInput = 0;       // I0: left ADC input gain and boost
constexpr int kRightInput = 1;      // I1: right ADC input gain and boost
constexpr int kLeftAux1 = 2;        // I2-I5: the auxiliary inputs, not wired
constexpr int kRightAux1 = 3;       //
constexpr int kLeftAux2 = 4;        //
constexpr int kRightAux2 = 5;       //
constexpr int kLeftOutput = 6;      // I6: left DAC attenuation and mute, the generator's level
constexpr int kRightOutput = 7;     // I7: right DAC attenuation and mute, not wired
constexpr int kDataFormat = 8;      // I8: sample rate and playback format (mode change only)
constexpr int kInterface = 9;       // I9: playback and capture enables, PIO, auto-calibration
constexpr int kPinControl = 10;     // I10: the output pins; one switches the input attenuator
constexpr int kErrorStatus = 11;    // I11: overrange codes, calibration busy, under- and overrun
constexpr int kModeId = 12;         // I12: mode 2 and the codec's identification
constexpr int kPlayUpper = 14;      // I14: playback period count, high byte
constexpr int kPlayLower = 15;      // I15: playback period count, low byte; loads the count
constexpr int kFeature2 = 17;       // I17: the capture high-pass filter
constexpr int kLeftLine = 18;       // I18, I19: the line inputs, not wired
constexpr int kRightLine = 19;      //
constexpr int kFeatureStatus = 24;  // I24: which interrupt is pending
constexpr int kVersion = 25;        // I25: chip version, read-only
constexpr int kMonoControl = 26;    // I26: mono input and output, not wired
constexpr int kReserved27 = 27;     // I27: no function; keeps what it was given
constexpr int kCaptureFormat = 28;  // I28: capture format (mode change only)

// Mode 1 reaches I0-I15 only: the index's top bit is ignored.
constexpr uint8_t kMode1IndexBits = 0x0F;

// I0, I1.
constexpr uint8_t kInputGainBits = 0x0F;  // 1.5 dB steps of input gain
constexpr uint8_t kInputBoost = 0x20;     // the +20 dB microphone boost

// I2-I5, I18, I19, I26: the unwired inputs start muted.
constexpr uint8_t kInputMute = 0x80;

// I6, I7.
constexpr uint8_t kOutputAttenuationBits = 0x3F;  // 1.5 dB steps from full scale
constexpr uint8_t kOutputMute = 0x80;
constexpr uint8_t kOutputWritableBits = 0xBF;  // bit 6 does not exist and reads 0

// I8, I28: a rate code in the low nibble, the format in the high one.
constexpr uint8_t kRateCodeBits = 0x0F;
constexpr uint8_t kFormatBits = 0xF0;
constexpr uint8_t kStereo = 0x10;          // S/M: two channels per sample
constexpr uint8_t kCodingBits = 0x60;      // FMT0 and C/L together
constexpr uint8_t kLinear8 = 0x00;         // coding: 8-bit unsigned linear
constexpr uint8_t kLinear16 = 0x40;        // coding: 16-bit signed little-endian linear
constexpr uint8_t kSixteenBitWide = 0x40;  // FMT0: two bytes a channel

// I9.
constexpr uint8_t kPlaybackEnable = 0x01;  // PEN
constexpr uint8_t kCaptureEnable = 0x02;   // CEN
constexpr uint8_t kAutoCalibrate = 0x08;   // ACAL: calibrate when mode change ends
constexpr uint8_t kPlaybackPio = 0x40;     // PPIO: playback by programmed I/O, not DMA
constexpr uint8_t kCapturePio = 0x80;      // CPIO: capture by programmed I/O, not DMA
// Outside mode change only the two enables take a write.
constexpr uint8_t kEnableBits = kPlaybackEnable | kCaptureEnable;

// I10.
constexpr uint8_t kPadOut = 0x80;  // XCTL1 set: the input attenuator is out

// I11.
constexpr int kOverrangeShift = 2;            // channel c's code sits at bits 2c, 2c + 1
constexpr uint8_t kOverrangeCodeBits = 0x03;  // one channel's code
constexpr uint8_t kCalibrationBusy = 0x20;    // ACI
constexpr uint8_t kPlaybackUnderrun = 0x40;   // PUR
constexpr uint8_t kCaptureOverrun = 0x80;     // COR

// I12.
constexpr uint8_t kMode2 = 0x40;
constexpr uint8_t kCodecId = 0x8A;  // the identification bits; they read so at power-on

// I17.
constexpr uint8_t kHighPass = 0x01;  // HPF: takes the converter's DC offset out

// I24: bits 4-6 are the pending interrupts (capture's, bit 5, is never raised: capture runs by
// programmed I/O), cleared by writing 0 to them; the others are kept.
constexpr uint8_t kPlaybackIrq = 0x10;  // PI
constexpr uint8_t kTimerIrq = 0x40;     // TI
constexpr uint8_t kFeatureStatusKeptBits = 0x8F;

// I25.
constexpr uint8_t kVersionId = 0xA0;

// I0-I31 at power-on: unwired inputs and the outputs muted, auto-calibration requested, mode 1.
constexpr std::array<uint8_t, 32> kPowerOn = [] {
  std::array<uint8_t, 32> r{};
  r[kLeftAux1] = r[kRightAux1] = r[kLeftAux2] = r[kRightAux2] = kInputMute;
  r[kLeftOutput] = r[kRightOutput] = kOutputMute;
  r[kInterface] = kAutoCalibrate;
  r[kModeId] = kCodecId;
  r[kLeftLine] = r[kRightLine] = kInputMute;
  r[kVersion] = kVersionId;
  r[kMonoControl] = kInputMute;
  r[kReserved27] = 0x80;
  return r;
}();

// Rates of the board's two crystals for each rate code of I8; 0 marks a code whose divider the
// board does not provide (the codec then runs at kFastestRate).
constexpr std::array<uint32_t, 16> kRateOfCode = {1600, 6400, 3200, 12800, 0, 0, 0, 25600,
                                                  0,    0,    0,    51200, 0, 0, 0, 0};
constexpr uint32_t kFastestRate = 51200;

// Bytes of one sample in a format (the high nibble of I8 or I28).
constexpr int BytesPerSample(uint8_t format) {
  const int bytes = (format & kSixteenBitWide) ? 2 : 1;
  return (format & kStereo) ? bytes * 2 : bytes;
}

// The generator channel of a play sample in the given format (left of a stereo pair).
// Companded formats are not wired to the DAC model and play silence.
inline int16_t DecodeSample(uint8_t format, const uint8_t* bytes) {
  switch (format & kCodingBits) {
    case kLinear16:
      return int16_t(bytes[0] | (bytes[1] << 8));
    case kLinear8:
      return int16_t((int(bytes[0]) - 128) * 256);
    default:
      return 0;
  }
}

}  // namespace hardware::codec
