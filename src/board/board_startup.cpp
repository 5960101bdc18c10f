#include "board/board_startup.h"

#include "board/board_registers.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "machine/ports.h"

uint8_t BoardIdentity = 0;

void StartBoard(uint8_t captureMode) {
  DetectBoard();
  // Read even after a failed detection: an absent board reads 0xFF and never matches.
  BoardIdentity = machine::In(IdentificationPort);
  if (BoardIdentity != kBoardIdentificationValue) NoBoard = true;
  InitBoard();
  ReadSamples(1000, RecordPage, 0, 0, 0, captureMode);
}
