#include "hardware/measurement_board.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace hardware {

namespace {

// Register numbers and bits of the codec.
constexpr int kLeftInput = 0, kRightInput = 1, kLeftOutput = 6, kRightOutput = 7;
constexpr int kDataFormat = 8, kInterface = 9, kPinControl = 10, kErrorStatus = 11;
constexpr int kModeId = 12, kPlayUpper = 14, kPlayLower = 15, kFeature2 = 17;
constexpr int kFeatureStatus = 24, kVersion = 25, kCaptureFormat = 28;

constexpr uint8_t kPlaybackEnable = 0x01, kCaptureEnable = 0x02, kAutoCalibrate = 0x08;
constexpr uint8_t kPlaybackPio = 0x40, kCapturePio = 0x80;
constexpr uint8_t kMode2 = 0x40;
constexpr uint8_t kPadOut = 0x80;  // I10 bit 7 set: input attenuator out
constexpr uint8_t kHighPass = 0x01;
constexpr uint8_t kBoost = 0x20;
constexpr uint8_t kMute = 0x80;
constexpr uint8_t kCalibrationBusy = 0x20;
constexpr uint8_t kPlaybackUnderrun = 0x40, kCaptureOverrun = 0x80;
constexpr uint8_t kPlaybackIrq = 0x10, kTimerIrq = 0x40;  // and 0x20, capture

// Status port bits.
constexpr uint8_t kStatusInterrupt = 0x01, kStatusSampleError = 0x10, kStatusCaptureReady = 0x20;

// Gaussian noise without a transcendental per sample: a fixed table read at random.
const std::array<float, 4096>& NoiseTable() {
  static const std::array<float, 4096> table = [] {
    std::array<float, 4096> t{};
    uint64_t s = 0x853C49E6748FEA9Bull;
    auto uniform = [&s] {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return (double((s >> 11) + 1)) / double(1ull << 53);
    };
    for (size_t i = 0; i < t.size(); i += 2) {
      double r = std::sqrt(-2.0 * std::log(uniform()));
      double a = 2 * std::numbers::pi * uniform();
      t[i] = float(r * std::cos(a));
      t[i + 1] = float(r * std::sin(a));
    }
    return t;
  }();
  return table;
}

// The largest magnitude in the noise table.
double NoisePeak() {
  static const double peak = [] {
    double p = 0;
    for (float v : NoiseTable()) p = std::max(p, std::fabs(double(v)));
    return p;
  }();
  return peak;
}

constexpr double kOverrangeThreshold = 32768.0 * 0.8414;

// CS4231 overrange code of a sample: 0 below -1.5 dB, 1 up to full scale, 2 up to 1.5 dB over,
// 3 beyond.
uint8_t OverrangeCode(double codes) {
  double m = std::fabs(codes);
  if (m < kOverrangeThreshold) return 0;
  if (m < 32768.0) return 1;
  if (m < 32768.0 * 1.1885) return 2;
  return 3;
}

// Nearest code, ties to even, clipped to the converter's range; the 1.5 x 2^52 trick keeps the
// rounding in registers on the hottest line of the emulator.
inline double RoundToCode(double x) {
  constexpr double kMagic = 6755399441055744.0;
  x = std::clamp(x, -32768.0, 32767.0);
  double shifted = x + kMagic;
  return shifted - kMagic;
}

int BytesPerSample(uint8_t format) {
  int bytes = (format & 0x40) ? 2 : 1;
  return (format & 0x10) ? bytes * 2 : bytes;
}

// The generator channel of a play sample in the given format (left of a stereo pair).
// Companded formats are not wired to the DAC model and play silence.
int16_t DecodeSample(uint8_t format, const uint8_t* bytes) {
  switch (format & 0x60) {
    case 0x40:
      return int16_t(bytes[0] | (bytes[1] << 8));
    case 0x00:
      return int16_t((int(bytes[0]) - 128) * 256);
    default:
      return 0;
  }
}

// The input noise generator: x -> a x + c on 32 bits, its top 12 bits picking a table entry.
constexpr uint32_t kNoiseMultiplier = 1664525u, kNoiseIncrement = 1013904223u;
inline uint32_t NextNoise(uint32_t state) {
  return state * kNoiseMultiplier + kNoiseIncrement;
}

}  // namespace

void MeasurementBoard::SetFramesAhead(bool enabled) {
  DropAhead();
  framesAhead_ = enabled;
}

