#pragma once
// A PC whose parallel ports report every byte the program sends, with the time it came, and the
// setup's switch box settings for each test.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "dialogs/dialogs_fixture.h"
#include "dialogs/switch_box.h"
#include "hardware/machine.h"
#include "machine/clock.h"
#include "state/setup_record.h"

namespace dialogs_test {

// One byte on a port's data lines.
struct Sent {
  uint16_t port;
  uint8_t value;
  bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& s, std::ostream* out) {
  *out << std::hex << s.port << ":" << int(s.value);
}

class SwitchBoxTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Build({0x378, 0x278, 0});
  }

  // A PC whose BIOS found the parallel ports at these bases; the port table is read from it.
  void Build(std::array<uint16_t, 3> lpt) {
    pc_.reset();
    hardware::MachineConfig config;
    config.parallelPorts = lpt;
    pc_ = std::make_unique<hardware::Machine>(config);
    for (int n = 1; n <= 3; ++n)
      if (hardware::ParallelPort* port = pc_->Lpt(n)) {
        const uint16_t base = port->Base();
        port->SetDataListener([this, base](uint8_t v) { sent_.push_back({base, v}); });
      }
    InitPortTable();
    sent_.clear();
  }

  void Box(uint8_t port, uint8_t model, uint8_t output) {
    ::Setup.SwitchPort = port;
    ::Setup.SwitchModel = model;
    ::Setup.SwitchOutput = output;
  }

  // What an action sends and how long it takes.
  std::vector<Sent> Run(const std::function<void()>& action, uint64_t* tookUs = nullptr) {
    sent_.clear();
    const uint64_t start = machine::TheClock().NowUs();
    action();
    if (tookUs != nullptr) *tookUs = machine::TheClock().NowUs() - start;
    return sent_;
  }

  std::vector<int16_t> Marks(const toolkit::RadioItem* items, int count) {
    std::vector<int16_t> marks;
    // A copy: push_back takes a reference, and the packed item's field may be misaligned.
    for (int i = 0; i < count; ++i) marks.push_back(int16_t{items[i].selected});
    return marks;
  }

  std::unique_ptr<hardware::Machine> pc_;
  std::vector<Sent> sent_;
};

}  // namespace dialogs_test
