/*
 * Checks how files are wrapped, written and read back, from bytes in memory to whole files on
 * disk. A framed file carries a mark, version, size and checksum ahead of its payload, and the
 * tests spoil these one by one to pin down which fault is reported first. The disk tests send such
 * bytes through the DOS layer, directly and through a codec's encode and decode functions. Module
 * files use a simpler layout, an eight-byte mark and a version with the body right behind, and
 * report failures as text that follows a file name. Impedance curves are checked as a plain run of
 * singles.
 */
#include "modules/files/file_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Version 3 is the newest this frame reads, so 1 to 3 are accepted, while 0 and 4 are refused.
constexpr FileFrame kTestFrame{"VTST", 3, "a test file"};
// The zero in the middle shows that the length comes from the size field and not from a string's
// end. The eight bytes are the 8 that the size messages below quote.
const Bytes kPayload = {'p', 'a', 'y', 0, 'l', 'o', 'a', 'd'};

// Writes low byte first, as the frame does. The four bytes from at must already exist, since
// nothing here grows the buffer.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The offsets used below follow from the field sizes: mark at 0, version at 4, size at 6, checksum
// at 10, payload at 14.
TEST(FileFrame, IsMagicVersionSizeAndChecksumBeforeThePayload) {
  const Bytes file = FramePayload(kTestFrame, kPayload);
  ASSERT_EQ(file.size(), kFrameHeaderSize + kPayload.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VTST");
  EXPECT_EQ(file[4] | file[5] << 8, 3);
  EXPECT_EQ(file[6] | file[7] << 8 | file[8] << 16 | file[9] << 24, 8);
  // The checksum covers the payload alone, not the header.
  const uint32_t crc = Crc32(kPayload.data(), kPayload.size());
  EXPECT_EQ(Bytes(file.begin() + 10, file.begin() + 14),
            (Bytes{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)}));
  EXPECT_EQ(Bytes(file.begin() + 14, file.end()), kPayload);

  Bytes payload;
  uint16_t version = 0;
  const FileCheck check = UnframePayload(kTestFrame, file, payload, &version);
  ASSERT_TRUE(check) << check.reason;
  EXPECT_EQ(payload, kPayload);
  EXPECT_EQ(version, 3);

  // An empty payload is a payload too.
  const Bytes empty = FramePayload(kTestFrame, {});
  ASSERT_EQ(empty.size(), kFrameHeaderSize);
  // Filled beforehand, so that finding it empty proves the call replaced it.
  payload = {1};
  EXPECT_TRUE(UnframePayload(kTestFrame, empty, payload));
  EXPECT_TRUE(payload.empty());
}

TEST(FileFrame, TakesEveryOlderVersion) {
  for (uint16_t older : {1, 2}) {
    Bytes file = FramePayload(kTestFrame, kPayload);
    // Patching the version leaves the file valid because the checksum does not cover the header.
    file[4] = static_cast<uint8_t>(older);
    Bytes payload;
    uint16_t version = 0;
    EXPECT_TRUE(UnframePayload(kTestFrame, file, payload, &version)) << older;
    EXPECT_EQ(version, older);
  }
}

