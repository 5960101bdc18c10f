/*
 * Checks the impedance, parameter, scratch and display-state files and the two text exports by
 * comparing encoded bytes with offsets and literals written out here, so a matching mistake in
 * writer and reader cannot cancel out. Sample builders fill a record, the code under test encodes
 * it, and the bytes are probed, decoded again or damaged. A damaged file must be refused with a
 * fitting reason, and the spot-checked fields of the caller's data must stay as they were. Damage
 * meant for a check behind the checksum has to be resealed after the change, or the reader reports
 * only a damaged file. The tests share the global curve, settings and slots, which is why the
 * fixture resets the state before a test.
 */
#include "impedance/impedance_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "impedance/impedance_graph.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An independent CRC-32 (bit by bit, reflected 0xEDB88320) to re-seal files the tests change.
uint32_t Crc(const uint8_t* data, size_t count, uint32_t crc = 0) {
  // Inverting on entry and again on return lets calls be chained: passing the CRC of a first block
  // as `crc` gives the CRC of both blocks joined. ResealImpedance depends on this to step over the
  // stored checksum.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the bit about to be shifted out is 1 and zero otherwise, so
    // the polynomial is mixed in only for a 1 bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Stores the low byte first whatever the host's byte order. The vector is not grown, so at + 3
// must already lie inside it.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const Bytes& b, size_t at) {
  // The top byte is widened to unsigned before its shift; as a plain int, a value of 0x80 or more
  // would land in the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Reinterprets the four stored bytes as a float's bits without converting the number, so exact
// comparison with EXPECT_EQ is sound.
float GetF32(const Bytes& b, size_t at) {
  return std::bit_cast<float>(GetU32(b, at));
}
void PutF32(Bytes& b, size_t at, float v) {
  PutU32(b, at, std::bit_cast<uint32_t>(v));
}

// Seals an impedance file again after a change: its CRC covers bytes 0..337 and the curve.
void ResealImpedance(Bytes& b) {
  // The inner call covers bytes 0..337, and its result starts the outer one over the 6432 curve
  // bytes from 342. Bytes 338..341 hold the checksum itself and are left out. The file must still
  // have its full 6774 bytes, so size changes cannot be resealed here.
  PutU32(b, 338, Crc(b.data() + 342, 6432, Crc(b.data(), 338)));
}
// For the layouts whose checksum is the last four bytes and covers everything before it: the
// parameter and scratch files. With fewer than four bytes the subtraction would wrap around.
void ResealTrailing(Bytes& b) {
  PutU32(b, b.size() - 4, Crc(b.data(), b.size() - 4));
}

// `curve` must point to a whole ImpedanceCurve, since the clearing covers its full size and not
// just `points` entries. The zero frequency left behind the last filled point is what marks the
// curve's end, so `points` has to stay within the array. Point 4, for example, gets Re 6.04 and Im
// -2.
void FillCurve(CurvePoint* curve, int points) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  float f = 10.0f;
  for (int i = 0; i < points; ++i, f = f * FrequencyStepRatios[0])
    curve[i] = {6.0f + 0.01f * i, -0.5f * i, f};
}

// Picks values that differ from one another so that a swapped field shows up at its offset. The
// comment carries bytes above 127, which must pass through unchanged, and the 51200 sample rate
// needs all 16 bits, being too large for a signed 16-bit field. The damage cases rely on these
// values, such as the maximum of 1000 and the 529 points.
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

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File names in the tests are relative to this scratch folder. The member dir_ is destroyed
    // only after TearDown has run, so the folder object still exists during the final reset.
    dos::SetProgramRoot(dir_.Path().string());
    dos::ResetDos();
    ResetImpedanceState();
  }
  void TearDown() override { dos::ResetDos(); }
  test_support::ScratchDir dir_;
};

// Compares raw bytes over the full array, including the zeros after the last point. This is
// stricter than comparing floats: FillCurve gives point 0 an Im of -0.0, and a reader turning that
// into +0.0 would fail.
void ExpectSameCurve(const CurvePoint* a, const CurvePoint* b) {
  EXPECT_EQ(std::memcmp(a, b, sizeof(ImpedanceCurve)), 0);
}

