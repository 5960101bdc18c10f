// The analogue path's steady state of a block: the first frames after a switch are taken
// straight from the block's spectrum, the rest from the whole inverse transform, and the two
// agree; until the transform is done the peak is a bound on every frame.
#include "hardware/analog/analog_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "hardware/partial_fraction_load.h"

namespace hardware {
namespace {

// A response of both magnitude and phase that changes over the band, without modes: the frames
// are the steady state alone, the same in every period.
class ShapedLoad : public AnalogLoad {
 public:
  std::complex<double> Response(int channel, double omega) const override {
    const std::complex<double> s(0.0, omega / (channel ? 9000.0 : 2500.0));
    return (channel ? 0.7 : 1.3) / (1.0 + s + 0.3 * s * s);
  }
  const ChannelModel& Model(int) const override { return model_; }

 private:
  ChannelModel model_;  // no poles, no taps
};

// A tone, or (stop) the same with its first half silent, as the clean stop of a tone plays it.
std::vector<int16_t> Block(size_t n, bool stop = false) {
  std::vector<int16_t> block(n);
  uint32_t state = 12345;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    // A tone on a DC offset with noise: energy in every bin.
    const double tone = 9000.0 * std::sin(2 * 3.141592653589793 * 3.0 * double(i) / double(n));
    block[i] = int16_t(3000.0 + tone + double(int32_t(state >> 20) - 2048));
  }
  if (stop) std::fill(block.begin(), block.begin() + long(n / 2), int16_t(0));
  return block;
}

struct Heard {
  std::vector<std::array<double, 2>> frames;
  std::array<double, 2> boundBefore{}, peakAfter{};
};

Heard Capture(size_t n, uint32_t rate, size_t count, bool stop, bool vectorUnit = true) {
  ShapedLoad load;
  AnalogPath path;
  path.SetVectorUnit(vectorUnit);
  path.SetLoad(&load);
  path.SetSampleRate(rate);
  path.Restart(0.0);
  const double start = 0.01;
  Stimulus s;
  s.startSec = start;
  s.block = Block(n, stop);
  s.voltsPerCode = 1.0 / 32768.0;
  s.silent = false;
  path.Switch(std::move(s), start, start);
  Heard run;
  run.boundBefore = {path.PeakVolts(0), path.PeakVolts(1)};
  for (size_t i = 0; i < count; ++i) run.frames.push_back(path.Frame(start + double(i) / rate));
  run.peakAfter = {path.PeakVolts(0), path.PeakVolts(1)};
  return run;
}

// A clean stop's first frames come straight from its spectrum and agree with the transform's
// frames a period later; a tone's come from the transform from the first frame on. Until the
// transform, the peak is a bound on every frame; after it, the exact peak.
TEST(AnalogPath, FramesBeforeTheTransformMatchTheTransformsAndThePeakBoundsThem) {
  const struct {
    size_t n;
    uint32_t rate;
  } cases[] = {{3, 51200},  {4, 6400},    {7, 51200},    {64, 51200},
               {65, 12800}, {200, 51200}, {1021, 25600}, {5120, 51200}};
  for (const auto& c : cases)
    for (bool stop : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << (stop ? "stop" : "tone") << " n " << c.n << " at " << c.rate << " Hz");
      // Every sample of a period from the whole transform, after the first frames; then
      // those first samples again.
      const size_t direct = 4, count = direct + c.n + direct;
      const Heard run = Capture(c.n, c.rate, count, stop);
      std::array<double, 2> largest{};
      for (size_t i = direct; i < direct + c.n; ++i)
        for (int ch = 0; ch < 2; ++ch)
          largest[ch] = std::max(largest[ch], std::fabs(run.frames[i][ch]));
      for (int ch = 0; ch < 2; ++ch) {
        ASSERT_GT(largest[ch], 0.01);
        for (size_t i = 0; i < direct; ++i) {
          if (stop)
            EXPECT_NEAR(run.frames[i][ch], run.frames[i + c.n][ch], 1e-12 * largest[ch])
                << "frame " << i << " of channel " << ch;
          else
            EXPECT_EQ(run.frames[i][ch], run.frames[i + c.n][ch])
                << "frame " << i << " of channel " << ch;
        }
        EXPECT_GE(run.boundBefore[ch], largest[ch]);
        EXPECT_LT(run.boundBefore[ch], 40 * largest[ch]);
        EXPECT_EQ(run.peakAfter[ch], largest[ch]);
      }
    }
}

