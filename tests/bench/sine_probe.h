#pragma once
// A steady sine through the board and the bench: a whole number of periods in the play buffer,
// the tone settled, whole periods captured and reduced to a complex amplitude per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "bench_rig.h"

namespace bench::testing {

// A whole number of periods in the play buffer, the tone settled, whole periods captured and
// reduced to a complex amplitude per channel (in volts at the input).
struct Sine {
  double hz;
  std::complex<double> volts[2];
  double drive;  // open-circuit generator volts
};
// The most sensitive gain code of input A (code, with boost as 0xA0) that keeps a response of
// `gain` volts per generator volt well inside full scale.
inline uint8_t RangeFor(Rig& rig, double gain) {
  const hardware::FrontEnd& front = rig.Board().Front();
  const double volts = 16000 * front.OutputVoltsPerCode(8) * gain;
  for (uint8_t code : {0xAF, 0xA7, 0xA0, 0x07, 0x00})
    if (volts * front.InputCodesPerVolt(0, false, code & 0x0F, code & 0xA0) < 28000) return code;
  return 0x00;
}

inline Sine MeasureSine(Rig& rig, double targetHz, uint8_t rangeCode, double settleSec = 0.5) {
  const double rate = 51200;
  double q = rate / targetHz;
  int k = 1;
  if (q <= 500) {
    k = 2;
    while (k * q <= 500) ++k;
  }
  size_t n = size_t(std::lround(k * q));
  Sine s;
  s.hz = k * rate / double(n);
  const double amplitude = 16000;
  const hardware::FrontEnd& front = rig.Board().Front();
  s.drive = amplitude * front.OutputVoltsPerCode(8);
  hardware::testing::PortDriver& d = rig.driver;
  d.Init(0x0B);
  d.Range(false, 0, false);
  d.Set(0x00, rangeCode);
  d.Set(0x01, 0x00);
  d.Play(hardware::testing::BoardBench::Sine(n, k, amplitude));
  machine::TheClock().DelayUs(uint64_t(settleSec * 1e6));
  size_t frames = n * std::max<size_t>(1, 8192 / n);
  auto captured = d.Capture(frames);
  d.StopPlay();
  for (int c = 0; c < 2; ++c) {
    std::complex<double> sum = 0;
    for (size_t j = 0; j < frames; ++j) {
      double phase = 2 * std::numbers::pi * k * (double(j) - 8.0) / double(n);
      sum += double(c == 0 ? captured[j].a : captured[j].b) * std::polar(1.0, -phase);
    }
    double cpv = front.InputCodesPerVolt(c, false, c == 0 ? rangeCode & 0x0F : 0,
                                         c == 0 && (rangeCode & 0xA0));
    s.volts[c] = std::complex<double>(0, 2) * sum / double(frames) / cpv;
  }
  return s;
}

inline void ExpectNear(std::complex<double> measured, std::complex<double> expected,
                       const std::string& what) {
  std::complex<double> ratio = measured / expected;
  EXPECT_NEAR(std::abs(ratio), 1.0, 1e-3) << what;
  EXPECT_NEAR(std::arg(ratio) * 180 / std::numbers::pi, 0.0, 0.1) << what;
}

}  // namespace bench::testing