MeasurementBoard::MeasurementBoard(machine::PortBus& bus, machine::Clock& clock,
                                   machine::Memory& memory, Dma& dma, const BoardSettings& settings)
    : clock_(clock),
      memory_(memory),
      dma_(dma),
      settings_(settings),
      front_(settings),
      noiseTable_(NoiseTable().data()),
      claim_(bus, settings.base, uint16_t(settings.base + 4), this) {
  // Power-on values of the codec: outputs muted, auto-calibration requested, mode 1.
  regs_[2] = regs_[3] = regs_[4] = regs_[5] = 0x80;
  regs_[kLeftOutput] = regs_[kRightOutput] = kMute;
  regs_[kInterface] = kAutoCalibrate;
  regs_[kModeId] = 0x8A;
  regs_[18] = regs_[19] = 0x80;
  regs_[kVersion] = 0xA0;
  regs_[26] = 0x80;
  regs_[27] = 0x80;
  SetRate(SampleRate());
  dma_.Attach(kBoardDmaChannel, this);
  path_.SetSampleRate(rate_);
  path_.SetGain(CurrentVoltsPerCode());
  path_.Restart(0.0);
  UpdateInputScale();
}

MeasurementBoard::~MeasurementBoard() {
  dma_.Attach(kBoardDmaChannel, nullptr);
}

uint32_t MeasurementBoard::SampleRate() const {
  uint32_t rate = kRateOfCode[regs_[kDataFormat] & 0x0F];
  return rate ? rate : 51200;
}

void MeasurementBoard::SetRate(uint32_t rate) {
  rate_ = rate;
  rateDouble_ = double(rate);
  rateShift_ = -1;
  for (int shift = 0; shift < 16; ++shift)
    if (rate_ == (100u << shift)) rateShift_ = shift;
}

double MeasurementBoard::CurrentVoltsPerCode() const {
  uint8_t out = regs_[kLeftOutput];
  if (out & kMute) return 0.0;
  return front_.OutputVoltsPerCode(out & 0x3F);
}

void MeasurementBoard::UpdateInputScale() {
  rangeValid_ = false;
  DropAhead();
  bool padIn = !(regs_[kPinControl] & kPadOut);
  for (int c = 0; c < 2; ++c) {
    uint8_t in = regs_[c == 0 ? kLeftInput : kRightInput];
    codesPerVolt_[c] = front_.InputCodesPerVolt(c, padIn, in & 0x0F, in & kBoost);
    noiseCodes_[c] = front_.NoiseCodes(codesPerVolt_[c]);
  }
}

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
      uint64_t end = calibrationEndUs_;
      if ((regs_[kInterface] & (kPlaybackEnable | kCaptureEnable)) && !mce_) {
        running_ = true;
        StartTimeline(end);
      }
    }
    if (!running_ || nextTickUs_ > untilUs) return;
    // A frame followed by another within this run is overwritten before anyone can read it;
    // so is every frame before the last one due, and those ticks may go in bulk.
    uint64_t following = TickUs(serial_ + 2);
    if (following <= untilUs && SkipUnreadTicks(LastTickBy(untilUs) - 1 - serial_) > 0) {
      nextTickUs_ = TickUs(serial_ + 1);
      continue;
    }
    ProcessTick(following <= untilUs);
    nextTickUs_ = following;
  }
}

int64_t MeasurementBoard::LastTickBy(uint64_t untilUs) const {
  // TickUs(t) <= untilUs exactly when (t - originTick_) 1e6 <= (untilUs - originUs_) rate_;
  // split so that no product overflows.
  const uint64_t span = untilUs - originUs_;
  return originTick_ + int64_t(span / 1000000 * rate_ + span % 1000000 * rate_ / 1000000);
}

namespace {

// The noise generator moved on by `steps` draws at once: the composition of x -> a x + c with
// itself, by squaring.
uint32_t NoiseStateAfter(uint32_t state, uint64_t steps) {
  uint32_t a = kNoiseMultiplier, c = kNoiseIncrement, accA = 1, accC = 0;
  for (; steps; steps >>= 1) {
    if (steps & 1) {
      accA *= a;
      accC = accC * a + c;
    }
    c = (a + 1) * c;
    a *= a;
  }
  return accA * state + accC;
}

}  // namespace

