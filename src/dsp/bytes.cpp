#include "dsp/bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t Crc32(const void* data, size_t count, uint32_t crc) {
  const auto& table = CrcTable();
  const auto* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void ByteWriter::Raw(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
}

void ByteWriter::Text(std::string_view text, size_t size) {
  const size_t n = size == 0 ? 0 : std::min(size - 1, text.size());
  Raw(text.data(), n);
  Zeros(size - n);
}

bool ByteReader::Raw(void* data, size_t count) {
  if (!Fits(count)) return false;
  if (count != 0) std::memcpy(data, data_ + at_, count);
  at_ += count;
  return true;
}

bool ByteReader::Skip(size_t count) {
  if (!Fits(count)) return false;
  at_ += count;
  return true;
}

bool ByteReader::Match(const void* expected, size_t count) {
  if (!Fits(count)) return false;
  const bool same = std::memcmp(data_ + at_, expected, count) == 0;
  at_ += count;
  return same;
}

std::string ByteReader::Text(size_t size) {
  if (!Fits(size)) return {};
  const char* field = reinterpret_cast<const char*>(data_ + at_);
  at_ += size;
  return std::string(field, strnlen(field, size));
}
