#include "measurements/fft/fft_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dsp/fft.h"
#include "measurements/fft/tone_fit.h"
#include "modules/files/file_kit.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/ranged_capture.h"
#include "platform/dos.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The cosine terms of each window, and their count: a window of T terms has its main lobe over T
// bins either side of a peak, and a component exactly on a bin (the block's mean) reaches no bin
// beyond T - 1.
constexpr double kWindowTerms[4][5] = {
    {1, 0, 0, 0, 0},
    {0.5, 0.5, 0, 0, 0},
    {0.35875, 0.48829, 0.14128, 0.01168, 0},
    {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}};

int LobeHalfWidth(uint8_t window) {
  static const int kHalf[] = {1, 2, 4, 5};
  return kHalf[window < 4 ? window : 3];
}

// The lowest bins of a block with its mean taken off: those the mean reaches, 0 .. T - 1 (every
// other bin is the block's own). The converter's offset lives there, and so does the lobe of a
// tone a few bins above DC, which the offset would otherwise hide or swell.
std::vector<double> BinsBelowTheLobeWithoutMean(const std::vector<float>& volts, uint8_t window) {
  const int32_t n = static_cast<int32_t>(volts.size());
  const std::vector<float> w = FftWindow(window, n);
  double mean = 0, windowSum = 0;
  for (int32_t i = 0; i < n; ++i) mean += volts[i], windowSum += w[i];
  mean /= n;
  std::vector<double> rms(static_cast<size_t>(LobeHalfWidth(window)));
  for (size_t k = 0; k < rms.size(); ++k) {
    double re = 0, im = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double phase = 2 * kPi * double(k) * i / n;
      const double v = (volts[i] - mean) * w[i];
      re += v * std::cos(phase);
      im -= v * std::sin(phase);
    }
    rms[k] = std::hypot(re, im) / windowSum * (k == 0 ? 1.0 : std::numbers::sqrt2);
  }
  return rms;
}

// Up to this bin a tone's lobe overlaps its image or its second harmonic's: its figures come
// from the fit.
int32_t NearDcBins(uint8_t window) {
  return 2 * LobeHalfWidth(window);
}

// The peak's frequency, level and THD from the fit of its harmonic series (tone_fit.h).
void TakeFittedTone(FftSpectrum& s, const NearDcTone& tone) {
  double harmonics = 0;
  for (size_t h = 2; h < tone.powers.size(); ++h) harmonics += tone.powers[h];
  const double fundamental = tone.powers.size() > 1 ? tone.powers[1] : 0.0;
  s.fundamentalVolts = static_cast<float>(std::sqrt(fundamental));
  s.peakHz = static_cast<float>(tone.cycles * s.sampleRate);
  s.thdPercent =
      static_cast<float>(fundamental > 0 ? 100.0 * std::sqrt(harmonics / fundamental) : 0.0);
}

// The largest bin above DC of a block's spectrum with its lowest bins those of its AC part.
int32_t AcPeak(const std::vector<float>& rms, const std::vector<double>& low) {
  auto at = [&](size_t k) { return k < low.size() ? low[k] : double(rms[k]); };
  size_t peak = 1;
  for (size_t k = 2; k < rms.size(); ++k)
    if (at(k) > at(peak)) peak = k;
  return static_cast<int32_t>(peak);
}

// Cycles per sample of the tone of a block whose AC spectrum peaks at bin peak.
double ToneCyclesNear(const std::vector<float>& volts, const std::vector<float>& w, int32_t peak) {
  const double n = static_cast<double>(volts.size());
  return FindToneCycles(volts, w, std::max(0.25, peak - 1.5) / n, (peak + 1.5) / n);
}

int Stages(int32_t n) {
  int s = 0;
  while ((1 << s) < n) ++s;
  return s;
}

// N sum(w^2) / (sum w)^2: how many bins' worth of noise one bin sees.
double NoiseBandwidthBins(const std::vector<float>& w) {
  double sum = 0, squares = 0;
  for (float x : w) sum += x, squares += double(x) * x;
  return double(w.size()) * squares / (sum * sum);
}

}  // namespace

