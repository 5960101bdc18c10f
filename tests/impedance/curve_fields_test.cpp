/*
 * Checks the readers and writers that stand between a curve in memory and its bytes in a file.
 * Curves are first judged as arrays ended by a point of frequency 0, then against a count from a
 * header. Name and comment fields are written to a byte buffer and read back from the same bytes,
 * so field offsets and order matter. Finally a small made-up file frame is spoiled one way at a
 * time, and the reason given shows which check stopped it.
 */
#include "impedance/curve_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "curve_file_bytes.h"

namespace {

using test_support::Bytes;
using test_support::Crc;
using test_support::FillCurve;
using test_support::PutU32;

// Every way a curve can be one the program could not have made, and the reason given.
TEST(CurveFields, CheckCurveCountsThePointsOrSaysWhatIsWrong) {
  // A count of -1 marks a rejected curve, while 0 is a valid empty one. 529 points fill indices 0
  // to 528 and the end mark sits at 529, so index 531 lies behind it.
  const struct {
    const char* what;
    std::function<void(CurvePoint*)> change;
    int count;
    const char* reason;
  } cases[] = {
      {"529 points", [](CurvePoint*) {}, 529, ""},
      {"no points", [](CurvePoint* c) { std::memset(c, 0, sizeof(ImpedanceCurve)); }, 0, ""},
      {"every point used", [](CurvePoint* c) { FillCurve(c, kCurvePoints); }, -1,
       "no point with frequency 0 ends the curve"},
      {"a frequency below zero", [](CurvePoint* c) { c[4].Frequency = -5.0f; }, -1,
       "curve point 4 has no valid frequency"},
      {"an infinite frequency", [](CurvePoint* c) { c[528].Frequency = INFINITY; }, -1,
       "curve point 528 has no valid frequency"},
      {"a frequency that falls", [](CurvePoint* c) { c[10].Frequency = c[9].Frequency; }, -1,
       "the frequency of curve point 10 does not rise"},
      {"a real part that is no number", [](CurvePoint* c) { c[3].Re = NAN; }, -1,
       "curve point 3 has no valid value"},
      {"an infinite reactance", [](CurvePoint* c) { c[0].Im = -INFINITY; }, -1,
       "curve point 0 has no valid value"},
      {"a point after the end", [](CurvePoint* c) { c[531].Frequency = 20000.0f; }, -1,
       "curve point 531 lies after the end of the curve"},
  };
  for (const auto& c : cases) {
    // All cases share this array, so FillCurve must also clear what the case using every point
    // left behind; the last case expects 531 to be the stray point named.
    static ImpedanceCurve curve;
    FillCurve(curve, 529);
    c.change(curve);
    std::string reason;
    EXPECT_EQ(CheckCurve(curve, reason), c.count) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    // CurvePointCount gives 0 for a rejected curve as well as an empty one; only CheckCurve tells
    // them apart.
    EXPECT_EQ(CurvePointCount(curve), c.count < 0 ? 0 : c.count) << c.what;
  }
}

TEST(CurveFields, ACountedCurveMustHaveTheCountItsHeaderGives) {
  static ImpedanceCurve curve;
  FillCurve(curve, 12);
  EXPECT_TRUE(CheckCountedCurve(curve, 12));
  const FileCheck off = CheckCountedCurve(curve, 11);
  EXPECT_FALSE(off);
  EXPECT_EQ(off.reason, "the header and the curve disagree on the number of points");
  curve[2].Re = NAN;
  EXPECT_EQ(CheckCountedCurve(curve, 12).reason, "curve point 2 has no valid value");
}

TEST(CurveFields, NameAndCommentGoAsTheFilesHoldThem) {
  ByteWriter w;
  PutCurveName(w, "WOOFER1");
  PutCurveName(w, "TOOLONGNAME");  // only 8 characters go
  char comment[kCurveCommentLength + 1] = "two words";
  PutCurveComment(w, comment);
  const Bytes& b = w.Bytes();
  // Each name takes a length byte and 8 characters, zero-filled; the comment takes 51 bytes
  // including its terminating zero. The second name therefore starts at 9 and the comment at 18.
  ASSERT_EQ(b.size(), 9u + 9u + 51u);
  EXPECT_EQ(b[0], 7);
  // The explicit length 8 keeps the padding zero in the expected string, which would otherwise end
  // after 7 characters.
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 9), std::string("WOOFER1\0", 8));
  EXPECT_EQ(b[9], 8);
  EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 18), "TOOLONGN");
  EXPECT_EQ(std::string(b.begin() + 18, b.begin() + 27), "two words");
  EXPECT_EQ(b.back(), 0);

  ByteReader r(b);
  char name[kCurveNameLength + 1] = {};
  std::string reason;
  ASSERT_TRUE(GetCurveName(r, name, reason));
  EXPECT_STREQ(name, "WOOFER1");
  ASSERT_TRUE(GetCurveName(r, name, reason));
  EXPECT_STREQ(name, "TOOLONGN");
  char back[kCurveCommentLength + 1];
  ASSERT_TRUE(GetCurveComment(r, back, reason));
  EXPECT_STREQ(back, "two words");

  Bytes longName = b;
  longName[0] = 9;
  ByteReader bad(longName);
  // A refused name must leave the caller's buffer untouched.
  std::strcpy(name, "KEPT");
  EXPECT_FALSE(GetCurveName(bad, name, reason));
  EXPECT_EQ(reason, "the curve name in the file is longer than 8 characters");
  EXPECT_STREQ(name, "KEPT");
  // All 51 bytes are filled, leaving no room for a terminating zero.
  Bytes endless(51, 'x');
  ByteReader noEnd(endless);
  EXPECT_FALSE(GetCurveComment(noEnd, back, reason));
  EXPECT_EQ(reason, "the comment in the file has no end");
}

