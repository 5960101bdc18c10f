// The board's steady fast path. A capture loop polls the status port, then reads four bytes,
// fifty thousand times a second of instrument time; while the generator plays the same buffer
// and the load has settled, each of its polls finds the next frame already computed (a block
// ahead, with SSE2), and ticks that nobody reads pass in bulk. Every shortcut gives the bits the
// full tick gives; tests compare them.
#include <emmintrin.h>

#include <algorithm>

#include "hardware/adc_codes.h"
#include "hardware/measurement_board.h"

namespace hardware {

using namespace codec;

void MeasurementBoard::SetFramesAhead(bool enabled) {
  DropAhead();
  framesAhead_ = enabled;
}

void MeasurementBoard::AdvanceToNextEvent() {
  uint64_t target;
  if (calibrating_)
    target = calibrationEndUs_;
  else if (running_)
    target = nextTickUs_;
  else
    return;  // nothing will ever happen; the caller's loop is its own
  clock_.AdvanceTo(target);
  if (running_ && !calibrating_ && nextTickUs_ == target) {
    // The poll loop's step: exactly one tick is due, and its frame is the one to be read.
    if (!SteadyTick()) ProcessTick();
    nextTickUs_ = sampleClock_.TickUs(serial_ + 1);
    return;
  }
  Run(target);
}

bool MeasurementBoard::BeginSteady() {
  // Most polls that find no steady stretch come where the path cannot look ahead.
  if (!framesAhead_ || !path_.CanFrameAhead()) {
    steady_.wait = SteadyStretch::kWait;
    return false;
  }
  const uint8_t iface = regs_[kInterface];
  if (external_ || !pipeline_.empty() || !PlaybackByDma(iface) || !CaptureByIo(iface)) return false;
  const uint8_t format = regs_[kDataFormat] & kFormatBits;
  const Stimulus& latest = path_.Playing();
  if ((format & kCodingBits) != kLinear16 || latest.silent) return false;
  const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
  if (ch.masked || !ch.ReadsUpward()) return false;
  if (ahead_.Pending() && ahead_.transient && serial_ + 1 != ahead_.serial + ahead_.pos)
    DropAhead();
  if (!ahead_.Pending()) FillAhead();
  const int bytes = BytesPerSample(format);
  // Each tick must find the channel inside TransferPackedFromMemory's fast case and the play
  // counter above 0.
  steady_.left =
      std::min({int64_t(ahead_.end - ahead_.pos), int64_t(playCounter_),
                int64_t(ch.currentCount / bytes), int64_t((0x10000 - ch.currentAddress) / bytes)});
  if (steady_.left <= 0) {
    steady_.left = 0;
    return false;
  }
  steady_.block = latest.block.data();
  steady_.length = latest.block.size();
  steady_.bytes = bytes;
  steady_.dmaWrites = dma_.ProgramWrites();
  return true;
}

namespace {

// The noise of n frames drawn in the order InputCodes draws it (A before B in each frame), and
// the generator after each frame.
void DrawNoise(int n, const bool noisy[2], const float* table, uint32_t& noise,
               std::array<std::array<float, FramesAhead::kMost>, 2>& drawn,
               std::array<uint32_t, FramesAhead::kMost>& after) {
  if (noisy[0] && noisy[1]) {
    for (int i = 0; i < n; ++i) {
      noise = NextNoise(noise);
      drawn[0][i] = table[noise >> kNoiseIndexShift];
      noise = NextNoise(noise);
      drawn[1][i] = table[noise >> kNoiseIndexShift];
      after[i] = noise;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c)
      if (noisy[c]) {
        noise = NextNoise(noise);
        drawn[c][i] = table[noise >> kNoiseIndexShift];
      }
    after[i] = noise;
  }
}

// What InputCodes and StoreFrame make of a channel's scale, offset and noise.
struct ChannelScale {
  double codesPerVolt, offsetCodes, noiseCodes;
  bool noisy;
};

// The codes of frames i and i + 1, two at a time with SSE2 (which every x86-64 has): the same
// operations in the same order as InputCodes, so the same bits; the clamp as max(lo, x) then
// min(hi, x) keeps a NaN as std::clamp does, and the codes are cut to 16 bits as int16_t does,
// not saturated.
[[gnu::always_inline]] inline void CodesOfTwoFrames(
    FramesAhead& ahead, int i, const ChannelScale scale[2], bool highPass, uint8_t format,
    const std::array<std::array<float, FramesAhead::kMost>, 2>& drawn) {
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d low = _mm_set1_pd(-32768.0), high = _mm_set1_pd(32767.0);
  const __m128d magic = _mm_set1_pd(kRoundingMagic);
  const __m128d t1 = _mm_set1_pd(kOverrangeThreshold), t2 = _mm_set1_pd(32768.0);
  const __m128d t3 = _mm_set1_pd(kOverrangeLimit);
  const __m128i three = _mm_set1_epi64x(3);
  __m128i code[2], over = _mm_setzero_si128();
  for (int c = 0; c < 2; ++c) {
    __m128d v = _mm_mul_pd(_mm_load_pd(&ahead.volts[c][i]), _mm_set1_pd(scale[c].codesPerVolt));
    if (!highPass) v = _mm_add_pd(v, _mm_set1_pd(scale[c].offsetCodes));
    if (scale[c].noisy)
      v = _mm_add_pd(v, _mm_mul_pd(_mm_set1_pd(scale[c].noiseCodes),
                                   _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
                                       reinterpret_cast<const __m128i*>(&drawn[c][i]))))));
    // The overrange code: 3 less one for each threshold the magnitude is below (a NaN is below
    // none).
    const __m128d m = _mm_and_pd(v, absMask);
    __m128i level =
        _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(three, _mm_castpd_si128(_mm_cmplt_pd(m, t1))),
                                    _mm_castpd_si128(_mm_cmplt_pd(m, t2))),
                      _mm_castpd_si128(_mm_cmplt_pd(m, t3)));
    if (c == 1) level = _mm_slli_epi64(level, kOverrangeShift);
    over = _mm_or_si128(over, level);
    const __m128d clamped = _mm_min_pd(high, _mm_max_pd(low, v));
    code[c] = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(clamped, magic), magic));
  }
  ahead.over[i] = uint8_t(_mm_cvtsi128_si32(over));
  ahead.over[i + 1] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(over, 8)));
  if (format & kSixteenBitWide) {
    // A low, A high, B low, B high: the low halves of a0 b0 a1 b1 side by side.
    const __m128i ab = _mm_unpacklo_epi32(code[0], code[1]);
    const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(ab, 0x88), 0x88);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&ahead.words[i]), _mm_shuffle_epi32(halves, 0x08));
    return;
  }
  // Through memory: a shift by 4 k needs an immediate, which an unoptimised build lacks.
  alignas(16) int32_t codes[2][4];
  _mm_store_si128(reinterpret_cast<__m128i*>(codes[0]), code[0]);
  _mm_store_si128(reinterpret_cast<__m128i*>(codes[1]), code[1]);
  for (int k = 0; k < 2; ++k) {
    const int16_t a = int16_t(codes[0][k]);
    const int16_t b = int16_t(codes[1][k]);
    ahead.words[i + k] = uint32_t(uint8_t((a >> 8) + 128)) | uint32_t(uint8_t((b >> 8) + 128)) << 8;
  }
}

}  // namespace

