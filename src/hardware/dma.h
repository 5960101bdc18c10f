#pragma once
// The AT's two 8237 DMA controllers with their page registers. Channels 0-3 move bytes,
// channels 4-7 move words; a device pulls or pushes data with Transfer and the controller walks
// memory, counts down and auto-initialises on its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"

namespace hardware {

// What a device on a DMA channel offers the controller: it must bring itself up to the present
// before the program sees the channel's registers, and say when it will next ask for data.
class DmaClient {
 public:
  virtual ~DmaClient() = default;
  virtual void CatchUp() = 0;
  // Virtual time of the device's next request, or UINT64_MAX when none is coming.
  virtual uint64_t NextRequestUs() = 0;
};

struct DmaChannel {
  uint16_t baseAddress = 0;     // reloaded into currentAddress by auto-initialise
  uint16_t baseCount = 0;       // transfers - 1
  uint16_t currentAddress = 0;  // next byte (or word) to move
  uint16_t currentCount = 0;    // remaining - 1; 0xFFFF after the last one
  uint8_t mode = 0;             // as written to the mode register, channel bits included
  uint8_t page = 0;             // physical address bits 16-23
  bool masked = true;           // a masked channel moves nothing
  bool terminalCount = false;   // latched for the status register

  // The mode register: channel bits 0-1, then these.
  static constexpr uint8_t kModeTransferBits = 0x0C;  // the transfer type, bits 2-3
  static constexpr uint8_t kModeRead = 0x08;          // type 2: memory to the device
  static constexpr uint8_t kModeAutoInit = 0x10;      // reload at terminal count
  static constexpr uint8_t kModeDecrement = 0x20;     // walk memory downwards
  // Transfer types.
  static constexpr uint8_t kWriteTransfer = 1, kReadTransfer = 2;

  bool AutoInit() const { return mode & kModeAutoInit; }
  bool Decrement() const { return mode & kModeDecrement; }
  uint8_t TransferType() const { return (mode & kModeTransferBits) >> 2; }
  // A read transfer walking memory upwards: what the playback shortcuts serve.
  bool ReadsUpward() const { return (mode & (kModeDecrement | kModeTransferBits)) == kModeRead; }
};

class Dma : public machine::PortDevice {
 public:
  Dma(machine::PortBus& bus, machine::Memory& memory, machine::Clock& clock);

  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  // Moves up to `bytes` bytes from memory into `out` (a read transfer, memory to device) and
  // returns how many moved; stops early when the channel is masked or ends without
  // auto-initialise. On a 16-bit channel `bytes` should be even.
  size_t TransferFromMemory(int channel, uint8_t* out, size_t bytes);
  // The playback path's shortcut: up to 4 bytes read from memory, returned packed
  // little-endian in one word (no byte buffer to stall on); `moved` tells how many came and
  // `physical` where the first was. Inline for the common sample, on a byte channel reading
  // memory upwards, that neither reaches terminal count nor leaves the page.
  uint32_t TransferPackedFromMemory(int channel, int bytes, int& moved, uint32_t& physical) {
    DmaChannel& c = channels_[channel];
    physical = CurrentPhysical(channel);
    if (channel < 4 && !c.masked && c.ReadsUpward() && c.currentCount >= bytes &&
        c.currentAddress <= 0x10000 - bytes) {
      const uint8_t* at = memory_.At(physical);
      uint32_t packed = 0;
      for (int i = 0; i < bytes; ++i) packed |= uint32_t(at[i]) << (8 * i);
      c.currentAddress = uint16_t(c.currentAddress + bytes);
      c.currentCount = uint16_t(c.currentCount - bytes);
      moved = bytes;
      return packed;
    }
    return TransferPackedSlow(channel, bytes, moved);
  }
  uint32_t TransferPackedFromMemory(int channel, int bytes, int& moved) {
    uint32_t physical;
    return TransferPackedFromMemory(channel, bytes, moved, physical);
  }
  // Ticks nobody watched in bulk: moves the channel on by `units` transfers at once, as that
  // many calls above would. They must not reach terminal count (units <= currentCount).
  void SkipTransfers(int channel, uint16_t units) {
    DmaChannel& c = channels_[channel];
    c.currentAddress =
        uint16_t(c.Decrement() ? c.currentAddress - units : c.currentAddress + units);
    c.currentCount = uint16_t(c.currentCount - units);
  }
  // The same towards memory (a write transfer).
  size_t TransferToMemory(int channel, const uint8_t* in, size_t bytes);

  void Attach(int channel, DmaClient* client) { clients_[channel] = client; }
  // Called with the channel number each time a channel reaches terminal count.
  void SetTerminalCountHandler(std::function<void(int)> handler) {
    onTerminalCount_ = std::move(handler);
  }

  const DmaChannel& Channel(int channel) const { return channels_[channel]; }
  // Physical address of the channel's next transfer and of its auto-initialise start.
  uint32_t CurrentPhysical(int channel) const {
    const DmaChannel& c = channels_[channel];
    uint8_t page = pages_[kPagePort[channel]];
    if (channel < 4) return (uint32_t(page) << 16) | c.currentAddress;
    // The word controller shifts its address left by one; page bit 0 is not wired.
    return (uint32_t(page & 0xFE) << 16) | (uint32_t(c.currentAddress) << 1);
  }
  uint32_t BasePhysical(int channel) const;
  bool FlipFlop(int controller) const { return flipFlop_[controller]; }
  // Counts the program's writes to the controllers and page registers: a device that keeps
  // a channel's state ahead knows by it that nothing was reprogrammed since.
  uint64_t ProgramWrites() const { return programWrites_; }
  uint8_t PageLatch(uint16_t port) const { return pages_[port & 0x0F]; }

 private:
  // Low nibble of the page port for each channel (ports 0x80 + nibble); 0x8F is channel 4's
  // page, which nothing uses because channel 4 cascades the first controller.
  static constexpr std::array<uint8_t, 8> kPagePort = {0x7, 0x3, 0x1, 0x2, 0xF, 0xB, 0x9, 0xA};

  uint32_t TransferPackedSlow(int channel, int bytes, int& moved);
  void CatchUpClients();
  void AccessRegister(int controller, int reg, bool write, uint8_t& value);
  void MasterClear(int controller);
  void SyncPageToChannels();
  // One unit (byte or word) moved on the channel; returns false when nothing may move.
  bool Step(int channel, uint8_t* data, bool toMemory);
  // Moves the address one unit in `direction`, counts down and, at terminal count, reloads or
  // masks the channel and tells the handler.
  void Advance(int channel, int direction);

  machine::Memory& memory_;
  machine::Clock& clock_;
  std::array<DmaChannel, 8> channels_{};
  std::array<bool, 2> flipFlop_{};    // byte pointer: false = low byte next
  std::array<uint8_t, 2> command_{};  // command register, kept for reads of the program
  std::array<uint8_t, 2> request_{};  // software request bits
  std::array<uint8_t, 2> temporary_{};
  std::array<uint8_t, 16> pages_{};  // 0x80-0x8F: page registers and spare latches
  std::array<DmaClient*, 8> clients_{};
  std::function<void(int)> onTerminalCount_;
  uint64_t programWrites_ = 0;
  machine::PortClaim first_;
  machine::PortClaim second_;
  machine::PortClaim pageClaim_;
};

}  // namespace hardware