// Up to `count` ticks whose frames nobody reads, in one go, as long as nothing in them can be
// seen: the DMA feeds the block the codec expects, no change reaches the output, the channel
// reaches neither terminal count nor the end of its page, the playback period does not end and
// no frame can add to the overrange bits. Returns how many passed; 0 leaves the next tick to
// ProcessTick.
int64_t MeasurementBoard::SkipUnreadTicks(int64_t count) {
  steadyLeft_ = 0;
  if (external_) return 0;
  const uint8_t iface = regs_[kInterface];
  const bool capturing = (iface & kCaptureEnable) && (iface & kCapturePio);
  if (capturing && !FrameSurelyInRange()) return 0;
  if (!pipeline_.empty()) count = std::min(count, pipeline_.front().dueTick - 1 - serial_);
  const Stimulus& latest = Latest();
  const int16_t* expected = latest.silent ? nullptr : latest.block.data() + followPos_;
  if (expected) count = std::min(count, int64_t(latest.block.size() - followPos_));
  if (count <= 0) return 0;
  int64_t done = 0;
  if ((iface & kPlaybackEnable) && !(iface & kPlaybackPio)) {
    const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
    if (ch.masked || ch.TransferType() != 2 || ch.Decrement()) return 0;
    const uint8_t format = regs_[kDataFormat] & 0xF0;
    const int bytes = BytesPerSample(format);
    count = std::min({count, int64_t(playCounter_), int64_t(ch.currentCount / bytes),
                      int64_t((0x10000 - ch.currentAddress) / bytes)});
    const uint8_t* memory = memory_.At(dma_.CurrentPhysical(kBoardDmaChannel));
    switch (format & 0x60) {
      case 0x40:
        for (; done < count; ++done) {
          const uint8_t* at = memory + done * bytes;
          if (int16_t(at[0] | (at[1] << 8)) != (expected ? expected[done] : 0)) break;
        }
        break;
      case 0x00:
        for (; done < count; ++done)
          if (int16_t((int(memory[done * bytes]) - 128) * 256) != (expected ? expected[done] : 0))
            break;
        break;
      default:
        while (done < count && (expected ? expected[done] : 0) == 0) ++done;
        break;
    }
    dma_.SkipTransfers(kBoardDmaChannel, uint16_t(done * bytes));
    playCounter_ = uint16_t(playCounter_ - done);
  } else {
    // Nothing delivered plays as code 0.
    while (done < count && (expected ? expected[done] : 0) == 0) ++done;
  }
  if (done == 0) return 0;
  serial_ += done;
  if (expected && (followPos_ += size_t(done)) == latest.block.size()) followPos_ = 0;
  if (capturing) {
    DropAhead();
    path_.SkipFrames(size_t(done));
    const int noisy = (noiseCodes_[0] > 0) + (noiseCodes_[1] > 0);
    noiseState_ = NoiseStateAfter(noiseState_, uint64_t(done) * uint64_t(noisy));
    if (captureReady_ || done > 1) errorLatch_ |= kCaptureOverrun;
    captureReady_ = true;
    statusChanged_ = true;
  }
  return done;
}

void MeasurementBoard::UpdateRunning() {
  bool want = (regs_[kInterface] & (kPlaybackEnable | kCaptureEnable)) && !mce_ && !calibrating_;
  if (want == running_) return;
  uint64_t now = clock_.NowUs();
  running_ = want;
  if (want)
    StartTimeline(now);
  else
    StopTimeline(now);
  statusChanged_ = true;
}

void MeasurementBoard::StartTimeline(uint64_t nowUs) {
  DropAhead();
  SetRate(SampleRate());
  originUs_ = nowUs;
  originSec_ = double(nowUs) * 1e-6;
  originTick_ = serial_;
  nextTickUs_ = TickUs(serial_ + 1);
  path_.SetSampleRate(rate_);
  if (external_) external_->Start(rate_);
}

void MeasurementBoard::StopTimeline(uint64_t nowUs) {
  DropAhead();
  if (external_) external_->Stop();
  // The DAC falls silent now; changes still inside the codec's pipeline never reach the output.
  double now = double(nowUs) * 1e-6;
  while (!pipeline_.empty() && pipeline_.front().signal.startSec <= now) SwitchToNextSignal();
  pipeline_.clear();
  followPos_ = 0;
  if (!path_.Playing().silent) {
    Stimulus silence;
    silence.startSec = now;
    silence.voltsPerCode = CurrentVoltsPerCode();
    path_.Switch(std::move(silence), now, AnalogSec(serial_));
  }
}

