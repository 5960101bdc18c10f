// P1_14.MLS and P2_14.MLS: the input is cut in two, one part a file each, and the transform
// reads them as it does the program's.
#include <cstring>

#include "dsp/mls.h"
#include "fuzz_input.h"

namespace {
struct Files {
  const uint8_t* data[2];
  size_t size[2];
};

int ReadPart(void* context, const char* name, void* buffer, size_t bytes) {
  const Files& files = *static_cast<const Files*>(context);
  const int which = name[1] == '2' ? 1 : 0;
  const size_t n = files.size[which] < bytes ? files.size[which] : bytes;
  if (n) std::memcpy(buffer, files.data[which], n);
  return static_cast<int>(n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) * 2;
  data += 2;
  size -= 2;
  const size_t first = cut < size ? cut : size;
  Files files{{data, data + first}, {first, size - first}};
  static float out[kMlsDataBytes / sizeof(float)];
  static int32_t workspace[kMlsWorkspaceBytes / sizeof(int32_t)];
  auto* in = reinterpret_cast<int16_t*>(out);
  for (size_t i = 0; i < kMlsLength; ++i) in[i] = static_cast<int16_t>(i * 37);
  MlsTransform(14, out, workspace, ReadPart, &files);
  return 0;
}
