// The board's sample clock on the machine's timeline: when it runs and calibrates, and what each
// sample period does, from the DMA's play sample through the codec's pipeline to the captured
// frame. A tick's steps run millions of times in a sweep; they are inline so that the compiler
// folds them into ProcessTick.
#include <algorithm>
#include <cmath>

#include "hardware/adc_codes.h"
#include "hardware/measurement_board.h"

namespace hardware {

using namespace codec;

uint64_t MeasurementBoard::NextRequestUs() {
  if (!running_ || !(regs_[kInterface] & kPlaybackEnable)) return UINT64_MAX;
  return nextTickUs_;
}

void MeasurementBoard::RunTicks(uint64_t untilUs) {
  for (;;) {
    if (calibrating_) {
      if (calibrationEndUs_ > untilUs) return;
      calibrating_ = false;
      statusChanged_ = true;
      const uint64_t end = calibrationEndUs_;
      if ((regs_[kInterface] & kEnableBits) && !mce_) {
        running_ = true;
        StartTimeline(end);
      }
    }
    if (!running_ || nextTickUs_ > untilUs) return;
    // A frame followed by another within this run is overwritten before anyone can read it;
    // so is every frame before the last one due, and those ticks may go in bulk.
    const uint64_t following = sampleClock_.TickUs(serial_ + 2);
    if (following <= untilUs &&
        SkipUnreadTicks(sampleClock_.LastTickBy(untilUs) - 1 - serial_) > 0) {
      nextTickUs_ = sampleClock_.TickUs(serial_ + 1);
      continue;
    }
    ProcessTick(following <= untilUs);
    nextTickUs_ = following;
  }
}

void MeasurementBoard::UpdateRunning() {
  const bool want = (regs_[kInterface] & kEnableBits) && !mce_ && !calibrating_;
  if (want == running_) return;
  const uint64_t now = clock_.NowUs();
  running_ = want;
  if (want)
    StartTimeline(now);
  else
    StopTimeline(now);
  statusChanged_ = true;
}

void MeasurementBoard::StartTimeline(uint64_t nowUs) {
  DropAhead();
  sampleClock_.SetRate(SampleRate());
  sampleClock_.Start(nowUs, serial_);
  nextTickUs_ = sampleClock_.TickUs(serial_ + 1);
  path_.SetSampleRate(sampleClock_.Rate());
  if (external_) external_->Start(sampleClock_.Rate());
}

void MeasurementBoard::StopTimeline(uint64_t nowUs) {
  DropAhead();
  if (external_) external_->Stop();
  // The DAC falls silent now; changes still inside the codec's pipeline never reach the output.
  const double now = double(nowUs) * 1e-6;
  while (!pipeline_.empty() && pipeline_.front().signal.startSec <= now) SwitchToNextSignal();
  pipeline_.clear();
  followPos_ = 0;
  if (!path_.Playing().silent) {
    Stimulus silence;
    silence.startSec = now;
    silence.voltsPerCode = CurrentVoltsPerCode();
    path_.Switch(std::move(silence), now, sampleClock_.Seconds(serial_));
  }
}

void MeasurementBoard::StartCalibration(uint64_t nowUs) {
  calibrating_ = true;
  const uint32_t rate = SampleRate();
  calibrationEndUs_ = nowUs + (uint64_t(kCalibrationSamples) * 1000000 + rate - 1) / rate;
  statusChanged_ = true;
}

// ---------------------------------------------------------------------------------------------
// One sample period.

void MeasurementBoard::ProcessTick(bool frameUnread) {
  steady_.left = 0;  // its DMA transfer, play count and frame are no longer where it began
  ++serial_;
  const uint8_t iface = regs_[kInterface];
  PlayedSample played;
  if (PlaybackByDma(iface)) played = FetchPlaySample();
  if (external_) {
    ExchangeWithDevice(played, iface);
    return;
  }
  FollowPlayback(played);
  SwitchDueSignals();
  if (CaptureByIo(iface)) {
    if (frameUnread)
      SkipFrame();
    else
      CaptureFrame();
  }
}

[[gnu::always_inline]] inline MeasurementBoard::PlayedSample MeasurementBoard::FetchPlaySample() {
  PlayedSample played;
  const uint8_t format = regs_[kDataFormat] & kFormatBits;
  played.bytes = BytesPerSample(format);
  int moved = 0;
  const uint32_t packed =
      dma_.TransferPackedFromMemory(kBoardDmaChannel, played.bytes, moved, played.physical);
  if (moved != played.bytes) {
    errorLatch_ |= kPlaybackUnderrun;
    return played;
  }
  const uint8_t bytes[2] = {uint8_t(packed), uint8_t(packed >> 8)};
  played.code = DecodeSample(format, bytes);
  played.delivered = true;
  if (playCounter_ == 0) {
    playbackInterrupt_ = true;
    statusChanged_ = true;
    playCounter_ = uint16_t(regs_[kPlayUpper] << 8 | regs_[kPlayLower]);
  } else {
    --playCounter_;
  }
  return played;
}

inline void MeasurementBoard::FollowPlayback(const PlayedSample& played) {
  // Does the signal still follow the block we predicted? If not, a new steady state begins.
  const Stimulus& latest = Latest();
  const int16_t expected = latest.silent ? 0 : latest.block[followPos_];
  if (played.code != expected) SignalChanged(played);
  const Stimulus& now = Latest();
  if (!now.silent && ++followPos_ == now.block.size()) followPos_ = 0;
}

void MeasurementBoard::SignalChanged(const PlayedSample& played) {
  if (played.delivered) {
    Schedule(serial_, SnapshotSignal(serial_, played.physical, played.bytes));
    return;
  }
  Stimulus silence;
  silence.startSec = sampleClock_.Seconds(serial_ + kCodecLatencySamples);
  silence.voltsPerCode = CurrentVoltsPerCode();
  Schedule(serial_, std::move(silence));
}

inline void MeasurementBoard::SwitchDueSignals() {
  while (!pipeline_.empty() && pipeline_.front().dueTick <= serial_) SwitchToNextSignal();
}

// Frames ahead are made only for a capture loop's polls (BeginSteady): other ticks, such as those
// of a program that polls a count while capture runs, are followed too soon by a drop.
[[gnu::always_inline]] inline void MeasurementBoard::CaptureFrame() {
  if (ahead_.Pending() && ahead_.transient && serial_ != ahead_.serial + ahead_.pos) DropAhead();
  if (ahead_.Pending())
    TakeAhead();
  else
    StoreFrame(path_.Frame(sampleClock_.Seconds(serial_)));
}

void MeasurementBoard::ExchangeWithDevice(const PlayedSample& played, uint8_t iface) {
  // The device keeps its own time for the converters' delay; the DAC plays what came now. The
  // card's full scale is the loudest the DAC gives (a full code at step 0), so no output level
  // clips it; its inputs' full scale is that of range 0.
  const double fullScaleVolts = 32768.0 * front_.OutputVoltsPerCode(0);
  const double out = played.delivered ? played.code * CurrentVoltsPerCode() / fullScaleVolts : 0.0;
  const std::array<double, 2> in = external_->Exchange(out);
  if (CaptureByIo(iface)) StoreFrame({in[0] * kAdcFullScaleVolts, in[1] * kAdcFullScaleVolts});
}

[[gnu::always_inline]] inline void MeasurementBoard::StoreFrame(
    const std::array<double, 2>& volts) {
  lastVolts_ = volts;
  const bool highPass = regs_[kFeature2] & kHighPass;
  const int16_t a = int16_t(InputCodes(0, volts[0], highPass));
  const int16_t b = int16_t(InputCodes(1, volts[1], highPass));
  if (captureReady_) errorLatch_ |= kCaptureOverrun;
  const uint8_t format = regs_[kCaptureFormat] & kFormatBits;
  if (format & kSixteenBitWide) {
    frame_ = {uint8_t(a & 0xFF), uint8_t(uint16_t(a) >> 8), uint8_t(b & 0xFF),
              uint8_t(uint16_t(b) >> 8)};
  } else {
    frame_ = {uint8_t((a >> 8) + 128), uint8_t((b >> 8) + 128), 0, 0};
  }
  frameBytes_ = BytesPerSample(format);
  framePos_ = 0;
  captureReady_ = true;
  statusChanged_ = true;
}

// A frame nobody reads still leaves its overrange code in I11, an overrun when the one before
// was not read either, and its draws from the noise sequence; everything else about it is lost.
inline void MeasurementBoard::SkipFrame() {
  if (!FrameSurelyInRange()) {
    CaptureFrame();
    return;
  }
  // A transient's next frame is two periods on from its last: its block no longer holds.
  if (ahead_.transient) DropAhead();
  path_.SkipFrame();
  if (ahead_.Pending()) {
    noiseState_ = ahead_.noise[ahead_.pos++];
  } else {
    for (int c = 0; c < 2; ++c)
      if (noiseCodes_[c] > 0) noiseState_ = NextNoise(noiseState_);
  }
  if (captureReady_) errorLatch_ |= kCaptureOverrun;
  captureReady_ = true;
  statusChanged_ = true;
}

void MeasurementBoard::UpdateMaxCodes() {
  const bool highPass = regs_[kFeature2] & kHighPass;
  for (int c = 0; c < 2; ++c) {
    // The margin covers the rounding of the sums that make a code.
    const double peak =
        (path_.PeakVolts(c) * std::fabs(codesPerVolt_[c]) +
         (highPass ? 0.0 : std::fabs(front_.DcOffsetCodes(c))) + noiseCodes_[c] * NoisePeak()) *
        (1 + 1e-9);
    maxCode_[c] = OverrangeCode(peak);
  }
  rangeValid_ = true;
  rangeVersion_ = path_.PeakVersion();
}

inline double MeasurementBoard::InputCodes(int channel, double volts, bool highPass) {
  double x = volts * codesPerVolt_[channel];
  // The high-pass filter takes out the converter's DC offset.
  if (!highPass) x += front_.DcOffsetCodes(channel);
  if (noiseCodes_[channel] > 0) {
    noiseState_ = NextNoise(noiseState_);
    x += noiseCodes_[channel] * noiseTable_[noiseState_ >> kNoiseIndexShift];
  }
  errorLatch_ = uint8_t(errorLatch_ | (OverrangeCode(x) << (kOverrangeShift * channel)));
  return RoundToCode(x);
}

// ---------------------------------------------------------------------------------------------
// The signal the DAC plays

Stimulus MeasurementBoard::SnapshotSignal(int64_t tick, uint32_t physical, int bytesPerSample) {
  // From this sample on, the DAC is expected to play the DMA buffer as memory holds it now,
  // round and round.
  const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
  const uint32_t base = dma_.BasePhysical(kBoardDmaChannel);
  uint32_t length = uint32_t(ch.baseCount) + 1;
  const uint32_t offset = (physical - base) & 0xFFFF;
  if (!ch.AutoInit() || offset >= length) {
    // A single pass: predict the rest of it as one period; the end shows up as a change.
    length = std::max<uint32_t>(length, offset + uint32_t(bytesPerSample));
  }
  const size_t count = std::max<size_t>(1, length / uint32_t(bytesPerSample));
  Stimulus s;
  s.startSec = sampleClock_.Seconds(tick + kCodecLatencySamples);
  s.voltsPerCode = CurrentVoltsPerCode();
  s.block.resize(count);
  const uint8_t format = regs_[kDataFormat] & kFormatBits;
  bool any = false;
  if (bytesPerSample == 2 && (format & kCodingBits) == kLinear16 && length == 2 * count &&
      offset % 2 == 0 && (base & 0xFFFF) + length <= 0x10000) {
    // The common buffer, 16-bit mono inside one page: its words from offset on, then the rest.
    const uint8_t* memory = memory_.At(base);
    size_t i = 0;
    int16_t seen = 0;
    auto words = [&](uint32_t from, uint32_t to) {
      for (uint32_t at = from; at < to; at += 2, ++i) {
        s.block[i] = int16_t(memory[at] | (memory[at + 1] << 8));
        seen = int16_t(seen | s.block[i]);
      }
    };
    words(offset, length);
    words(0, offset);
    any = seen != 0;
  } else {
    uint32_t at = offset % length;  // stepped on and wrapped by hand: no division per byte
    for (size_t i = 0; i < count; ++i) {
      uint8_t bytes[4];
      for (int k = 0; k < bytesPerSample; ++k) {
        // The 8-bit controller wraps within its 64 KiB page.
        bytes[k] = *memory_.At((base & 0xFF0000) | ((base + at) & 0xFFFF));
        if (++at == length) at = 0;
      }
      s.block[i] = DecodeSample(format, bytes);
      any |= s.block[i] != 0;
    }
  }
  s.silent = !any;
  if (s.silent) s.block.assign(1, 0);
  return s;
}

void MeasurementBoard::SwitchToNextSignal() {
  DropAhead();
  Stimulus next = std::move(pipeline_.front().signal);
  pipeline_.pop_front();
  const double at = next.startSec;
  path_.Switch(std::move(next), at, sampleClock_.Seconds(serial_));
}

void MeasurementBoard::Schedule(int64_t tick, Stimulus&& signal) {
  pipeline_.push_back({tick + kCodecLatencySamples, std::move(signal)});
  followPos_ = 0;
}

void MeasurementBoard::RestartLatestWithNewGain() {
  DropAhead();
  const Stimulus& latest = Latest();
  if (latest.silent || !running_) {
    // Nothing plays that the new level could disturb: it simply holds from now on.
    if (pipeline_.empty())
      path_.SetGain(CurrentVoltsPerCode());
    else
      pipeline_.back().signal.voltsPerCode = CurrentVoltsPerCode();
    return;
  }
  // The new gain applies from the next sample on: the same block, rotated to start there.
  Stimulus s;
  s.startSec = sampleClock_.Seconds(serial_ + 1 + kCodecLatencySamples);
  s.voltsPerCode = CurrentVoltsPerCode();
  const size_t n = latest.block.size();
  s.block.resize(n);
  for (size_t i = 0; i < n; ++i) s.block[i] = latest.block[(followPos_ + i) % n];
  s.silent = false;
  Schedule(serial_ + 1, std::move(s));
}

}  // namespace hardware
