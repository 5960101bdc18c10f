/*
 * Encodes a sample impedance file, checks its bytes at fixed offsets and decodes it again, in
 * memory and through the disk. The damage cases then change one thing each in that encoding and
 * expect a refusal that names the reason and leaves the caller's data alone. Changes meant for a
 * check behind the checksum go through ResealImpedance first, or the file would be refused as
 * damaged. The last test takes the same format through the module's global state.
 */
#include "impedance/imp_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "curve_file_bytes.h"
#include "platform/dos.h"

namespace {

using test_support::Bytes;
using test_support::Crc;
using test_support::ExpectSameCurve;
using test_support::FillCurve;
using test_support::GetF32;
using test_support::PutF32;
using test_support::PutU32;

// Seals an impedance file again after a change: its CRC covers bytes 0..337 and the curve.
void ResealImpedance(Bytes& b) {
  // The inner call's result continues in the outer one, which gives the CRC of both ranges joined
  // and leaves out the four CRC bytes at 338. The buffer must have its full 342 + 6432 = 6774
  // bytes, so the cases that change the length cannot use this.
  PutU32(b, 338, Crc(b.data() + 342, 6432, Crc(b.data(), 338)));
}

// The offsets and damage cases below rely on these values: a 7-letter name, AmplitudeMax 1000 and
// 529 points. The comment has bytes above 127, which must come back unchanged. A hex escape takes
// in every hex digit after it, so the letter that follows one must not be 0-9 or a-f.
ImpedanceFileData SampleImpedance() {
  ImpedanceFileData d;
  std::strcpy(d.name, "WOOFER1");
  std::strcpy(d.comment, "Box closed, 2.83 V \x82t\xE9");
  d.settings = kDefaultImpedanceSettings;
  d.settings.LogAmplitude = 1;
  d.settings.AmplitudeMin = 1.0f;
  d.settings.AmplitudeMax = 1000.0f;
  d.settings.Resolution = 4;
  d.settings.ImpedanceMode = 2;
  d.settings.ReferenceResistance = 47.5f;
  d.conditions = {2, 47.5f, -6.5f, 51200, 2026, 12, 24, 6, 16, 15};
  FillCurve(d.curve, 529);
  return d;
}

using ImpFile = test_support::CurveFileTest;

// The numbers are stored low byte first and without padding, so the 32-bit reals stand at odd
// offsets too, such as LevelDb at 99. The curve is 536 points of 12 bytes: Re, Im and Frequency at
// 0, 4 and 8 in each.
TEST_F(ImpFile, ImpedanceFileRoundTripsAndPutsTheCurveAt342) {
  const ImpedanceFileData d = SampleImpedance();
  const Bytes b = EncodeImpedanceFile(d);
  ASSERT_EQ(b.size(), 6774u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VIMP");
  EXPECT_EQ(b[4] | b[5] << 8, 1);
  EXPECT_EQ(b[6] | b[7] << 8, 342);
  EXPECT_EQ(b[8], 7);  // the name's length byte
  EXPECT_EQ(std::string(b.begin() + 9, b.begin() + 16), "WOOFER1");
  EXPECT_EQ(std::memcmp(b.data() + 17, d.comment, 51), 0);
  EXPECT_EQ(GetF32(b, 68), 1000.0f);  // AmplitudeMax, the first field of the settings
  EXPECT_EQ(b[79], 4);                // Resolution
  EXPECT_EQ(GetF32(b, 90), 47.5f);    // ReferenceResistance, the last one
  EXPECT_EQ(b[94], 2);
  EXPECT_EQ(GetF32(b, 99), -6.5f);
  EXPECT_EQ(b[103] | b[104] << 8, 51200);
  EXPECT_EQ(b[105] | b[106] << 8, 2026);
  EXPECT_EQ(b[112] | b[113] << 8, 529);
  // The first two points, the last filled one and the first of the zero points after it.
  for (int i : {0, 1, 528, 529}) {
    EXPECT_EQ(GetF32(b, 342 + 12 * i), d.curve[i].Re) << i;
    EXPECT_EQ(GetF32(b, 342 + 12 * i + 4), d.curve[i].Im) << i;
    EXPECT_EQ(GetF32(b, 342 + 12 * i + 8), d.curve[i].Frequency) << i;
  }

  ImpedanceFileData back;
  ASSERT_TRUE(DecodeImpedanceFile(b, back));
  EXPECT_STREQ(back.name, d.name);
  EXPECT_EQ(std::memcmp(back.comment, d.comment, sizeof d.comment), 0);
  EXPECT_EQ(std::memcmp(&back.settings, &d.settings, sizeof d.settings), 0);
  EXPECT_EQ(back.conditions.LevelDb, -6.5f);
  EXPECT_EQ(back.conditions.Second, 15);
  ExpectSameCurve(back.curve, d.curve);

  // Writing must fail and not make the folder itself; the same call succeeds once the folder
  // exists.
  ASSERT_TRUE(WriteImpedanceFile("data\\W1.IMP", d) == false) << "no data folder yet";
  ASSERT_EQ(dos::MakeDirectory("data"), 0);
  ASSERT_TRUE(WriteImpedanceFile("data\\W1.IMP", d));
  static ImpedanceFileData read;
  // Written as W1.IMP and asked for in small letters: the case of the name must not matter.
  ASSERT_TRUE(ReadImpedanceFile("data\\w1.imp", read));
  ExpectSameCurve(read.curve, d.curve);
}

// One way to spoil a good file; apply changes the encoded bytes in place and may also change their
// number.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  const char* reason;  // a part of the reason given
};

// Derives from ImpFile so that each case also gets the fresh program directory and module state.
class DamagedImpedanceFile : public ImpFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedImpedanceFile, IsRefusedWithItsReason) {
  Bytes b = EncodeImpedanceFile(SampleImpedance());
  GetParam().apply(b);
  ImpedanceFileData data;
  // A decoder that filled in the name before its last check would leave WOOFER1 here.
  std::strcpy(data.name, "KEEP");
  const FileCheck check = DecodeImpedanceFile(b, data);
  EXPECT_FALSE(check) << GetParam().what;
  EXPECT_NE(check.reason.find(GetParam().reason), std::string::npos) << check.reason;
  EXPECT_STREQ(data.name, "KEEP") << "nothing is taken from a refused file";
}

