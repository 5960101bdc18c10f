#pragma once
// The AT's two 8237 DMA controllers, the master interrupt controller's timer mask and the CMOS
// NMI gate, at port level. Channels 0-3 are the 8-bit controller, 4-7 the 16-bit one.
#include <cstdint>

void DmaClearFlipFlop(uint8_t controller);
void DmaSetMode(uint8_t channel, uint8_t mode);
void DmaSetPage(uint8_t channel, uint8_t page);
void DmaSetAddress(uint8_t channel, uint8_t low, uint8_t high);
void DmaSetCount(uint8_t channel, uint8_t low, uint8_t high);
void DmaUnmask(uint8_t channel);
void DmaMask(uint8_t channel);
// Remaining count of a first-controller channel (the generator uses channel 3).
uint16_t DmaReadCount(uint8_t channel);
void MaskTimerInterrupt();
void UnmaskTimerInterrupt();
void DisableNmi();
