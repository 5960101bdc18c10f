#include "hardware/fft.h"

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace hardware {

namespace {

using Complex = std::complex<double>;

// Twiddles of one power-of-two size, stage by stage so each stage reads them in order:
// stage len holds e^(-2 pi i k / len) for k < len / 2 at offset len / 2 - 1.
struct Radix2Plan {
  std::vector<Complex> forward, inverse;
};

// Play buffers come back in a handful of lengths; keep their plans, but not without bound.
constexpr size_t kMaxPlans = 32;

const Radix2Plan& Radix2For(size_t n) {
  static std::map<size_t, std::unique_ptr<Radix2Plan>> plans;
  auto it = plans.find(n);
  if (it != plans.end()) return *it->second;
  if (plans.size() >= kMaxPlans) plans.clear();
  auto plan = std::make_unique<Radix2Plan>();
  plan->forward.resize(n);
  plan->inverse.resize(n);
  for (size_t len = 2; len <= n; len <<= 1)
    for (size_t k = 0; k < len / 2; ++k) {
      Complex w = std::polar(1.0, -2 * std::numbers::pi * double(k) / double(len));
      plan->forward[len / 2 - 1 + k] = w;
      plan->inverse[len / 2 - 1 + k] = std::conj(w);
    }
  return *plans.emplace(n, std::move(plan)).first->second;
}

void Radix2(std::vector<Complex>& data, bool inverse) {
  const size_t n = data.size();
  if (n <= 1) return;
  const Radix2Plan& plan = Radix2For(n);
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  // Plain real arithmetic: the library's complex product guards against infinities we never have.
  double* a = reinterpret_cast<double*>(data.data());
  const double* tw =
      reinterpret_cast<const double*>((inverse ? plan.inverse : plan.forward).data());
  for (size_t len = 2; len <= n; len <<= 1) {
    size_t half = len / 2;
    const double* w = tw + 2 * (half - 1);
    for (size_t i = 0; i < n; i += len) {
      double* lo = a + 2 * i;
      double* hi = a + 2 * (i + half);
      for (size_t k = 0; k < half; ++k) {
        double wr = w[2 * k], wi = w[2 * k + 1];
        double vr = hi[2 * k] * wr - hi[2 * k + 1] * wi;
        double vi = hi[2 * k] * wi + hi[2 * k + 1] * wr;
        double ur = lo[2 * k], ui = lo[2 * k + 1];
        lo[2 * k] = ur + vr;
        lo[2 * k + 1] = ui + vi;
        hi[2 * k] = ur - vr;
        hi[2 * k + 1] = ui - vi;
      }
    }
  }
}

// Bluestein's chirp and the transform of its conjugate, for one length.
struct BluesteinPlan {
  size_t m = 0;
  std::vector<Complex> chirp;    // e^(-i pi k^2 / n)
  std::vector<Complex> kernelF;  // forward transform of conj(chirp), wrapped to m
};

const BluesteinPlan& BluesteinFor(size_t n) {
  static std::map<size_t, std::unique_ptr<BluesteinPlan>> plans;
  auto it = plans.find(n);
  if (it != plans.end()) return *it->second;
  if (plans.size() >= kMaxPlans) plans.clear();
  auto plan = std::make_unique<BluesteinPlan>();
  size_t m = 1;
  while (m < 2 * n - 1) m <<= 1;
  plan->m = m;
  plan->chirp.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // k^2 mod 2n keeps the angle small, so the chirp stays accurate for large n.
    uint64_t k2 = (uint64_t(k) * k) % (2 * n);
    plan->chirp[k] = std::polar(1.0, -std::numbers::pi * double(k2) / double(n));
  }
  plan->kernelF.assign(m, 0.0);
  plan->kernelF[0] = std::conj(plan->chirp[0]);
  for (size_t k = 1; k < n; ++k)
    plan->kernelF[k] = plan->kernelF[m - k] = std::conj(plan->chirp[k]);
  Radix2(plan->kernelF, false);
  return *plans.emplace(n, std::move(plan)).first->second;
}

}  // namespace

void Dft(std::vector<Complex>& data, bool inverse) {
  const size_t n = data.size();
  if (n <= 1) return;
  if ((n & (n - 1)) == 0) {
    Radix2(data, inverse);
    return;
  }
  // The inverse is the forward transform of the conjugate, conjugated.
  if (inverse)
    for (Complex& x : data) x = std::conj(x);
  const BluesteinPlan& plan = BluesteinFor(n);
  std::vector<Complex> a(plan.m);
  for (size_t k = 0; k < n; ++k) a[k] = data[k] * plan.chirp[k];
  Radix2(a, false);
  for (size_t k = 0; k < plan.m; ++k) a[k] *= plan.kernelF[k];
  Radix2(a, true);
  for (size_t k = 0; k < n; ++k) data[k] = a[k] * plan.chirp[k] / double(plan.m);
  if (inverse)
    for (Complex& x : data) x = std::conj(x);
}

}  // namespace hardware
