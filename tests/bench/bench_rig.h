#pragma once
// A bench on a freshly reset platform and a driver on the board's ports: what the bench tests
// play and capture through.
#include "../hardware/board_fixture.h"
#include "bench/bench.h"
#include "platform/platform.h"

namespace bench::testing {

// A base, so the platform is reset before the bench builds its machine on it.
struct FreshPlatform {
  FreshPlatform() { platform::ResetPlatform(); }
};

struct Rig : private FreshPlatform {
  explicit Rig(const BenchConfig& config) : bench(config) {}
  Bench bench;
  hardware::testing::PortDriver driver;
  hardware::MeasurementBoard& Board() { return *bench.Machine().Board(); }
};

}  // namespace bench::testing
