// The room of the acoustic path: its reverberant tail decays per octave band as its T60 says
// (read by Schroeder's backward integration of the bench's own impulse response, with a
// band-pass of its own here), at the level of a diffuse field; its settings in a bench file.
#include "bench/room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "hardware/analog/analog_dft.h"

namespace bench {
namespace {

using Complex = std::complex<double>;

// The octave band around centreHz of a response, zero phase, with half-cosine skirts a sixth of
// an octave wide at each edge (soft enough not to ring into the decay).
std::vector<double> OctaveBand(const std::vector<double>& h, double rate, double centreHz) {
  size_t n = 1;
  while (n < 2 * h.size()) n <<= 1;
  std::vector<Complex> x(n);
  for (size_t i = 0; i < h.size(); ++i) x[i] = h[i];
  hardware::AnalogDft dft;
  dft.Transform(x, false, hardware::ProcessorVectorUnits());
  for (size_t b = 0; b < n; ++b) {
    const double hz = double(std::min(b, n - b)) * rate / double(n);
    const double octaves = hz > 0 ? std::fabs(std::log2(hz / centreHz)) : 1e9;
    const double edge = (octaves - 0.5) * 6.0;  // -1 .. 1 across the skirt
    const double w = edge <= -1  ? 1.0
                     : edge >= 1 ? 0.0
                                 : 0.5 - 0.5 * std::sin(std::numbers::pi / 2 * edge);
    x[b] *= w;
  }
  dft.Transform(x, true, hardware::ProcessorVectorUnits());
  std::vector<double> out(h.size());
  for (size_t i = 0; i < h.size(); ++i) out[i] = x[i].real() / double(n);
  return out;
}

// Schroeder's integral of a band from its direct sound on, and the T30 of the line fitted to it
// from -5 to -35 dB.
double SchroederT30(const std::vector<double>& band, double rate) {
  std::vector<double> s(band.size());
  double sum = 0.0;
  for (size_t i = band.size(); i-- > 0;) s[i] = sum += band[i] * band[i];
  size_t i = 0;
  while (10 * std::log10(s[i] / s[0]) > -5) ++i;
  double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
  for (; 10 * std::log10(s[i] / s[0]) > -35; ++i) {
    const double t = double(i) / rate, y = 10 * std::log10(s[i] / s[0]);
    sx += t, sy += y, sxx += t * t, sxy += t * y, ++count;
  }
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  return -60.0 / slope;
}

// Four microphone positions (seeds), as a room is measured: their mean T30 in each band within
// 3 % of the room's T60 from 250 Hz to 4 kHz and 5 % at 125 Hz; and every position within 8 %.
TEST(Room, EachOctaveBandDecaysInItsReverberationTime) {
  RoomConfig room;
  ASSERT_EQ(ParseRoomT60("125:0.9 250:0.8 500:0.7 1000:0.65 2000:0.6 4000:0.5", room), "");
  const struct {
    double hz, tolerance;
  } bands[] = {{125, 0.05}, {250, 0.03}, {500, 0.03}, {1000, 0.03}, {2000, 0.03}, {4000, 0.03}};
  for (uint32_t rate : {12800u, 25600u}) {
    std::vector<double> sum(std::size(bands), 0.0);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      room.seed = seed;
      const std::vector<double> h = RoomResponse(room, rate);
      for (size_t b = 0; b < std::size(bands); ++b) {
        const double t30 = SchroederT30(OctaveBand(h, rate, bands[b].hz), rate);
        EXPECT_NEAR(t30, RoomT60At(room, bands[b].hz), 0.08 * RoomT60At(room, bands[b].hz))
            << rate << " Hz, seed " << seed << ", band " << bands[b].hz;
        sum[b] += t30;
      }
    }
    for (size_t b = 0; b < std::size(bands); ++b) {
      const double t60 = RoomT60At(room, bands[b].hz);
      EXPECT_NEAR(sum[b] / 4, t60, bands[b].tolerance * t60) << rate << " Hz, band " << bands[b].hz;
    }
  }
}

// The reverberant energy over the direct sound's is (r / rc)^2 with rc = 0.057 sqrt(V / T60),
// whatever the rate; the tail starts after the first reflections' gap.
TEST(Room, TheTailHasADiffuseFieldsLevel) {
  for (const double distance : {1.0, 3.0}) {
    RoomConfig room;
    room.distance = distance;
    room.volume = 150.0;
    ASSERT_EQ(ParseRoomT60("1000:0.6", room), "");
    for (uint32_t rate : {12800u, 51200u}) {
      const std::vector<double> h = RoomResponse(room, rate);
      EXPECT_EQ(h[0], 1.0);
      const size_t gap = size_t(std::lround(kRoomTailDelaySec * rate));
      double early = 0, tail = 0;
      for (size_t i = 1; i < gap; ++i) early += h[i] * h[i];
      for (double v : h) tail += v * v;
      tail -= 1.0;
      EXPECT_EQ(early, 0.0);
      const double expected = distance * distance * 0.6 / (0.057 * 0.057 * 150.0);
      EXPECT_NEAR(tail, expected, 0.05 * expected) << distance << " m at " << rate << " Hz";
    }
  }
}

TEST(Room, TheSeedChoosesThePositionAndKeepsIt) {
  RoomConfig room;
  const std::vector<double> a = RoomResponse(room, 12800);
  EXPECT_EQ(RoomResponse(room, 12800), a);
  room.seed = 2;
  const std::vector<double> b = RoomResponse(room, 12800);
  ASSERT_EQ(a.size(), b.size());
  double dot = 0, aa = 0, bb = 0;
  for (size_t i = 1; i < a.size(); ++i) dot += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  EXPECT_LT(std::fabs(dot) / std::sqrt(aa * bb), 0.05);  // no shifted copy of the other
}

TEST(Room, ReverberationTimesAreReadAndInterpolated) {
  RoomConfig room;
  ASSERT_EQ(ParseRoomT60("125:1.2,500:0.8 2000:0.5", room), "");
  EXPECT_DOUBLE_EQ(RoomT60At(room, 60), 1.2);
  EXPECT_DOUBLE_EQ(RoomT60At(room, 250), 1.0);  // halfway in log frequency
  EXPECT_DOUBLE_EQ(RoomT60At(room, 1000), 0.65);
  EXPECT_DOUBLE_EQ(RoomT60At(room, 8000), 0.5);
  const struct {
    const char* text;
    const char* problem;
  } bad[] = {{"", "t60 needs at least one BAND:SECONDS"},
             {"1000", "'1000' is not BAND:SECONDS"},
             {"1k:0.5", "'1k:0.5' is not BAND:SECONDS"},
             {"1000:x", "'1000:x': a reverberation time is from 0.05 to 10 s"},
             {"1000:20", "'1000:20': a reverberation time is from 0.05 to 10 s"},
             {"500:1 250:1", "'250:1': bands rise from 10 Hz to 20000 Hz"}};
  for (const auto& c : bad) {
    RoomConfig r;
    EXPECT_EQ(ParseRoomT60(c.text, r), c.problem) << c.text;
    EXPECT_EQ(r.t60, RoomConfig{}.t60) << "a refused text leaves the room as it was";
  }
}

TEST(Room, ABenchFileSetsTheRoom) {
  BenchConfig config;
  const auto problems = ParseBenchFile(
      "[device]\nkind = speaker\n[wiring]\nmode = room\n[acoustic]\ndistance = 3.5\n[room]\n"
      "t60 = 250:1.1 1000:0.7\nnoise = 25\nvolume = 300\nseed = 9\n",
      "room.ini", config);
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(config.wiring.mode, WiringMode::Room);
  EXPECT_EQ(config.acoustic.distance, 3.5);
  EXPECT_EQ(config.room.bandHz, (std::vector<double>{250, 1000}));
  EXPECT_EQ(config.room.t60, (std::vector<double>{1.1, 0.7}));
  EXPECT_EQ(config.room.noise, 25.0);
  EXPECT_EQ(config.room.volume, 300.0);
  EXPECT_EQ(config.room.seed, 9u);
  BenchConfig fresh;
  const auto refused = ParseBenchFile(
      "[device]\nkind = resistor\n[wiring]\nmode = room\n[room]\nt60 = 1000\n", "r.ini", fresh);
  ASSERT_EQ(refused.size(), 2u) << refused.front();
  EXPECT_EQ(refused[0], "r.ini:6: t60: '1000' is not BAND:SECONDS");
  EXPECT_NE(refused[1].find("needs a loudspeaker"), std::string::npos) << refused[1];
}

// The room's input A: the loudspeaker's acoustic response, the direct sound a tap at r / c with
// 1 / r, the tail the block response; the background on input A alone, and none in the loopback.
TEST(Room, TheBenchHearsTheRoomOnInputA) {
  BenchConfig config;
  ASSERT_TRUE(ParseBenchWords("device.kind=speaker wiring.mode=room distance=2 room.noise=40 "
                              "acoustic.sensitivity=10",
                              config)
                  .empty());
  Bench bench(config);
  const hardware::ChannelModel& a = bench.Model(0);
  ASSERT_EQ(a.taps.size(), 1u);
  EXPECT_DOUBLE_EQ(a.taps[0].delaySec, 2.0 / kSoundSpeed);
  EXPECT_DOUBLE_EQ(a.taps[0].gain, 10e-3 / 2.0);
  EXPECT_NEAR(bench.NoiseVolts(0), 20e-6 * 100 * 10e-3, 1e-12);
  EXPECT_EQ(bench.NoiseVolts(1), 0.0);
  const size_t n = 4096;
  std::vector<Complex> bins(n / 2 + 1);
  ASSERT_TRUE(bench.BlockResponse(0, 12800, n, bins.data()));
  EXPECT_FALSE(bench.BlockResponse(1, 12800, n, bins.data()));
  // The block's bins are the room's response wrapped onto n samples.
  const std::vector<double>& h = bench.RoomImpulse(12800);
  for (size_t b : {size_t(1), size_t(100), n / 2}) {
    Complex sum = 0.0;
    for (size_t t = 0; t < h.size(); ++t)
      sum += h[t] * std::polar(1.0, -2 * std::numbers::pi * double(b * (t % n)) / double(n));
    EXPECT_LT(std::abs(bins[b] - sum), 1e-9 * std::abs(sum) + 1e-12) << b;
  }
  bench.Perform(machine::OperatorActionKind::ConnectLoopback, 0.0);
  EXPECT_EQ(bench.NoiseVolts(0), 0.0);
  EXPECT_FALSE(bench.BlockResponse(0, 12800, n, bins.data()));
}

}  // namespace
}  // namespace bench
