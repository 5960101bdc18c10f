/*
 * Turns a captured period of int16 samples into a float impulse response in the caller's own
 * buffer. MlsTransform gathers the samples into the workspace by the first permutation, runs the
 * Hadamard butterflies there in place, then picks the results out by the second. Both permutations
 * pass through one table, and the second is loaded before the first float is written, because the
 * floats overwrite the samples. The AVX2 and portable butterflies give identical integers, so the
 * switch between them affects speed only.
 */
#include "dsp/mls.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/bytes.h"
#include "dsp/numeric.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void MlsPermutationName(int permutation, int order, char name[11]) {
  name[0] = '\0';
  if (permutation < 0 || permutation > 9 || order < 0 || order > 19) return;
  int k = 0;
  name[k++] = 'P';
  name[k++] = static_cast<char>('0' + permutation);
  name[k++] = '_';
  // Order 14 writes '1' and then 14 % 10 = '4'; order 7 writes only '7'. The fixed tens digit is
  // why orders stop at 19.
  if (order >= 10) name[k++] = '1';
  name[k++] = static_cast<char>('0' + order % 10);
  for (const char c : {'.', 'M', 'L', 'S', '\0'}) name[k++] = c;
}

int MlsReadFromDirectory(void* directory, const char* name, void* buffer, size_t bytes) {
  const std::string path = std::string(static_cast<const char*>(directory)) + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  const size_t got = std::fread(buffer, 1, bytes, file);
  std::fclose(file);
  return static_cast<int>(got);
}

namespace {

bool g_mlsVectorUnit = true;

// One permutation file into the table, entries checked against [low, high] so that no entry
// can index outside the workspace or the input.
MlsStatus LoadPermutation(int permutation, MlsFileReader read, void* context,
                          std::vector<uint16_t>& table, uint16_t low, uint16_t high) {
  char name[11];
  MlsPermutationName(permutation, kMlsOrder, name);
  std::vector<uint8_t> bytes(2 * kMlsLength);
  const int got = read(context, name, bytes.data(), bytes.size());
  // Tested before the cast below: -1 as size_t would be huge and pass for a full read.
  if (got < 0) return MlsStatus::kMissingFile;
  if (static_cast<size_t>(got) < bytes.size()) return MlsStatus::kShortFile;
  ByteReader in(bytes);
  for (int i = 0; i < kMlsLength; ++i) {
    const uint16_t entry = in.Take<uint16_t>();
    if (entry < low || entry > high) return MlsStatus::kBadEntry;
    table[i] = entry;
  }
  return MlsStatus::kOk;
}

// Unnormalised Walsh-Hadamard transform in natural order; |sums| stay below 2^29, so every
// order of the exact integer butterflies gives the same result.
void HadamardPortable(int32_t* w) {
  constexpr int size = kMlsLength + 1;
  // Fourteen passes, h = 1 to 8192. At most 16383 samples of magnitude up to 32768 add up to less
  // than 2^29, so int32 cannot overflow.
  for (int h = 1; h < kMlsLength; h *= 2) {
    for (int block = 0; block < size; block += 2 * h) {
      int32_t* lo = w + block;
      int32_t* hi = lo + h;
      for (int j = 0; j < h; ++j) {
        const int32_t a = lo[j];
        const int32_t b = hi[j];
        lo[j] = a + b;
        hi[j] = a - b;
      }
    }
  }
}

#if defined(__x86_64__)
// Passes h = 1, 2, 4 inside each register of eight, the rest eight columns at a time.
__attribute__((target("avx2"))) void HadamardAvx2(int32_t* w) {
  constexpr int size = kMlsLength + 1;
  for (int i = 0; i < size; i += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
    // Neighbours (a, b) swap to (b, a): v + t gives a + b in the even lanes, t - v gives a - b in
    // the odd ones, and mask 0xAA takes the odd lanes from the difference.
    __m256i t = _mm256_shuffle_epi32(v, 0xB1);
    v = _mm256_blend_epi32(_mm256_add_epi32(v, t), _mm256_sub_epi32(t, v), 0xAA);
    t = _mm256_shuffle_epi32(v, 0x4E);
    v = _mm256_blend_epi32(_mm256_add_epi32(v, t), _mm256_sub_epi32(t, v), 0xCC);
    // The 32-bit shuffle stays within 128-bit halves, so the h = 4 pass needs this permute to swap
    // them.
    t = _mm256_permute2x128_si256(v, v, 0x01);
    v = _mm256_blend_epi32(_mm256_add_epi32(v, t), _mm256_sub_epi32(t, v), 0xF0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + i), v);
  }
  for (int h = 8; h < kMlsLength; h *= 2) {
    for (int block = 0; block < size; block += 2 * h) {
      int32_t* lo = w + block;
      int32_t* hi = lo + h;
      for (int j = 0; j < h; j += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + j));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + j), _mm256_add_epi32(a, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + j), _mm256_sub_epi32(a, b));
      }
    }
  }
}
#endif

bool Avx2Present() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

void Hadamard(int32_t* w) {
#if defined(__x86_64__)
  if (Avx2Present() && g_mlsVectorUnit) {
    HadamardAvx2(w);
    return;
  }
#endif
  HadamardPortable(w);
}

}  // namespace

void SetMlsVectorUnit(bool enabled) {
  g_mlsVectorUnit = enabled;
}

bool MlsVectorUnitInUse() {
  return g_mlsVectorUnit && Avx2Present();
}

MlsStatus MlsTransform(uint8_t order, void* data, int32_t* workspace, MlsFileReader read,
                       void* readContext) {
  if (order != kMlsOrder) return MlsStatus::kBadOrder;
  std::vector<uint16_t> table(kMlsLength);  // the 32 KiB block, given back on return
  MlsStatus status = LoadPermutation(1, read, readContext, table, 1, kMlsLength);
  if (status != MlsStatus::kOk) return status;

  auto* bytes = static_cast<uint8_t*>(data);
  // The first table fills elements from 1 on, so element 0 gets no sample and must be cleared of
  // what the buffer held.
  workspace[0] = 0;
  for (int i = 1; i <= kMlsLength; ++i) {
    int16_t sample;
    // Entries count from 1: entry 1 reads bytes 0 and 1, entry 16383 reads bytes 32764 and 32765.
    std::memcpy(&sample, bytes + 2 * (table[i - 1] - 1), sizeof sample);
    workspace[i] = sample;
  }
  Hadamard(workspace);

  status = LoadPermutation(2, read, readContext, table, 0, kMlsLength);
  if (status != MlsStatus::kOk) return status;
  // Element 0 now holds the plain sum of all samples; clearing it makes a table entry of 0 give 0.
  workspace[0] = 0;
  // For order 14 this is 16384, so a sum of 8192 becomes 0.5.
  const long double scale = Power(2.0f, static_cast<float>(order));
  float value = 0.0f;
  for (int i = 1; i <= kMlsLength; ++i) {
    value = static_cast<float>(workspace[table[i - 1]] / scale);
    std::memcpy(bytes + 4 * (i - 1), &value, sizeof value);
  }
  std::memcpy(bytes + 4 * kMlsLength, &value, sizeof value);
  return MlsStatus::kOk;
}
