#pragma once
// The order-14 maximum-length sequence the MLS measurement plays, and the two permutations
// that make MlsTransform its fast correlator.
//
// Sequence: bits s[0 .. L-1] from s[n+14] = s[n+5] ^ s[n+3] ^ s[n+1] ^ s[n] (the primitive
// polynomial x^14 + x^5 + x^3 + x + 1) with s[0] .. s[13] all 1. It is played as +1 for a 0 bit
// and -1 for a 1 bit. MlsTransform of one period of the steady-state response y = h (*) x
// (circular) gives, for t < L, ((L + 1) h[t] - sum h) / 16384, about h[t].
#include <cstdint>
#include <string>

#include "dsp/mls.h"

// bits: L entries of 0 or 1. Returns false if the recurrence does not have period L (which
// would mean the polynomial is not primitive).
bool MlsSequence(uint8_t bits[kMlsLength]);

// p1[i - 1]: 1-based input position for workspace element i; p2[t]: the workspace element
// that becomes output sample t. Returns false if the sequence is not maximum length.
bool MlsPermutations(uint16_t p1[kMlsLength], uint16_t p2[kMlsLength]);

// Writes P1_14.MLS and P2_14.MLS (2 L bytes each, little-endian) into a host directory, each
// replacing the old one only when whole. Returns false with a message in error when a file
// cannot be written.
bool WriteMlsPermutationFiles(const char* directory, std::string& error);
// One of them, permutation 1 or 2, in the same way.
bool WriteMlsPermutationFile(const char* directory, int permutation, std::string& error);
