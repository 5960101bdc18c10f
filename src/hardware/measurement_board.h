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
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "hardware/analog/analog_load.h"
#include "hardware/analog/analog_path.h"
#include "hardware/analog/external_analog.h"
#include "hardware/analog/front_end.h"
#include "hardware/dma.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"

namespace hardware {

// Playback DMA channel of the board.
constexpr int kBoardDmaChannel = 3;
// Sample periods an auto-calibration takes.
constexpr int kCalibrationSamples = 384;

// Rates of the board's two crystals for each low-nibble code of I8; 0 marks a code whose
// divider the board does not provide (the codec then runs at 51200 Hz, its fastest).
constexpr std::array<uint32_t, 16> kRateOfCode = {1600, 6400, 3200, 12800, 0, 0, 0, 25600,
                                                  0,    0,    0,    51200, 0, 0, 0, 0};

class MeasurementBoard : public machine::PortDevice, public DmaClient {
 public:
  MeasurementBoard(machine::PortBus& bus, machine::Clock& clock, machine::Memory& memory, Dma& dma,
                   const BoardSettings& settings);
  ~MeasurementBoard() override;

  // Inline: the bytes of a frame are read back to back; only the first brings the board up to
  // date (a paced clock may make the capture elastic: ReadPort knows).
  uint8_t Read(uint16_t port) override {
    if (port - settings_.base == 3 &&
        (framePos_ != 0 || clock_.HardwareMode() == machine::ClockMode::Fast)) {
      if (framePos_ == 0) Run(clock_.NowUs());
      uint8_t value = frame_[framePos_];
      if (++framePos_ >= frameBytes_) {
        framePos_ = 0;
        if (captureReady_) {
          captureReady_ = false;
          statusChanged_ = true;
        }
      }
      return value;
    }
    if (port - settings_.base == 2 && clock_.HardwareMode() == machine::ClockMode::Fast &&
        running_ && !calibrating_ && !captureReady_ && CaptureRunning() &&
        nextTickUs_ > clock_.NowUs())
      return PollForFrame();
    return ReadPort(port);
  }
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
  // Frames of a steady capture are computed a block ahead (on by default); off, each frame is
  // computed when it is due. The two give the same frames; tests compare them.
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

  uint8_t ReadPort(uint16_t port);
  // A capture loop's status poll with nothing due yet: the clock moves on to the next sample,
  // whose frame is the one to be read. The same as ReadPort's empty poll, without its detours.
  uint8_t PollForFrame() {
    const uint64_t target = nextTickUs_;
    clock_.AdvanceTo(target);
    if (running_ && !calibrating_ && nextTickUs_ == target) {
      if (!SteadyTick()) ProcessTick();
      nextTickUs_ = TickUs(serial_ + 1);
    } else {
      Run(target);
    }
    uint8_t value = Status();
    lastStatus_ = value;
    statusChanged_ = false;
    return value;
  }
  // ProcessTick for a tick of a steady capture with playback: the DMA feeds the sample the
  // codec expects, inside the stretch BeginSteady found free of any event (terminal count,
  // page end, end of the play period, a switch), and the frame was computed ahead. False
  // leaves the tick to ProcessTick, untouched.
  bool SteadyTick() {
    if (steadyLeft_ == 0) {
      // After a poll that found a transient still playing, the next few ticks go the full way
      // without looking again.
      if (steadyWait_ > 0) {
        --steadyWait_;
        return false;
      }
      if (!BeginSteady()) return false;
    }
    if (dma_.ProgramWrites() != steadyDmaWrites_) {
      steadyLeft_ = 0;
      return false;
    }
    const uint8_t* at = memory_.At(dma_.CurrentPhysical(kBoardDmaChannel));
    if (int16_t(at[0] | (at[1] << 8)) != steadyBlock_[followPos_]) {
      steadyLeft_ = 0;  // a new signal: the full tick notes it
      return false;
    }
    --steadyLeft_;
    ++serial_;
    dma_.SkipTransfers(kBoardDmaChannel, uint16_t(steadyBytes_));
    --playCounter_;
    if (++followPos_ == steadyLength_) followPos_ = 0;
    TakeAhead();
    return true;
  }
  bool BeginSteady();
  // A frame computed ahead becomes the present one, as StoreFrame would have made it.
  void TakeAhead() {
    const int i = aheadPos_++;
    path_.StepSteady(AnalogSec(serial_));
    lastVolts_ = {aheadVolts_[0][i], aheadVolts_[1][i]};
    noiseState_ = aheadNoise_[i];
    errorLatch_ |= aheadOver_[i];
    if (captureReady_) errorLatch_ |= 0x80;  // capture overrun
    std::memcpy(frame_.data(), &aheadWords_[i], 4);
    frameBytes_ = aheadFrameBytes_;
    framePos_ = 0;
    captureReady_ = true;
    statusChanged_ = true;
  }
  bool CaptureRunning() const {
    return running_ && (regs_[9] & 0x02) && (regs_[9] & 0x80);  // I9: capture on, by I/O
  }
  void RunTicks(uint64_t untilUs);
  uint8_t ReadData();
  void WriteData(uint8_t value);
  uint8_t Status() const;
  void AdvanceToNextEvent();
  void SetRate(uint32_t rate);
  uint64_t TickUs(int64_t tick) const {
    int64_t n = tick - originTick_;
    // The board's rates are 100 times a power of two: a shift instead of a division.
    if (rateShift_ >= 0)
      return originUs_ + uint64_t((n * 10000 + (1 << rateShift_) - 1) >> rateShift_);
    return originUs_ + uint64_t((n * 1000000 + rate_ - 1) / rate_);
  }
  double AnalogSec(int64_t tick) const {
    return originSec_ + double(tick - originTick_) / rateDouble_;
  }
  double CurrentVoltsPerCode() const;
  void UpdateRunning();
  void StartTimeline(uint64_t nowUs);
  void StopTimeline(uint64_t nowUs);
  void ProcessTick(bool frameUnread = false);
  int64_t LastTickBy(uint64_t untilUs) const;
  int64_t SkipUnreadTicks(int64_t count);
  PlayedSample FetchPlaySample();
  void FollowPlayback(const PlayedSample& played);
  void SignalChanged(const PlayedSample& played);
  void SwitchDueSignals();
  void CaptureFrame();
  void SkipFrame();
  bool FrameSurelyInRange();
  void UpdateMaxCodes();
  void StoreFrame(const std::array<double, 2>& volts);
  void ExchangeWithDevice(const PlayedSample& played, uint8_t iface);
  double InputCodes(int channel, double volts, bool highPass);
  void FillAhead();
  void DropAhead() {
    // Frames computed for nothing: the next block starts small again.
    if (aheadPos_ != aheadEnd_) aheadSize_ = kFewestAhead;
    aheadPos_ = aheadEnd_ = 0;
    steadyLeft_ = 0;
  }
  void StartCalibration(uint64_t nowUs);
  void UpdateInputScale();

