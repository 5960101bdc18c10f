#pragma once
// The measurement board: a CS4231-family codec behind five ports (index, data, status, capture
// data, identification byte), playing its generator from DMA channel 3 and capturing stereo
// frames by programmed I/O, with the analogue front end between the codec and the bench.
//
// Nothing runs in the background. Run(untilUs) plays and captures every sample period up to a
// moment of virtual time; every port access first brings the board up to the present, and a
// poll that would see nothing new moves the clock on to the board's next event.
//
// The board follows what the DMA feeds the DAC against a prediction (the buffer as memory holds
// it, round and round); where the two part, a new signal enters the codec's pipeline and reaches
// the analogue path (analog_path.h) a few samples later.
//
// One class in three parts, each in a file of its own: the ports and the codec's registers
// (measurement_board.cpp, with codec_registers.h), the sample clock's timeline with playback
// and capture tick by tick (measurement_board_timeline.cpp, with sample_clock.h), and the steady
// fast path of a capture loop, frames computed ahead and ticks nobody sees taken in bulk
// (measurement_board_steady.cpp, with frames_ahead.h).
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "hardware/analog/analog_load.h"
#include "hardware/analog/analog_path.h"
#include "hardware/analog/external_analog.h"
#include "hardware/analog/front_end.h"
#include "hardware/codec_registers.h"
#include "hardware/dma.h"
#include "hardware/frames_ahead.h"
#include "hardware/sample_clock.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"

namespace hardware {

// Playback DMA channel of the board.
constexpr int kBoardDmaChannel = 3;
// Sample periods an auto-calibration takes.
constexpr int kCalibrationSamples = 384;

class MeasurementBoard : public machine::PortDevice, public DmaClient {
 public:
  MeasurementBoard(machine::PortBus& bus, machine::Clock& clock, machine::Memory& memory, Dma& dma,
                   const BoardSettings& settings);
  ~MeasurementBoard() override;

  // The bytes of a frame are read back to back; only the first brings the board up to date
  // (a paced clock may make the capture elastic: ReadPort knows). Inline, below.
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  void CatchUp() override { Run(clock_.NowUs()); }
  uint64_t NextRequestUs() override;

  // Inline: most calls come between two samples and have nothing to do.
  void Run(uint64_t untilUs) {
    if (calibrating_ || (running_ && nextTickUs_ <= untilUs)) RunTicks(untilUs);
  }

  // The network on the connectors; nullptr is an open circuit. The load must outlive the board
  // or be replaced first. LoadChanged: the load's network changed at this moment (the bench
  // rewired it); the new network starts from rest.
  void SetLoad(const AnalogLoad* load);
  void LoadChanged();
  // A real device in place of the analogue path (nullptr: back to the path). Its volts are
  // unknown, so the front end turns ideal: the ranges act on the device's digital full scale.
  void SetExternalAnalog(ExternalAnalog* external);
  // Frames of a capture loop are computed a block ahead and a poll waiting for the playback
  // interrupt jumps to it (on by default); off, each frame is computed when it is due and each
  // poll takes one sample period. The two give the same frames; tests compare them.
  void SetFramesAhead(bool enabled);
  // The analogue path's vector units (on by default) or its portable loops: the same frames.
  void SetVectorUnit(bool enabled) { path_.SetVectorUnit(enabled); }

  // Inspection for tests and tools.
  uint8_t Register(int index) const { return regs_[index & 31]; }
  uint32_t SampleRate() const;
  bool Calibrating() const { return calibrating_; }
  bool SampleClockRunning() const { return running_; }
  uint64_t SampleTicks() const { return uint64_t(serial_); }
  const FrontEnd& Front() const { return front_; }
  const BoardSettings& Settings() const { return settings_; }
  // Volts at channel A (0) or B (1) of the last captured frame, for tests of the model.
  double ChannelVolts(int channel) const { return lastVolts_[channel & 1]; }

 private:
  // A change of the output signal inside the codec's pipeline, due at the output at dueTick.
  struct PipelineEntry {
    int64_t dueTick = 0;
    Stimulus signal;
  };
  // What the DMA delivered in one sample period.
  struct PlayedSample {
    int16_t code = 0;
    bool delivered = false;
    uint32_t physical = 0;  // where the DMA took it from
    int bytes = 0;          // bytes per play sample
  };

