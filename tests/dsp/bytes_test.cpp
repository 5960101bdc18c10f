#include "dsp/bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Crc32, IsTheStandardOneAndContinues) {
  // The check value of CRC-32 (the one zip and PNG use).
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
  EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
  // Continued over pieces, it is the checksum of the pieces side by side.
  EXPECT_EQ(Crc32("56789", 5, Crc32("1234", 4)), 0xCBF43926u);
  EXPECT_EQ(Crc32("123456789", 9, Crc32("", 0)), 0xCBF43926u);
}

// Every kind of field, its bytes least significant first, and back.
TEST(ByteWriter, PutsEveryNumberLittleEndianAndTheReaderTakesItBack) {
  ByteWriter w;
  w.U8(0xA5);
  w.Put<int8_t>(-2);
  w.U16(0x1234);
  w.Put<int16_t>(-300);
  w.U32(0xDEADBEEF);
  w.I32(-123456789);
  w.Put<uint64_t>(0x0102030405060708ull);
  w.F32(-6.5f);
  w.Put<double>(1.0 / 3.0);
  w.F32(std::numeric_limits<float>::infinity());
  const Bytes want = {0xA5, 0xFE, 0x34, 0x12, 0xD4, 0xFE, 0xEF, 0xBE, 0xAD, 0xDE, 0xEB, 0x32, 0xA4,
                      0xF8, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xD0, 0xC0,
                      0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 0x3F, 0x00, 0x00, 0x80, 0x7F};
  EXPECT_EQ(w.Bytes(), want);

  ByteReader r(w.Bytes());
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  int32_t i32 = 0;
  float f = 0;
  EXPECT_TRUE(r.U8(u8));
  EXPECT_EQ(u8, 0xA5);
  EXPECT_EQ(r.Take<int8_t>(), -2);
  EXPECT_TRUE(r.U16(u16));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(r.Take<int16_t>(), -300);
  EXPECT_TRUE(r.U32(u32));
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_TRUE(r.I32(i32));
  EXPECT_EQ(i32, -123456789);
  EXPECT_EQ(r.Take<uint64_t>(), 0x0102030405060708ull);
  EXPECT_TRUE(r.F32(f));
  EXPECT_EQ(f, -6.5f);
  EXPECT_EQ(r.Take<double>(), 1.0 / 3.0);
  EXPECT_EQ(r.Take<float>(), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.Left(), 0u);
}

TEST(ByteWriter, RawZerosTextAndItsOwnChecksum) {
  ByteWriter w(64);
  w.Raw("VX", 2);
  w.Zeros(3);
  w.Text("ABCDEF", 4);  // cut to leave one zero
  w.Text("AB", 4);
  w.Text(std::string("A\0B", 3), 4);  // the text as given, its zero too
  w.Text("", 2);
  EXPECT_EQ(w.Bytes(),
            (Bytes{'V', 'X', 0, 0, 0, 'A', 'B', 'C', 0, 'A', 'B', 0, 0, 'A', 0, 'B', 0, 0, 0}));
  const Bytes before = w.Bytes();
  w.Crc();
  ASSERT_EQ(w.Size(), before.size() + 4);
  const uint32_t crc = Crc32(before.data(), before.size());
  EXPECT_EQ(Bytes(w.Bytes().end() - 4, w.Bytes().end()),
            (Bytes{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)}));
  const Bytes taken = w.Take();
  EXPECT_EQ(taken.size(), before.size() + 4);
}

TEST(ByteReader, TextStopsAtItsZeroMatchComparesAndSkipMoves) {
  const Bytes b = {'V', 'M', 'L', 'R', 'H', 'I', 0, 'x', 'F', 'U', 'L', 'L', 9};
  ByteReader r(b);
  EXPECT_TRUE(r.Match("VMLR", 4));
  EXPECT_EQ(r.Text(4), "HI");
  EXPECT_EQ(r.At(), 8u);
  EXPECT_EQ(r.Text(4), "FULL") << "a full field has no zero";
  EXPECT_TRUE(r.ok());

  ByteReader other(b);
  EXPECT_FALSE(other.Match("VWTF", 4));
  EXPECT_EQ(other.At(), 4u) << "a mark that differs is taken all the same";
  EXPECT_TRUE(other.ok()) << "a different mark is no read past the end";
  EXPECT_TRUE(other.Skip(8));
  EXPECT_EQ(other.Take<uint8_t>(), 9);
  char raw[1] = {};
  EXPECT_TRUE(ByteReader(b, 12).Raw(raw, 1));
  EXPECT_EQ(raw[0], 9);
}

// A read past the end takes nothing, leaves the value and the place as they were, and clears
// ok() for good, whichever way it was asked for.
TEST(ByteReader, ShortReadsFailCleanly) {
  const Bytes b = {1, 2, 3};
  const struct {
    const char* what;
    bool (*read)(ByteReader&);
  } reads[] = {
      {"U32",
       [](ByteReader& r) {
         uint32_t v = 77;
         return r.U32(v) || v != 77;
       }},
      {"I32",
       [](ByteReader& r) {
         int32_t v = 77;
         return r.I32(v) || v != 77;
       }},
      {"F32",
       [](ByteReader& r) {
         float v = 7.0f;
         return r.F32(v) || v != 7.0f;
       }},
      {"Take<double>", [](ByteReader& r) { return r.Take<double>() != 0.0; }},
      {"Raw",
       [](ByteReader& r) {
         uint8_t v[4] = {9, 9, 9, 9};
         return r.Raw(v, 4) || v[0] != 9;
       }},
      {"Skip", [](ByteReader& r) { return r.Skip(4); }},
      {"Match", [](ByteReader& r) { return r.Match("\x01\x02\x03\x04", 4); }},
      {"Text", [](ByteReader& r) { return !r.Text(4).empty(); }},
  };
  for (const auto& read : reads) {
    ByteReader r(b);
    EXPECT_FALSE(read.read(r)) << read.what;
    EXPECT_FALSE(r.ok()) << read.what;
    EXPECT_EQ(r.At(), 0u) << read.what;
    // What is there can still be read, but the failure stays on record.
    uint16_t v = 0;
    EXPECT_TRUE(r.U16(v)) << read.what;
    EXPECT_EQ(v, 0x0201) << read.what;
    EXPECT_FALSE(r.ok()) << read.what;
  }

  ByteReader atEnd(b, 3);
  uint8_t v = 5;
  EXPECT_FALSE(atEnd.U8(v));
  EXPECT_EQ(v, 5);
  ByteReader pastEnd(b, 10);  // a place beyond the bytes reads nothing, not even zero bytes
  EXPECT_EQ(pastEnd.Left(), 0u);
  EXPECT_FALSE(pastEnd.Skip(0));
}

}  // namespace