void MeasurementBoard::StartCalibration(uint64_t nowUs) {
  calibrating_ = true;
  uint32_t rate = SampleRate();
  calibrationEndUs_ = nowUs + (uint64_t(kCalibrationSamples) * 1000000 + rate - 1) / rate;
  statusChanged_ = true;
}

// ---------------------------------------------------------------------------------------------
// Ports

uint8_t MeasurementBoard::ReadPort(uint16_t port) {
  // The bytes of one frame are read back to back; bringing the board up to date once per
  // frame is enough and keeps the capture loop cheap.
  int offset = port - settings_.base;
  // When the hardware keeps wall time, a sleep to the next sample can overshoot by several
  // samples; a capture loop would then find frames overwritten. While a programmed-I/O capture
  // runs paced, the sample clock is elastic instead: each empty poll brings exactly the next
  // sample, sleeping only when it is still in the future.
  bool elastic = clock_.HardwareMode() == machine::ClockMode::Paced && CaptureRunning() &&
                 (offset == 2 || offset == 3);
  if (!elastic) Run(clock_.NowUs());
  switch (offset) {
    case 0:
      return uint8_t(index_ | (mce_ ? 0x40 : 0) | (trd_ ? 0x20 : 0));
    case 1:
      return ReadData();
    case 2: {
      uint8_t value = Status();
      // A poll that can see nothing new costs time up to the next thing that can happen.
      if ((CaptureRunning() && !captureReady_) || (value == lastStatus_ && !statusChanged_)) {
        if (elastic) {
          if (nextTickUs_ > clock_.NowUs()) clock_.AdvanceTo(nextTickUs_);
          ProcessTick();
          nextTickUs_ = TickUs(serial_ + 1);
        } else {
          AdvanceToNextEvent();
        }
        value = Status();
      }
      lastStatus_ = value;
      statusChanged_ = false;
      return value;
    }
    case 3: {
      uint8_t value = frame_[framePos_];
      if (++framePos_ >= frameBytes_) framePos_ = 0;
      if (framePos_ == 0 && captureReady_) {
        captureReady_ = false;
        statusChanged_ = true;
      }
      return value;
    }
    case 4:
      return settings_.identity;
  }
  return 0xFF;
}

void MeasurementBoard::Write(uint16_t port, uint8_t value) {
  Run(clock_.NowUs());
  switch (port - settings_.base) {
    case 0: {
      bool wasMce = mce_;
      mce_ = value & 0x40;
      trd_ = value & 0x20;
      index_ = value & 0x1F;
      if (wasMce != mce_) DropAhead();
      if (wasMce && !mce_) {
        // Leaving mode-change: the new format and rate take hold, and a requested
        // auto-calibration runs now.
        frameBytes_ = BytesPerSample(regs_[kCaptureFormat] & 0xF0);
        framePos_ = 0;
        if (regs_[kInterface] & kAutoCalibrate) {
          if (running_) {
            running_ = false;
            StopTimeline(clock_.NowUs());
          }
          StartCalibration(clock_.NowUs());
        }
      }
      UpdateRunning();
      statusChanged_ = true;
      return;
    }
    case 1:
      WriteData(value);
      return;
    case 2:
      // Any write acknowledges the pending interrupts.
      playbackInterrupt_ = false;
      timerInterrupt_ = false;
      statusChanged_ = true;
      return;
  }
}

uint8_t MeasurementBoard::Status() const {
  uint8_t value = 0;
  if (playbackInterrupt_ || timerInterrupt_) value |= kStatusInterrupt;
  if (errorLatch_ & (kPlaybackUnderrun | kCaptureOverrun)) value |= kStatusSampleError;
  if (captureReady_) value |= kStatusCaptureReady;
  return value;
}

void MeasurementBoard::AdvanceToNextEvent() {
  uint64_t target;
  if (calibrating_)
    target = calibrationEndUs_;
  else if (running_)
    target = nextTickUs_;
  else
    return;  // nothing will ever happen; the caller's loop is its own
  clock_.AdvanceTo(target);
  if (running_ && !calibrating_ && nextTickUs_ == target) {
    // The poll loop's step: exactly one tick is due, and its frame is the one to be read.
    if (!SteadyTick()) ProcessTick();
    nextTickUs_ = TickUs(serial_ + 1);
    return;
  }
  Run(target);
}

