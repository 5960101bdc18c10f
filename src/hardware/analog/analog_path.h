#pragma once
// The way from the DAC through the load on the connectors to the two inputs, computed exactly
// rather than simulated step by step.
//
// Between changes the DAC plays one buffer round and round, so its output is periodic and the
// voltage at each input is that periodic signal filtered by the load's transfer function (one
// DFT per buffer). A change of signal (start, stop, new buffer content, new level) starts a
// transient made of the load's own modes, which decays with the load's time constants.
//
// The codec tells the path when the signal at the output changes and asks for the input volts
// once per captured frame; it keeps the sample clock, so times here are seconds on its timeline.
//
// A load that is not linear has no transfer function; when it offers a time domain the path
// steps it through the generator's samples instead (time_domain_load.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <vector>

#include "hardware/analog/analog_dft.h"
#include "hardware/analog/analog_load.h"
#include "hardware/analog/vector_units.h"

namespace hardware {

// What the DAC plays from one moment on: a block of codes, round and round.
struct Stimulus {
  double startSec = 0;         // when block[0] appears at the output
  std::vector<int16_t> block;  // one period of play codes
  double voltsPerCode = 0;     // open-circuit volts of one code; 0 while the output is muted
  bool silent = true;          // the block is all zeros
};

class AnalogPath {
 public:
  AnalogPath();

  // The network on the connectors; nullptr is an open circuit. Takes effect with Restart.
  void SetLoad(const AnalogLoad* load) {
    load_ = load ? load : &openLoad_;
    timeDomain_.Attach(nullptr);
    responses_.clear();
    NoteModels();
  }
  // The network starts from rest at atSec, on the signal that plays now.
  void Restart(double atSec);
  // The codec's sample rate; changes only while the output is silent.
  void SetSampleRate(uint32_t rate);
  // On (the default), the loops of the transforms, the modes and the load's responses use the
  // processor's vector units; off, the portable loops. Both give the same bits.
  void SetVectorUnit(bool enabled);

  const Stimulus& Playing() const { return active_.signal; }
  // The load's own noise at a channel, volts rms.
  double LoadNoiseVolts(int channel) const { return load_->NoiseVolts(channel); }
  // From atSec on the output plays next; the network carries on from where it is. frameSec is
  // the time of the frame the next Frame call takes, which fixes where in the block it is.
  void Switch(Stimulus&& next, double atSec, double frameSec);
  // A new output gain on the signal that plays now, without a transient: nothing plays, or the
  // sample clock stands.
  void SetGain(double voltsPerCode);

  // Volts at channel A (0) and B (1) at atSec, one sample period after the previous frame (or
  // the first frame after a switch); then moves on to the next frame. Inline below: the codec
  // calls it for every frame it captures.
  std::array<double, 2> Frame(double atSec);
  // Moves on to the next frame without computing one nobody reads. The modes stay where they
  // are; the next Frame or Switch carries them on to its own time in one step.
  void SkipFrame() {
    if (!active_.signal.silent && ++activeIndex_ == active_.signal.block.size()) activeIndex_ = 0;
  }
  // The same for `count` frames at once.
  void SkipFrames(size_t count) {
    if (!active_.signal.silent) activeIndex_ = (activeIndex_ + count) % active_.signal.block.size();
  }
  // While the steady state plays alone (no transient left, no delayed tap, no stage with
  // memory), the volts of the next `count` frames as Frame would give them, without moving on;
  // false otherwise. A codec
  // may compute frames ahead with it and take each with StepSteady.
  bool SteadyAhead(size_t count, double* a, double* b) const;
  // What Frame does to the path, for a frame whose volts came from SteadyAhead.
  void StepSteady(double atSec);
  // During a transient too, where no delayed tap listens and the block is transformed: the
  // volts of the frames at atSec[0..count) as Frame would give them one after another,
  // without moving on (analog_path_ahead.cpp). StepAhead(i) then does what Frame did for the
  // i-th of them.
  bool CanFrameAhead() const;
  // What Frame does to the path for frames at atSec[0..count) that nobody reads: the modes
  // move on frame by frame as Frame moves them. Only while the block is transformed.
  void StepFrames(size_t count, const double* atSec);
  bool TransientAhead(size_t count, const double* atSec, double* a, double* b);
  void StepAhead(size_t i, double atSec);
  // A bound on the volts at a channel from now until the next switch: the steady peak plus
  // the transient's remaining amplitude (the load's modes only decay); behind a nonlinear stage,
  // the stage's bound for that.
  double PeakVolts(int channel) const;
  // Changes whenever PeakVolts may have changed.
  uint64_t PeakVersion() const { return peakVersion_; }

