// The board with a device in place of its analogue path: the DAC's samples go out on the
// device's full scale, the device's inputs come back as the captured frames of the same sample
// period, the board's own imperfections stay out, and the device follows the sample clock.
#include "hardware/analog/external_analog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hardware/board_fixture.h"

namespace hardware::testing {
namespace {

// Channel A reads half the output, channel B minus a quarter of it.
class FakeDevice : public ExternalAnalog {
 public:
  void Start(uint32_t rate) override {
    ++starts;
    this->rate = rate;
    running = true;
  }
  void Stop() override {
    ++stops;
    running = false;
  }
  std::array<double, 2> Exchange(double output) override {
    EXPECT_TRUE(running);
    peak = std::max(peak, std::fabs(output));
    return {0.5 * output, -0.25 * output};
  }
  int starts = 0, stops = 0;
  uint32_t rate = 0;
  bool running = false;
  double peak = 0;
};

TEST(ExternalAnalog, FramesAreTheDevicesInputsOfTheSampleThatPlays) {
  BoardSettings settings;  // a real board: tolerances, offset and noise, which a card has not
  settings.ideal = false;
  BoardBench bench(settings);
  FakeDevice device;
  bench.machine->Board()->SetExternalAnalog(&device);
  bench.Init();
  EXPECT_EQ(device.rate, 51200u);
  EXPECT_GE(device.starts, 1);

  const std::vector<int16_t> play = PortDriver::Sine(64, 3, 30000);
  bench.Play(play);
  const auto frames = bench.Capture(256);
  // Step 8 is 12 dB below the loudest output, which is the device's full scale.
  const double step8 = std::pow(10.0, -12.0 / 20.0);
  EXPECT_NEAR(device.peak, 30000.0 / 32768.0 * step8, 1e-3);
  int matches = 0;
  for (size_t shift = 0; shift < play.size(); ++shift) {
    bool all = true;
    for (size_t i = 0; i < frames.size() && all; ++i) {
      const double out = play[(i + shift) % play.size()] * step8;
      all = frames[i].a == int16_t(std::nearbyint(0.5 * out)) &&
            frames[i].b == int16_t(std::nearbyint(-0.25 * out));
    }
    matches += all;
  }
  EXPECT_EQ(matches, 1) << "the frames are not the device's inputs, exactly and in step";

  const int stops = device.stops;
  bench.Set(0x09, 0x00);  // playback and capture off: the sample clock stands
  EXPECT_EQ(device.stops, stops + 1);
  EXPECT_FALSE(device.running);
}

TEST(ExternalAnalog, TheBoardsRangesActOnTheDevicesFullScale) {
  BoardBench bench;
  FakeDevice device;
  bench.machine->Board()->SetExternalAnalog(&device);
  bench.Init();
  bench.Play(PortDriver::Sine(64, 1, 32767));
  // Range 0 reads the device's full scale as full scale; 6 dB more gain doubles the codes,
  // and the overrange code follows the codes.
  const struct {
    uint8_t code;
    double gain;
  } ranges[] = {{0, 1.0}, {4, std::pow(10.0, 6.0 / 20.0)}};
  for (const auto& r : ranges) {
    bench.Range(false, r.code, false);
    int peak = 0;
    for (const auto& f : bench.Capture(128)) peak = std::max(peak, std::abs(int(f.a)));
    const double expected = 32767.0 * std::pow(10.0, -12.0 / 20.0) * 0.5 * r.gain;
    EXPECT_NEAR(peak, expected, expected * 0.01 + 2) << int(r.code);
  }
}

}  // namespace
}  // namespace hardware::testing
