// The transforms at the sizes the modules use, next to FFTW's single-precision complex FFT.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "dsp/mls.h"
#include "dsp/mls_sequence.h"

namespace {

// FFTW's fastest single-precision plan at n points (interleaved, out of place, FFTW_MEASURE),
// planned once per length.
struct FftwInterleaved {
  int n;
  fftwf_complex* in;
  fftwf_complex* out;
  fftwf_plan plan;
  explicit FftwInterleaved(int length)
      : n(length), in(fftwf_alloc_complex(length)), out(fftwf_alloc_complex(length)) {
    plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::mt19937 rng(1);
    std::normal_distribution<float> g;
    for (int i = 0; i < n; ++i) {
      in[i][0] = g(rng);
      in[i][1] = g(rng);
    }
  }
  ~FftwInterleaved() {
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  void Run() {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
};

FftwInterleaved& FftwAt(int n) {
  static std::vector<std::unique_ptr<FftwInterleaved>> plans;
  for (auto& p : plans) {
    if (p->n == n) return *p;
  }
  plans.push_back(std::make_unique<FftwInterleaved>(n));
  return *plans.back();
}

// The factor to FFTW's interleaved plan, printed as the counter x_fftw: batches of each, taken
// in turn so that both see the same load from the rest of the machine, the fastest batch of
// each compared.
template <class Run>
void FactorToFftw(benchmark::State& state, int n, Run run) {
  FftwInterleaved& fftw = FftwAt(n);
  const int batch = std::max(1, 20000000 / (n * 14));  // about 2 ms of either
  double ours = 1e30, theirs = 1e30;
  for (int round = 0; round < 15; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) run();
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) fftw.Run();
    auto t2 = std::chrono::steady_clock::now();
    ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["x_fftw"] = ours / theirs;
}

void FloatFftBench(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  int stages = 0;
  while ((1 << stages) < n) ++stages;
  std::vector<float> s(n / 2), c(n / 2), re(n), im(n);
  MakeFftTwiddles(n, s.data(), c.data());
  std::mt19937 rng(1);
  std::normal_distribution<float> g;
  for (int i = 0; i < n; ++i) {
    re[i] = g(rng);
    im[i] = g(rng);
  }
  const std::vector<float> r0 = re, i0 = im;
  auto run = [&] {
    // Fresh input each time so the values do not grow without bound; the copy is timed too,
    // as FFTW's out-of-place plan reads its input afresh.
    std::copy(r0.begin(), r0.end(), re.begin());
    std::copy(i0.begin(), i0.end(), im.begin());
    FloatFft(n, stages, re.data(), im.data(), s.data(), c.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  };
  for (auto _ : state) run();
  FactorToFftw(state, n, run);
}

void FixedFftBench(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  int stages = 0;
  while ((1 << stages) < n) ++stages;
  std::vector<int16_t> s(n / 2), c(n / 2), re(n), im(n);
  for (int i = 0; i < n / 2; ++i) {
    const long double a = 2.0L * std::numbers::pi_v<long double> * i / n;
    s[i] = static_cast<int16_t>(std::lround(16384.0L * std::sin(a)));
    c[i] = static_cast<int16_t>(std::lround(16384.0L * std::cos(a)));
  }
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> v(-16384, 16384);
  for (int i = 0; i < n; ++i) {
    re[i] = static_cast<int16_t>(v(rng));
    im[i] = static_cast<int16_t>(v(rng));
  }
  const std::vector<int16_t> r0 = re, i0 = im;
  int scaleCount = 0;
  auto run = [&] {
    std::copy(r0.begin(), r0.end(), re.begin());
    std::copy(i0.begin(), i0.end(), im.begin());
    FixedFft(n, stages, scaleCount, re.data(), im.data(), s.data(), c.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  };
  for (auto _ : state) run();
  FactorToFftw(state, n, run);
}

// FFTW's complex single-precision forward transform, split arrays like ours (guru interface),
// planned with FFTW_MEASURE once outside the timing.
void FftwBench(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(2 * n);
  float* out = fftwf_alloc_real(2 * n);
  fftwf_iodim dim = {n, 1, 1};
  fftwf_plan plan =
      fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, in, in + n, out, out + n, FFTW_MEASURE);
  std::mt19937 rng(1);
  std::normal_distribution<float> g;
  for (int i = 0; i < 2 * n; ++i) in[i] = g(rng);
  for (auto _ : state) {
    fftwf_execute_split_dft(plan, in, in + n, out, out + n);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

// FFTW's fastest single-precision layout: interleaved complex values, out of place, planned
// with FFTW_MEASURE.
void FftwInterleavedBench(benchmark::State& state) {
  FftwInterleaved& fftw = FftwAt(static_cast<int>(state.range(0)));
  for (auto _ : state) fftw.Run();
}

void MlsTransformBench(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varo_perf_mls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  if (!WriteMlsPermutationFiles(dir.c_str(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<int16_t> input(kMlsLength);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> v(-20000, 20000);
  for (auto& x : input) x = static_cast<int16_t>(v(rng));
  std::vector<unsigned char> data(kMlsDataBytes);
  std::vector<int32_t> workspace(kMlsLength + 1);
  std::string dirName = dir.string();
  for (auto _ : state) {
    std::memcpy(data.data(), input.data(), 2 * input.size());
    if (MlsTransform(kMlsOrder, data.data(), workspace.data(), MlsReadFromDirectory,
                     dirName.data()) != MlsStatus::kOk) {
      state.SkipWithError("MlsTransform failed");
      break;
    }
    benchmark::DoNotOptimize(data.data());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(FloatFftBench)->Name("FloatFft")->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(FixedFftBench)->Name("FixedFft")->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(FftwBench)->Name("FFTW")->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(FftwInterleavedBench)->Name("FFTW_interleaved")->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(MlsTransformBench)->Name("MlsTransform");