uint8_t MeasurementBoard::ReadData() {
  int index = (regs_[kModeId] & kMode2) ? index_ : (index_ & 0x0F);
  switch (index) {
    case kErrorStatus: {
      uint8_t value = uint8_t(errorLatch_ | (calibrating_ ? kCalibrationBusy : 0));
      errorLatch_ = 0;
      statusChanged_ = true;
      // Each look at a busy calibration takes a sample period of the codec's time.
      if (calibrating_) {
        clock_.AdvanceTo(std::min(calibrationEndUs_, clock_.NowUs() + 1000000 / SampleRate() + 1));
        Run(clock_.NowUs());
      }
      return value;
    }
    case kFeatureStatus: {
      if (!playbackInterrupt_ && !timerInterrupt_) {
        // A poll for the playback interrupt jumps straight to the end of the period when the
        // DMA keeps feeding; otherwise it waits one sample.
        const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
        if (running_ && (regs_[kInterface] & kPlaybackEnable) && !ch.masked) {
          clock_.AdvanceTo(TickUs(serial_ + int64_t(playCounter_) + 1));
          Run(clock_.NowUs());
        } else {
          AdvanceToNextEvent();
        }
      }
      uint8_t value = regs_[kFeatureStatus] & 0x8F;
      if (playbackInterrupt_) value |= kPlaybackIrq;
      if (timerInterrupt_) value |= kTimerIrq;
      return value;
    }
    case kPlayUpper:
    case kPlayLower:
      return regs_[index];
    default:
      return regs_[index];
  }
}

