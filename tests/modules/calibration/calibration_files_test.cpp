/*
 * Checks the byte layout of the calibration files, what their decoders refuse, and how a loaded
 * sine calibration answers queries. SampleSine supplies valid data that the tests encode, spoil
 * and decode again. The later tests work on state shared by the whole program: the sine
 * calibration in use, the level tables and the program directory. They therefore set up what they
 * depend on before they load or query, and expect a refused load to leave no calibration in use.
 */
#include "modules/calibration/calibration_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "board/level_calibration.h"
#include "dsp/bytes.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace {

// The header's fields where other readers will look for them.
static_assert(offsetof(CalibrationFileHeader, version) == 4);
static_assert(offsetof(CalibrationFileHeader, sampleRate) == 6);
static_assert(offsetof(CalibrationFileHeader, recordCount) == 8);
static_assert(offsetof(CalibrationFileHeader, recordBytes) == 12);
static_assert(offsetof(CalibrationFileHeader, channelCount) == 14);
static_assert(offsetof(CalibrationFileHeader, inputRange) == 15);
static_assert(offsetof(CalibrationFileHeader, levelDb) == 16);
static_assert(offsetof(CalibrationFileHeader, levelTablesCrc) == 20);
// The checksum is the header's last field, so the records start at byte 28, the offset the tests
// below count from.
static_assert(offsetof(CalibrationFileHeader, dataCrc) == 24);

// A small sine calibration whose responses tell setting, channel and point apart.
SineCalibration SampleSine(int points = 5) {
  SineCalibration file;
  file.sampleRate = 51200;
  file.levelTablesCrc = 0x12345678;
  file.records.resize(points);
  for (int i = 0; i < points; ++i) {
    SineCalibrationPoint& p = file.records[i];
    // Each point is an octave above the last (100, 200, 400, 800, 1600 Hz), since the decoder
    // takes only rising frequencies.
    p.frequency = 100.0f * std::pow(2.0f, static_cast<float>(i));
    // Setting, channel and point each move their own decimal place of the real part: setting 3,
    // channel 1, point 2 gives 1.0312. A swapped index therefore shows up as a wrong value.
    for (int s = 0; s < kInputSettingCount; ++s)
      for (int c = 0; c < kCalibrationChannels; ++c)
        p.response[s][c] = {1.0f + 0.01f * s + 0.001f * c + 0.0001f * i, 0.001f * (i - s)};
  }
  return file;
}

// Reads four bytes, lowest first; at + 3 must lie inside the vector. The top byte is widened to
// unsigned before its shift, because a byte of 0x80 or more would otherwise run into the sign bit
// of an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(CalibrationFiles, SineLayoutIsHeaderThenPointsAndRoundTrips) {
  const SineCalibration file = SampleSine();
  const std::vector<uint8_t> bytes = EncodeSineCalibration(file);
  // A point takes 164 bytes: a 4-byte frequency, then 10 settings of 2 channels with an 8-byte
  // complex value each.
  ASSERT_EQ(bytes.size(), 28u + 5u * 164u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VSIN");
  EXPECT_EQ(bytes[4] | (bytes[5] << 8), kCalibrationLayoutVersion);
  // The rate is put together as an unsigned 16-bit number; 51200 would not fit a signed one.
  EXPECT_EQ(bytes[6] | (bytes[7] << 8), 51200);
  EXPECT_EQ(Le32(bytes, 8), 5u);
  EXPECT_EQ(bytes[12] | (bytes[13] << 8), 164);
  EXPECT_EQ(bytes[14], 2);
  EXPECT_EQ(static_cast<int8_t>(bytes[15]), kEverySetting);
  EXPECT_EQ(Le32(bytes, 20), 0x12345678u);
  EXPECT_EQ(Le32(bytes, 24), Crc32(bytes.data() + 28, bytes.size() - 28));
  // Point 1: its frequency, then setting 0 channel A's real part.
  float f, re;
  // Point 1 starts at byte 192 and its first response at 196. Copying the bytes out avoids reading
  // a float through a byte pointer.
  std::memcpy(&f, bytes.data() + 28 + 164, 4);
  std::memcpy(&re, bytes.data() + 28 + 164 + 4, 4);
  EXPECT_EQ(f, 200.0f);
  EXPECT_EQ(re, file.records[1].response[0][0].re);

  SineCalibration back;
  ASSERT_EQ(DecodeSineCalibration(bytes, back), CalibrationFileStatus::Ok);
  EXPECT_EQ(back.sampleRate, 51200);
  EXPECT_EQ(back.levelTablesCrc, 0x12345678u);
  ASSERT_EQ(back.records.size(), 5u);
  // Compared as bytes, so every float must come back to its last bit, not merely close.
  EXPECT_EQ(std::memcmp(back.records.data(), file.records.data(), 5 * sizeof(SineCalibrationPoint)),
            0);
  EXPECT_EQ(EncodeSineCalibration(back), bytes);
}

