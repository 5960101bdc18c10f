#pragma once
// Little-endian bytes and their CRC-32, whatever the host: the core of the file kit
// (modules/files/file_kit.h). It sits on the lowest floor because the MLS permutation tables are
// written and read down here, and every floor above must reach the same bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The CRC-32 of our files (reflected polynomial 0xEDB88320, the one of zip and PNG), continued
// from `crc`, so that one checksum can cover pieces that do not lie side by side.
uint32_t Crc32(const void* data, size_t count, uint32_t crc = 0);

namespace bytes_detail {
// The unsigned integer of a number's size, which carries its bits.
template <typename T>
using Bits =
    std::conditional_t<sizeof(T) == 1, uint8_t,
                       std::conditional_t<sizeof(T) == 2, uint16_t,
                                          std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
}  // namespace bytes_detail

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(size_t expected) { bytes_.reserve(expected); }

  // Any number, its least significant byte first.
  template <typename T>
  void Put(T value) {
    static_assert(std::is_arithmetic_v<T>);
    const auto bits = std::bit_cast<bytes_detail::Bits<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void U8(uint8_t v) { Put(v); }
  void U16(uint16_t v) { Put(v); }
  void U32(uint32_t v) { Put(v); }
  void I32(int32_t v) { Put(v); }
  void F32(float v) { Put(v); }
  void Raw(const void* data, size_t count);
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // A text in a zero-padded field of `size` bytes, cut to leave at least one zero.
  void Text(std::string_view text, size_t size);
  // The CRC-32 of every byte so far.
  void Crc() { U32(Crc32(bytes_.data(), bytes_.size())); }

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads that would pass the end fail: they take nothing, leave the value as it was (Take gives
// zero) and clear ok(), so a decoder may read a row of fields and check once.
class ByteReader {
 public:
  explicit ByteReader(const std::vector<uint8_t>& bytes, size_t at = 0)
      : ByteReader(bytes.data(), bytes.size(), at) {}
  ByteReader(const uint8_t* data, size_t size, size_t at = 0) : data_(data), size_(size), at_(at) {}

  template <typename T>
  bool Get(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    if (!Fits(sizeof(T))) return false;
    bytes_detail::Bits<T> bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      bits = static_cast<bytes_detail::Bits<T>>(bits | bytes_detail::Bits<T>(data_[at_ + i])
                                                           << (8 * i));
    at_ += sizeof(T);
    value = std::bit_cast<T>(bits);
    return true;
  }
  template <typename T>
  T Take() {
    T value{};
    Get(value);
    return value;
  }
  bool U8(uint8_t& v) { return Get(v); }
  bool U16(uint16_t& v) { return Get(v); }
  bool U32(uint32_t& v) { return Get(v); }
  bool I32(int32_t& v) { return Get(v); }
  bool F32(float& v) { return Get(v); }
  bool Raw(void* data, size_t count);
  bool Skip(size_t count);
  // The next `count` bytes, taken, equal `expected` (a file's mark).
  bool Match(const void* expected, size_t count);
  // A zero-padded text field of `size` bytes, up to its first zero; empty when it is not there.
  std::string Text(size_t size);

  size_t At() const { return at_; }
  size_t Left() const { return at_ < size_ ? size_ - at_ : 0; }
  bool ok() const { return ok_; }

 private:
  bool Fits(size_t count) {
    if (at_ <= size_ && count <= size_ - at_) return true;
    ok_ = false;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_;
  bool ok_ = true;
};