  // The signal the output will play once the pipeline has drained.
  const Stimulus& Latest() const {
    return pipeline_.empty() ? path_.Playing() : pipeline_.back().signal;
  }
  Stimulus SnapshotSignal(int64_t tick, uint32_t physical, int bytesPerSample);
  void RestartLatestWithNewGain();
  void Schedule(int64_t tick, Stimulus&& signal);
  void SwitchToNextSignal();

  machine::Clock& clock_;
  machine::Memory& memory_;
  Dma& dma_;
  BoardSettings settings_;
  FrontEnd front_;

  // Codec registers.
  std::array<uint8_t, 32> regs_{};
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
  uint32_t rate_ = 1600;
  int rateShift_ = 4;  // rate_ is 100 << rateShift_, or -1 when it is not
  uint64_t originUs_ = 0;
  double originSec_ = 0;      // originUs_ in seconds
  double rateDouble_ = 1600;  // rate_, converted once
  int64_t originTick_ = 0;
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
  // Frames computed ahead while the path plays its steady state alone: what StoreFrame would
  // make of each (volts, the four bytes as a little-endian word, overrange bits) and the noise
  // generator after it. Dropped by anything that could change them: a register write, a signal
  // switch, a new load, a jump over unread ticks. A block is kFewestAhead frames after a drop
  // and doubles each time one is used up.
  static constexpr int kFewestAhead = 8, kMostAhead = 64;
  alignas(16) std::array<std::array<double, kMostAhead>, 2> aheadVolts_;
  alignas(16) std::array<uint32_t, kMostAhead> aheadWords_;
  std::array<uint32_t, kMostAhead> aheadNoise_;
  std::array<uint8_t, kMostAhead> aheadOver_;
  int aheadPos_ = 0;
  int aheadEnd_ = 0;
  int aheadSize_ = kFewestAhead;
  int aheadFrameBytes_ = 4;
  // The stretch of steady ticks SteadyTick may take: how many, the block the DMA should feed
  // and its length, bytes per play sample, and the DMA controller's write count it holds for.
  int64_t steadyLeft_ = 0;
  const int16_t* steadyBlock_ = nullptr;
  size_t steadyLength_ = 0;
  int steadyBytes_ = 2;
  uint64_t steadyDmaWrites_ = 0;
  static constexpr int kSteadyWait = 15;
  int steadyWait_ = 0;
  bool framesAhead_ = true;

  // Playback as the codec follows it.
  std::deque<PipelineEntry> pipeline_;
  size_t followPos_ = 0;  // where in the latest signal's block the next DMA sample should be
  AnalogPath path_;
  ExternalAnalog* external_ = nullptr;

  machine::PortClaim claim_;
};

}  // namespace hardware