TEST(CalibrationFiles, MlsAndRtaLayoutsRoundTrip) {
  MlsCalibration mls;
  mls.sampleRate = 51200;
  mls.inputRange = 0;
  mls.levelDb = -6.0f;
  mls.levelTablesCrc = 7;
  mls.records.resize(100);
  // An impulse at sample 8 on both channels, with channel B slightly lower and never quite zero,
  // so that swapped channels or shifted records change the bytes.
  for (int t = 0; t < 100; ++t) mls.records[t] = {{t == 8 ? 1.0f : 0.0f, t == 8 ? 0.99f : 1e-5f}};
  const std::vector<uint8_t> mlsBytes = EncodeMlsCalibration(mls);
  ASSERT_EQ(mlsBytes.size(), 28u + 100u * 8u);
  EXPECT_EQ(std::string(mlsBytes.begin(), mlsBytes.begin() + 4), "VMLS");
  float level;
  std::memcpy(&level, mlsBytes.data() + 16, 4);
  EXPECT_EQ(level, -6.0f);
  MlsCalibration mlsBack;
  ASSERT_EQ(DecodeMlsCalibration(mlsBytes, mlsBack), CalibrationFileStatus::Ok);
  EXPECT_EQ(mlsBack.levelDb, -6.0f);
  EXPECT_EQ(mlsBack.inputRange, 0);
  // Encoding the decoded record again also covers the fields not compared one by one, such as the
  // rate and the level tables' checksum.
  EXPECT_EQ(EncodeMlsCalibration(mlsBack), mlsBytes);

  RtaCalibration rta;
  rta.sampleRate = 25600;
  // A negative range has to survive its single byte: -2 is stored as 0xFE, which is why the check
  // below reads it as signed.
  rta.inputRange = -2;
  rta.records = {{20.0f, 19.95f, {0.01f, -0.02f}}, {25.0f, 25.12f, {0.0f, -0.03f}}};
  const std::vector<uint8_t> rtaBytes = EncodeRtaCalibration(rta);
  // A band takes 16 bytes: its nominal and centre frequencies and one level for each channel.
  ASSERT_EQ(rtaBytes.size(), 28u + 2u * 16u);
  EXPECT_EQ(std::string(rtaBytes.begin(), rtaBytes.begin() + 4), "VRTA");
  EXPECT_EQ(static_cast<int8_t>(rtaBytes[15]), -2);
  RtaCalibration rtaBack;
  ASSERT_EQ(DecodeRtaCalibration(rtaBytes, rtaBack), CalibrationFileStatus::Ok);
  EXPECT_EQ(rtaBack.sampleRate, 25600);
  EXPECT_EQ(EncodeRtaCalibration(rtaBack), rtaBytes);
  // Each reader takes only its own kind.
  SineCalibration sine;
  EXPECT_EQ(DecodeSineCalibration(rtaBytes, sine), CalibrationFileStatus::Foreign);
  EXPECT_EQ(DecodeRtaCalibration(mlsBytes, rtaBack), CalibrationFileStatus::Foreign);
}