// A frame of 16 bytes with its checksum in the middle, as the .IMP header has it.
TEST(CurveFields, TheFrameIsCheckedMarkSizeVersionChecksumInThatOrder) {
  constexpr CurveFileFrame kFrame{16, "VTST", "a test file", 2, 8};
  Bytes good = {'V', 'T', 'S', 'T', 2, 0, 0xAA, 0xBB, 0, 0, 0, 0, 1, 2, 3, 4};
  // The checksum at bytes 8 to 11 skips itself: the CRC of bytes 0 to 7 is carried on over bytes
  // 12 to 15.
  PutU32(good, 8, Crc(good.data() + 12, 4, Crc(good.data(), 8)));
  EXPECT_EQ(CrcAround(good, 8), Crc(good.data() + 12, 4, Crc(good.data(), 8)));
  EXPECT_TRUE(CheckCurveFileFrame(good, kFrame));

  // Cases with two faults prove the order: the earlier check must give the reason. Changing the
  // version also makes the stored checksum stale, yet the version is what gets reported.
  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
    const char* reason;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "the file is not a test file of this program"},
      {"another mark and short", [](Bytes& b) { b[0] = 'W', b.pop_back(); }, "is not a test file"},
      {"short", [](Bytes& b) { b.pop_back(); }, "the file has 15 bytes; a test file has 16"},
      {"long and newer", [](Bytes& b) { b.push_back(0), b[4] = 3; }, "has 17 bytes"},
      {"newer", [](Bytes& b) { b[4] = 3; }, "layout version 3; this program reads version 2"},
      {"older", [](Bytes& b) { b[4] = 1; }, "layout version 1"},
      {"a changed byte before the checksum", [](Bytes& b) { b[6] ^= 1; }, "damaged"},
      {"a changed byte after it", [](Bytes& b) { b[15] ^= 1; }, "damaged"},
      {"a changed checksum", [](Bytes& b) { b[9] ^= 1; }, "damaged"},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    c.spoil(b);
    const FileCheck check = CheckCurveFileFrame(b, kFrame);
    EXPECT_FALSE(check) << c.what;
    EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.what << ": " << check.reason;
  }
}

}  // namespace