  // Ports and codec registers (measurement_board.cpp).
  uint8_t ReadPort(uint16_t port);
  uint8_t ReadData();
  void WriteData(uint8_t value);
  void WriteIndex(uint8_t value);
  // The register the index port selects, as the mode lets it reach.
  int SelectedRegister() const;
  uint8_t Status() const;
  double CurrentVoltsPerCode() const;
  void UpdateInputScale();
  // The noise of each input at its present gain: the front end's and the load's own.
  void UpdateNoise();
  bool PlaybackByDma(uint8_t iface) const {
    return (iface & codec::kPlaybackEnable) && !(iface & codec::kPlaybackPio);
  }
  bool CaptureByIo(uint8_t iface) const {
    return (iface & codec::kCaptureEnable) && (iface & codec::kCapturePio);
  }
  bool CaptureRunning() const { return running_ && CaptureByIo(regs_[codec::kInterface]); }

  // The sample clock's timeline, playback and capture tick by tick
  // (measurement_board_timeline.cpp).
  void RunTicks(uint64_t untilUs);
  void UpdateRunning();
  void StartTimeline(uint64_t nowUs);
  void StopTimeline(uint64_t nowUs);
  void StartCalibration(uint64_t nowUs);
  void ProcessTick(bool frameUnread = false);
  PlayedSample FetchPlaySample();
  void FollowPlayback(const PlayedSample& played);
  void SignalChanged(const PlayedSample& played);
  void SwitchDueSignals();
  void CaptureFrame();
  void SkipFrame();
  void StoreFrame(const std::array<double, 2>& volts);
  void ExchangeWithDevice(const PlayedSample& played, uint8_t iface);
  double InputCodes(int channel, double volts, bool highPass);
  void UpdateMaxCodes();
  // The signal the output will play once the pipeline has drained.
  const Stimulus& Latest() const {
    return pipeline_.empty() ? path_.Playing() : pipeline_.back().signal;
  }
  Stimulus SnapshotSignal(int64_t tick, uint32_t physical, int bytesPerSample);
  void RestartLatestWithNewGain();
  void Schedule(int64_t tick, Stimulus&& signal);
  void SwitchToNextSignal();

  // The steady fast path (measurement_board_steady.cpp; a capture loop's poll inline, below).
  // A poll that can see nothing new: the clock moves on to the board's next event.
  void AdvanceToNextEvent();
  // A capture loop's status poll with nothing due yet: the clock moves on to the next sample,
  // whose frame is the one to be read. The same as ReadPort's empty poll, without its detours.
  uint8_t PollForFrame();
  // ProcessTick for a tick of a steady capture with playback: the DMA feeds the sample the
  // codec expects, inside the stretch BeginSteady found free of any event (terminal count, page
  // end, end of the play period, a switch), and the frame was computed ahead. False leaves the
  // tick to ProcessTick, untouched.
  bool SteadyTick();
  bool BeginSteady();
  void FillAhead();
  // asRead: the ticks' frames would have been computed one by one (a poll loop's ticks), so
  // the path's transient moves on frame by frame as it does for a frame read.
  int64_t SkipUnreadTicks(int64_t count, bool asRead = false);
  void StepUnreadFrames(int64_t count);
  // A status poll that can see nothing new while the frame waits unread and the playback
  // interrupt is the next thing it can show: the ticks before the interrupt's pass in one go.
  // False when that is not sure; the poll then takes its one tick.
  bool JumpToInterrupt();

  // Inline: the parts meet here. A frame computed ahead becomes the present one, as StoreFrame
  // would have made it.
  void TakeAhead() {
    const int i = ahead_.pos++;
    if (ahead_.transient)
      path_.StepAhead(size_t(i), sampleClock_.Seconds(serial_));
    else
      path_.StepSteady(sampleClock_.Seconds(serial_));
    lastVolts_ = {ahead_.volts[0][i], ahead_.volts[1][i]};
    noiseState_ = ahead_.noise[i];
    errorLatch_ |= ahead_.over[i];
    if (captureReady_) errorLatch_ |= codec::kCaptureOverrun;
    std::memcpy(frame_.data(), &ahead_.words[i], 4);
    frameBytes_ = ahead_.frameBytes;
    framePos_ = 0;
    captureReady_ = true;
    statusChanged_ = true;
  }
  void DropAhead() {
    ahead_.Drop();
    steady_.left = 0;
  }
  // True when this frame's overrange code cannot add to what I11 holds: the largest input the
  // frame can have stays below the threshold of every code whose bits are not latched yet.
  bool FrameSurelyInRange() {
    // Bits a code can add once all codes up to it are possible: 1 adds bit 0, 2 and 3 both bits.
    constexpr uint8_t kReachable[4] = {0, 1, 3, 3};
    if (!rangeValid_ || rangeVersion_ != path_.PeakVersion()) UpdateMaxCodes();
    return !(kReachable[maxCode_[0]] & ~errorLatch_ & codec::kOverrangeCodeBits) &&
           !(kReachable[maxCode_[1]] & ~(errorLatch_ >> codec::kOverrangeShift) &
             codec::kOverrangeCodeBits);
  }