TEST_F(FilesTest, ImpedanceFileRoundTripsAndPutsTheCurveAt342) {
  const ImpedanceFileData d = SampleImpedance();
  const Bytes b = EncodeImpedanceFile(d);
  // 6774 is the 342-byte header plus 536 points of 12 bytes each.
  ASSERT_EQ(b.size(), 6774u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VIMP");
  EXPECT_EQ(b[4] | b[5] << 8, 1);
  EXPECT_EQ(b[6] | b[7] << 8, 342);
  EXPECT_EQ(b[8], 7);  // the name's length byte
  EXPECT_EQ(std::string(b.begin() + 9, b.begin() + 16), "WOOFER1");
  // Name and comment have fixed room: the length byte at 8, eight characters from 9 to 16, then 51
  // comment bytes from 17 to 67. The settings therefore start at 68 however short the texts are.
  EXPECT_EQ(std::memcmp(b.data() + 17, d.comment, 51), 0);
  EXPECT_EQ(GetF32(b, 68), 1000.0f);  // AmplitudeMax, the first field of the settings
  EXPECT_EQ(b[79], 4);                // Resolution
  EXPECT_EQ(GetF32(b, 90), 47.5f);    // ReferenceResistance, the last one
  EXPECT_EQ(b[94], 2);
  EXPECT_EQ(GetF32(b, 99), -6.5f);
  EXPECT_EQ(b[103] | b[104] << 8, 51200);
  EXPECT_EQ(b[105] | b[106] << 8, 2026);
  // The header also stores the number of points in use, which the reader compares with the curve
  // itself.
  EXPECT_EQ(b[112] | b[113] << 8, 529);
  // Takes the first two points, the last one in use (528) and the first empty one (529). Point 528
  // lies at 342 + 12 * 528 = 6678, so a wrong stride or start would show there.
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

  // The order matters: this write must fail while the folder is absent, which shows that writing
  // does not create it. The same write succeeds once MakeDirectory has returned 0.
  ASSERT_TRUE(WriteImpedanceFile("data\\W1.IMP", d) == false) << "no data folder yet";
  ASSERT_EQ(dos::MakeDirectory("data"), 0);
  ASSERT_TRUE(WriteImpedanceFile("data\\W1.IMP", d));
  static ImpedanceCurve curve;
  // Reads back under a lower-case name, since DOS file names ignore case.
  ASSERT_TRUE(ReadCurveAt342("data\\w1.imp", curve));
  ExpectSameCurve(curve, d.curve);
}

// One way to spoil a good file: `apply` edits the encoded bytes in place, and `reason` need only
// occur somewhere in the message, so the wording around it can change.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  const char* reason;  // a part of the reason given
};

class DamagedImpedanceFile : public FilesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedImpedanceFile, IsRefusedWithItsReason) {
  Bytes b = EncodeImpedanceFile(SampleImpedance());
  GetParam().apply(b);
  ImpedanceFileData data;
  // A marker the sample does not contain: if decoding copied the name before finishing its checks,
  // it would read WOOFER1 afterwards.
  std::strcpy(data.name, "KEEP");
  const FileCheck check = DecodeImpedanceFile(b, data);
  EXPECT_FALSE(check) << GetParam().what;
  EXPECT_NE(check.reason.find(GetParam().reason), std::string::npos) << check.reason;
  EXPECT_STREQ(data.name, "KEEP") << "nothing is taken from a refused file";
}