std::vector<float> FftWindow(uint8_t kind, int32_t size) {
  std::vector<float> w(static_cast<size_t>(size));
  const double* a = kWindowTerms[kind < 4 ? kind : 0];
  for (int32_t i = 0; i < size; ++i) {
    const double x = 2 * kPi * i / size;
    w[i] = static_cast<float>(a[0] - a[1] * std::cos(x) + a[2] * std::cos(2 * x) -
                              a[3] * std::cos(3 * x) + a[4] * std::cos(4 * x));
  }
  return w;
}

std::vector<float> BlockSpectrum(const std::vector<float>& volts, uint8_t window,
                                 uint8_t arithmetic) {
  const int32_t n = static_cast<int32_t>(volts.size());
  const int stages = Stages(n);
  const std::vector<float> w = FftWindow(window, n);
  double windowSum = 0;
  for (float x : w) windowSum += x;
  std::vector<double> magnitude(static_cast<size_t>(n / 2 + 1));
  if (arithmetic == kFftFixed) {
    float largest = 0;
    for (int32_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(volts[i] * w[i]));
    const float scale = largest > 0 ? 16000.0f / largest : 1.0f;
    std::vector<int16_t> re(static_cast<size_t>(n)), im(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i)
      re[i] = static_cast<int16_t>(std::lrint(volts[i] * w[i] * scale));
    std::vector<float> fs(static_cast<size_t>(n / 2)), fc(static_cast<size_t>(n / 2));
    MakeFftTwiddles(n, fs.data(), fc.data());
    std::vector<int16_t> qs(fs.size()), qc(fc.size());
    for (size_t i = 0; i < fs.size(); ++i) {
      qs[i] = static_cast<int16_t>(std::lrint(fs[i] * 16384.0f));
      qc[i] = static_cast<int16_t>(std::lrint(fc[i] * 16384.0f));
    }
    int scaleCount = 0;
    FixedFft(n, stages, scaleCount, re.data(), im.data(), qs.data(), qc.data());
    const double back = std::ldexp(1.0, scaleCount) / scale;
    for (int32_t k = 0; k <= n / 2; ++k)
      magnitude[k] = std::hypot(double(re[k]), double(im[k])) * back;
  } else {
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) re[i] = volts[i] * w[i];
    std::vector<float> fs(static_cast<size_t>(n / 2)), fc(static_cast<size_t>(n / 2));
    MakeFftTwiddles(n, fs.data(), fc.data());
    FloatFft(n, stages, re.data(), im.data(), fs.data(), fc.data());
    for (int32_t k = 0; k <= n / 2; ++k) magnitude[k] = std::hypot(double(re[k]), double(im[k]));
  }
  std::vector<float> rms(magnitude.size());
  for (size_t k = 0; k < rms.size(); ++k)
    rms[k] = static_cast<float>(magnitude[k] / windowSum * (k == 0 ? 1.0 : std::numbers::sqrt2));
  return rms;
}

void AnalyseSpectrum(FftSpectrum& s, const std::vector<float>& ac, uint8_t window,
                     const NearDcTone* fitted) {
  const int32_t bins = static_cast<int32_t>(ac.size());
  if (bins < 16 || s.sampleRate == 0) return;
  const int32_t n = 2 * (bins - 1);
  const double enbw = NoiseBandwidthBins(FftWindow(window, n));
  const int half = LobeHalfWidth(window);
  const double binHz = double(s.sampleRate) / n;
  // Bins the peak and its harmonics took, each bin counted once: the lobes of a tone a few bins
  // above DC overlap those of its harmonics.
  std::vector<bool> taken(static_cast<size_t>(bins), false);
  auto lobe = [&](int32_t centre) {
    double power = 0;
    for (int32_t k = std::max<int32_t>(0, centre - half); k <= centre + half && k < bins; ++k) {
      if (taken[k]) continue;
      power += double(ac[k]) * ac[k];
      taken[k] = true;
    }
    return power;
  };
  int32_t peak = 1;
  for (int32_t k = 2; k < bins; ++k)
    if (ac[k] > ac[peak]) peak = k;
  // Near DC the lobe's image from the negative frequencies folds onto its lower side: bin 0 holds
  // part of the tone's power, and the centre is read over bins as many above as below the peak.
  const double power = lobe(peak);
  const int32_t reach = std::min<int32_t>(half, peak - 1);
  double centrePower = 0, moment = 0;
  for (int32_t k = peak - reach; k <= peak + reach && k < bins; ++k) {
    const double p = double(ac[k]) * ac[k];
    centrePower += p;
    moment += p * k;
  }
  s.fundamentalVolts = static_cast<float>(std::sqrt(power / enbw));
  s.peakHz = static_cast<float>(centrePower > 0 ? moment / centrePower * binHz : peak * binHz);
  double harmonics = 0;
  for (int h = 2; h <= 9; ++h) {
    const int32_t centre = static_cast<int32_t>(std::lrint(s.peakHz * h / binHz));
    if (centre + half >= bins) break;
    harmonics += lobe(centre) / enbw;
  }
  s.thdPercent =
      static_cast<float>(power > 0 ? 100.0 * std::sqrt(harmonics) / s.fundamentalVolts : 0.0);
  if (fitted != nullptr && peak <= NearDcBins(window)) TakeFittedTone(s, *fitted);
  double noise = 0;
  int32_t counted = 0;
  // Neither DC's lobe nor the tones' is noise.
  for (int32_t k = half + 1; k < bins - 1; ++k)
    if (!taken[k]) noise += double(ac[k]) * ac[k], ++counted;
  // What the excluded bins held is taken to be like the rest: the band's whole noise.
  s.noiseVolts =
      static_cast<float>(counted > 0 ? std::sqrt(noise / enbw * double(bins - 2) / counted) : 0.0);
}

