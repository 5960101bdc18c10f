/*
 * Programs the PC's two DMA controllers and masks interrupt sources by plain port writes. A
 * channel number 0 to 7 is split into a controller and a channel within it. Address and count are
 * 16 bits wide behind an 8-bit port, low byte first; a flip-flop in the controller picks the byte,
 * so it is cleared before each pair.
 */
#include "board/dma.h"

#include "machine/clock.h"
#include "machine/ports.h"

namespace {

using machine::In;
using machine::Out;

struct ControllerPorts {
  uint16_t mask, mode, flipFlop;
};
constexpr ControllerPorts kControllers[2] = {{0x0A, 0x0B, 0x0C}, {0xD4, 0xD6, 0xD8}};
// Channel 4 cascades the first controller and has no page register.
constexpr uint16_t kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x00, 0x8B, 0x89, 0x8A};

constexpr uint16_t kPicMask = 0x21;
constexpr uint16_t kCmosIndex = 0x70;

uint8_t ControllerOf(uint8_t channel) {
  return channel <= 3 ? 0 : 1;
}
uint8_t SubChannel(uint8_t channel) {
  return channel <= 3 ? channel : channel - 4;
}

// The second controller's registers lie two ports apart: channel 5 becomes sub-channel 1, with its
// address at 0xC4 and its count at 0xC6.
uint16_t AddressPort(uint8_t channel) {
  uint8_t s = SubChannel(channel);
  return ControllerOf(channel) == 0 ? 2 * s : 0xC0 + 4 * s;
}

uint16_t CountPort(uint8_t channel) {
  uint8_t s = SubChannel(channel);
  return ControllerOf(channel) == 0 ? 2 * s + 1 : 0xC2 + 4 * s;
}

void Wait1Ms() {
  machine::TheClock().DelayMs(1);
}

void WriteWordRegister(uint8_t channel, uint16_t port, uint8_t low, uint8_t high) {
  DmaClearFlipFlop(ControllerOf(channel));
  Out(port, low);
  Wait1Ms();
  Out(port, high);
}

}  // namespace

void DmaClearFlipFlop(uint8_t controller) {
  if (controller <= 1) Out(kControllers[controller].flipFlop, 0);
  Wait1Ms();
}

// The low two mode bits are replaced by the sub-channel: 0x58 on channel 3 is written as 0x5B.
void DmaSetMode(uint8_t channel, uint8_t mode) {
  Out(kControllers[ControllerOf(channel)].mode,
      static_cast<uint8_t>((mode & 0xFC) + SubChannel(channel)));
  Wait1Ms();
}

void DmaSetPage(uint8_t channel, uint8_t page) {
  if (channel > 7 || kPagePorts[channel] == 0) return;
  Out(kPagePorts[channel], page);
}

void DmaSetAddress(uint8_t channel, uint8_t low, uint8_t high) {
  WriteWordRegister(channel, AddressPort(channel), low, high);
}

void DmaSetCount(uint8_t channel, uint8_t low, uint8_t high) {
  WriteWordRegister(channel, CountPort(channel), low, high);
}

void DmaUnmask(uint8_t channel) {
  Out(kControllers[ControllerOf(channel)].mask, SubChannel(channel));
}

void DmaMask(uint8_t channel) {
  // Bit 2 means mask and the lower bits give the channel: channel 3 writes 7 here and 3 in
  // DmaUnmask.
  Out(kControllers[ControllerOf(channel)].mask, static_cast<uint8_t>(SubChannel(channel) + 4));
}

uint16_t DmaReadCount(uint8_t channel) {
  // Only first-controller channels have an 8-bit count port at 2 x channel + 1.
  DmaClearFlipFlop(0);
  uint16_t port = static_cast<uint16_t>(2 * (channel & 3) + 1);
  uint8_t low = In(port);
  uint8_t high = In(port);
  return static_cast<uint16_t>(high * 256 + low);
}

void MaskTimerInterrupt() {
  Out(kPicMask, In(kPicMask) | 0x01);
}

void UnmaskTimerInterrupt() {
  Out(kPicMask, In(kPicMask) & 0xFE);
}

void DisableNmi() {
  Out(kCmosIndex, 0x80);
}