// The frames StoreFrame would make of the next block of volts of a steady path; nothing of the
// board moves until each is taken.
void MeasurementBoard::FillAhead() {
  const int n = ahead_.Next();
  if (!framesAhead_) return;
  ahead_.transient = false;
  if (!path_.SteadyAhead(size_t(n), ahead_.volts[0].data(), ahead_.volts[1].data())) {
    std::array<double, FramesAhead::kMost> sec;
    for (int i = 0; i < n; ++i) sec[size_t(i)] = sampleClock_.Seconds(serial_ + 1 + i);
    if (!path_.TransientAhead(size_t(n), sec.data(), ahead_.volts[0].data(),
                              ahead_.volts[1].data()))
      return;
    ahead_.transient = true;
    ahead_.serial = serial_ + 1;
  }
  const bool noisy[2] = {noiseCodes_[0] > 0, noiseCodes_[1] > 0};
  alignas(16) std::array<std::array<float, FramesAhead::kMost>, 2> drawn;
  uint32_t noise = noiseState_;
  DrawNoise(n, noisy, noiseTable_, noise, drawn, ahead_.noise);
  const ChannelScale scale[2] = {
      {codesPerVolt_[0], front_.DcOffsetCodes(0), noiseCodes_[0], noisy[0]},
      {codesPerVolt_[1], front_.DcOffsetCodes(1), noiseCodes_[1], noisy[1]}};
  const bool highPass = regs_[kFeature2] & kHighPass;
  const uint8_t format = regs_[kCaptureFormat] & kFormatBits;
  ahead_.frameBytes = BytesPerSample(format);
  for (int i = 0; i < n; i += 2) CodesOfTwoFrames(ahead_, i, scale, highPass, format, drawn);
  ahead_.end = n;
}

namespace {

// How many of the next `count` play samples in memory are the codes the codec expects (code 0
// where nothing plays); companded formats play silence whatever memory holds.
int64_t MatchingPlaySamples(const uint8_t* memory, uint8_t format, int bytes,
                            const int16_t* expected, int64_t count) {
  int64_t done = 0;
  switch (format & kCodingBits) {
    case kLinear16:
      for (; done < count; ++done) {
        const uint8_t* at = memory + done * bytes;
        if (int16_t(at[0] | (at[1] << 8)) != (expected ? expected[done] : 0)) break;
      }
      return done;
    case kLinear8:
      for (; done < count; ++done)
        if (int16_t((int(memory[done * bytes]) - 128) * 256) != (expected ? expected[done] : 0))
          break;
      return done;
    default:
      while (done < count && (expected ? expected[done] : 0) == 0) ++done;
      return done;
  }
}

}  // namespace