// Each refusal names the first thing that is wrong, and leaves the payload as it was.
TEST(FileFrame, RefusesWhatIsNotWholeAndOurs) {
  // Faults are looked for in the order mark, version, size, checksum. Version bytes 3 and 1 read
  // as 3 + 256 = 259. Byte 16 lies in the payload and byte 12 in the stored checksum, and changing
  // either one gives the same mismatch.
  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
    const char* reason;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "not a test file (no VTST mark)"},
      {"three bytes", [](Bytes& b) { b.resize(3); }, "no VTST mark"},
      {"another mark", [](Bytes& b) { b[3] = 'X'; }, "no VTST mark"},
      {"no version", [](Bytes& b) { b.resize(5); }, "cut short in its header"},
      {"version 0", [](Bytes& b) { b[4] = 0; },
       "layout version 0; this program reads versions 1 to 3"},
      {"a newer version", [](Bytes& b) { b[4] = 4; }, "layout version 4"},
      {"a version far ahead", [](Bytes& b) { b[5] = 1; }, "layout version 259"},
      {"no size", [](Bytes& b) { b.resize(9); }, "cut short in its header"},
      {"no checksum", [](Bytes& b) { b.resize(13); }, "cut short in its header"},
      {"cut short", [](Bytes& b) { b.pop_back(); }, "7 bytes after its header; the header says 8"},
      {"a byte too many", [](Bytes& b) { b.push_back(0); }, "9 bytes after its header"},
      {"a size beyond the file", [](Bytes& b) { PutU32(b, 6, 0xFFFFFFFFu); }, "says 4294967295"},
      {"a flipped bit", [](Bytes& b) { b[16] ^= 0x08; }, "checksum does not match"},
      {"the checksum changed", [](Bytes& b) { b[12] ^= 0x01; }, "checksum does not match"},
      {"a mark check before all else",
       [](Bytes& b) {
         // Three faults at once, in mark, version and length; only the mark may be named.
         b[0] = 'X';
         b[4] = 9;
         b.pop_back();
       },
       "no VTST mark"},
      {"the version before the size",
       [](Bytes& b) {
         // The version is unknown and the last byte is gone; the version has to be named.
         b[4] = 9;
         b.pop_back();
       },
       "layout version 9"},
      {"the size before the checksum",
       [](Bytes& b) {
         // Both the payload and its length are wrong; the length has to be named.
         b[16] ^= 1;
         b.push_back(0);
       },
       "after its header"},
  };
  for (const auto& c : cases) {
    Bytes file = FramePayload(kTestFrame, kPayload);
    c.spoil(file);
    // Neither 42 nor 77 can come from the file, so finding them afterwards shows that a refusal
    // wrote to neither output.
    Bytes payload = {42};
    uint16_t version = 77;
    const FileCheck check = UnframePayload(kTestFrame, file, payload, &version);
    EXPECT_FALSE(check) << c.what;
    // The expected text may stand anywhere in the reason, so a case need quote only the part that
    // tells it apart.
    EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.what << ": " << check.reason;
    EXPECT_EQ(payload, Bytes{42}) << c.what;
    EXPECT_EQ(version, 77) << c.what;
  }
}

// Gives each test a scratch folder as the program root and resets the DOS layer before and after
// it.
class FileKitOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::SetProgramRoot(dir_.Path().string());
    dos::ResetDos();
  }
  // Runs before dir_ is destroyed, so the reset happens while the folder's owner still exists.
  void TearDown() override { dos::ResetDos(); }
  test_support::ScratchDir dir_;
};

TEST_F(FileKitOnDisk, WholeFilesGoAndComeBackOrSayWhyNot) {
  const Bytes file = FramePayload(kTestFrame, kPayload);
  ASSERT_TRUE(WriteFileBytes("A.TST", file));
  Bytes back;
  // Written in capitals and read in small letters: both names must reach the same file.
  ASSERT_TRUE(ReadFileBytes("a.tst", back));
  EXPECT_EQ(back, file);
  const FileCheck missing = ReadFileBytes("NONE.TST", back);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.reason, "cannot read NONE.TST");
  // A missing directory makes the write fail; it is not created on the way.
  EXPECT_FALSE(WriteFileBytes("NODIR\\A.TST", file));

  // Read and decoded, or encoded and written, through the codec's own functions.
  struct Data {
    Bytes payload;
  };
  Data data{kPayload};
  auto encode = [](const Data& d) { return FramePayload(kTestFrame, d.payload); };
  // Decoding passes the frame's own check result on, so a caller sees its reason unchanged.
  auto decode = [](const Bytes& b, Data& d) { return UnframePayload(kTestFrame, b, d.payload); };
  ASSERT_TRUE(EncodeAndWrite<Data>("B.TST", data, encode));
  Data read;
  EXPECT_TRUE(ReadAndDecode<Data>("B.TST", read, decode));
  EXPECT_EQ(read.payload, kPayload);
  // The file cannot be read, so the reason is the one ReadFileBytes gives, not one from the
  // decoder.
  EXPECT_EQ(ReadAndDecode<Data>("NONE.TST", read, decode).reason, "cannot read NONE.TST");
}