// The empty and the foreign file are not resealed and still expect the reason about the kind of
// file, so that check must come before the checksum, and for the empty file before the length. A
// new case for a later check needs the reseal, and its text must be a part of the reason given.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedImpedanceFile,
    ::testing::Values(Damage{"empty", [](Bytes& b) { b.clear(); },
                             "not an impedance data file of this program"},
                      Damage{"short", [](Bytes& b) { b.resize(6000); }, "has 6000 bytes"},
                      Damage{"long", [](Bytes& b) { b.push_back(0); }, "has 6775 bytes"},
                      Damage{"foreign", [](Bytes& b) { b[0] = 'X'; },
                             "not an impedance data file of this program"},
                      Damage{"newer layout",
                             [](Bytes& b) {
                               b[4] = 2;
                               ResealImpedance(b);
                             },
                             "layout version 2"},
                      Damage{"a bit of the curve", [](Bytes& b) { b[5000] ^= 0x10; }, "damaged"},
                      Damage{"a bit of the header", [](Bytes& b) { b[20] ^= 0x01; }, "damaged"},
                      Damage{"the checksum", [](Bytes& b) { b[339] ^= 0x80; }, "damaged"},
                      Damage{"name too long",
                             [](Bytes& b) {
                               // The name field has room for 8 letters, bytes 9 to 16; a length of
                               // 9 would run into the comment.
                               b[8] = 9;
                               ResealImpedance(b);
                             },
                             "longer than 8"},
                      Damage{"comment without end",
                             [](Bytes& b) {
                               // Fills all 51 bytes of the comment, so no terminating zero is
                               // left.
                               std::memset(b.data() + 17, 'x', 51);
                               ResealImpedance(b);
                             },
                             "comment"},
                      Damage{"frequency scale 5",
                             [](Bytes& b) {
                               b[78] = 5;
                               ResealImpedance(b);
                             },
                             "settings"},
                      Damage{"axis upside down",
                             [](Bytes& b) {
                               // AmplitudeMin, now above the AmplitudeMax of 1000.
                               PutF32(b, 72, 2000.0f);
                               ResealImpedance(b);
                             },
                             "settings"},
                      Damage{"mode 3",
                             [](Bytes& b) {
                               b[94] = 3;
                               ResealImpedance(b);
                             },
                             "conditions"},
                      Damage{"falling frequency",
                             [](Bytes& b) {
                               // The frequency of point 10, below that of point 9, as the sweep
                               // starts at 10 Hz and rises.
                               PutF32(b, 342 + 12 * 10 + 8, 5.0f);
                               ResealImpedance(b);
                             },
                             "does not rise"},
                      Damage{"not a number",
                             [](Bytes& b) {
                               PutF32(b, 342 + 12 * 3, std::nanf(""));
                               ResealImpedance(b);
                             },
                             "no valid value"},
                      Damage{"a point after the end",
                             [](Bytes& b) {
                               // The curve ends with point 528, so this frequency stands behind
                               // two zero points, 529 and 530.
                               PutF32(b, 342 + 12 * 531 + 8, 25000.0f);
                               ResealImpedance(b);
                             },
                             "after the end"},
                      Damage{"count disagrees",
                             [](Bytes& b) {
                               // Changes only the low byte of the count: 529 is 0x0211 and becomes
                               // 0x0207 = 519, while the curve still has 529 points.
                               b[112] = 7;
                               ResealImpedance(b);
                             },
                             "disagree"}));

