#pragma once
// A fresh PC with the measurement board, and the few register sequences the tests need, written
// out port by port as a driver would issue them.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "hardware/machine.h"
#include "machine/clock.h"
#include "machine/ports.h"
#include "platform/platform.h"

namespace hardware::testing {

constexpr uint32_t kPlayPhysical = 0x20000;  // a 64 KiB page of its own

// Register sequences on the board's ports, nothing else: whatever machine answers them.
class PortDriver {
 public:
  explicit PortDriver(uint16_t boardBase = 0x300) : base(boardBase) {}

  void Index(uint8_t i) { machine::Out(base, i); }
  uint8_t Get(uint8_t i) {
    Index(i);
    return machine::In(uint16_t(base + 1));
  }
  void Set(uint8_t i, uint8_t v) {
    Index(i);
    machine::Out(uint16_t(base + 1), v);
  }
  uint8_t Status() { return machine::In(uint16_t(base + 2)); }
  uint64_t Now() { return machine::TheClock().NowUs(); }
  void WaitMs(uint64_t ms) { machine::TheClock().DelayMs(ms); }

  // Calibration with 10 ms between polls; returns the number of I11 reads until busy cleared,
  // or 0 after 100.
  int Calibrate() {
    Set(0x49, uint8_t(Get(0x49) | 0x08));
    Index(0x0B);
    for (int reads = 1; reads <= 100; ++reads) {
      uint8_t v = machine::In(uint16_t(base + 1));
      if (!(v & 0x20)) return reads;
      WaitMs(10);
    }
    return 0;
  }

  // Mode 2, 16-bit mono playback at the rate code, 16-bit stereo capture by programmed I/O,
  // playback by DMA, outputs at step 8, range 0 (attenuator out, code 0, no boost).
  void Init(uint8_t rateCode = 0x0B) {
    Set(0x0C, 0x40);
    Set(0x48, uint8_t(0x40 | rateCode));
    Set(0x5C, 0x50);
    Index(0x00);
    Set(0x49, 0x83);
    Index(0x00);
    // Leaving mode change ran the power-on auto-calibration; let it finish.
    while (Get(0x0B) & 0x20) WaitMs(10);
    Set(0x06, 8);
    Set(0x07, 8);
    Set(0x0A, 0x80);
    Set(0x00, 0);
    Set(0x01, 0);
  }

  void Range(bool padIn, uint8_t code, bool boost) {
    uint8_t ten = Get(0x0A);
    Set(0x0A, padIn ? uint8_t(ten & 0x7F) : uint8_t(ten | 0x80));
    Set(0x00, uint8_t(code | (boost ? 0xA0 : 0)));
    Set(0x01, uint8_t(code | (boost ? 0xA0 : 0)));
  }

  // Writes the play buffer and starts channel 3 on it in auto-initialise mode.
  void Play(const std::vector<int16_t>& samples, bool periodCount = true) {
    machine::Memory& memory = machine::TheMemory();
    for (size_t i = 0; i < samples.size(); ++i)
      memory.Write16(uint32_t(kPlayPhysical + 2 * i), uint16_t(samples[i]));
    uint16_t count = uint16_t(2 * samples.size() - 1);
    machine::Out(0x0A, 0x07);
    machine::Out(0x0B, 0x5B);
    machine::Out(0x82, uint8_t(kPlayPhysical >> 16));
    machine::Out(0x0C, 0);
    machine::Out(0x06, 0);
    machine::Out(0x06, 0);
    machine::Out(0x0C, 0);
    machine::Out(0x07, uint8_t(count));
    machine::Out(0x07, uint8_t(count >> 8));
    if (periodCount) {
      uint16_t n = uint16_t(samples.size() - 1);
      Set(0x0E, uint8_t(n >> 8));
      Set(0x0F, uint8_t(n));
    }
    machine::Out(0x0A, 0x03);
  }
  void StopPlay() { machine::Out(0x0A, 0x07); }

  void WaitPeriod() {
    machine::Out(uint16_t(base + 2), 0);
    Index(0x18);
    while (!(machine::In(uint16_t(base + 1)) & 0x10)) {
    }
  }

  struct Frame {
    int16_t a, b;
  };
  // Synchronises on the playback interrupt, drops one frame, then collects `count` frames.
  std::vector<Frame> Capture(size_t count, bool sync = true) {
    uint16_t status = uint16_t(base + 2), data = uint16_t(base + 3);
    if (sync) {
      machine::Out(status, 1);
      while (!(machine::In(status) & 0x01)) {
      }
    }
    for (int i = 0; i < 4; ++i) machine::In(data);
    std::vector<Frame> frames(count);
    for (Frame& f : frames) {
      while (!(machine::In(status) & 0x20)) {
      }
      uint8_t al = machine::In(data), ah = machine::In(data);
      uint8_t bl = machine::In(data), bh = machine::In(data);
      f.a = int16_t(al | ah << 8);
      f.b = int16_t(bl | bh << 8);
    }
    return frames;
  }

  static std::vector<int16_t> Sine(size_t n, int periods, double amplitude) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
      s[i] = int16_t(std::lround(amplitude *
                                 std::sin(2 * std::numbers::pi * periods * double(i) / double(n))));
    return s;
  }

  uint16_t base;
};

class BoardBench : public PortDriver {
 public:
  explicit BoardBench(BoardSettings settings = Ideal(), platform::PlatformConfig platform = {})
      : PortDriver(settings.base) {
    platform::ResetPlatform(platform);
    MachineConfig config;
    config.board = settings;
    machine.emplace(config);
  }
  static BoardSettings Ideal() {
    BoardSettings s;
    s.ideal = true;
    return s;
  }

  std::optional<Machine> machine;
};

}  // namespace hardware::testing
