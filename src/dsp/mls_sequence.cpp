#include "dsp/mls_sequence.h"

#include <string>
#include <vector>

#include "dsp/bytes.h"
#include "platform/dos.h"

namespace {

// Offsets j - 14 + tap of the feedback taps x^5, x^3, x^1, x^0, seen from s[n + 14].
constexpr int kTaps[] = {9, 11, 13, 14};

}  // namespace

bool MlsSequence(uint8_t bits[kMlsLength]) {
  std::vector<uint8_t> s(kMlsLength + kMlsOrder);
  for (int k = 0; k < kMlsOrder; ++k) s[k] = 1;
  for (int n = kMlsOrder; n < kMlsLength + kMlsOrder; ++n) {
    uint8_t bit = 0;
    for (const int back : kTaps) bit ^= s[n - back];
    s[n] = bit;
  }
  // Maximum length: the L states s[n .. n+13] are all different (and none is zero).
  std::vector<bool> seen(kMlsLength + 1, false);
  for (int n = 0; n < kMlsLength; ++n) {
    unsigned state = 0;
    for (int k = 0; k < kMlsOrder; ++k) state |= unsigned{s[n + k]} << k;
    if (state == 0 || seen[state]) return false;
    seen[state] = true;
  }
  for (int n = 0; n < kMlsLength; ++n) bits[n] = s[n];
  return true;
}

bool MlsPermutations(uint16_t p1[kMlsLength], uint16_t p2[kMlsLength]) {
  std::vector<uint8_t> bits(kMlsLength);
  if (!MlsSequence(bits.data())) return false;
  // State x_n holds s[n + k] in bit k; all differ and none is 0 (checked above). Element x_n
  // of the Hadamard input takes sample n.
  for (int n = 0; n < kMlsLength; ++n) {
    unsigned state = 0;
    for (int k = 0; k < kMlsOrder; ++k) state |= unsigned{bits[(n + k) % kMlsLength]} << k;
    p1[state - 1] = static_cast<uint16_t>(n + 1);
  }
  // c_j is the mask with s[n + j] = parity(c_j & x_n) for every n; it follows the same
  // recurrence as the bits. Hadamard row c_j against x_n is then (-1)^s[n + j], so output
  // sample t, the correlation with the sequence delayed by t, is row c_(-t mod L).
  std::vector<uint16_t> mask(kMlsLength);
  for (int j = 0; j < kMlsLength; ++j) {
    if (j < kMlsOrder) {
      mask[j] = static_cast<uint16_t>(1u << j);
    } else {
      unsigned m = 0;
      for (const int back : kTaps) m ^= mask[j - back];
      mask[j] = static_cast<uint16_t>(m);
    }
  }
  for (int t = 0; t < kMlsLength; ++t) p2[t] = mask[(kMlsLength - t) % kMlsLength];
  return true;
}

bool WriteMlsPermutationFile(const char* directory, int permutation, std::string& error) {
  if (permutation != 1 && permutation != 2) {
    error = "there is no permutation " + std::to_string(permutation);
    return false;
  }
  std::vector<uint16_t> p1(kMlsLength), p2(kMlsLength);
  if (!MlsPermutations(p1.data(), p2.data())) {
    error = "the sequence is not of maximum length";
    return false;
  }
  char name[11];
  MlsPermutationName(permutation, kMlsOrder, name);
  ByteWriter out(2 * kMlsLength);
  for (const uint16_t entry : permutation == 1 ? p1 : p2) out.U16(entry);
  const std::string path = std::string(directory) + "/" + name;
  // The old table stays until the new one is whole.
  if (dos::WriteHostFile(path, out.Bytes().data(), out.Size())) return true;
  error = "cannot write " + path;
  return false;
}

bool WriteMlsPermutationFiles(const char* directory, std::string& error) {
  return WriteMlsPermutationFile(directory, 1, error) &&
         WriteMlsPermutationFile(directory, 2, error);
}