TEST(FileKitCurve, GoesAsSinglesPointByPointAndNeedsAllOfThem) {
  static ImpedanceCurve curve, back;
  // All these values are exact in single precision, so the curve can be compared byte for byte
  // after the round trip.
  for (int i = 0; i < kCurvePoints; ++i) curve[i] = {0.5f * i, -1.0f * i, 10.0f + i};
  ByteWriter w;
  PutCurve(w, curve);
  // Three singles take 12 bytes a point, and 6432 / 12 = 536 points.
  ASSERT_EQ(w.Size(), 6432u);
  float f;
  // Point 7 starts at 12 * 7 = 84 and its third single 8 bytes later, at 92. Its value is 10 + 7 =
  // 17.
  std::memcpy(&f, w.Bytes().data() + 12 * 7 + 8, 4);
  EXPECT_EQ(f, 17.0f) << "point 7's frequency after its Re and Im";
  ByteReader r(w.Bytes());
  ASSERT_TRUE(GetCurve(r, back));
  EXPECT_EQ(std::memcmp(curve, back, sizeof curve), 0);

  // One byte less leaves the last single incomplete. The read has to fail, and the reader has to
  // remember that it did.
  const Bytes shortCurve(w.Bytes().begin(), w.Bytes().end() - 1);
  ByteReader s(shortCurve);
  EXPECT_FALSE(GetCurve(s, back));
  EXPECT_FALSE(s.ok());
}

TEST_F(FileKitOnDisk, ModuleFilesCheckTheirMarkAndVersion) {
  // Eight characters with no closing zero, so the mark has to be compared by length and not as a
  // string.
  constexpr char kMagic[8] = {'V', 'A', 'R', 'O', 'T', 'S', 'T', 0x1A};
  ByteWriter out = StartModuleFile(kMagic, 2);
  out.U8(0x5A);
  ASSERT_TRUE(WriteModuleFile("M.TST", out));
  Bytes bytes;
  size_t at = 0;
  std::string why;
  uint16_t version = 0;
  ASSERT_TRUE(OpenModuleFile("M.TST", kMagic, 2, "a test file", bytes, at, why, &version)) << why;
  // Eight bytes of mark and two of version put the body at 10; the single byte written there makes
  // 11 in all.
  EXPECT_EQ(at, 10u);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(bytes.size(), 11u);
  EXPECT_EQ(bytes[at], 0x5A);

  // The number passed is the newest version the caller reads, so a file of version 2 is refused
  // when it is 1.
  EXPECT_FALSE(OpenModuleFile("M.TST", kMagic, 1, "a test file", bytes, at, why));
  EXPECT_EQ(why, "has a version this program does not read");
  constexpr char kOther[8] = {'V', 'A', 'R', 'O', 'F', 'F', 'T', 0x1A};
  EXPECT_FALSE(OpenModuleFile("M.TST", kOther, 2, "a spectrum file", bytes, at, why));
  EXPECT_EQ(why, "is not a spectrum file");
  EXPECT_FALSE(OpenModuleFile("NONE.TST", kMagic, 2, "a test file", bytes, at, why));
  EXPECT_EQ(why, "cannot be read");
  // A whole header with the right mark but version 0, which is refused like one that is too new.
  const Bytes versionZero = {'V', 'A', 'R', 'O', 'T', 'S', 'T', 0x1A, 0, 0};
  ASSERT_TRUE(WriteFileBytes("Z.TST", versionZero));
  EXPECT_FALSE(OpenModuleFile("Z.TST", kMagic, 2, "a test file", bytes, at, why));
  EXPECT_EQ(why, "has a version this program does not read");
  // The file ends right after its mark. With no version to read, it is refused for its version and
  // not for its mark.
  const Bytes markOnly(kMagic, kMagic + 8);
  ASSERT_TRUE(WriteFileBytes("S.TST", markOnly));
  EXPECT_FALSE(OpenModuleFile("S.TST", kMagic, 2, "a test file", bytes, at, why));
  EXPECT_EQ(why, "has a version this program does not read");
}

}  // namespace
