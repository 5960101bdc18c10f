/*
 * Checks that an impedance curve survives a write and a read through the scratch file, and that a
 * spoiled file is refused without touching the caller's curve. One good file is written first and
 * its bytes are the stock from which the cut, flipped and recounted variants are made, so the
 * round trip has to succeed before the refusals mean anything.
 */
#include "impedance/scratch_curve_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "curve_file_bytes.h"
#include "platform/dos.h"

namespace {

using test_support::Bytes;
using test_support::ExpectSameCurve;
using test_support::FillCurve;
using test_support::ResealTrailing;

using ScratchCurveFile = test_support::CurveFileTest;

TEST_F(ScratchCurveFile, SurvivesAndADamagedOneIsIgnored) {
  static ImpedanceCurve curve, back;
  FillCurve(curve, 300);
  ASSERT_TRUE(WriteScratchCurve(kImpedanceScratchName, curve));
  Bytes b;
  ASSERT_TRUE(dos::ReadFile("DUMIMP.FRS", b));
  ASSERT_EQ(b.size(), 6444u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VFRS");
  // The point count is stored low byte first: 300 is 0x2C, 0x01.
  EXPECT_EQ(b[6] | b[7] << 8, 300);
  ASSERT_TRUE(ReadScratchCurve(kImpedanceScratchName, back));
  ExpectSameCurve(back, curve);

  // What a crash halfway through an ordinary write would leave, and other damage: the reader
  // refuses them and the caller's curve stays.
  const struct {
    const char* what;
    Bytes contents;
    // A fragment the refusal must contain, so each case has to fail for its own reason and not
    // just fail.
    const char* reason;
  } damaged[] = {
      {"cut short", Bytes(b.begin(), b.begin() + 4096), "4096 bytes"},
      {"empty", Bytes{}, "is not a scratch curve of this program"},
      {"zeros", Bytes(6444, 0), "is not a scratch curve of this program"},
      {"a flipped bit",
       [&] {
         Bytes x = b;
         // Signature and count stay intact here, so only a check over the contents can notice the
         // change.
         x[3000] ^= 1;
         return x;
       }(),
       "damaged"},
      {"count disagrees",
       [&] {
         Bytes x = b;
         // Only the low byte changes, so 0x012C becomes 0x0101: the file claims 257 points but
         // holds 300.
         x[6] = 1;
         // Without resealing, the edit would be refused as damage before the count is compared.
         ResealTrailing(x);
         return x;
       }(),
       "disagree"},
  };
  for (const auto& d : damaged) {
    ASSERT_TRUE(dos::WriteFile(kParameterScratchName, d.contents.data(), d.contents.size()));
    static ImpedanceCurve kept;
    // Refilled on each pass, as the array is static; points 0 to 4 are set and the zero frequency
    // at 5 ends the curve.
    FillCurve(kept, 5);
    const FileCheck check = ReadScratchCurve(kParameterScratchName, kept);
    EXPECT_FALSE(check) << d.what;
    EXPECT_NE(check.reason.find(d.reason), std::string::npos) << d.what << ": " << check.reason;
    EXPECT_FLOAT_EQ(kept[4].Re, 6.04f) << d.what;
    EXPECT_EQ(kept[5].Frequency, 0.0f) << d.what;
  }
  EXPECT_FALSE(ReadScratchCurve("NOFILE.FRS", back));

  // A fresh program has an empty curve, and that is a scratch curve too.
  std::memset(curve, 0, sizeof curve);
  ASSERT_TRUE(WriteScratchCurve(kParameterScratchName, curve));
  // The earlier read left 300 points in back, so a zero first frequency shows that the empty curve
  // replaced them.
  EXPECT_TRUE(ReadScratchCurve(kParameterScratchName, back));
  EXPECT_EQ(back[0].Frequency, 0.0f);
}

}  // namespace
