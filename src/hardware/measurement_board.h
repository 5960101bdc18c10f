#pragma once
// The measurement board: a CS4231-family codec behind five ports (index, data, status, capture
// data, identification byte), playing its generator from DMA channel 3 and capturing stereo
// frames by programmed I/O, with the analogue front end between the codec and the bench.
//
// Nothing runs in the background. Run(untilUs) plays and captures every sample period up to a
// moment of virtual time; every port access first brings the board up to the present, and a
// poll that would see nothing new moves the clock on to the board's next event.
//
// The analogue side is computed exactly rather than simulated step by step: between changes
// the DAC plays one buffer over and over, so its output is periodic and the voltage at each
// input is that periodic signal filtered by the load's transfer function (one DFT per buffer).
// A change of signal (start, stop, new buffer content, new level) starts a transient made of
// the load's own modes, which decays with the load's time constants.
#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <vector>

#include "hardware/analog_load.h"
#include "hardware/dma.h"
#include "hardware/front_end.h"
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
  MeasurementBoard(machine::PortBus& bus, machine::Clock& clock, machine::Memory& memory,
                   Dma& dma, const BoardSettings& settings);
  ~MeasurementBoard() override;

  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  void CatchUp() override { Run(clock_.NowUs()); }
  uint64_t NextRequestUs() override;

  void Run(uint64_t untilUs);

  // The network on the connectors; nullptr is an open circuit. The load must outlive the board
  // or be replaced first. LoadChanged: the load's network changed at this moment (the bench
  // rewired it); the new network starts from rest.
  void SetLoad(const AnalogLoad* load);
  void LoadChanged();

  // Inspection for tests and tools.
  uint8_t Register(int index) const { return regs_[index & 31]; }
  uint32_t SampleRate() const;
  bool Calibrating() const { return calibrating_; }
  bool SampleClockRunning() const { return running_; }
  uint64_t SampleTicks() const { return uint64_t(serial_); }
  const FrontEnd& Front() const { return front_; }
  const BoardSettings& Settings() const { return settings_; }
  // Volts at channel A (0) or B (1) that the next frame would see, for tests of the model.
  double ChannelVolts(int channel) const { return lastVolts_[channel & 1]; }

 private:
  struct Segment {
    int64_t startTick = 0;  // tick at which block[0] left the DMA
    double startSec = 0;    // when block[0] appears at the output (latency included)
    std::vector<int16_t> block;
    double voltsPerCode = 0;
    bool silent = true;
    std::vector<std::complex<double>> spectrum;  // DFT of the block in volts
    std::array<std::vector<double>, 2> steady;   // input volts, one period from startSec
    size_t detectPos = 0;                        // where the next delivered sample should be
  };
  struct Mode {
    std::complex<double> pole, residue, excess, perTick;
  };

  bool CaptureRunning() const {
    return running_ && (regs_[9] & 0x02) && (regs_[9] & 0x80);  // I9: capture on, by I/O
  }
  uint8_t ReadData();
  void WriteData(uint8_t value);
  uint8_t Status() const;
  void AdvanceToNextEvent();
  uint64_t TickUs(int64_t tick) const;
  double AnalogSec(int64_t tick) const;
  double CurrentVoltsPerCode() const;
  void UpdateRunning();
  void StartTimeline(uint64_t nowUs);
  void StopTimeline(uint64_t nowUs);
  void ProcessTick();
  void StartCalibration(uint64_t nowUs);
  void UpdateInputScale();

  Segment& Latest() { return pending_.empty() ? active_ : pending_.back(); }
  void BuildSteady(Segment& segment) const;
  Segment SnapshotSegment(int64_t tick, uint32_t physical, int bytesPerSample);
  void RestartLatestWithNewGain();
  void Activate(Segment&& next);
  void SwitchAt(Segment&& next, double atSec);
  void ModeSteadyAt(const Segment& segment, double atSec,
                    std::array<std::vector<std::complex<double>>, 2>& out) const;
  void AdvanceModes(double toSec);
  void LoadModes(bool fromRest, double atSec);
  double TransientVolts(int channel, double atSec);

  machine::Clock& clock_;
  machine::Memory& memory_;
  Dma& dma_;
  BoardSettings settings_;
  FrontEnd front_;
  const AnalogLoad* load_;
  OpenLoad openLoad_;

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
  uint64_t originUs_ = 0;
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
  std::array<double, 2> lastVolts_{};

  // Analogue model.
  Segment active_;
  std::deque<Segment> pending_;
  size_t activeIndex_ = 0;
  std::array<std::vector<Mode>, 2> modes_;
  double modesSec_ = 0;  // time at which the modes' excess values hold

  std::vector<uint8_t> transferScratch_;
  machine::PortClaim claim_;
};

}  // namespace hardware
