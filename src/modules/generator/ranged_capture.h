#pragma once
// A capture of input A on the input range that suits it: the most sensitive range that keeps the
// block below 90 % of full scale, found by capturing and stepping the range.
#include <cstdint>
#include <vector>

// count frames of input A (with `sync` in step with the generator's period) into codes, on the
// range chosen; InputRange holds it afterwards.
void CaptureInRange(int32_t count, bool sync, std::vector<int16_t>& codes);
