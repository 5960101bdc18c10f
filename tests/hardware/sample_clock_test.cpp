#include "hardware/sample_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hardware {
namespace {

// Tick times are the first microsecond at or after the exact instant, by the shift for the
// board's rates and by the division for any other; LastTickBy inverts them exactly.
TEST(SampleClock, TickTimesAreExactCeilingsAndLastTickByInvertsThem) {
  for (uint32_t rate : {1600u, 3200u, 6400u, 12800u, 25600u, 51200u, 44100u, 48000u}) {
    SampleClock clock;
    clock.SetRate(rate);
    ASSERT_EQ(clock.Rate(), rate);
    constexpr uint64_t kOriginUs = 1234567;
    constexpr int64_t kOriginTick = 1000;
    clock.Start(kOriginUs, kOriginTick);
    for (int64_t n : {0ll, 1ll, 2ll, 3ll, 99ll, 51199ll, 51200ll, 51201ll, 3600ll * 51200}) {
      const int64_t tick = kOriginTick + n;
      const unsigned __int128 exact = (unsigned __int128)(n)*1000000u;
      const uint64_t ceiling = kOriginUs + uint64_t((exact + rate - 1) / rate);
      ASSERT_EQ(clock.TickUs(tick), ceiling) << rate << " Hz, tick " << n;
      EXPECT_EQ(clock.LastTickBy(ceiling), tick) << rate << " Hz, tick " << n;
      if (n > 0) {
        EXPECT_EQ(clock.LastTickBy(ceiling - 1), tick - 1) << rate << " Hz, tick " << n;
      }
      EXPECT_NEAR(clock.Seconds(tick), double(kOriginUs) * 1e-6 + double(n) / rate, 1e-9);
    }
  }
}

}  // namespace
}  // namespace hardware
