#pragma once
// A log sweep played through the board: its period round and round on the generator at the
// present output level, one period of input A captured in step with it on the range its peak
// asks for.
#include <cstdint>
#include <vector>

#include "modules/log_sweep/log_sweep.h"

// The play codes of one period at the present output level.
std::vector<int16_t> LogSweepCodes(const LogSweep& sweep);

// One period of input A with the codes played, on the range its peak asks for (as the stepped
// sine ranges a point); InputRange is left where it ended.
std::vector<int16_t> CaptureRangedPeriod(const std::vector<int16_t>& codes);

// The sweep played and one period of input A in volts.
std::vector<double> CaptureLogSweepVolts(const LogSweep& sweep);