// Saving does not depend on CurveValid, which is still false here from the reset in SetUp; loading
// is what sets it.
TEST_F(ImpFile, ModuleStateSavesAndLoads) {
  FillCurve(CurvePtr, 34);
  std::strcpy(CurveName, "TWEET");
  std::strcpy(CurveComment, "measured twice");
  ImpSettings.FrequencyScale = 3;
  CurveConditions = {1, 8.2f, 3.0f, 51200, 2026, 1, 2, 3, 4, 5};
  ASSERT_TRUE(SaveImpedanceState("T.IMP"));
  // Copies, since the reset and the load below write to these same globals.
  const ImpedanceSettings saved = ImpSettings;
  static ImpedanceCurve measured;
  std::memcpy(measured, CurvePtr, sizeof measured);

  ResetImpedanceState();
  ASSERT_FALSE(CurveValid);
  ASSERT_TRUE(LoadImpedanceState("T.IMP"));
  EXPECT_TRUE(CurveValid);
  EXPECT_STREQ(CurveName, "TWEET");
  EXPECT_STREQ(CurveComment, "measured twice");
  EXPECT_EQ(std::memcmp(&ImpSettings, &saved, sizeof saved), 0);
  EXPECT_EQ(CurveConditions.Mode, 1);
  EXPECT_EQ(CurveConditions.ReferenceOhms, 8.2f);
  ExpectSameCurve(CurvePtr, measured);

  // A file that is not there, or damaged, leaves everything as it was.
  std::strcpy(CurveName, "OTHER");
  // OTHER replaces the name just loaded, so a failed load that cleared or reset the name would
  // show.
  const FileCheck missing = LoadImpedanceState("NONE.IMP");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.reason.find("cannot read"), std::string::npos);
  EXPECT_STREQ(CurveName, "OTHER");
}

}  // namespace
