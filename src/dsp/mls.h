#pragma once
// The fast M-sequence transform: one captured period of the response to a maximum-length
// sequence becomes the impulse response, through a permutation into Hadamard order, a
// Walsh-Hadamard transform in 32-bit integers and a permutation back into time order.
#include <cstddef>
#include <cstdint>

constexpr int kMlsOrder = 14;
constexpr int kMlsLength = (1 << kMlsOrder) - 1;              // L = 16383 samples per period
constexpr size_t kMlsWorkspaceBytes = 4u * (kMlsLength + 1);  // 64 KiB: 16384 int32
constexpr size_t kMlsDataBytes = 4u * (kMlsLength + 1);       // 16384 floats out, L int16 in

// "P1_14.MLS" style names: 'P', the permutation number, '_', the order, ".MLS".
// name needs 11 bytes; orders above 19 have no name and give "".
void MlsPermutationName(int permutation, int order, char name[11]);

// Reads up to `bytes` bytes of the named file into buffer; returns the count read, or -1 when
// the file cannot be opened. The program passes its DOS file layer, tests a host directory.
using MlsFileReader = int (*)(void* context, const char* name, void* buffer, size_t bytes);

enum class MlsStatus {
  kOk,
  kBadOrder,     // only order 14 is defined
  kMissingFile,  // a permutation file could not be opened
  kShortFile,    // fewer than 2 L bytes
  kBadEntry,     // a P1 entry outside 1..L or a P2 entry outside 0..L
};

// data: L int16 samples in, L + 1 floats out (kMlsDataBytes). workspace: the play buffer,
// L + 1 int32 (kMlsWorkspaceBytes), overwritten. Output sample L repeats sample L - 1. On any
// status but kOk the data are left as they came in, so a missing file never turns into a response.
MlsStatus MlsTransform(uint8_t order, void* data, int32_t* workspace, MlsFileReader read,
                       void* readContext);

// Lets tests run the portable Hadamard loops on a machine with the vector unit; on by default.
void SetMlsVectorUnit(bool enabled);
// Whether the transform runs on AVX2 now (allowed and present).
bool MlsVectorUnitInUse();

// An MlsFileReader for a host directory given as a C string (context), for tools and tests;
// the program itself passes its DOS file layer.
int MlsReadFromDirectory(void* directory, const char* name, void* buffer, size_t bytes);
