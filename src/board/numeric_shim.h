/*
 * Computes powers and decimal logarithms through exp and log, for positive inputs.
 */
#pragma once
#include <cmath>
inline float Power(float base, float exponent) {
  return std::exp(exponent * std::log(base));
}
inline float Log10(float x) {
  return std::log(x) / std::log(10.0f);
}