void MeasurementBoard::WriteData(uint8_t value) {
  rangeValid_ = false;  // the high-pass bit, the input gains
  DropAhead();          // the same, the capture format, the output level
  int index = (regs_[kModeId] & kMode2) ? index_ : (index_ & 0x0F);
  switch (index) {
    case kLeftInput:
    case kRightInput:
    case kPinControl:
      regs_[index] = value;
      UpdateInputScale();
      return;
    case kLeftOutput: {
      double before = CurrentVoltsPerCode();
      regs_[index] = value & 0xBF;
      if (CurrentVoltsPerCode() != before) RestartLatestWithNewGain();
      return;
    }
    case kRightOutput:
      regs_[index] = value & 0xBF;
      return;
    case kDataFormat:
    case kCaptureFormat:
      // Clock and format change only in mode-change.
      if (mce_) regs_[index] = value;
      return;
    case kInterface: {
      uint8_t before = regs_[index];
      regs_[index] = mce_ ? value : uint8_t((before & 0xFC) | (value & 0x03));
      if (!(before & kPlaybackEnable) && (regs_[index] & kPlaybackEnable))
        playCounter_ = uint16_t(regs_[kPlayUpper] << 8 | regs_[kPlayLower]);
      UpdateRunning();
      return;
    }
    case kErrorStatus:
    case kVersion:
      return;  // read-only
    case kModeId:
      regs_[index] = uint8_t((regs_[index] & ~kMode2) | (value & kMode2));
      return;
    case kPlayUpper:
      regs_[index] = value;
      return;
    case kPlayLower:
      // Writing the low byte loads the whole base into the current count.
      regs_[index] = value;
      playCounter_ = uint16_t(regs_[kPlayUpper] << 8 | regs_[kPlayLower]);
      return;
    case kFeatureStatus:
      // Interrupt bits are cleared by writing 0 to them.
      if (!(value & kPlaybackIrq)) playbackInterrupt_ = false;
      if (!(value & kTimerIrq)) timerInterrupt_ = false;
      regs_[index] = value & 0x8F;
      statusChanged_ = true;
      return;
    case kFeature2:
    default:
      regs_[index] = value;
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// One sample period. Its steps run millions of times in a sweep; they are inline so that the
// compiler folds them into ProcessTick.

void MeasurementBoard::ProcessTick(bool frameUnread) {
  steadyLeft_ = 0;  // its DMA transfer, play count and frame are no longer where it began
  ++serial_;
  uint8_t iface = regs_[kInterface];
  PlayedSample played;
  if ((iface & kPlaybackEnable) && !(iface & kPlaybackPio)) played = FetchPlaySample();
  if (external_) {
    ExchangeWithDevice(played, iface);
    return;
  }
  FollowPlayback(played);
  SwitchDueSignals();
  if ((iface & kCaptureEnable) && (iface & kCapturePio)) {
    if (frameUnread)
      SkipFrame();
    else
      CaptureFrame();
  }
}

[[gnu::always_inline]] inline MeasurementBoard::PlayedSample MeasurementBoard::FetchPlaySample() {
  PlayedSample played;
  uint8_t format = regs_[kDataFormat] & 0xF0;
  played.bytes = BytesPerSample(format);
  int moved = 0;
  uint32_t packed =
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
  int16_t expected = latest.silent ? 0 : latest.block[followPos_];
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
  silence.startSec = AnalogSec(serial_ + kCodecLatencySamples);
  silence.voltsPerCode = CurrentVoltsPerCode();
  Schedule(serial_, std::move(silence));
}

inline void MeasurementBoard::SwitchDueSignals() {
  while (!pipeline_.empty() && pipeline_.front().dueTick <= serial_) SwitchToNextSignal();
}

// Frames ahead are made only for a capture loop's polls (BeginSteady): other ticks, such as those
// of a program that polls a count while capture runs, are followed too soon by a drop.
[[gnu::always_inline]] inline void MeasurementBoard::CaptureFrame() {
  if (aheadPos_ != aheadEnd_)
    TakeAhead();
  else
    StoreFrame(path_.Frame(AnalogSec(serial_)));
}

bool MeasurementBoard::BeginSteady() {
  // Most polls that find no steady stretch come during a transient: that is looked at first.
  if (!framesAhead_ || !path_.SteadyAhead(0, nullptr, nullptr)) {
    steadyWait_ = kSteadyWait;
    return false;
  }
  const uint8_t iface = regs_[kInterface];
  if (external_ || !pipeline_.empty() || !(iface & kPlaybackEnable) || (iface & kPlaybackPio) ||
      !(iface & kCaptureEnable) || !(iface & kCapturePio))
    return false;
  const uint8_t format = regs_[kDataFormat] & 0xF0;
  const Stimulus& latest = path_.Playing();
  if ((format & 0x60) != 0x40 || latest.silent) return false;
  const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
  if (ch.masked || (ch.mode & 0x2C) != 0x08) return false;
  if (aheadPos_ == aheadEnd_) FillAhead();
  const int bytes = BytesPerSample(format);
  // Each tick must find the channel inside TransferPackedFromMemory's fast case and the play
  // counter above 0.
  steadyLeft_ =
      std::min({int64_t(aheadEnd_ - aheadPos_), int64_t(playCounter_),
                int64_t(ch.currentCount / bytes), int64_t((0x10000 - ch.currentAddress) / bytes)});
  if (steadyLeft_ <= 0) {
    steadyLeft_ = 0;
    return false;
  }
  steadyBlock_ = latest.block.data();
  steadyLength_ = latest.block.size();
  steadyBytes_ = bytes;
  steadyDmaWrites_ = dma_.ProgramWrites();
  return true;
}

// The frames StoreFrame would make of the next aheadSize_ volts of a steady path; nothing of the
// board moves until each is taken.
void MeasurementBoard::FillAhead() {
  if (aheadEnd_ != 0) aheadSize_ = std::min(2 * aheadSize_, int(kMostAhead));  // all were used
  aheadPos_ = aheadEnd_ = 0;
  const int n = aheadSize_;
  if (!framesAhead_ || !path_.SteadyAhead(size_t(n), aheadVolts_[0].data(), aheadVolts_[1].data()))
    return;
  // InputCodes over the block: first the noise, drawn in its order (A before B in each frame).
  alignas(16) std::array<std::array<float, kMostAhead>, 2> drawn;
  const bool noisy[2] = {noiseCodes_[0] > 0, noiseCodes_[1] > 0};
  uint32_t noise = noiseState_;
  if (noisy[0] && noisy[1]) {
    for (int i = 0; i < n; ++i) {
      noise = NextNoise(noise);
      drawn[0][i] = noiseTable_[noise >> 20];
      noise = NextNoise(noise);
      drawn[1][i] = noiseTable_[noise >> 20];
      aheadNoise_[i] = noise;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c)
        if (noisy[c]) {
          noise = NextNoise(noise);
          drawn[c][i] = noiseTable_[noise >> 20];
        }
      aheadNoise_[i] = noise;
    }
  }
  // Then the codes two frames at a time (SSE2, which every x86-64 has): the same operations in
  // the same order, so the same bits; the clamp as max(lo, x) then min(hi, x) keeps a NaN as
  // std::clamp does, and the codes are cut to 16 bits as int16_t does, not saturated.
  const bool highPass = regs_[kFeature2] & kHighPass;
  const uint8_t format = regs_[kCaptureFormat] & 0xF0;
  aheadFrameBytes_ = BytesPerSample(format);
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d low = _mm_set1_pd(-32768.0), high = _mm_set1_pd(32767.0);
  const __m128d magic = _mm_set1_pd(6755399441055744.0);
  const __m128d t1 = _mm_set1_pd(kOverrangeThreshold), t2 = _mm_set1_pd(32768.0);
  const __m128d t3 = _mm_set1_pd(32768.0 * 1.1885);
  const __m128i three = _mm_set1_epi64x(3);
  __m128d perVolt[2], offset[2], noiseCodes[2];
  for (int c = 0; c < 2; ++c) {
    perVolt[c] = _mm_set1_pd(codesPerVolt_[c]);
    offset[c] = _mm_set1_pd(front_.DcOffsetCodes(c));
    noiseCodes[c] = _mm_set1_pd(noiseCodes_[c]);
  }
  for (int i = 0; i < n; i += 2) {
    __m128i code[2], over = _mm_setzero_si128();
    for (int c = 0; c < 2; ++c) {
      __m128d v = _mm_mul_pd(_mm_load_pd(&aheadVolts_[c][i]), perVolt[c]);
      if (!highPass) v = _mm_add_pd(v, offset[c]);
      if (noisy[c])
        v = _mm_add_pd(
            v, _mm_mul_pd(noiseCodes[c], _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
                                             reinterpret_cast<const __m128i*>(&drawn[c][i]))))));
      // The overrange code: 3 less one for each threshold the magnitude is below (a NaN is
      // below none).
      const __m128d m = _mm_and_pd(v, absMask);
      __m128i level =
          _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(three, _mm_castpd_si128(_mm_cmplt_pd(m, t1))),
                                      _mm_castpd_si128(_mm_cmplt_pd(m, t2))),
                        _mm_castpd_si128(_mm_cmplt_pd(m, t3)));
      if (c == 1) level = _mm_slli_epi64(level, 2);
      over = _mm_or_si128(over, level);
      const __m128d clamped = _mm_min_pd(high, _mm_max_pd(low, v));
      code[c] = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(clamped, magic), magic));
    }
    aheadOver_[i] = uint8_t(_mm_cvtsi128_si32(over));
    aheadOver_[i + 1] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(over, 8)));
    if (format & 0x40) {
      // A low, A high, B low, B high: the low halves of a0 b0 a1 b1 side by side.
      const __m128i ab = _mm_unpacklo_epi32(code[0], code[1]);
      const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(ab, 0x88), 0x88);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&aheadWords_[i]),
                       _mm_shuffle_epi32(halves, 0x08));
    } else {
      // Through memory: a shift by 4 k needs an immediate, which an unoptimised build lacks.
      alignas(16) int32_t codes[2][4];
      _mm_store_si128(reinterpret_cast<__m128i*>(codes[0]), code[0]);
      _mm_store_si128(reinterpret_cast<__m128i*>(codes[1]), code[1]);
      for (int k = 0; k < 2; ++k) {
        const int16_t a = int16_t(codes[0][k]);
        const int16_t b = int16_t(codes[1][k]);
        aheadWords_[i + k] = uint32_t(uint8_t((a >> 8) + 128)) | uint32_t(uint8_t((b >> 8) + 128))
                                                                     << 8;
      }
    }
  }
  aheadEnd_ = n;
}

