// The polar set's files: the whole set through the file kit's frame, back bit for bit and refused
// when cut or out of its ranges; the .frd names crossover tools read; an angle's .frd and the
// whole-set table holding the curves' levels.
#include "measurements/polar/polar_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

PolarFileData Sample() {
  PolarFileData d;
  d.comment = "two angles";
  d.set.plane = PolarPlane::Vertical;
  d.set.method = PolarMethod::Mls;
  d.set.spl = true;
  d.set.sensitivityDb = 112.5f;
  d.set.levelDb = -6.0f;
  d.set.gateStartMs = 1.5f;
  d.set.gateEndMs = 9.25f;
  for (float degrees : {-15.0f, 30.0f}) {
    PolarCurve c;
    c.degrees = degrees;
    for (int i = 0; i < 5; ++i) {
      c.hz.push_back(100.0f * float(i + 1));
      // The imaginary part hangs on the angle, 0.03 at -15 degrees and -0.06 at 30, so curves that
      // changed places on the way would show.
      c.response.push_back({0.01f * float(i + 1), -0.002f * degrees});
    }
    d.set.curves.push_back(c);
  }
  return d;
}

// The expected length is worked out by hand, 71 + 2 * 66 = 203 bytes after the frame header, so a
// changed layout shows even when encoder and decoder still agree with each other.
TEST(PolarFile, TheSetComesBackBitForBit) {
  const PolarFileData d = Sample();
  const std::vector<uint8_t> bytes = EncodePolarSet(d);
  EXPECT_EQ(std::memcmp(bytes.data(), "VPOL", 4), 0);
  // The frame, the settings (4 + 16 + 49 + 2) and per angle 6 + 12 bytes a point.
  EXPECT_EQ(bytes.size(), kFrameHeaderSize + 71 + 2 * (6 + 5 * 12));
  PolarFileData back;
  ASSERT_TRUE(DecodePolarSet(bytes, back));
  EXPECT_EQ(back.comment, d.comment);
  EXPECT_EQ(back.set.plane, d.set.plane);
  EXPECT_EQ(back.set.spl, d.set.spl);
  EXPECT_EQ(back.set.sensitivityDb, d.set.sensitivityDb);
  EXPECT_EQ(back.set.gateEndMs, d.set.gateEndMs);
  ASSERT_EQ(back.set.curves.size(), 2u);
  for (size_t a = 0; a < 2; ++a) {
    EXPECT_EQ(back.set.curves[a].degrees, d.set.curves[a].degrees);
    EXPECT_EQ(back.set.curves[a].hz, d.set.curves[a].hz);
    // memcmp holds the points to the same bits; comparing floats with == would let -0 pass for 0.
    EXPECT_EQ(std::memcmp(back.set.curves[a].response.data(), d.set.curves[a].response.data(),
                          5 * sizeof(ComplexValue)),
              0);
  }
}

// The three cases stop the decoder at three places: in the settings, within an angle's curve and
// after the last angle. The reasons are compared word for word, so rewording one in the decoder
// means changing it here.
TEST(PolarFile, CutOrStrangeFilesAreRefused) {
  const std::vector<uint8_t> good = EncodePolarSet(Sample());
  // Payload changes go through a new frame, so the checksum is right and the contents are read.
  std::vector<uint8_t> payload(good.begin() + kFrameHeaderSize, good.end());
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  } cases[] = {
      {"plane 2", [](std::vector<uint8_t>& p) { p[0] = 2; }, "its settings are not a polar set's"},
      {"curve cut", [](std::vector<uint8_t>& p) { p.resize(p.size() - 4); },
       "an angle's curve is cut short"},
      {"a byte more", [](std::vector<uint8_t>& p) { p.push_back(0); },
       "it holds more than its angles"},
  };
  for (const auto& c : cases) {
    // Each case works on its own copy, so one change does not carry over into the next.
    std::vector<uint8_t> p = payload;
    // Taking 4 bytes off leaves the last 12-byte point with 8, while one byte more follows a set
    // that is whole.
    c.change(p);
    PolarFileData d;
    const FileCheck check = DecodePolarSet(FramePayload(kPolarFrame, p), d);
    EXPECT_FALSE(check) << c.what;
    EXPECT_EQ(check.reason, c.reason) << c.what;
  }
  std::vector<uint8_t> bad = good;
  // Here the old frame stays, so one flipped bit in the last byte no longer agrees with the
  // checksum.
  bad.back() ^= 1;
  PolarFileData d;
  EXPECT_FALSE(DecodePolarSet(bad, d)) << "the checksum";
}

TEST(PolarFile, FrdNamesAreTheCrossoverToolsOnes) {
  const struct {
    PolarPlane plane;
    float degrees;
    const char* name;
  } cases[] = {{PolarPlane::Horizontal, 0, "BOX hor 0.frd"},
               {PolarPlane::Horizontal, 30, "BOX hor 30.frd"},
               {PolarPlane::Horizontal, -30, "BOX hor -30.frd"},
               {PolarPlane::Vertical, 15, "BOX ver 15.frd"},
               {PolarPlane::Vertical, -7.5f, "BOX ver -7.5.frd"}};
  // The angle is written as short as it goes: 30 has no decimals, -7.5 has one, and there is no
  // plus sign.
  for (const auto& c : cases) EXPECT_EQ(PolarFrdName("BOX", c.plane, c.degrees), c.name);
  EXPECT_EQ(SpatialFrdName("BOX", 3), "BOX Sound power.frd");
}

TEST(PolarFile, AnglesFrdAndTheTableHoldTheLevels) {
  const PolarFileData d = Sample();
  const PolarCurve& c = d.set.curves[1];
  const std::string frd = PolarFrdText(d.set, c, "BOX", d.comment);
  EXPECT_NE(frd.find("* Plane vertical, angle 30 degrees"), std::string::npos);
  std::istringstream lines(PolarSetText(d.set, "BOX", d.comment));
  std::istringstream frdLines(frd);
  std::string line;
  size_t rows = 0;
  while (std::getline(frdLines, line)) {
    // Heading lines start with '*'. rows counts the data lines alone, so it is also the index of
    // the point a line must hold.
    if (line[0] == '*') continue;
    float hz, db, degrees;
    // The phase is read to pin the number of columns, but its value is not compared.
    ASSERT_EQ(std::sscanf(line.c_str(), "%f %f %f", &hz, &db, &degrees), 3);
    EXPECT_NEAR(db, PolarLevelDb(d.set, c.response[rows]), 0.001);
    ++rows;
  }
  EXPECT_EQ(rows, 5u);
  rows = 0;
  while (std::getline(lines, line)) {
    if (line[0] == '*') continue;
    float hz, db1, deg1, db2, deg2;
    // A table line is the frequency and then level and phase for each angle in the set's order,
    // -15 before 30: five numbers for two angles.
    ASSERT_EQ(std::sscanf(line.c_str(), "%f %f %f %f %f", &hz, &db1, &deg1, &db2, &deg2), 5);
    EXPECT_NEAR(db1, PolarLevelDb(d.set, d.set.curves[0].response[rows]), 0.001);
    EXPECT_NEAR(db2, PolarLevelDb(d.set, c.response[rows]), 0.001);
    ++rows;
  }
  // The loop checks just the lines it meets, so without this count a table with no data would
  // pass.
  EXPECT_EQ(rows, 5u);
}

}  // namespace
