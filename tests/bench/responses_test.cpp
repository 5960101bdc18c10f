// The bench's responses at many frequencies at once give what it gives one frequency at a
// time, bit for bit: the loudspeaker on the internal wiring goes four frequencies at a time on
// the vector unit, everything else (and everything on the portable loops) one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench_rig.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
using bench::testing::Rig;

// Every bin of a play buffer, DC and Nyquist included, and values far outside the audio band:
// 0 (where a coil's 1/(j w L) is infinite), a tiny and a huge one, and NaN.
std::vector<double> Frequencies() {
  std::vector<double> w;
  const size_t n = 1006;  // n / 2 + 1 bins, not a multiple of four
  for (size_t b = 0; b <= n / 2; ++b) w.push_back(2 * std::numbers::pi * 51200.0 / n * b);
  for (double x : {1e-300, 3e-200, 1e-12, 1e6, 1e150, 1e250, 1e300}) w.push_back(x);
  w.push_back(std::numeric_limits<double>::quiet_NaN());
  w.push_back(0.0);
  return w;
}

TEST(BenchResponses, ManyAtOnceAreTheOnesOneByOne) {
  const std::string cases[] = {
      "",  // the default woofer on the internal wiring
      "Le=0",
      "mass=20 Fs=25 Qms=8 Qes=0.3",
      "box=10",
      "mode=constant-current",
      "mode=constant-voltage",
      "kind=resistor R=8",
      "kind=rlc R=4 L=0.002 C=0.0001 topology=parallel",
      "mode=network",
  };
  const std::vector<double> w = Frequencies();
  for (const std::string& words : cases) {
    SCOPED_TRACE(words);
    BenchConfig config;
    const std::vector<std::string> problems = ParseBenchWords(words, config, "test");
    ASSERT_TRUE(problems.empty()) << problems.front();
    Rig rig(config);
    for (const hardware::VectorUnits units :
         {hardware::ProcessorVectorUnits(), hardware::kPortableLoops})
      for (int channel = 0; channel < 2; ++channel) {
        std::vector<Complex> many(w.size());
        rig.bench.Responses(channel, w.data(), w.size(), many.data(), units);
        for (size_t i = 0; i < w.size(); ++i) {
          const Complex one = rig.bench.Response(channel, w[i]);
          EXPECT_EQ(std::memcmp(&one, &many[i], sizeof one), 0)
              << "channel " << channel << " at " << w[i] << " rad/s: " << one << " one by one, "
              << many[i] << " at once" << (units.avx ? "" : " by the portable loop");
        }
      }
  }
}

}  // namespace
}  // namespace bench
