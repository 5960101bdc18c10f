#pragma once
// The two sample blocks of conventional memory that live for the whole run: the capture
// destination and the generator's DMA buffer. Each starts on a 64 KiB boundary so that DMA pages
// and capture offsets are plain byte indexes.
#include <cstdint>

constexpr uint32_t kSampleBufferBytes = 65535;

extern uint32_t RecordBuffer;  // physical address
extern uint32_t PlayBuffer;
extern uint8_t RecordPage;  // physical address >> 16
extern uint8_t PlayPage;

// Takes both blocks from the program heap, record buffer first, and gives back the pad that
// brought the heap up to the first page boundary. freeWhilePadHeld, when given, receives the
// free memory taken just before that. False when the heap cannot give two aligned pages (the
// buffers are then left unset).
bool AllocateSampleBuffers(uint32_t* freeWhilePadHeld = nullptr);
