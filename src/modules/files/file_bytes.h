#pragma once
// Little-endian building and reading of the modules' own binary files.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dos.h"

struct FileBytes {
  std::vector<uint8_t> bytes;
  void Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(uint8_t(u >> (8 * i)));
  }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    I32(static_cast<int32_t>(u));
  }
  // Any number, little-endian whatever the host.
  template <typename T>
  void Put(T v) {
    static_assert(std::is_arithmetic_v<T>);
    using Bits = std::make_unsigned_t<std::conditional_t<
        sizeof(T) == 1, int8_t,
        std::conditional_t<sizeof(T) == 2, int16_t,
                           std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>>;
    const Bits u = std::bit_cast<Bits>(v);
    for (size_t i = 0; i < sizeof(T); ++i) U8(static_cast<uint8_t>(u >> (8 * i)));
  }
  // A text in a zero-padded field of `size` bytes, cut to leave at least one zero.
  void PutText(const char* text, size_t size) {
    const size_t n = text != nullptr ? std::min(size - 1, std::strlen(text)) : 0;
    for (size_t i = 0; i < size; ++i) U8(i < n ? static_cast<uint8_t>(text[i]) : 0);
  }
};

struct FileReader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool Get(void* p, size_t n) {
    if (at + n > bytes.size()) return false;
    std::memcpy(p, bytes.data() + at, n);
    at += n;
    return true;
  }
  bool U8(uint8_t& v) { return Get(&v, 1); }
  bool U16(uint16_t& v) {
    uint8_t b[2];
    if (!Get(b, 2)) return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
  }
  bool I32(int32_t& v) {
    uint8_t b[4];
    if (!Get(b, 4)) return false;
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                             uint32_t(b[3]) << 24);
    return true;
  }
  bool F32(float& v) {
    int32_t u;
    if (!I32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  // The sticky way: Take gives zero past the end and clears `ok`, so a decoder reads its
  // fields in a row and checks once.
  bool ok = true;
  template <typename T>
  T Take() {
    static_assert(std::is_arithmetic_v<T>);
    uint8_t b[sizeof(T)];
    if (!Get(b, sizeof(T))) {
      ok = false;
      return T{};
    }
    using Bits = std::make_unsigned_t<std::conditional_t<
        sizeof(T) == 1, int8_t,
        std::conditional_t<sizeof(T) == 2, int16_t,
                           std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>>;
    Bits u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<Bits>(u | Bits(b[i]) << (8 * i));
    return std::bit_cast<T>(u);
  }
  // A zero-padded text field of `size` bytes, up to its first zero.
  std::string TakeText(size_t size) {
    if (at + size > bytes.size()) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), size);
    at += size;
    s.resize(std::strlen(s.c_str()));
    return s;
  }
};

// The modules' files start with an 8-byte magic and a 16-bit version.
inline FileBytes StartModuleFile(const char (&magic)[8], uint16_t version) {
  FileBytes out;
  out.Put(magic, 8);
  out.U16(version);
  return out;
}
inline bool WriteModuleFile(const char* dosName, const FileBytes& out) {
  return dos::WriteFile(dosName, out.bytes.data(), static_cast<uint32_t>(out.bytes.size()));
}
// Reads a module file whole and checks its magic and version (1 up to `version`, which
// `versionRead` gets when asked); on success the reader goes on at `at`, after them. `what`
// names the kind for the refusal ("a spectrum file").
inline bool OpenModuleFile(const char* dosName, const char (&magic)[8], uint16_t version,
                           const char* what, std::vector<uint8_t>& bytes, size_t& at,
                           std::string& why, uint16_t* versionRead = nullptr) {
  if (!dos::ReadFile(dosName, bytes)) {
    why = "cannot be read";
    return false;
  }
  FileReader in{bytes};
  char read[8];
  uint16_t readVersion = 0;
  if (!in.Get(read, 8) || std::memcmp(read, magic, 8) != 0) {
    why = std::string("is not ") + what;
    return false;
  }
  if (!in.U16(readVersion) || readVersion == 0 || readVersion > version) {
    why = "has a version this program does not read";
    return false;
  }
  if (versionRead) *versionRead = readVersion;
  at = in.at;
  return true;
}