// Two resonances on channel A and one pole on B: every switch leaves a transient.
class ModalLoad : public PartialFractionLoad {
 public:
  ModalLoad() {
    const std::complex<double> slow(-90.0, 2 * 3.141592653589793 * 70.0);
    const std::complex<double> fast(-900.0, 2 * 3.141592653589793 * 3100.0);
    a_.direct = 0.4;
    a_.poles = {slow, std::conj(slow), fast, std::conj(fast)};
    a_.residues = {{60.0, -20.0}, {60.0, 20.0}, {400.0, 90.0}, {400.0, -90.0}};
    b_.direct = 0.0;
    b_.poles = {{-2500.0, 0.0}};
    b_.residues = {{2500.0, 0.0}};
  }
};

// The modes' steady state at each switch, with the bins' rotations in vector lanes, is the
// portable loops' to the last bit: the frames after switches between blocks of many lengths
// (odd and even, Nyquist bin in every lane, partial groups of runs) are the same doubles.
TEST(AnalogPath, TheVectorUnitChangesNoTransient) {
  auto frames = [](bool vector) {
    ModalLoad load;
    AnalogPath path;
    path.SetVectorUnit(vector);
    path.SetLoad(&load);
    path.SetSampleRate(51200);
    path.Restart(0.0);
    std::vector<std::array<double, 2>> out;
    double t = 0.001;
    const size_t lengths[] = {7, 255, 256, 600, 1023, 1024, 1500, 2049, 2600, 3333, 4096, 5121};
    for (size_t n : lengths) {
      Stimulus s;
      s.startSec = t;
      s.block = Block(n);
      s.voltsPerCode = 1.0 / 32768.0;
      s.silent = false;
      path.Switch(std::move(s), t, t);
      for (int i = 0; i < 40; ++i) out.push_back(path.Frame(t + i / 51200.0));
      t += 40 / 51200.0 + 0.37e-5;  // the next switch between two samples
    }
    return out;
  };
  const auto vector = frames(true), portable = frames(false);
  ASSERT_EQ(vector.size(), portable.size());
  for (size_t i = 0; i < vector.size(); ++i)
    for (int ch = 0; ch < 2; ++ch) ASSERT_EQ(vector[i][ch], portable[i][ch]) << i << " " << ch;
}

// A curve on channel A with no memory, and one that remembers the previous frame.
struct CurveStage : NonlinearStage {
  std::array<double, 2> Process(const std::array<double, 2>& v, double) override {
    return {v[0] + 0.3 * v[0] * v[0] - 0.2 * v[0] * v[0] * v[0], v[1]};
  }
  bool Memoryless() const override { return true; }
};
struct EchoStage : NonlinearStage {
  std::array<double, 2> Process(const std::array<double, 2>& v, double) override {
    const double out = v[0] + 0.5 * previous;
    previous = v[0];
    return {out, v[1]};
  }
  double previous = 0;
};
template <class Stage>
class StagedLoad : public ShapedLoad {
 public:
  NonlinearStage* Nonlinear() const override { return &stage_; }

 private:
  mutable Stage stage_;
};

// Behind a memoryless stage the path computes frames ahead, a period and more across the block's
// wrap, bent as Frame bends them, to the bit; behind a stage with memory it does not, since that
// stage must see each frame in turn.
TEST(AnalogPath, FramesAheadGoThroughAMemorylessStageOnly) {
  auto play = [](AnalogPath& path, const AnalogLoad& load) {
    path.SetLoad(&load);
    path.SetSampleRate(51200);
    path.Restart(0.0);
    Stimulus s;
    s.startSec = 0.01;
    s.block = Block(200);
    s.voltsPerCode = 1.0 / 32768.0;
    s.silent = false;
    path.Switch(std::move(s), 0.01, 0.01);
    for (int i = 0; i < 7; ++i) path.Frame(0.01 + i / 51200.0);
  };
  const StagedLoad<CurveStage> curved;
  AnalogPath path;
  play(path, curved);
  const size_t count = 333;
  std::vector<double> a(count), b(count);
  ASSERT_TRUE(path.SteadyAhead(count, a.data(), b.data()));
  double bent = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::array<double, 2> v = path.Frame(0.01 + double(7 + i) / 51200.0);
    ASSERT_EQ(a[i], v[0]) << i;
    ASSERT_EQ(b[i], v[1]) << i;
    bent = std::max(bent, std::fabs(v[0] * v[0]));
  }
  EXPECT_GT(bent, 0.01) << "the curve must bend the frames";
  const StagedLoad<EchoStage> echoing;
  AnalogPath other;
  play(other, echoing);
  EXPECT_FALSE(other.SteadyAhead(count, a.data(), b.data()));
}

TEST(AnalogPath, TheVectorUnitChangesNoFrameTakenFromTheSpectrum) {
  for (size_t n : {5, 130, 4099}) {
    const Heard portable = Capture(n, 51200, 4, true, false);
    const Heard vector = Capture(n, 51200, 4, true, true);
    for (size_t i = 0; i < 4; ++i)
      for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(portable.frames[i][ch], vector.frames[i][ch]) << n << " frame " << i;
  }
}

}  // namespace
}  // namespace hardware