void MeasurementBoard::ExchangeWithDevice(const PlayedSample& played, uint8_t iface) {
  // The device keeps its own time for the converters' delay; the DAC plays what came now. The
  // card's full scale is the loudest the DAC gives (a full code at step 0), so no output level
  // clips it; its inputs' full scale is that of range 0.
  const double fullScaleVolts = 32768.0 * front_.OutputVoltsPerCode(0);
  double out = played.delivered ? played.code * CurrentVoltsPerCode() / fullScaleVolts : 0.0;
  const std::array<double, 2> in = external_->Exchange(out);
  if ((iface & kCaptureEnable) && (iface & kCapturePio))
    StoreFrame({in[0] * kAdcFullScaleVolts, in[1] * kAdcFullScaleVolts});
}

[[gnu::always_inline]] inline void MeasurementBoard::StoreFrame(
    const std::array<double, 2>& volts) {
  lastVolts_ = volts;
  bool highPass = regs_[kFeature2] & kHighPass;
  int16_t a = int16_t(InputCodes(0, volts[0], highPass));
  int16_t b = int16_t(InputCodes(1, volts[1], highPass));
  if (captureReady_) errorLatch_ |= kCaptureOverrun;
  uint8_t format = regs_[kCaptureFormat] & 0xF0;
  if (format & 0x40) {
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
  path_.SkipFrame();
  if (aheadPos_ != aheadEnd_) {
    noiseState_ = aheadNoise_[aheadPos_++];
  } else {
    for (int c = 0; c < 2; ++c)
      if (noiseCodes_[c] > 0) noiseState_ = NextNoise(noiseState_);
  }
  if (captureReady_) errorLatch_ |= kCaptureOverrun;
  captureReady_ = true;
  statusChanged_ = true;
}

// True when this frame's overrange code cannot add to what I11 holds: the largest input the
// frame can have stays below the threshold of every code whose bits are not latched yet.
inline bool MeasurementBoard::FrameSurelyInRange() {
  // Bits a code can add once all codes up to it are possible: 1 adds bit 0, 2 and 3 both bits.
  constexpr uint8_t kReachable[4] = {0, 1, 3, 3};
  if (!rangeValid_ || rangeVersion_ != path_.PeakVersion()) UpdateMaxCodes();
  return !(kReachable[maxCode_[0]] & ~errorLatch_ & 3) &&
         !(kReachable[maxCode_[1]] & ~(errorLatch_ >> 2) & 3);
}

void MeasurementBoard::UpdateMaxCodes() {
  bool highPass = regs_[kFeature2] & kHighPass;
  for (int c = 0; c < 2; ++c) {
    // The margin covers the rounding of the sums that make a code.
    double peak =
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
    x += noiseCodes_[channel] * noiseTable_[noiseState_ >> 20];
  }
  errorLatch_ = uint8_t(errorLatch_ | (OverrangeCode(x) << (2 * channel)));
  return RoundToCode(x);
}

// ---------------------------------------------------------------------------------------------
// The signal the DAC plays

Stimulus MeasurementBoard::SnapshotSignal(int64_t tick, uint32_t physical, int bytesPerSample) {
  // From this sample on, the DAC is expected to play the DMA buffer as memory holds it now,
  // round and round.
  const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
  uint32_t base = dma_.BasePhysical(kBoardDmaChannel);
  uint32_t length = uint32_t(ch.baseCount) + 1;
  uint32_t offset = (physical - base) & 0xFFFF;
  if (!ch.AutoInit() || offset >= length) {
    // A single pass: predict the rest of it as one period; the end shows up as a change.
    length = std::max<uint32_t>(length, offset + uint32_t(bytesPerSample));
  }
  size_t count = std::max<size_t>(1, length / uint32_t(bytesPerSample));
  Stimulus s;
  s.startSec = AnalogSec(tick + kCodecLatencySamples);
  s.voltsPerCode = CurrentVoltsPerCode();
  s.block.resize(count);
  uint8_t format = regs_[kDataFormat] & 0xF0;
  bool any = false;
  if (bytesPerSample == 2 && (format & 0x60) == 0x40 && length == 2 * count && offset % 2 == 0 &&
      (base & 0xFFFF) + length <= 0x10000) {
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
  double at = next.startSec;
  path_.Switch(std::move(next), at, AnalogSec(serial_));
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
  s.startSec = AnalogSec(serial_ + 1 + kCodecLatencySamples);
  s.voltsPerCode = CurrentVoltsPerCode();
  size_t n = latest.block.size();
  s.block.resize(n);
  for (size_t i = 0; i < n; ++i) s.block[i] = latest.block[(followPos_ + i) % n];
  s.silent = false;
  Schedule(serial_ + 1, std::move(s));
}

void MeasurementBoard::SetLoad(const AnalogLoad* load) {
  Run(clock_.NowUs());
  DropAhead();
  path_.SetLoad(load);
  LoadChanged();
}

void MeasurementBoard::SetExternalAnalog(ExternalAnalog* external) {
  Run(clock_.NowUs());
  DropAhead();
  if (running_ && external_) external_->Stop();
  external_ = external;
  BoardSettings settings = settings_;
  settings.ideal = settings_.ideal || external != nullptr;
  front_ = FrontEnd(settings);
  UpdateInputScale();
  if (running_ && external_) external_->Start(rate_);
}

void MeasurementBoard::LoadChanged() {
  Run(clock_.NowUs());
  DropAhead();
  double now = running_ ? AnalogSec(serial_) : double(clock_.NowUs()) * 1e-6;
  path_.Restart(now);
}

}  // namespace hardware