// Every way a file can be wrong is refused whole, with what was wrong.
TEST(CalibrationFiles, DamagedShortForeignAndOddFilesAreRefused) {
  const std::vector<uint8_t> good = EncodeSineCalibration(SampleSine());
  // Recomputes the checksum over the records and stores it in the header. Without this a spoiled
  // value would be reported as Damaged and never reach the checks on the values themselves. The
  // vector must hold at least the 28 header bytes.
  auto resealed = [](std::vector<uint8_t> b) {
    const uint32_t crc = Crc32(b.data() + 28, b.size() - 28);
    std::memcpy(b.data() + 24, &crc, 4);
    return b;
  };
  auto setFloat = [](std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  const struct {
    const char* what;
    // Takes the bytes by value, so each case spoils a fresh copy and the good file stays good for
    // the next.
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> spoil;
    CalibrationFileStatus expected;
  } cases[] = {
      {"empty", [](auto) { return std::vector<uint8_t>(); }, CalibrationFileStatus::Short},
      {"half a header",
       [](auto b) {
         b.resize(14);
         return b;
       },
       CalibrationFileStatus::Short},
      {"a point short",
       [](auto b) {
         // Cut by erasing: GCC's sanitizer build takes a resize by a difference for an overflow.
         b.erase(b.end() - 164, b.end());
         return b;
       },
       CalibrationFileStatus::Short},
      {"one byte short",
       [](auto b) {
         b.pop_back();
         return b;
       },
       CalibrationFileStatus::Short},
      {"a byte too many",
       [](auto b) {
         // The length must match the record count exactly: 849 bytes where the header promises 848
         // are refused too.
         b.push_back(0);
         return b;
       },
       CalibrationFileStatus::Long},
      {"another magic",
       [](auto b) {
         b[0] = 'X';
         return b;
       },
       CalibrationFileStatus::Foreign},
      {"lev.cal bytes", [](auto) { return std::vector<uint8_t>(352, 0x3F); },
       CalibrationFileStatus::Foreign},
      {"another version",
       [](auto b) {
         // The header lies outside the checksum, so this change needs no resealing and is still
         // told from damage.
         b[4] = 2;
         return b;
       },
       CalibrationFileStatus::OtherVersion},
      {"another record size",
       [](auto b) {
         // With 160-byte records the header would promise 828 bytes, fewer than the 848 present.
         // The answer is Foreign and not Long, so the record size is judged before the length.
         b[12] = 160;
         return b;
       },
       CalibrationFileStatus::Foreign},
      {"one channel",
       [](auto b) {
         b[14] = 1;
         return b;
       },
       CalibrationFileStatus::Foreign},
      {"a flipped bit in a response",
       [](auto b) {
         // Byte 396 is the lowest byte of an imaginary part in point 2 (setting 2, channel A). The
         // value stays finite and tiny, so only the checksum can notice the change.
         b[28 + 164 * 2 + 40] ^= 0x10;
         return b;
       },
       CalibrationFileStatus::Damaged},
      {"a changed frequency",
       [](auto b) {
         // Flipping this bit turns 100 Hz into 400 Hz, which also breaks the rising order. Damaged
         // is expected, so the checksum is tested before the values.
         b[28 + 3] ^= 0x01;
         return b;
       },
       CalibrationFileStatus::Damaged},
      {"no points",
       [&](auto b) {
         // The count is zeroed along with the cut, so length and checksum both agree and only the
         // lack of points is left to refuse.
         b.resize(28);
         std::memset(&b[8], 0, 4);
         return resealed(b);
       },
       CalibrationFileStatus::BadValues},
      {"frequencies out of order",
       [&](auto b) {
         setFloat(b, 28 + 164 * 2, 50.0f);
         return resealed(b);
       },
       CalibrationFileStatus::BadValues},
      {"a repeated frequency",
       [&](auto b) {
         // Equal to point 1's frequency: the order must be strictly rising, which keeps two
         // neighbouring points from spanning a zero interval.
         setFloat(b, 28 + 164 * 2, 200.0f);
         return resealed(b);
       },
       CalibrationFileStatus::BadValues},
      {"a NaN response",
       [&](auto b) {
         // Point 1, response 7 counting two channels to a setting: the real part of setting 3,
         // channel B.
         setFloat(b, 28 + 164 + 4 + 8 * 7, std::numeric_limits<float>::quiet_NaN());
         return resealed(b);
       },
       CalibrationFileStatus::BadValues},
      {"a dead channel",
       [&](auto b) {
         // Both parts must be zero for a dead channel. An imaginary part of zero alone is valid,
         // and SampleSine has one wherever point and setting are equal.
         setFloat(b, 28 + 164 * 3 + 4 + 8 * 5, 0.0f);
         setFloat(b, 28 + 164 * 3 + 4 + 8 * 5 + 4, 0.0f);
         return resealed(b);
       },
       CalibrationFileStatus::BadValues},
      {"an infinite level",
       [&](auto b) {
         // The level is a header field, so the checksum still holds without resealing and the
         // level needs a check of its own.
         setFloat(b, 16, std::numeric_limits<float>::infinity());
         return b;
       },
       CalibrationFileStatus::BadValues},
  };
  for (const auto& c : cases) {
    SineCalibration file;
    // A mark that the good file's 51200 would overwrite, which shows whether a refused decode
    // touched its output.
    file.sampleRate = 1;
    EXPECT_EQ(DecodeSineCalibration(c.spoil(good), file), c.expected) << c.what;
    EXPECT_EQ(file.sampleRate, 1) << c.what << ": a refused file filled the record";
  }
}

// What the analysis asks for: the response of one channel and setting at a frequency.
TEST(CalibrationFiles, ResponseIsExactOnTheGridLogLinearBetweenAndHeldBeyond) {
  platform::ResetPlatform();
  SineCalibration file = SampleSine(3);  // 100, 200, 400 Hz
  file.records[0].response[9][1] = {1.0f, 0.0f};
  file.records[1].response[9][1] = {2.0f, 1.0f};
  file.records[2].response[9][1] = {4.0f, -1.0f};
  UseSineCalibration(file);
  ASSERT_TRUE(SineCalibrationInUse());
  // Real and imaginary parts are interpolated separately. Half an octave above 100 Hz gives 1 +
  // 0.5 * (2 - 1) = 1.5 and 0 + 0.5 * (1 - 0) = 0.5; going by magnitude and phase would give a
  // real part near 1.455.
  const struct {
    float hz;
    float re, im;
  } cases[] = {{100.0f, 1.0f, 0.0f},     {200.0f, 2.0f, 1.0f},
               {400.0f, 4.0f, -1.0f},    {141.42136f, 1.5f, 0.5f},  // half way in log frequency
               {282.84271f, 3.0f, 0.0f}, {10.0f, 1.0f, 0.0f},  // below the grid: its first point
               {20000.0f, 4.0f, -1.0f}};                       // above: its last
  for (const auto& c : cases) {
    ComplexValue z;
    // The query takes channel before setting, the reverse of the record's
    // response[setting][channel].
    ASSERT_TRUE(SineCalibrationResponse(1, 9, c.hz, 51200, z)) << c.hz;
    EXPECT_NEAR(z.re, c.re, 1e-5) << c.hz;
    EXPECT_NEAR(z.im, c.im, 1e-5) << c.hz;
  }
  ComplexValue z{};
  EXPECT_TRUE(SineCalibrationResponse(0, 0, 100.0f, 51200, z));
  EXPECT_EQ(z.re, file.records[0].response[0][0].re) << "channel and setting are kept apart";
  EXPECT_FALSE(SineCalibrationResponse(0, 0, 100.0f, 25600, z)) << "measured at another rate";
  // Channel 2 and, below, setting kInputSettingCount are the first indices past the end; both are
  // refused, not held to the last one as frequencies are.
  EXPECT_FALSE(SineCalibrationResponse(2, 0, 100.0f, 51200, z));
  EXPECT_FALSE(SineCalibrationResponse(0, kInputSettingCount, 100.0f, 51200, z));
  ForgetSineCalibration();
  EXPECT_FALSE(SineCalibrationResponse(1, 9, 200.0f, 51200, z));
}

TEST(CalibrationFiles, InputSettingsOfBothLadders) {
  // Without the pad, range r is setting r + 4. With it, ranges above 0 give the same settings,
  // while 0 is setting 8 and everything below it 9. Ranges off the ladder are held at its end: 9
  // gives 7, and padded -9 gives 9.
  const struct {
    int16_t range;
    bool padded;
    int setting;
  } cases[] = {{-4, false, 0}, {0, false, 4}, {3, false, 7}, {1, true, 5},  {3, true, 7},
               {0, true, 8},   {-1, true, 9}, {-4, true, 9}, {9, false, 7}, {-9, true, 9}};
  for (const auto& c : cases)
    EXPECT_EQ(InputSettingIndex(c.range, c.padded), c.setting) << c.range << " " << c.padded;
}

// "sin.cal" from the program directory: refused when missing, damaged or measured through other
// level tables, and then nothing is in use.
TEST(CalibrationFiles, LoadingSinCalChecksTheLevelTablesInForce) {
  platform::ResetPlatform();
  const test_support::ScratchDir scratch;
  dos::SetProgramRoot(scratch.Path().string());
  ResetLevelTables();
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Missing);

  SineCalibration file = SampleSine();
  // The sample's own checksum is made up; the load accepts only that of the level tables in force,
  // so it is taken after they were reset.
  file.levelTablesCrc = LevelTablesCrc();
  std::vector<uint8_t> bytes = EncodeSineCalibration(file);
  ASSERT_TRUE(dos::WriteFile("sin.cal", bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Ok);
  EXPECT_TRUE(SineCalibrationInUse());

  // Other level tables: a lev.cal that says range 0 is 1 % more sensitive.
  InputRangeGains[4] = 1.01f;
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::OtherLevelTables);
  EXPECT_FALSE(SineCalibrationInUse());
  // The file was not touched, so restoring the tables is enough to load it again. That also puts a
  // calibration in use for the damaged load below to clear.
  ResetLevelTables();
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Ok);

  // Byte 40 lies in the first point's responses, and the checksum is left as it was.
  bytes[40] ^= 0xFF;
  ASSERT_TRUE(dos::WriteFile("sin.cal", bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Damaged);
  EXPECT_FALSE(SineCalibrationInUse()) << "a damaged file replaced the one in use";
}

// A 2 GB sin.cal (sparse, so it costs nothing on disk) is far beyond the longest sweep grid: it
// is refused at start-up without being read, so the program's memory does not grow by it.
TEST(CalibrationFiles, AFarTooLargeSinCalIsRefusedUnread) {
  platform::ResetPlatform();
  const test_support::ScratchDir scratch;
  dos::SetProgramRoot(scratch.Path().string());
  ResetLevelTables();
  // Creates an empty file and closes it at once, since resize_file needs one that exists.
  std::ofstream(scratch.Path() / "sin.cal");
  std::filesystem::resize_file(scratch.Path() / "sin.cal", 2'000'000'000);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  // The file reads as zeros without a signature, so decoding it would end in Foreign; Long shows
  // that the size was judged first.
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Long);
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is a peak, counted in kilobytes on Linux, so a buffer already freed would still
  // show. The limit is 100 MB, against almost 2 GB for reading the whole file.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes more resident";
  EXPECT_FALSE(SineCalibrationInUse());
}

}  // namespace
