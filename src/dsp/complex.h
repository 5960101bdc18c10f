#pragma once
// Complex arithmetic and polar conversion for measured responses. Arithmetic is done in
// long double and rounded to float when stored.
//
// The four arithmetic operations return their result by value, so a result stays valid for as
// long as the caller keeps it (longer than the one-slot-per-operation rule callers may rely on).
#include <cstdint>

struct ComplexValue {
  float re;
  float im;
};
static_assert(sizeof(ComplexValue) == 8, "ComplexValue is two 32-bit reals");

ComplexValue ComplexAdd(ComplexValue a, ComplexValue b);
ComplexValue ComplexSub(ComplexValue a, ComplexValue b);
ComplexValue ComplexMul(ComplexValue a, ComplexValue b);
// a / b. A divisor whose squared magnitude is 0 as a float (0 + 0i, or both parts below about
// 1e-23) gives 0 + 0i, and a quotient beyond the float range is held at +-FLT_MAX: neither a
// trap nor an infinity or NaN can come out of a division.
ComplexValue ComplexDiv(ComplexValue a, ComplexValue b);

float ComplexAbs(ComplexValue z);    // |z|
float ComplexPower(ComplexValue z);  // |z|^2
float ComplexDb(ComplexValue z);     // 10 log10(|z|^2 + 1e-16); needs InitNumeric first
float ComplexPhase(
    ComplexValue z);  // degrees in [-180, 180); a negative real gives -180, 0 gives 0

// Phase of z moved by whole turns to lie within 180 degrees of previous. The turn count is kept
// in 32 bits, so the curve stays continuous beyond +-32767 degrees.
float UnwrapPhase(float previous, ComplexValue z);
float WrapPhase(float angle);  // into [-180, 180]; both ends are kept as they are

// Polar values reuse the layout: re holds the magnitude, im the phase in degrees.
void ToPolar(ComplexValue z, ComplexValue& p);
void FromPolar(ComplexValue p, ComplexValue& z);

// Voltage ratio across the device (internal 100.1 ohm source) to its impedance, in place:
// z = z * 100.1 / (1 - z). A ratio of exactly 1 gives 0 + 0i (see ComplexDiv).
void RatioToImpedance(ComplexValue& z);

// Kept for the start-up order. Results are returned by value, so there are no result slots
// left to clear and this does nothing.
void ClearComplexResults();