// Cases without a reseal must be stopped by the mark, the size or the checksum; the resealed ones
// have a correct checksum and so reach the check they are named for. An empty file is reported for
// its missing mark and not its size, so the mark has to be judged first. A new rule about field
// values needs a resealed case here.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedImpedanceFile,
    ::testing::Values(Damage{"empty", [](Bytes& b) { b.clear(); }, "no VIMP mark"},
                      Damage{"short", [](Bytes& b) { b.resize(6000); }, "6000 bytes"},
                      Damage{"long", [](Bytes& b) { b.push_back(0); }, "6775 bytes"},
                      Damage{"foreign", [](Bytes& b) { b[0] = 'X'; }, "no VIMP mark"},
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
                               // One more than the eight characters the name has room for.
                               b[8] = 9;
                               ResealImpedance(b);
                             },
                             "longer than 8"},
                      Damage{"comment without end",
                             [](Bytes& b) {
                               // Overwrites all 51 bytes, leaving no terminating zero within the
                               // field.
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
                               // Offset 72 is the axis minimum, right after the maximum at 68.
                               // 2000 exceeds the sample's maximum of 1000.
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
                               // Point 10's frequency sits at 342 + 120 + 8 = 470. 5 Hz is below
                               // the 10 Hz at which the sample starts, so the sequence falls
                               // there.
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
                               // The sample ends at point 528, so 529 and 530 have frequency zero
                               // and 531 is a stray point beyond that gap. A reader that stopped
                               // looking at the first zero would miss it.
                               PutF32(b, 342 + 12 * 531 + 8, 25000.0f);
                               ResealImpedance(b);
                             },
                             "after the end"},
                      Damage{"count disagrees",
                             [](Bytes& b) {
                               // Changes only the low byte of the count: 529 is 0x0211, which
                               // becomes 0x0207, or 519, while the curve still holds 529 points.
                               b[112] = 7;
                               ResealImpedance(b);
                             },
                             "disagree"}));

TEST_F(FilesTest, ModuleStateSavesAndLoads) {
  FillCurve(CurvePtr, 34);
  std::strcpy(CurveName, "TWEET");
  std::strcpy(CurveComment, "measured twice");
  ImpSettings.FrequencyScale = 3;
  CurveConditions = {1, 8.2f, 3.0f, 51200, 2026, 1, 2, 3, 4, 5};
  ASSERT_TRUE(SaveImpedanceState("T.IMP"));
  // Settings and curve are copied before the reset below, because saving and loading work directly
  // on the globals and nothing else would be left to compare with.
  const ImpedanceSettings saved = ImpSettings;
  static ImpedanceCurve measured;
  std::memcpy(measured, CurvePtr, sizeof measured);

  // The reset clears CurveValid, so finding it set afterwards proves that loading did it.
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
  const FileCheck missing = LoadImpedanceState("NONE.IMP");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.reason.find("cannot read"), std::string::npos);
  EXPECT_STREQ(CurveName, "OTHER");
}

TEST_F(FilesTest, TheCurveAt342NeedsTheWholeCurve) {
  static ImpedanceCurve curve;
  // Marker values: both refused reads below must leave them alone.
  curve[0] = {1.0f, 2.0f, 3.0f};
  // One byte less than the 6774 needed, the closest a file can come to holding the whole curve.
  const Bytes shortFile(342 + 6431, 0);
  ASSERT_TRUE(dos::WriteFile("SHORT.IMP", shortFile.data(), shortFile.size()));
  EXPECT_FALSE(ReadCurveAt342("SHORT.IMP", curve));
  EXPECT_FALSE(ReadCurveAt342("MISSING.IMP", curve));
  EXPECT_EQ(curve[0].Re, 1.0f);
  // The header is not looked at: any 342 bytes will do.
  Bytes foreign(342 + 6432, 0xFF);
  // Offsets 342 and 350 are Re and Frequency of point 0. The remaining 0xFF bytes read as NaN, so
  // the success below also shows that this reader does not check the curve's values, unlike
  // DecodeImpedanceFile.
  PutF32(foreign, 342, 12.5f);
  PutF32(foreign, 350, 20.0f);
  ASSERT_TRUE(dos::WriteFile("OTHER.IMP", foreign.data(), foreign.size()));
  EXPECT_TRUE(ReadCurveAt342("OTHER.IMP", curve));
  EXPECT_EQ(curve[0].Re, 12.5f);
  EXPECT_EQ(curve[0].Frequency, 20.0f);
}