 private:
  using Complex = std::complex<double>;
  struct Segment {
    Stimulus signal;
    std::vector<Complex> spectrum;              // DFT of the block in volts
    std::array<std::vector<double>, 2> steady;  // input volts, one period from signal.startSec
    std::array<double, 2> peak{};               // largest magnitude in steady, or a bound on it
    // Many blocks (the clean stop after each tone) are heard for a few frames only, so the
    // inverse transform waits until more frames than kDirectFrames are asked for; until then
    // steady is empty, inputs holds its spectrum (A + jB per bin) and peak a bound. Other
    // blocks are transformed at their first frame.
    bool built = true;
    int directFrames = 0;
    std::vector<Complex> inputs;
    // For a channel with taps, one period per tap of the network's output shaped as the tap
    // shapes it and late by the part of its delay below a sample period, from signal.startSec.
    std::array<std::vector<std::vector<double>>, 2> tapSteady;
  };
  // Frames of a block taken straight from its spectrum before the whole period is transformed.
  static constexpr int kDirectFrames = 4;
  // One pole of a channel's network: y' = pole y + residue g, and how far y is from the
  // steady state of the signal that plays.
  struct Mode {
    Complex pole, residue, excess, perTick;
  };

  // A signal that played before the present one, kept while a delayed tap can still hear it.
  struct Past {
    Segment segment;
    double sinceSec, untilSec;
    std::array<std::vector<Complex>, 2> excessSince;  // the modes' excess at sinceSec
  };

  double LinearPeakVolts(int channel) const;
  void BuildSteady(Segment& segment);
  // The inverse transform of a segment's inputs, and its exact peak.
  void FinishSteady(Segment& segment);
  // The present frame's steady volts while the active segment is not built.
  std::array<double, 2> UnbuiltSteady();
  // The load's models, looked up once per load rather than per frame.
  void NoteModels() {
    models_ = {&load_->Model(0), &load_->Model(1)};
    nonlinear_ = load_->Nonlinear();
  }
  // Frame for a load that steps through time.
  std::array<double, 2> TimeDomainFrame(double atSec);
  void RunTimeDomainTo(int64_t sample);
  // The network's output y(atSec) of a channel for a moment at or before the present frame.
  // frameSec: the moment whose sample of the tap's steady period is read (its delay's whole
  // sample periods earlier than the present frame); atSec: the exact moment the tap hears.
  double OutputAt(int channel, double frameSec, double atSec, size_t tap) const;
  double TappedVolts(int channel, double atSec) const;
  void NoteSegmentStart(double atSec);
  void ModeSteadyAt(const Segment& segment, double atSec,
                    std::array<std::vector<Complex>, 2>& out) const;
  void AdvanceModes(double toSec);
  void LoadModes(double atSec);
  double TransientVolts(int channel, double atSec);
  // A channel's modes moved on by dt (one sample period: by the step kept for it), and the sum
  // of their real parts; a mode below the floor drops to 0. live: how many still count.
  static double StepModes(std::vector<Mode>& modes, double dt, uint32_t rate, size_t& live);

  // Modes whose remaining excess is below this many volts no longer count.
  static constexpr double kTransientFloorVolts = 1e-10;

