#pragma once
// A capture on the input range that suits it: the most sensitive range that keeps the block below
// 90 % of full scale, found by capturing and stepping the range. The ladder's steps differ (12 dB
// at the sensitive end); a step down that would fill the block past 90 % is not taken, as it
// would swing between two ranges, and the block returned is always of the range left set.
#include <cstdint>
#include <vector>

// count frames of channel (0 A, 1 B; with `sync` in step with the generator's period) into
// codes, on the range chosen; InputRange holds it afterwards.
void CaptureInRange(int32_t count, uint8_t channel, bool sync, std::vector<int16_t>& codes);