// Up to `count` ticks whose frames nobody reads, in one go, as long as nothing in them can be
// seen: the DMA feeds the block the codec expects, no change reaches the output, the channel
// reaches neither terminal count nor the end of its page, the playback period does not end and
// no frame can add to the overrange bits. Returns how many passed; 0 leaves the next tick to
// ProcessTick.
int64_t MeasurementBoard::SkipUnreadTicks(int64_t count, bool asRead) {
  steady_.left = 0;
  if (external_) return 0;
  const uint8_t iface = regs_[kInterface];
  const bool capturing = CaptureByIo(iface);
  if (capturing && !FrameSurelyInRange()) return 0;
  if (asRead && capturing && !path_.CanFrameAhead()) return 0;
  if (!pipeline_.empty()) count = std::min(count, pipeline_.front().dueTick - 1 - serial_);
  const Stimulus& latest = Latest();
  const int16_t* expected = latest.silent ? nullptr : latest.block.data() + followPos_;
  if (expected) count = std::min(count, int64_t(latest.block.size() - followPos_));
  if (count <= 0) return 0;
  int64_t done = 0;
  if (PlaybackByDma(iface)) {
    const DmaChannel& ch = dma_.Channel(kBoardDmaChannel);
    if (ch.masked || !ch.ReadsUpward()) return 0;
    const uint8_t format = regs_[kDataFormat] & kFormatBits;
    const int bytes = BytesPerSample(format);
    count = std::min({count, int64_t(playCounter_), int64_t(ch.currentCount / bytes),
                      int64_t((0x10000 - ch.currentAddress) / bytes)});
    done = MatchingPlaySamples(memory_.At(dma_.CurrentPhysical(kBoardDmaChannel)), format, bytes,
                               expected, count);
    dma_.SkipTransfers(kBoardDmaChannel, uint16_t(done * bytes));
    playCounter_ = uint16_t(playCounter_ - done);
  } else {
    // Nothing delivered plays as code 0.
    while (done < count && (expected ? expected[done] : 0) == 0) ++done;
  }
  if (done == 0) return 0;
  serial_ += done;
  if (expected && (followPos_ += size_t(done)) == latest.block.size()) followPos_ = 0;
  if (capturing) {
    DropAhead();
    if (asRead)
      StepUnreadFrames(done);
    else
      path_.SkipFrames(size_t(done));
    const int noisy = (noiseCodes_[0] > 0) + (noiseCodes_[1] > 0);
    noiseState_ = NoiseStateAfter(noiseState_, uint64_t(done) * uint64_t(noisy));
    if (captureReady_ || done > 1) errorLatch_ |= kCaptureOverrun;
    captureReady_ = true;
    statusChanged_ = true;
  }
  return done;
}

void MeasurementBoard::StepUnreadFrames(int64_t count) {
  // serial_ is already past them: the first is count ticks back.
  std::array<double, FramesAhead::kMost> sec;
  for (int64_t first = serial_ - count + 1; first <= serial_;) {
    const int n = int(std::min<int64_t>(FramesAhead::kMost, serial_ - first + 1));
    for (int i = 0; i < n; ++i) sec[size_t(i)] = sampleClock_.Seconds(first + i);
    path_.StepFrames(size_t(n), sec.data());
    first += n;
  }
}

bool MeasurementBoard::JumpToInterrupt() {
  // The status can only change by the interrupt: the frame waits, its overrun is latched.
  if (!framesAhead_ || clock_.HardwareMode() != machine::ClockMode::Fast || !running_ ||
      calibrating_ || external_ || !captureReady_ || playbackInterrupt_ ||
      !(errorLatch_ & kCaptureOverrun))
    return false;
  const uint8_t iface = regs_[kInterface];
  if (!PlaybackByDma(iface) || !CaptureByIo(iface)) return false;
  // A poll loop gives up after seconds; a wait shorter than a second ends the same either way.
  const uint32_t period = uint32_t(regs_[kPlayUpper] << 8 | regs_[kPlayLower]) + 1;
  if (period > sampleClock_.Rate() || playCounter_ == 0) return false;
  // The ticks before the interrupt's; the interrupt's own is the poll's tick.
  const int64_t last = serial_ + playCounter_;
  while (serial_ < last) {
    if (SkipUnreadTicks(last - serial_, true) == 0) break;
  }
  nextTickUs_ = sampleClock_.TickUs(serial_ + 1);
  return true;
}

}  // namespace hardware