SpectrumAverage::SpectrumAverage(uint8_t window, uint8_t arithmetic)
    : window_(window), arithmetic_(arithmetic) {}

void SpectrumAverage::Add(const std::vector<float>& volts) {
  const std::vector<float> rms = BlockSpectrum(volts, window_, arithmetic_);
  const std::vector<double> low = BinsBelowTheLobeWithoutMean(volts, window_);
  power_.resize(rms.size(), 0.0);
  lowPower_.resize(low.size(), 0.0);
  for (size_t k = 0; k < rms.size(); ++k) power_[k] += double(rms[k]) * rms[k];
  for (size_t k = 0; k < low.size(); ++k) lowPower_[k] += low[k] * low[k];
  ++blocks_;
  const int32_t peak = AcPeak(rms, low);
  if (peak > NearDcBins(window_)) return;
  // A Hann taper keeps what lies farther off out of the fit; the flat top's own window dips below
  // zero, which no least-squares weight may.
  const std::vector<float> w = FftWindow(kWindowHann, static_cast<int32_t>(volts.size()));
  // The first block finds the tone; the others are fitted at its frequency.
  if (fitBlocks_ == 0) tone_.cycles = ToneCyclesNear(volts, w, peak);
  const std::vector<double> powers = HarmonicPowers(volts, w, tone_.cycles);
  tone_.powers.resize(powers.size(), 0.0);
  for (size_t h = 0; h < powers.size(); ++h) tone_.powers[h] += powers[h];
  ++fitBlocks_;
}

void SpectrumAverage::Finish(FftSpectrum& s) const {
  const double blocks = std::max(1, blocks_);
  s.rmsVolts.resize(power_.size());
  for (size_t k = 0; k < power_.size(); ++k)
    s.rmsVolts[k] = static_cast<float>(std::sqrt(power_[k] / blocks));
  // The spectrum shows the input as it came, offset and all; the figures are of its AC part.
  std::vector<float> ac = s.rmsVolts;
  for (size_t k = 0; k < lowPower_.size() && k < ac.size(); ++k)
    ac[k] = static_cast<float>(std::sqrt(lowPower_[k] / blocks));
  NearDcTone tone = tone_;
  for (double& p : tone.powers) p /= blocks;
  AnalyseSpectrum(s, ac, window_, fitBlocks_ == blocks_ && blocks_ > 0 ? &tone : nullptr);
}

float SpectrumLevel(float rmsVolts, bool spl, float sensitivityDb) {
  const float db = 20.0f * std::log10(std::max(rmsVolts, 1e-12f));
  return spl ? db + sensitivityDb : db;
}

