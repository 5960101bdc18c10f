/*
 * Tests the parameter file format at two levels. A sample data set is encoded and its bytes
 * checked at fixed offsets, then written, read back and compared, and damaged copies must be
 * refused with a fitting reason. The second test goes through the global window state instead:
 * saving must give the same bytes as encoding the sample directly, and loading must restore what
 * was overwritten in between.
 */
#include "impedance/sml_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "curve_file_bytes.h"
#include "impedance/parameter_report.h"
#include "impedance/parameter_state.h"
#include "impedance/speaker_parameters.h"
#include "platform/dos.h"

namespace {

using test_support::Bytes;
using test_support::Crc;
using test_support::ExpectSameCurve;
using test_support::FillCurve;
using test_support::GetF32;
using test_support::GetU32;
using test_support::PutF32;
using test_support::ResealTrailing;

using SmlFile = test_support::CurveFileTest;

ParameterFileData SampleParameters() {
  ParameterFileData d;
  FillCurve(d.curve, 265);
  const char maker[] = "SEAS          ";
  // The length byte counts the closing zero as well: 14 characters and the zero make 15.
  d.speaker.Manufacturer[0] = 15;
  std::memcpy(d.speaker.Manufacturer + 1, maker, 15);  // 14 characters and the zero
  d.speaker.Fs = 40.5f;
  d.speaker.Qts = 0.38f;
  d.speaker.Re = 6.2f;
  d.speaker.Sd = 0.0214f;
  d.speaker.Unused170[43] = 0xA5;  // stored as it lies, spare bytes too
  std::strcpy(d.name, "P17");
  std::strcpy(d.comment, "free air");
  return d;
}

TEST_F(SmlFile, CarriesTheSpeakerRecordByteForByte) {
  const ParameterFileData d = SampleParameters();
  const Bytes b = EncodeParameterFile(d);
  ASSERT_EQ(b.size(), 6718u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VSML");
  // Eight header bytes come first, then 12 bytes a point with the frequency as the third float, so
  // point 0 has it at 8 + 8 = 16.
  EXPECT_EQ(GetF32(b, 8 + 8), 10.0f);  // first point's frequency
  // The curve's 536 points take 6432 bytes after the header, which puts the record at 6440 and its
  // end at 6440 + 214 = 6654.
  EXPECT_EQ(std::memcmp(b.data() + 6440, &d.speaker, 214), 0);
  EXPECT_EQ(GetF32(b, 6440 + 54), 40.5f);  // Fs
  // The name is stored behind a length byte, 3 for P17.
  EXPECT_EQ(b[6654], 3);
  EXPECT_EQ(std::memcmp(b.data() + 6663, d.comment, 51), 0);
  EXPECT_EQ(GetU32(b, 6714), Crc(b.data(), 6714));

  ASSERT_TRUE(WriteParameterFile("P17.SML", d));
  ParameterFileData back;
  ASSERT_TRUE(ReadParameterFile("P17.SML", back));
  ExpectSameCurve(back.curve, d.curve);
  EXPECT_EQ(std::memcmp(&back.speaker, &d.speaker, sizeof d.speaker), 0);
  EXPECT_STREQ(back.name, "P17");
  EXPECT_STREQ(back.comment, "free air");

  // The first three damages are not resealed, so a wrong size or signature must be reported ahead
  // of the checksum mismatch.
  const struct {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* reason;
  } damages[] = {
      {"short", [](Bytes& x) { x.resize(6717); }, "6717 bytes"},
      {"impedance file", [](Bytes& x) { std::memcpy(x.data(), "VIMP", 4); },
       "not a parameter data file of this program"},
      {"speaker record", [](Bytes& x) { x[6500] ^= 4; }, "damaged"},
      {"newer layout",
       [](Bytes& x) {
         x[4] = 9;
         ResealTrailing(x);
       },
       "layout version 9"},
      {"curve",
       [](Bytes& x) {
         // Makes the frequency of point 100 negative; resealing lets the curve check, not the
         // checksum, refuse it.
         PutF32(x, 8 + 12 * 100 + 8, -1.0f);
         ResealTrailing(x);
       },
       "frequency"},
  };
  for (const auto& damage : damages) {
    Bytes bad = b;
    damage.apply(bad);
    // A refused decode must leave its output alone, so the default name has to survive.
    ParameterFileData kept;
    const FileCheck check = DecodeParameterFile(bad, kept);
    EXPECT_FALSE(check) << damage.what;
    EXPECT_NE(check.reason.find(damage.reason), std::string::npos) << check.reason;
    EXPECT_STREQ(kept.name, "NONAME") << damage.what;
  }
}

// The window's state goes to the file whole and comes back whole; a load also makes the
// evaluation stand and fits its curve again. A file that cannot be read changes nothing.
TEST_F(SmlFile, TheWindowsStateSavesAndLoads) {
  // Static because ParamCurvePtr still points here after the test returns.
  static ImpedanceCurve curve;
  const ParameterFileData d = SampleParameters();
  std::memcpy(curve, d.curve, sizeof curve);
  ParamCurvePtr = curve;
  Speaker = d.speaker;
  std::strcpy(ParamName, "P17");
  std::strcpy(ParamComment, "free air");
  ParamsValid = false;
  ExtraFit = {};
  ASSERT_TRUE(SaveParameterState("S.SML"));
  Bytes saved;
  ASSERT_TRUE(dos::ReadFile("S.SML", saved));
  EXPECT_EQ(saved, EncodeParameterFile(d));

  // Everything saved is overwritten first, so a match after loading can only come from the file.
  std::memset(curve, 0, sizeof curve);
  Speaker = SpeakerRecord{};
  std::strcpy(ParamName, "OTHER");
  std::strcpy(ParamComment, "");
  ASSERT_TRUE(LoadParameterState("S.SML"));
  EXPECT_TRUE(ParamsValid);
  EXPECT_TRUE(ParameterCurveValid());
  ExpectSameCurve(curve, d.curve);
  EXPECT_EQ(std::memcmp(&Speaker, &d.speaker, sizeof Speaker), 0);
  EXPECT_STREQ(ParamName, "P17");
  EXPECT_STREQ(ParamComment, "free air");
  EXPECT_TRUE(ExtraFit.valid) << "the curve is fitted again";

  // Cleared so that a failed load wrongly setting it would show.
  ParamsValid = false;
  std::strcpy(ParamName, "KEEP");
  const FileCheck missing = LoadParameterState("NONE.SML");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.reason, "cannot read NONE.SML");
  EXPECT_FALSE(ParamsValid);
  EXPECT_FALSE(ParameterCurveValid());
  EXPECT_STREQ(ParamName, "KEEP");
}

}  // namespace
