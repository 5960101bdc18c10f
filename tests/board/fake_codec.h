#pragma once
// A bare codec on the port bus for trace tests: registers that remember what was written, a
// calibration-busy bit that clears after a set number of reads, a playback interrupt that comes
// after a set number of polls, and a queue of capture frames.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/ports.h"

class FakeCodec : public machine::PortDevice {
 public:
  explicit FakeCodec(uint16_t base = 0x300)
      : base_(base), claim_(machine::ThePorts(), base, base + 4, this) {}

  uint8_t Read(uint16_t port) override {
    switch (port - base_) {
      case 0:
        return index;
      case 1: {
        uint8_t r = index & 0x1F;
        if (r == 0x0B) {
          ++errorStatusReads;
          uint8_t busy = (busyReads < 0 || errorStatusReads < busyReads) ? 0x20 : 0x00;
          return static_cast<uint8_t>((regs[r] & ~0x20) | busy);
        }
        if (r == 0x18) {
          ++featureStatusReads;
          bool due = periodAfterPolls >= 0 && featureStatusReads >= periodAfterPolls;
          return static_cast<uint8_t>(regs[r] | (due ? 0x10 : 0x00));
        }
        return regs[r];
      }
      case 2: {
        uint8_t status = 0;
        if (pendingAfterPolls >= 0 && ++statusPolls >= pendingAfterPolls) status |= 0x01;
        if (frameSource && frames.empty()) {
          auto [a, b] = frameSource();
          QueueFrame(a, b);
        }
        if (!frames.empty() && (readyEvery == 0 || ++readyPolls % readyEvery == 0)) status |= 0x20;
        return status;
      }
      case 3: {
        if (frames.empty()) return 0;
        uint8_t b = frames.front();
        frames.pop_front();
        return b;
      }
      default:
        return identification;
    }
  }

  void Write(uint16_t port, uint8_t value) override {
    switch (port - base_) {
      case 0:
        index = value;
        break;
      case 1:
        regs[index & 0x1F] = value;
        break;
      case 2:
        statusWrites.push_back(value);
        break;
      default:
        break;
    }
  }

  void QueueFrame(int16_t a, int16_t b) {
    for (int16_t v : {a, b}) {
      frames.push_back(static_cast<uint8_t>(v & 0xFF));
      frames.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
    }
  }

  uint8_t index = 0;
  uint8_t regs[32] = {};
  int busyReads = 1;  // the I11 read on which busy is first clear; -1 = never
  int errorStatusReads = 0;
  int periodAfterPolls = 1;  // I24 bit 4 appears on this read; -1 = never
  int featureStatusReads = 0;
  int pendingAfterPolls = -1;  // status bit 0 appears on this poll; -1 = never
  int statusPolls = 0;
  int readyEvery = 0;  // 0: ready whenever a frame waits; n: only every n-th poll
  int readyPolls = 0;
  uint8_t identification = 0;
  std::deque<uint8_t> frames;
  // When set, a frame is made whenever the status is polled and none waits.
  std::function<std::pair<int16_t, int16_t>()> frameSource;
  std::vector<uint8_t> statusWrites;

 private:
  uint16_t base_;
  machine::PortClaim claim_;
};

// Channel 3's count register of the first DMA controller, answering alternately "near the end"
// and "just wrapped", which is all the engine's clean stop needs to see.
class FakeDmaCount : public machine::PortDevice {
 public:
  FakeDmaCount() : claim_(machine::ThePorts(), 0x07, 0x07, this) {}
  uint8_t Read(uint16_t) override {
    uint8_t value = nearEnd_ ? 0x00 : 0xFF;
    if (++bytes_ % 2 == 0) nearEnd_ = !nearEnd_;
    return value;
  }
  void Write(uint16_t, uint8_t) override {}

 private:
  bool nearEnd_ = true;
  int bytes_ = 0;
  machine::PortClaim claim_;
};

// The trace reduced to what a reader of the register map compares: "W 300 49" / "R 301 08".
inline std::vector<std::string> TraceLines() {
  std::vector<std::string> lines;
  char text[32];
  for (const machine::PortAccess& a : machine::ThePorts().Trace()) {
    snprintf(text, sizeof text, "%c %03X %02X", a.write ? 'W' : 'R', a.port, a.value);
    lines.emplace_back(text);
  }
  return lines;
}
