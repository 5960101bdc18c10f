// The board's ports and the codec's indexed registers: what a read or write of each does, and
// what is plugged into the converters.
#include "hardware/measurement_board.h"

#include <algorithm>
#include <cmath>

#include "hardware/adc_codes.h"

namespace hardware {

using namespace codec;

MeasurementBoard::MeasurementBoard(machine::PortBus& bus, machine::Clock& clock,
                                   machine::Memory& memory, Dma& dma, const BoardSettings& settings)
    : clock_(clock),
      memory_(memory),
      dma_(dma),
      settings_(settings),
      front_(settings),
      noiseTable_(NoiseTable().data()),
      claim_(bus, settings.base, uint16_t(settings.base + kIdentityPort), this) {
  sampleClock_.SetRate(SampleRate());
  dma_.Attach(kBoardDmaChannel, this);
  path_.SetSampleRate(sampleClock_.Rate());
  path_.SetGain(CurrentVoltsPerCode());
  path_.Restart(0.0);
  UpdateInputScale();
}

MeasurementBoard::~MeasurementBoard() {
  dma_.Attach(kBoardDmaChannel, nullptr);
}

uint32_t MeasurementBoard::SampleRate() const {
  const uint32_t rate = kRateOfCode[regs_[kDataFormat] & kRateCodeBits];
  return rate ? rate : kFastestRate;
}

double MeasurementBoard::CurrentVoltsPerCode() const {
  const uint8_t out = regs_[kLeftOutput];
  if (out & kOutputMute) return 0.0;
  return front_.OutputVoltsPerCode(out & kOutputAttenuationBits);
}

void MeasurementBoard::UpdateInputScale() {
  rangeValid_ = false;
  DropAhead();
  const bool padIn = !(regs_[kPinControl] & kPadOut);
  for (int c = 0; c < 2; ++c) {
    const uint8_t in = regs_[c == 0 ? kLeftInput : kRightInput];
    codesPerVolt_[c] = front_.InputCodesPerVolt(c, padIn, in & kInputGainBits, in & kInputBoost);
  }
  UpdateNoise();
}

void MeasurementBoard::UpdateNoise() {
  for (int c = 0; c < 2; ++c) {
    noiseCodes_[c] = front_.NoiseCodes(codesPerVolt_[c]);
    // What the load hears (a room's background) comes before the front end's own noise.
    const double heard = path_.LoadNoiseVolts(c) * codesPerVolt_[c];
    if (heard > 0.0) noiseCodes_[c] = std::hypot(noiseCodes_[c], heard);
  }
}

uint8_t MeasurementBoard::ReadPort(uint16_t port) {
  const int offset = port - settings_.base;
  // When the hardware keeps wall time, a sleep to the next sample can overshoot by several
  // samples; a capture loop would then find frames overwritten. While a programmed-I/O capture
  // runs paced, the sample clock is elastic instead: each empty poll brings exactly the next
  // sample, sleeping only when it is still in the future.
  const bool elastic = clock_.HardwareMode() == machine::ClockMode::Paced && CaptureRunning() &&
                       (offset == kStatusPort || offset == kCaptureDataPort);
  if (!elastic) Run(clock_.NowUs());
  switch (offset) {
    case kIndexPort:
      return uint8_t(index_ | (mce_ ? kModeChange : 0) | (trd_ ? kTransferRequestDisable : 0));
    case kDataPort:
      return ReadData();
    case kStatusPort: {
      uint8_t value = Status();
      // A poll that can see nothing new costs time up to the next thing that can happen.
      if ((CaptureRunning() && !captureReady_) || (value == lastStatus_ && !statusChanged_)) {
        if (elastic) {
          if (nextTickUs_ > clock_.NowUs()) clock_.AdvanceTo(nextTickUs_);
          ProcessTick();
          nextTickUs_ = sampleClock_.TickUs(serial_ + 1);
        } else {
          JumpToInterrupt();
          AdvanceToNextEvent();
        }
        value = Status();
      }
      lastStatus_ = value;
      statusChanged_ = false;
      return value;
    }
    case kCaptureDataPort: {
      const uint8_t value = frame_[framePos_];
      if (++framePos_ >= frameBytes_) framePos_ = 0;
      if (framePos_ == 0 && captureReady_) {
        captureReady_ = false;
        statusChanged_ = true;
      }
      return value;
    }
    case kIdentityPort:
      return settings_.identity;
  }
  return 0xFF;
}

void MeasurementBoard::Write(uint16_t port, uint8_t value) {
  Run(clock_.NowUs());
  switch (port - settings_.base) {
    case kIndexPort:
      WriteIndex(value);
      return;
    case kDataPort:
      WriteData(value);
      return;
    case kStatusPort:
      // Any write acknowledges the pending interrupts.
      playbackInterrupt_ = false;
      timerInterrupt_ = false;
      statusChanged_ = true;
      return;
  }
}

void MeasurementBoard::WriteIndex(uint8_t value) {
  const bool wasMce = mce_;
  mce_ = value & kModeChange;
  trd_ = value & kTransferRequestDisable;
  index_ = value & kIndexBits;
  if (wasMce != mce_) DropAhead();
  if (wasMce && !mce_) {
    // Leaving mode-change: the new format and rate take hold, and a requested auto-calibration
    // runs now.
    frameBytes_ = BytesPerSample(regs_[kCaptureFormat] & kFormatBits);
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
}

uint8_t MeasurementBoard::Status() const {
  uint8_t value = 0;
  if (playbackInterrupt_ || timerInterrupt_) value |= kStatusInterrupt;
  if (errorLatch_ & (kPlaybackUnderrun | kCaptureOverrun)) value |= kStatusSampleError;
  if (captureReady_) value |= kStatusCaptureReady;
  return value;
}

int MeasurementBoard::SelectedRegister() const {
  return (regs_[kModeId] & kMode2) ? index_ : (index_ & kMode1IndexBits);
}

uint8_t MeasurementBoard::ReadData() {
  const int index = SelectedRegister();
  switch (index) {
    case kErrorStatus: {
      const uint8_t value = uint8_t(errorLatch_ | (calibrating_ ? kCalibrationBusy : 0));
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
          clock_.AdvanceTo(sampleClock_.TickUs(serial_ + int64_t(playCounter_) + 1));
          Run(clock_.NowUs());
        } else {
          JumpToInterrupt();
          AdvanceToNextEvent();
        }
      }
      uint8_t value = regs_[kFeatureStatus] & kFeatureStatusKeptBits;
      if (playbackInterrupt_) value |= kPlaybackIrq;
      if (timerInterrupt_) value |= kTimerIrq;
      return value;
    }
    default:
      return regs_[index];
  }
}

