/*
 * Checks the helpers that turn analogue values into converter codes, namely the noise generator
 * and its table, the overrange code and the rounding to a code, against fixed cases at their
 * boundaries.
 */
#include "hardware/adc_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace hardware {
namespace {

// The jump over unread frames must leave the generator where drawing one by one leaves it.
TEST(AdcCodes, TheNoiseGeneratorsJumpIsThatManyDraws) {
  for (uint32_t state : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
    uint32_t stepped = state;
    uint64_t done = 0;
    // Counts must ascend: stepped carries over, so going from 7 to 64 draws only 57 more.
    for (uint64_t steps : {0ull, 1ull, 2ull, 3ull, 7ull, 64ull, 1000ull, 123457ull}) {
      for (; done < steps; ++done) stepped = NextNoise(stepped);
      EXPECT_EQ(NoiseStateAfter(state, steps), stepped) << state << " after " << steps;
    }
  }
}

TEST(AdcCodes, OverrangeCodesChangeAtTheirThresholdsOnBothSides) {
  // One double below a threshold still gets the lower code; the threshold itself gets the higher.
  const struct {
    double codes;
    uint8_t code;
  } cases[] = {
      {0.0, 0},
      {std::nextafter(kOverrangeThreshold, 0.0), 0},
      {kOverrangeThreshold, 1},
      {32767.99, 1},
      {32768.0, 2},
      {std::nextafter(kOverrangeLimit, 0.0), 2},
      {kOverrangeLimit, 3},
      {1e300, 3},
      {std::numeric_limits<double>::quiet_NaN(), 3},  // below no threshold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OverrangeCode(c.codes), c.code) << c.codes;
    // Negation also covers -0.0 and a negated NaN.
    EXPECT_EQ(OverrangeCode(-c.codes), c.code) << -c.codes;
  }
}

TEST(AdcCodes, CodesRoundToEvenAndClipToTheConvertersRange) {
  // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2. 32767.5 would round to 32768, so it
  // clips to 32767.
  const struct {
    double in, out;
  } cases[] = {
      {0.5, 0.0},           {1.5, 2.0},         {-2.5, -2.0},       {2.4999, 2.0},
      {-0.7, -1.0},         {32766.6, 32767.0}, {32767.5, 32767.0}, {40000.0, 32767.0},
      {-32768.4, -32768.0}, {-1e9, -32768.0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToCode(c.in), c.out) << c.in;
}

TEST(AdcCodes, TheNoiseTableHasUnitDeviationAndItsPeakIsItsLargestEntry) {
  const NoiseTableArray& table = NoiseTable();
  double sum = 0, squares = 0, largest = 0;
  for (float v : table) {
    sum += v;
    squares += double(v) * v;
    largest = std::max(largest, std::fabs(double(v)));
  }
  const double n = double(table.size());
  EXPECT_NEAR(sum / n, 0.0, 0.05);
  // The root mean square stands for the deviation because the mean is near zero.
  EXPECT_NEAR(std::sqrt(squares / n), 1.0, 0.05);
  // Exact comparison works because widening float to double loses nothing.
  EXPECT_EQ(NoisePeak(), largest);
  EXPECT_GT(largest, 3.0);
  EXPECT_LT(largest, 5.0);
}

}  // namespace
}  // namespace hardware