  machine::Clock& clock_;
  machine::Memory& memory_;
  Dma& dma_;
  BoardSettings settings_;
  FrontEnd front_;

  // Codec registers.
  std::array<uint8_t, 32> regs_ = codec::kPowerOn;
  uint8_t index_ = 0;
  bool mce_ = false;
  bool trd_ = false;
  bool playbackInterrupt_ = false;  // I24 bit 4
  bool timerInterrupt_ = false;     // I24 bit 6
  uint16_t playCounter_ = 0;        // current count of the playback period
  uint8_t errorLatch_ = 0;          // I11 overrange and underrun/overrun bits since last read

  // Sample clock.
  bool running_ = false;
  bool calibrating_ = false;
  uint64_t calibrationEndUs_ = 0;
  SampleClock sampleClock_;
  int64_t serial_ = 0;  // ticks since power-on
  uint64_t nextTickUs_ = 0;

  // Capture.
  std::array<uint8_t, 4> frame_{};
  int frameBytes_ = 4;
  int framePos_ = 0;
  bool captureReady_ = false;
  uint8_t lastStatus_ = 0xFF;
  bool statusChanged_ = true;
  std::array<double, 2> codesPerVolt_{};
  std::array<double, 2> noiseCodes_{};
  uint32_t noiseState_ = 0x12345678;
  const float* noiseTable_;  // looked up once, not behind a guard per draw
  std::array<double, 2> lastVolts_{};
  // The highest overrange code each channel can reach, while rangeValid_ and the path's peak
  // version stays rangeVersion_.
  std::array<uint8_t, 2> maxCode_{};
  bool rangeValid_ = false;
  uint64_t rangeVersion_ = 0;

  // The steady fast path.
  FramesAhead ahead_;
  SteadyStretch steady_;
  bool framesAhead_ = true;

  // Playback as the codec follows it.
  std::deque<PipelineEntry> pipeline_;
  size_t followPos_ = 0;  // where in the latest signal's block the next DMA sample should be
  AnalogPath path_;
  ExternalAnalog* external_ = nullptr;

  machine::PortClaim claim_;
};

// The steady fast path's inline part: a capture loop's polls and frame reads, inline where the
// caller can see the board.

inline uint8_t MeasurementBoard::Read(uint16_t port) {
  if (port - settings_.base == codec::kCaptureDataPort &&
      (framePos_ != 0 || clock_.HardwareMode() == machine::ClockMode::Fast)) {
    if (framePos_ == 0) Run(clock_.NowUs());
    const uint8_t value = frame_[framePos_];
    if (++framePos_ >= frameBytes_) {
      framePos_ = 0;
      if (captureReady_) {
        captureReady_ = false;
        statusChanged_ = true;
      }
    }
    return value;
  }
  if (port - settings_.base == codec::kStatusPort &&
      clock_.HardwareMode() == machine::ClockMode::Fast && running_ && !calibrating_ &&
      !captureReady_ && CaptureRunning() && nextTickUs_ > clock_.NowUs())
    return PollForFrame();
  return ReadPort(port);
}

inline uint8_t MeasurementBoard::PollForFrame() {
  const uint64_t target = nextTickUs_;
  clock_.AdvanceTo(target);
  if (running_ && !calibrating_ && nextTickUs_ == target) {
    if (!SteadyTick()) ProcessTick();
    nextTickUs_ = sampleClock_.TickUs(serial_ + 1);
  } else {
    Run(target);
  }
  const uint8_t value = Status();
  lastStatus_ = value;
  statusChanged_ = false;
  return value;
}

inline bool MeasurementBoard::SteadyTick() {
  if (steady_.left == 0) {
    if (steady_.wait > 0) {
      --steady_.wait;
      return false;
    }
    if (!BeginSteady()) return false;
  }
  if (dma_.ProgramWrites() != steady_.dmaWrites) {
    steady_.left = 0;
    return false;
  }
  const uint8_t* at = memory_.At(dma_.CurrentPhysical(kBoardDmaChannel));
  if (int16_t(at[0] | (at[1] << 8)) != steady_.block[followPos_]) {
    steady_.left = 0;  // a new signal: the full tick notes it
    return false;
  }
  --steady_.left;
  ++serial_;
  dma_.SkipTransfers(kBoardDmaChannel, uint16_t(steady_.bytes));
  --playCounter_;
  if (++followPos_ == steady_.length) followPos_ = 0;
  TakeAhead();
  return true;
}

}  // namespace hardware
