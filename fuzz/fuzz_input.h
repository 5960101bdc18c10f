#pragma once
// What every fuzz target shares: a scratch program directory, made once per process, where an
// input becomes the file the reader under test opens by its own name.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/bytes.h"
#include "platform/dos.h"

namespace fuzz {

inline const std::string& ScratchRoot() {
  static const std::string root = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varo-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) abort();
    return std::string(name.data());
  }();
  return root;
}

// Points the DOS layer at the scratch directory, back at its root with no file open.
inline void FreshDos() {
  dos::SetProgramRoot(ScratchRoot());
  dos::ResetDos();
}

// The input as a file of the scratch directory, written on the host so that the DOS layer under
// test reads it exactly as it would read the operator's file.
inline void PutFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = ScratchRoot() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The input with the four bytes at crcAt made the program's CRC-32 of the bytes from `from` on,
// its own four left out. A mutated file nearly never carries a right checksum, so without this
// copy the fuzzer stops at the check and never reaches what the reader decodes behind it. Empty
// where the input cannot hold the field.
inline std::vector<uint8_t> Resealed(const uint8_t* data, size_t size, size_t crcAt,
                                     size_t from = 0) {
  if (size < crcAt + 4 || size < from) return {};
  std::vector<uint8_t> bytes(data, data + size);
  const size_t after = std::max(from, crcAt + 4);
  const uint32_t head = from < crcAt ? ::Crc32(bytes.data() + from, crcAt - from) : 0;
  const uint32_t crc = ::Crc32(bytes.data() + after, size - after, head);
  for (int i = 0; i < 4; ++i) bytes[crcAt + i] = static_cast<uint8_t>(crc >> (8 * i));
  return bytes;
}

// Splits the input at NUL bytes into words (a command line or option list).
inline std::vector<std::string> Words(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back().push_back(static_cast<char>(data[i]));
  }
  return words;
}

}  // namespace fuzz
