#pragma once
// A load that is not linear, so that no spectrum describes it: it is stepped through time sample
// by sample on the generator's volts, and gives the volts at the two inputs after each sample.
// The analogue path runs it in place of its exact form whenever the load offers one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hardware {

class TimeDomainLoad {
 public:
  virtual ~TimeDomainLoad() = default;
  // At rest, stepping at `rate` samples a second.
  virtual void Start(uint32_t rate) = 0;
  // A new rate for the steps that follow, from where the load is now.
  virtual void SetRate(uint32_t rate) = 0;
  // How many generator samples on either side of a step it reads (its interpolation).
  virtual int HalfWindow() const = 0;
  // One sample period on, to sample k. window[0 .. 2 HalfWindow) holds the generator's volts at
  // samples k - HalfWindow .. k + HalfWindow - 1, so window[HalfWindow] is sample k itself.
  // Returns the volts at input A and input B at sample k.
  virtual std::array<double, 2> Step(const double* window) = 0;
  // Nothing left moving: a silent generator keeps it, and both inputs, at 0.
  virtual bool AtRest() const = 0;
};

// Keeps a time-domain load in step with the path's timeline: which sample it has reached, and
// the volts it gave there. Samples are counted from the moment it last started at rest.
class TimeDomainRun {
 public:
  // The load to run, or nullptr for none.
  void Attach(TimeDomainLoad* load) { load_ = load; }
  bool Active() const { return load_ != nullptr; }
  void Restart(double atSec, uint32_t rate);
  void SetRate(uint32_t rate);
  // The sample at atSec (rounded to the nearest), and the last one before it.
  int64_t SampleAt(double atSec) const;
  int64_t SampleBefore(double atSec) const;
  // Steps through every sample up to `last`, on a block of codes that plays round and round from
  // startSec (silent: the generator gives 0 V).
  void RunTo(int64_t last, const std::vector<int16_t>& block, double voltsPerCode, double startSec,
             bool silent);
  const std::array<double, 2>& Volts() const { return volts_; }

 private:
  TimeDomainLoad* load_ = nullptr;
  double originSec_ = 0.0;
  uint32_t rate_ = 1600;
  int64_t done_ = 0;  // the sample the load has reached
  std::array<double, 2> volts_{};
  std::vector<double> window_;
};

}  // namespace hardware
