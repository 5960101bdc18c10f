#include "hardware/dma.h"

namespace hardware {

namespace {

constexpr int kRegisterCount = 16;
// Registers 0-7 are each channel's address and count; then these.
constexpr int kStatusCommand = 8;  // status (read) / command (write)
constexpr int kRequest = 9;        // software request
constexpr int kSingleMask = 10;    // one channel's mask bit
constexpr int kMode = 11;
constexpr int kClearFlipFlop = 12;  // clear byte pointer
constexpr int kMasterClear = 13;    // master clear (write) / temporary register (read)
constexpr int kClearMasks = 14;
constexpr int kAllMasks = 15;  // write all mask bits (reads back on later chip sets)

// Request, single-mask and mode writes: the channel in bits 0-1, and for the first two the bit
// to set in bit 2.
constexpr uint8_t kChannelBits = 0x03;
constexpr uint8_t kSetBit = 0x04;
// Status: terminal count of channel s at bit s, its request at bit 4 + s.
constexpr int kRequestShift = 4;
// Mask read-back: the upper nibble reads as ones.
constexpr uint8_t kMaskUnusedBits = 0xF0;

}  // namespace

Dma::Dma(machine::PortBus& bus, machine::Memory& memory, machine::Clock& clock)
    : memory_(memory),
      clock_(clock),
      first_(bus, 0x00, 0x0F, this),
      second_(bus, 0xC0, 0xDF, this),
      pageClaim_(bus, 0x80, 0x8F, this) {
  MasterClear(0);
  MasterClear(1);
}

void Dma::CatchUpClients() {
  for (DmaClient* client : clients_)
    if (client) client->CatchUp();
}

// On word channels the shifted address can reach bit 16, so page bit 0 is dropped to keep the two
// from colliding: channel 5 with page 0x03 and base 0x8000 gives 0x20000 | 0x10000 = 0x30000.
uint32_t Dma::BasePhysical(int channel) const {
  const DmaChannel& c = channels_[channel];
  uint8_t page = pages_[kPagePort[channel]];
  if (channel < 4) return (uint32_t(page) << 16) | c.baseAddress;
  return (uint32_t(page & 0xFE) << 16) | (uint32_t(c.baseAddress) << 1);
}

// Addresses, counts, modes and page latches survive; masking all four channels is what stops
// transfers until the program unmasks them.
void Dma::MasterClear(int controller) {
  flipFlop_[controller] = false;
  command_[controller] = 0;
  request_[controller] = 0;
  temporary_[controller] = 0;
  for (int s = 0; s < 4; ++s) {
    DmaChannel& c = channels_[controller * 4 + s];
    c.masked = true;
    c.terminalCount = false;
  }
}

uint8_t Dma::Read(uint16_t port) {
  CatchUpClients();
  uint8_t value = 0xFF;
  if (port >= 0x80 && port <= 0x8F) return pages_[port & 0x0F];
  if (port <= 0x0F)
    AccessRegister(0, port, false, value);
  else
    AccessRegister(1, (port - 0xC0) >> 1, false, value);
  return value;
}

void Dma::Write(uint16_t port, uint8_t value) {
  CatchUpClients();
  ++programWrites_;
  if (port >= 0x80 && port <= 0x8F) {
    pages_[port & 0x0F] = value;
    return;
  }
  // The second controller's registers sit on every other port: 0xC4 becomes register 2, the
  // address of channel 5.
  if (port <= 0x0F)
    AccessRegister(0, port, true, value);
  else
    AccessRegister(1, (port - 0xC0) >> 1, true, value);
}

void Dma::AccessRegister(int controller, int reg, bool write, uint8_t& value) {
  if (reg < 0 || reg >= kRegisterCount) return;
  if (reg < 8) {
    int channel = controller * 4 + reg / 2;
    DmaChannel& c = channels_[channel];
    bool isCount = reg & 1;
    bool high = flipFlop_[controller];
    flipFlop_[controller] = !high;
    int shift = high ? 8 : 0;
    if (write) {
      // A program write sets the base and the current register together.
      uint16_t& base = isCount ? c.baseCount : c.baseAddress;
      base = uint16_t((base & ~(0xFF << shift)) | (value << shift));
      (isCount ? c.currentCount : c.currentAddress) = base;
      return;
    }
    // Reading the low byte of a running channel is a poll of its progress: it costs time up to
    // the next transfer, so a program waiting for the count to move always sees it move.
    if (!high && !c.masked && clients_[channel]) {
      uint64_t next = clients_[channel]->NextRequestUs();
      if (next != UINT64_MAX) {
        clock_.AdvanceTo(next);
        CatchUpClients();
      }
    }
    uint16_t current = isCount ? c.currentCount : c.currentAddress;
    value = uint8_t(current >> shift);
    return;
  }
  switch (reg) {
    case kStatusCommand:
      if (write) {
        command_[controller] = value;
      } else {
        value = 0;
        for (int s = 0; s < 4; ++s) {
          DmaChannel& c = channels_[controller * 4 + s];
          if (c.terminalCount) value |= uint8_t(1 << s);
          c.terminalCount = false;  // reading the status clears the terminal-count bits
          if (request_[controller] & (1 << s)) value |= uint8_t(1 << (kRequestShift + s));
        }
      }
      break;
    case kRequest:
      if (write) {
        uint8_t bit = uint8_t(1 << (value & kChannelBits));
        request_[controller] =
            (value & kSetBit) ? (request_[controller] | bit) : (request_[controller] & ~bit);
      }
      break;
    case kSingleMask:
      if (write) channels_[controller * 4 + (value & kChannelBits)].masked = value & kSetBit;
      break;
    case kMode:
      if (write) channels_[controller * 4 + (value & kChannelBits)].mode = value;
      break;
    case kClearFlipFlop:
      if (write) flipFlop_[controller] = false;
      break;
    case kMasterClear:
      if (write)
        MasterClear(controller);
      else
        value = temporary_[controller];
      break;
    case kClearMasks:
      if (write)
        for (int s = 0; s < 4; ++s) channels_[controller * 4 + s].masked = false;
      break;
    case kAllMasks:
      if (write) {
        for (int s = 0; s < 4; ++s) channels_[controller * 4 + s].masked = value & (1 << s);
      } else {
        value = kMaskUnusedBits;
        for (int s = 0; s < 4; ++s)
          if (channels_[controller * 4 + s].masked) value |= uint8_t(1 << s);
      }
      break;
  }
}

bool Dma::Step(int channel, uint8_t* data, bool toMemory) {
  DmaChannel& c = channels_[channel];
  if (c.masked) return false;
  int unit = channel < 4 ? 1 : 2;
  uint32_t physical = CurrentPhysical(channel);
  for (int i = 0; i < unit; ++i) {
    uint8_t* cell = memory_.At(physical + i);
    if (c.TransferType() == DmaChannel::kReadTransfer && !toMemory)
      data[i] = *cell;
    else if (c.TransferType() == DmaChannel::kWriteTransfer && toMemory)
      *cell = data[i];
    else if (!toMemory)
      data[i] = 0;  // verify or mismatched direction moves no data
  }
  Advance(channel, c.Decrement() ? -1 : 1);
  return true;
}

void Dma::Advance(int channel, int direction) {
  DmaChannel& c = channels_[channel];
  c.currentAddress = uint16_t(c.currentAddress + direction);
  // The test sees the count before the decrement, so a programmed count of 2 gives three
  // transfers. Without auto-initialise the count is left at 0xFFFF.
  if (c.currentCount-- == 0) {
    c.terminalCount = true;
    if (c.AutoInit()) {
      c.currentAddress = c.baseAddress;
      c.currentCount = c.baseCount;
    } else {
      c.masked = true;
    }
    // Called last, so the handler finds the channel already reloaded or masked.
    if (onTerminalCount_) onTerminalCount_(channel);
  }
}

size_t Dma::TransferFromMemory(int channel, uint8_t* out, size_t bytes) {
  DmaChannel& c = channels_[channel];
  if (channel < 4 && c.ReadsUpward()) {
    // The playback path: a byte channel reading memory upwards, one page.
    uint32_t page = uint32_t(pages_[kPagePort[channel]]) << 16;
    size_t moved = 0;
    while (moved < bytes && !c.masked) {
      out[moved++] = *memory_.At(page | c.currentAddress);
      Advance(channel, 1);
    }
    return moved;
  }
  int unit = channel < 4 ? 1 : 2;
  size_t moved = 0;
  while (moved + unit <= bytes && Step(channel, out + moved, false)) moved += unit;
  return moved;
}

uint32_t Dma::TransferPackedSlow(int channel, int bytes, int& moved) {
  DmaChannel& c = channels_[channel];
  uint32_t packed = 0;
  moved = 0;
  if (channel >= 4 || !c.ReadsUpward()) {
    uint8_t out[4] = {};
    moved = int(TransferFromMemory(channel, out, size_t(bytes)));
    for (int i = 0; i < moved; ++i) packed |= uint32_t(out[i]) << (8 * i);
    return packed;
  }
  uint32_t page = uint32_t(pages_[kPagePort[channel]]) << 16;
  while (moved < bytes && !c.masked) {
    packed |= uint32_t(*memory_.At(page | c.currentAddress)) << (8 * moved);
    ++moved;
    Advance(channel, 1);
  }
  return packed;
}

// Stops at the first unit the masked channel refuses, so the result tells the device how much was
// taken.
size_t Dma::TransferToMemory(int channel, const uint8_t* in, size_t bytes) {
  int unit = channel < 4 ? 1 : 2;
  size_t moved = 0;
  uint8_t word[2];
  while (moved + unit <= bytes) {
    word[0] = in[moved];
    if (unit == 2) word[1] = in[moved + 1];
    if (!Step(channel, word, true)) break;
    moved += unit;
  }
  return moved;
}

}  // namespace hardware