// The manufacturer field starts with a length byte that counts the closing zero as well: 14 + 1 =
// 15.
ParameterFileData SampleParameters() {
  ParameterFileData d;
  FillCurve(d.curve, 265);
  const char maker[] = "SEAS          ";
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

// The parts follow one another without gaps: 8 header bytes, the curve to 6439, the 214-byte
// speaker record to 6653, the name with its length byte to 6662, the comment to 6713 and the
// checksum at 6714. Resizing any of them moves those behind it and makes existing files
// unreadable.
TEST_F(FilesTest, ParameterFileCarriesTheSpeakerRecordByteForByte) {
  const ParameterFileData d = SampleParameters();
  const Bytes b = EncodeParameterFile(d);
  ASSERT_EQ(b.size(), 6718u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VSML");
  EXPECT_EQ(GetF32(b, 8 + 8), 10.0f);  // first point's frequency
  EXPECT_EQ(std::memcmp(b.data() + 6440, &d.speaker, 214), 0);
  EXPECT_EQ(GetF32(b, 6440 + 54), 40.5f);  // Fs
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

  const struct {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* reason;
  } damages[] = {
      {"short", [](Bytes& x) { x.resize(6717); }, "6717 bytes"},
      {"impedance file", [](Bytes& x) { std::memcpy(x.data(), "VIMP", 4); }, "no VSML mark"},
      {"speaker record", [](Bytes& x) { x[6500] ^= 4; }, "damaged"},
      {"newer layout",
       [](Bytes& x) {
         x[4] = 9;
         ResealTrailing(x);
       },
       "layout version 9"},
      {"curve",
       [](Bytes& x) {
         // Point 100's frequency, at 8 + 1200 + 8 = 1216. The reseal lets the negative value get
         // past the checksum.
         PutF32(x, 8 + 12 * 100 + 8, -1.0f);
         ResealTrailing(x);
       },
       "frequency"},
  };
  for (const auto& damage : damages) {
    // Damages a fresh copy each time, so one case does not carry over into the next.
    Bytes bad = b;
    damage.apply(bad);
    ParameterFileData kept;
    const FileCheck check = DecodeParameterFile(bad, kept);
    EXPECT_FALSE(check) << damage.what;
    EXPECT_NE(check.reason.find(damage.reason), std::string::npos) << check.reason;
    // NONAME is what a new ParameterFileData starts with, so finding it still there means the
    // refused name was not copied.
    EXPECT_STREQ(kept.name, "NONAME") << damage.what;
  }
}

TEST_F(FilesTest, ScratchCurveSurvivesAndADamagedOneIsIgnored) {
  static ImpedanceCurve curve, back;
  FillCurve(curve, 300);
  ASSERT_TRUE(WriteScratchCurve(kImpedanceScratchName, curve));
  Bytes b;
  ASSERT_TRUE(dos::ReadFile("DUMIMP.FRS", b));
  // 8 header bytes, 6432 of curve and 4 of checksum.
  ASSERT_EQ(b.size(), 6444u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VFRS");
  EXPECT_EQ(b[6] | b[7] << 8, 300);
  ASSERT_TRUE(ReadScratchCurve(kImpedanceScratchName, back));
  ExpectSameCurve(back, curve);

  // What a crash halfway through an ordinary write would leave, and other damage: the reader
  // refuses them and the caller's curve stays.
  const struct {
    const char* what;
    Bytes contents;
    const char* reason;
  } damaged[] = {
      {"cut short", Bytes(b.begin(), b.begin() + 4096), "4096 bytes"},
      {"empty", Bytes{}, "no VFRS mark"},
      {"zeros", Bytes(6444, 0), "no VFRS mark"},
      {"a flipped bit",
       [&] {
         Bytes x = b;
         // Byte 3000 lies inside the curve and the checksum is left stale, so the checksum has to
         // catch it.
         x[3000] ^= 1;
         return x;
       }(),
       "damaged"},
      {"count disagrees",
       [&] {
         Bytes x = b;
         // 300 is 0x012C; changing the low byte to 1 makes the count 0x0101, or 257.
         x[6] = 1;
         ResealTrailing(x);
         return x;
       }(),
       "disagree"},
  };
  for (const auto& d : damaged) {
    ASSERT_TRUE(dos::WriteFile(kParameterScratchName, d.contents.data(), d.contents.size()));
    static ImpedanceCurve kept;
    // `kept` is static and lives through the loop, so it is refilled before each read. Five points
    // leave point 4 with Re 6.04 and point 5 empty, and the two checks below look at both sides of
    // that end.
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
  // `back` still holds the 300-point curve starting at 10 Hz, so a zero frequency afterwards shows
  // that the empty curve was really read over it.
  ASSERT_TRUE(WriteScratchCurve(kParameterScratchName, curve));
  EXPECT_TRUE(ReadScratchCurve(kParameterScratchName, back));
  EXPECT_EQ(back[0].Frequency, 0.0f);
}

TEST_F(FilesTest, DisplayStateKeepsTheSlotsAtTheirOffsets) {
  for (int s = 0; s < kCurveSlotCount; ++s) {
    for (int i = 0; i < 536; ++i) {
      // Each value names its own place: slot 9, point 535 gives 9535, which still fits 16 bits. A
      // slot or point read from the wrong offset shows up at once.
      CurveSlots[s].points[i][0] = static_cast<int16_t>(s * 1000 + i);
      CurveSlots[s].points[i][1] = static_cast<int16_t>(-i);
    }
    CurveSlots[s].lastIndex = static_cast<int16_t>(100 + s);
    CurveSlots[s].spare = static_cast<uint8_t>(s);
  }
  LimitSlots[0].points[7][1] = -3420;
  LimitSlots[0].lastIndex = 7;
  LimitSlots[1].lastIndex = -1;
  ASSERT_TRUE(WriteDisplayState());
  Bytes b;
  ASSERT_TRUE(dos::ReadFile("DUMGRAF.IMP", b));
  // 12 slots of 2147 bytes: ten curves, then two limits from 21470. A slot is 536 points of two
  // 16-bit numbers (2144 bytes), a 16-bit last index and one spare byte, with no padding.
  ASSERT_EQ(b.size(), 25764u);
  // Slot 3 at 3 x 2147: its point 5 is (3005, -5), its last index 103.
  const size_t slot3 = 3 * 2147;
  EXPECT_EQ(b[slot3 + 20] | b[slot3 + 21] << 8, 3005);
  // The joined bytes form a positive int, 65531 here; the cast back to 16 bits restores the sign
  // and gives -5.
  EXPECT_EQ(static_cast<int16_t>(b[slot3 + 22] | b[slot3 + 23] << 8), -5);
  EXPECT_EQ(b[slot3 + 2144] | b[slot3 + 2145] << 8, 103);
  EXPECT_EQ(b[slot3 + 2146], 3);
  EXPECT_EQ(static_cast<int16_t>(b[21470 + 7 * 4 + 2] | b[21470 + 7 * 4 + 3] << 8), -3420);
  EXPECT_EQ(b[21470 + 2147 + 2144], 0xFF) << "last index -1 of the lower limit";

  // Cleared so that the values checked after reading can only come from the file.
  std::memset(CurveSlots, 0, sizeof CurveSlots);
  std::memset(LimitSlots, 0, sizeof LimitSlots);
  ASSERT_TRUE(ReadDisplayState());
  // The slots are packed (most at odd addresses): compared as copies, not through references.
  EXPECT_EQ(int16_t{CurveSlots[9].points[535][0]}, 9535);
  EXPECT_EQ(int16_t{CurveSlots[9].lastIndex}, 109);
  EXPECT_EQ(int16_t{LimitSlots[0].points[7][1]}, -3420);
  EXPECT_EQ(int16_t{LimitSlots[1].lastIndex}, -1);

  // Short or damaged: refused, the slots keep what they hold.
  Bytes shortFile(b.begin(), b.end() - 1);
  ASSERT_TRUE(dos::WriteFile(kDisplayStateName, shortFile.data(), shortFile.size()));
  // The file holds 100 here, so 42 tells whether a refused read has touched the slot.
  CurveSlots[0].lastIndex = 42;
  FileCheck check = ReadDisplayState();
  EXPECT_FALSE(check);
  EXPECT_NE(check.reason.find("25763 bytes"), std::string::npos) << check.reason;
  Bytes badIndex = b;
  // This is slot 2's last index, and 560 is past the highest point, 535. Slot 0 comes earlier in
  // the file and is sound, so its 42 surviving shows that the indexes are checked before slots are
  // copied.
  badIndex[2 * 2147 + 2144] = 0x30;  // 0x0230 = 560
  badIndex[2 * 2147 + 2145] = 0x02;
  ASSERT_TRUE(dos::WriteFile(kDisplayStateName, badIndex.data(), badIndex.size()));
  check = ReadDisplayState();
  EXPECT_FALSE(check);
  EXPECT_NE(check.reason.find("560"), std::string::npos) << check.reason;
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 42);
  ASSERT_TRUE(dos::DeleteFile(kDisplayStateName));
  EXPECT_FALSE(ReadDisplayState());
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 42);
}

TEST_F(FilesTest, ImpedanceExportIsTheHeaderAndOneRowAPoint) {
  static ImpedanceCurve curve = {};
  // Re and Im are exported as magnitude and phase in degrees. The third point, (-1.5, 1.5), gives
  // 2.12 ohm at 135 degrees; an arctangent of Im / Re that ignored the signs would give -45. Point
  // 3 has frequency zero and ends the rows.
  curve[0] = {6.2f, 0.0f, 125.89f};
  curve[1] = {0.0f, -8.0f, 19952.62f};
  curve[2] = {-1.5f, 1.5f, 20000.0f};
  const std::string want =
      "    Freq\t     Ohm\t   Phase\r\n"
      "  125.89\t    6.20\t    0.00\r\n"
      "19952.62\t    8.00\t  -90.00\r\n"
      "20000.00\t    2.12\t  135.00\r\n";
  EXPECT_EQ(ImpedanceExportText(curve), want);

  // One point: the header and exactly one row; an empty curve still writes its point 0.
  curve[1].Frequency = 0.0f;
  EXPECT_EQ(ImpedanceExportText(curve),
            "    Freq\t     Ohm\t   Phase\r\n  125.89\t    6.20\t    0.00\r\n");
  // Point 0 is written without looking at its frequency; the zero that ends the list counts only
  // from point 1 on.
  std::memset(curve, 0, sizeof curve);
  EXPECT_EQ(ImpedanceExportText(curve),
            "    Freq\t     Ohm\t   Phase\r\n    0.00\t    0.00\t    0.00\r\n");
}

TEST_F(FilesTest, ExportGoesToTheJobFolderUnderTheNameAsGiven) {
  EXPECT_EQ(ExportTextPath("JOB1", "TEST"), "data\\JOB1\\TEST.txt");
  // Padding spaces in a name stay in the path, before the extension.
  EXPECT_EQ(ExportTextPath("JOB1", "TEST    "), "data\\JOB1\\TEST    .txt");
  static ImpedanceCurve curve = {};
  curve[0] = {3.0f, 4.0f, 1000.0f};
  ASSERT_EQ(dos::MakeDirectory("data"), 0);
  ASSERT_EQ(dos::MakeDirectory("data\\JOB1"), 0);
  ASSERT_TRUE(WriteImpedanceExport("JOB1", "TEST", curve));
  Bytes b;
  ASSERT_TRUE(dos::ReadFile("DATA\\JOB1\\TEST.TXT", b));
  EXPECT_EQ(std::string(b.begin(), b.end()), ImpedanceExportText(curve));
  EXPECT_FALSE(WriteImpedanceExport("NOJOB", "TEST", curve)) << "no such job folder";
}

TEST_F(FilesTest, ParameterExportListsTheRecordAsStored) {
  static ImpedanceCurve curve = {};
  curve[0] = {6.2f, 0.0f, 10.0f};
  curve[1] = {0.0f, 60.0f, 40.0f};
  SpeakerRecord s = {};
  // The length of 15 includes the zero after the 14 characters, so the export writes that zero
  // too, and the expected text has to contain it.
  s.Manufacturer[0] = 15;
  std::memcpy(s.Manufacturer + 1, "SEAS          ", 15);
  s.Model[0] = 15;
  std::memcpy(s.Model + 1, "P17RCY        ", 15);
  s.Re = 6.2f;
  s.Fs = 40.0f;
  s.F1 = 28.27f;
  s.F2 = 56.6f;
  s.Zm = 60.0f;
  s.Diameter = 130.0f;
  s.Qms = 2.5f;
  s.Qes = 0.45f;
  s.Qts = 0.3814f;
  s.Bl = 5.9f;
  // The inductances are stored in henries and printed in millihenries: 0.00042 becomes 0.42, and
  // 0.000126 becomes 0.126, rounded to 0.13. The other values are printed in the unit they are
  // stored in.
  s.L1K = 0.00042f;
  s.L10K = 0.000126f;
  s.Mms = 12.3f;
  s.Vas = 1234.567f;
  s.dBSpl = 87.1f;
  s.Cms = -0.5f;
  s.AddedMass = 10.0f;
  s.FsMa = 33.3f;
  s.Rms = 99.0f;  // not exported, nor FsBox, BoxVolume, Cas, Sd, Z3dB
  s.FsBox = 99.0f;
  // The zeros are added as single characters, because a string literal converted to std::string
  // would end at the first one.
  std::string want = std::string("MANUFACTURER : SEAS          ") + '\0' +
                     "  MODEL : P17RCY        " + '\0' + "\r\n";
  // The comparison is exact to the byte, so spacing counts: this table's heading has a space after
  // Phase that the plain impedance export lacks, and the unit after Re has one that Zm's does not.
  want +=
      "\r\n"
      "IMPEDANCE\r\n"
      "    Freq\t     Ohm\t   Phase \r\n"
      "   10.00\t    6.20\t    0.00\r\n"
      "   40.00\t   60.00\t   90.00\r\n"
      "\r\n"
      "PARAMETERS\r\n"
      "\r\n"
      "Re   \t6.20\t[\xEA ]\r\n"
      "Fs   \t40.00\t[Hz]\r\n"
      "F1   \t28.27\t[Hz]\r\n"
      "F2   \t56.60\t[Hz]\r\n"
      "Zm   \t60.00\t[\xEA]\r\n"
      "D    \t130.00\t[mm]\r\n"
      "Qms  \t2.50\r\n"
      "Qes  \t0.45\r\n"
      "Qts  \t0.38\r\n"
      "Bl   \t5.90\t[N/A]\r\n"
      "L1K  \t0.42\t[mH]\r\n"
      "L10K \t0.13\t[mH]\r\n"
      "Ms   \t12.30\t[g]\r\n"
      "Vas  \t1234.57\t[l]\r\n"
      "dBSpl\t87.10\t[dB]\r\n"
      "Cms  \t-0.50\t[mm/N]\r\n"
      "Ma   \t10.00\t[g]\r\n"
      "FsMa \t33.30\t[Hz]\r\n";
  EXPECT_EQ(ParameterExportText(curve, s), want);
}

}  // namespace

namespace {

// Runs without the fixture, so it resets the global state itself.
TEST(CurveConditions, StampTakesTheSweepSettingsAndTheDate) {
  ResetImpedanceState();
  ImpSettings.ImpedanceMode = 1;
  ImpSettings.ReferenceResistance = 22.0f;
  StampCurveConditions(-4.5f, 51200);
  EXPECT_EQ(CurveConditions.Mode, 1);
  EXPECT_EQ(CurveConditions.ReferenceOhms, 22.0f);
  EXPECT_EQ(CurveConditions.LevelDb, -4.5f);
  EXPECT_EQ(CurveConditions.SampleRate, 51200);
  // The date comes from the clock, so only plausible ranges can be checked.
  EXPECT_GE(CurveConditions.Year, 2024);
  EXPECT_GE(CurveConditions.Month, 1);
  EXPECT_LE(CurveConditions.Month, 12);
  EXPECT_GE(CurveConditions.Day, 1);
  // A later change of the settings does not touch the stamp of the curve.
  ImpSettings.ImpedanceMode = 2;
  EXPECT_EQ(CurveConditions.Mode, 1);
}

}  // namespace