FftSpectrum MeasureSpectrum(const FftSettings& settings) {
  FftSpectrum s;
  s.sampleRate = SineSampleRate;
  s.size = settings.size;
  const bool generator = settings.generatorHz > 0;
  if (generator) {
    StartGeneratorSine(SineSampleRate, settings.generatorHz, SineFit::ShortPass);
    SettleGenerator();
  }
  std::vector<int16_t> codes;
  CaptureInRange(settings.size, settings.channel, generator, codes);
  SpectrumAverage average(settings.window, settings.arithmetic);
  const int blocks = std::max<int>(1, settings.averages);
  std::vector<float> volts(static_cast<size_t>(settings.size));
  for (int b = 0; b < blocks; ++b) {
    if (b > 0 || codes.empty()) CaptureChannel(settings.size, settings.channel, generator, codes);
    const float scale = VoltsPerCode();
    for (int32_t i = 0; i < settings.size; ++i) volts[i] = codes[i] * scale;
    average.Add(volts);
  }
  if (generator) StopGeneratorSine();
  average.Finish(s);
  s.peakLevel = SpectrumLevel(s.fundamentalVolts, settings.splUnits, 0.0f);
  return s;
}

namespace {
constexpr char kSpectrumMagic[8] = {'V', 'A', 'R', 'O', 'F', 'F', 'T', 0x1A};
constexpr uint16_t kSpectrumVersion = 1;
}  // namespace

bool SaveSpectrumFile(const char* dosName, const FftSettings& settings, const FftSpectrum& s) {
  ByteWriter out = StartModuleFile(kSpectrumMagic, kSpectrumVersion);
  out.I32(settings.size);
  out.U8(settings.window);
  out.U8(settings.arithmetic);
  out.U8(settings.averages);
  out.U8(settings.splUnits ? 1 : 0);
  out.U8(settings.channel);
  out.F32(settings.generatorHz);
  out.U16(s.sampleRate);
  out.F32(s.peakHz);
  out.F32(s.fundamentalVolts);
  out.F32(s.thdPercent);
  out.F32(s.noiseVolts);
  out.I32(static_cast<int32_t>(s.rmsVolts.size()));
  for (float v : s.rmsVolts) out.F32(v);
  return WriteModuleFile(dosName, out);
}

bool LoadSpectrumFile(const char* dosName, FftSettings& settings, FftSpectrum& s,
                      std::string& why) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  if (!OpenModuleFile(dosName, kSpectrumMagic, kSpectrumVersion, "a spectrum file", bytes, at, why))
    return false;
  ByteReader in(bytes, at);
  FftSettings st;
  FftSpectrum sp;
  uint8_t spl = 0;
  int32_t count = 0;
  bool ok = in.I32(st.size) && in.U8(st.window) && in.U8(st.arithmetic) && in.U8(st.averages) &&
            in.U8(spl) && in.U8(st.channel) && in.F32(st.generatorHz) && in.U16(sp.sampleRate) &&
            in.F32(sp.peakHz) && in.F32(sp.fundamentalVolts) && in.F32(sp.thdPercent) &&
            in.F32(sp.noiseVolts) && in.I32(count);
  if (!ok || count < 0 || count > 8193 || st.window > 3 || st.arithmetic > 1) {
    why = "is damaged";
    return false;
  }
  sp.rmsVolts.resize(static_cast<size_t>(count));
  for (float& v : sp.rmsVolts)
    if (!in.F32(v)) {
      why = "is short";
      return false;
    }
  st.splUnits = spl != 0;
  sp.size = st.size;
  sp.peakLevel = SpectrumLevel(sp.fundamentalVolts, st.splUnits, 0.0f);
  settings = st;
  s = std::move(sp);
  return true;
}

std::string SpectrumText(const FftSpectrum& s, bool spl, float sensitivityDb) {
  std::string text;
  char line[96];
  std::snprintf(line, sizeof line, "* VARO FFT analysis, %d points at %u Hz\r\n", int(s.size),
                unsigned(s.sampleRate));
  text += line;
  std::snprintf(line, sizeof line, "* peak %.2f Hz %.2f %s, THD %.4f %%, noise %.3g V\r\n",
                s.peakHz, SpectrumLevel(s.fundamentalVolts, spl, sensitivityDb),
                spl ? "dB SPL" : "dBV", s.thdPercent, s.noiseVolts);
  text += line;
  text += spl ? "* Hz dB SPL\r\n" : "* Hz dBV\r\n";
  const double binHz = s.size > 0 ? double(s.sampleRate) / s.size : 0.0;
  for (size_t k = 1; k < s.rmsVolts.size(); ++k) {
    std::snprintf(line, sizeof line, "%.3f %.3f\r\n", binHz * double(k),
                  SpectrumLevel(s.rmsVolts[k], spl, sensitivityDb));
    text += line;
  }
  return text;
}