void MeasurementBoard::WriteData(uint8_t value) {
  rangeValid_ = false;  // the high-pass bit, the input gains
  DropAhead();          // the same, the capture format, the output level
  const int index = SelectedRegister();
  switch (index) {
    case kLeftInput:
    case kRightInput:
    case kPinControl:
      regs_[index] = value;
      UpdateInputScale();
      return;
    case kLeftOutput: {
      const double before = CurrentVoltsPerCode();
      regs_[index] = value & kOutputWritableBits;
      if (CurrentVoltsPerCode() != before) RestartLatestWithNewGain();
      return;
    }
    case kRightOutput:
      regs_[index] = value & kOutputWritableBits;
      return;
    case kDataFormat:
    case kCaptureFormat:
      // Clock and format change only in mode-change.
      if (mce_) regs_[index] = value;
      return;
    case kInterface: {
      const uint8_t before = regs_[index];
      regs_[index] = mce_ ? value : uint8_t((before & ~kEnableBits) | (value & kEnableBits));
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
    case kPlayLower:
      // Writing the low byte loads the whole base into the current count.
      regs_[index] = value;
      playCounter_ = uint16_t(regs_[kPlayUpper] << 8 | regs_[kPlayLower]);
      return;
    case kFeatureStatus:
      // Interrupt bits are cleared by writing 0 to them.
      if (!(value & kPlaybackIrq)) playbackInterrupt_ = false;
      if (!(value & kTimerIrq)) timerInterrupt_ = false;
      regs_[index] = value & kFeatureStatusKeptBits;
      statusChanged_ = true;
      return;
    default:
      regs_[index] = value;
      return;
  }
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
  if (running_ && external_) external_->Start(sampleClock_.Rate());
}

void MeasurementBoard::LoadChanged() {
  Run(clock_.NowUs());
  DropAhead();
  const double now = running_ ? sampleClock_.Seconds(serial_) : double(clock_.NowUs()) * 1e-6;
  path_.Restart(now);
  UpdateNoise();
}

}  // namespace hardware
