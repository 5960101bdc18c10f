// The maximum-length sequence the generator plays: its ones and zeros and its two-valued
// autocorrelation.
#include "dsp/mls_sequence.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsp/mls.h"

namespace {

TEST(MlsSequence, IsAMaximumLengthSequence) {
  std::vector<uint8_t> bits(kMlsLength);
  ASSERT_TRUE(MlsSequence(bits.data()));
  int ones = 0;
  for (uint8_t b : bits) ones += b;
  EXPECT_EQ(ones, 8192);  // 2^(n-1) ones and 2^(n-1) - 1 zeros in a period
  // Two-valued circular autocorrelation of the played +-1 levels, at a spread of lags.
  for (int lag : {0, 1, 2, 5, 14, 100, 4096, 8191, 8192, kMlsLength - 1}) {
    int sum = 0;
    for (int n = 0; n < kMlsLength; ++n) {
      sum += (1 - 2 * bits[n]) * (1 - 2 * bits[(n + lag) % kMlsLength]);
    }
    EXPECT_EQ(sum, lag == 0 ? kMlsLength : -1) << lag;
  }
}

}  // namespace