  const AnalogLoad* load_;
  VectorUnits units_ = AllowedVectorUnits();
  // The plans of the block lengths the path transforms.
  AnalogDft dft_;
  std::array<const ChannelModel*, 2> models_{};
  NonlinearStage* nonlinear_ = nullptr;
  OpenLoad openLoad_;
  uint32_t rate_ = 1600;
  Segment active_;
  size_t activeIndex_ = 0;  // position in the block of the next frame
  std::array<std::vector<Mode>, 2> modes_;
  double modesSec_ = 0;  // time at which the modes' excess values hold
  // Sum of the modes' excess magnitudes, while boundValid_; infinite for a mode that grows.
  // The load's response at the bins of recent block lengths: a stepped sine plays each length
  // twice (the tone, then the buffer of its clean stop). Cleared when the load changes.
  struct Responses {
    size_t n = 0;
    uint32_t rate = 0;
    // For b <= n / 2, H_A + j H_B at the bin's frequency and conj(H_A) + j conj(H_B) at its
    // negative one: both channels go through one complex transform.
    std::vector<Complex> positive, negative;
    std::array<std::vector<double>, 2> bound;  // |H_A| and |H_B|
    // For channels with taps: H_A and H_B themselves, and each tap's shape at the bins (empty
    // for a tap without one).
    std::array<std::vector<Complex>, 2> channel;
    std::array<std::vector<std::vector<double>>, 2> shapes;
  };
  const Responses& ResponsesFor(size_t n);
  void BuildTapSteady(Segment& segment, const Responses& responses);
  std::vector<Responses> responses_;
  mutable std::array<double, 2> transientBound_{};
  mutable bool boundValid_ = false;
  uint64_t peakVersion_ = 0;
  // Modes of each channel whose excess is not 0 yet; a channel at rest skips its loop.
  std::array<size_t, 2> liveModes_{};
  // For delayed taps: when the present signal began, the modes' excess then, the signals
  // before it, and when the network last started from rest (before that it was silent).
  double activeSinceSec_ = 0;
  std::array<std::vector<Complex>, 2> activeExcessSince_;
  std::deque<Past> past_;
  double restSec_ = 0;
  // A load that is not linear, stepped through the samples the generator plays.
  TimeDomainRun timeDomain_;
  // TransientAhead's frames: the modes' excess after each (frame-major) and how many live.
  std::array<std::vector<Mode>, 2> aheadModes_;
  std::array<std::vector<Complex>, 2> aheadExcess_;
  std::array<std::vector<size_t>, 2> aheadLive_;
};

inline std::array<double, 2> AnalogPath::Frame(double atSec) {
  if (timeDomain_.Active()) return TimeDomainFrame(atSec);
  std::array<double, 2> steady{0.0, 0.0};
  // A muted output keeps its block (to follow the DMA) but has no steady voltage.
  if (!active_.built)
    steady = UnbuiltSteady();
  else if (!active_.steady[0].empty())
    steady = {active_.steady[0][activeIndex_], active_.steady[1][activeIndex_]};
  std::array<double, 2> volts;
  for (int c = 0; c < 2; ++c) {
    double v = steady[c];
    if (!modes_[c].empty()) v += liveModes_[c] ? TransientVolts(c, atSec) : 0.0;
    volts[c] = v;
    if (!models_[c]->taps.empty()) volts[c] = TappedVolts(c, atSec);
    if (models_[c]->ambient) volts[c] += models_[c]->ambient->VoltsAt(atSec, rate_);
  }
  if (nonlinear_) volts = nonlinear_->Process(volts, atSec);
  modesSec_ = atSec;
  boundValid_ = false;
  ++peakVersion_;
  if (!active_.signal.silent && ++activeIndex_ == active_.signal.block.size()) activeIndex_ = 0;
  return volts;
}

inline double AnalogPath::TransientVolts(int channel, double atSec) {
  return StepModes(modes_[channel], atSec - modesSec_, rate_, liveModes_[channel]);
}

inline double AnalogPath::StepModes(std::vector<Mode>& modes, double dt, uint32_t rate,
                                    size_t& live) {
  bool oneTick = std::fabs(dt * double(rate) - 1.0) < 1e-6;
  double sum = 0;
  live = 0;
  for (Mode& m : modes) {
    if (m.excess == 0.0) continue;
    if (dt != 0.0) {
      if (oneTick) {
        // The product written out: the library's guards against infinities cost more here.
        double er = m.excess.real(), ei = m.excess.imag();
        double pr = m.perTick.real(), pi = m.perTick.imag();
        m.excess = Complex(er * pr - ei * pi, er * pi + ei * pr);
      } else {
        m.excess *= std::exp(m.pole * dt);
      }
    }
    double er = m.excess.real(), ei = m.excess.imag();
    if (er * er + ei * ei < kTransientFloorVolts * kTransientFloorVolts) {
      m.excess = 0.0;
    } else {
      sum += er;
      ++live;
    }
  }
  return sum;
}

inline bool AnalogPath::SteadyAhead(size_t count, double* a, double* b) const {
  // The steady period alone, once the load's modes have died away.
  if (!CanFrameAhead()) return false;
  for (int c = 0; c < 2; ++c)
    if (!modes_[c].empty() && liveModes_[c]) return false;
  double* out[2] = {a, b};
  for (int c = 0; c < 2; ++c) {
    const std::vector<double>& steady = active_.steady[c];
    if (steady.empty()) {
      std::fill(out[c], out[c] + count, 0.0);
    } else {
      // The block round and round from the next frame on (a silent block is never steady).
      const size_t n = steady.size();
      size_t index = activeIndex_, done = 0;
      while (done < count) {
        const size_t run = std::min(count - done, n - index);
        std::copy(steady.begin() + long(index), steady.begin() + long(index + run), out[c] + done);
        done += run;
        index = 0;
      }
    }
    // Frame adds a transient of 0 when the channel has modes; that turns -0 into +0.
    if (!modes_[c].empty())
      for (size_t i = 0; i < count; ++i) out[c][i] += 0.0;
  }
  if (nonlinear_) nonlinear_->ProcessAhead(a, b, count);
  return true;
}

inline void AnalogPath::StepSteady(double atSec) {
  modesSec_ = atSec;
  boundValid_ = false;
  ++peakVersion_;
  if (!active_.signal.silent && ++activeIndex_ == active_.signal.block.size()) activeIndex_ = 0;
}

}  // namespace hardware
