// The MLS windows' scratch file: it round-trips byte for byte; whatever is not whole and sound
// (another magic or version, a flipped bit, a short or long file, values no window would make)
// is refused; and the MLS window takes a sound one up on its first visit, ignores a damaged one
// and writes what it shows when it is left.
#include "modules/mls/mls_scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dsp/bytes.h"
#include "measurements/measurement_entries.h"
#include "modules/calibration/calibration_files.h"
#include "modules/mls/mls_session.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "toolkit/toolkit.h"

namespace {

MlsResult Measurement() {
  MlsResult r;
  r.sampleRate = 51200;
  r.inputRange = -2;
  r.levelDb = -9.5f;
  r.channel = 0;
  r.gateStartMs = 1.9f;
  r.gateEndMs = 6.3f;
  r.micCorrected = true;
  r.spl = true;
  r.sensitivityDb = 132.04f;
  r.impulse.assign(kImpulseLength, 0.0f);
  for (int t = 0; t < kImpulseLength; ++t) r.impulse[t] = std::sin(0.01f * t) / (1.0f + t);
  for (int i = 0; i < 40; ++i) {
    r.frequency.push_back(10.0f * std::pow(2.0f, i / 4.0f));
    r.response.push_back({0.5f - 0.01f * i, -0.02f * i});
  }
  return r;
}

MlsScratch Sample() {
  MlsScratch s;
  s.valid = true;
  s.result = Measurement();
  s.name = "SPK1M";
  s.comment = "woofer at one metre";
  s.impulse = true;
  s.over = true;
  s.levelDb = -9.5f;
  s.gateStartMs = 1.9f;
  s.gateEndMs = 6.3f;
  s.waterfall.stepMs = 0.1f;
  s.waterfall.sliceCount = 40;
  MlsResult overlay = Measurement();
  overlay.impulse.clear();
  overlay.spl = false;
  s.overlays = {overlay, overlay};
  return s;
}

// The bytes with their CRC made right again, so that only the change itself can be refused.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
  const uint32_t crc = Crc32(bytes.data(), bytes.size() - 4);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return bytes;
}

TEST(MlsScratch, RoundTripsByteForByte) {
  const MlsScratch s = Sample();
  const std::vector<uint8_t> bytes = EncodeMlsScratch(s);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VMSC");
  MlsScratch back;
  std::string why;
  ASSERT_TRUE(DecodeMlsScratch(bytes, back, why)) << why;
  EXPECT_TRUE(back.valid);
  EXPECT_EQ(back.result.impulse, s.result.impulse);
  EXPECT_EQ(back.result.frequency, s.result.frequency);
  EXPECT_TRUE(back.result.spl);
  EXPECT_FLOAT_EQ(back.result.sensitivityDb, 132.04f);
  EXPECT_EQ(back.name, "SPK1M");
  EXPECT_EQ(back.comment, "woofer at one metre");
  EXPECT_TRUE(back.impulse);
  EXPECT_FALSE(back.phase);
  EXPECT_TRUE(back.over);
  EXPECT_FLOAT_EQ(back.gateEndMs, 6.3f);
  EXPECT_EQ(back.waterfall.sliceCount, 40);
  ASSERT_EQ(back.overlays.size(), 2u);
  EXPECT_EQ(back.overlays[1].frequency, s.overlays[1].frequency);
  EXPECT_FALSE(back.overlays[1].spl);
  EXPECT_EQ(EncodeMlsScratch(back), bytes);

  MlsScratch empty;
  ASSERT_TRUE(DecodeMlsScratch(EncodeMlsScratch(empty), back, why)) << why;
  EXPECT_FALSE(back.valid);
  EXPECT_TRUE(back.overlays.empty());
}

TEST(MlsScratch, ADamagedFileIsRefused) {
  const std::vector<uint8_t> sound = EncodeMlsScratch(Sample());
  auto withValues = [](void (*change)(MlsScratch&)) {
    MlsScratch s = Sample();
    change(s);
    return EncodeMlsScratch(s);
  };
  std::vector<uint8_t> otherMagic = sound, flipped = sound, shortened = sound, otherVersion = sound,
                       longer = sound;
  otherMagic[1] = 'X';
  flipped[sound.size() / 2] ^= 0x10;
  shortened.resize(sound.size() - 1);
  otherVersion[4] = 7;
  otherVersion = Resealed(otherVersion);
  longer.insert(longer.end() - 4, 0);
  longer = Resealed(longer);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"another magic", otherMagic},
      {"a flipped bit", flipped},
      {"short", shortened},
      {"another version", otherVersion},
      {"a byte too many", longer},
      {"an overlay point at 0 Hz",
       withValues([](MlsScratch& s) { s.overlays[1].frequency.back() = 0.0f; })},
      {"no slices", withValues([](MlsScratch& s) { s.waterfall.sliceCount = 0; })},
      {"the gate shut before it opens", withValues([](MlsScratch& s) { s.gateEndMs = 1.0f; })},
      {"a level that is no number", withValues([](MlsScratch& s) { s.levelDb = NAN; })},
      {"a level above the generator's +12 dB",
       withValues([](MlsScratch& s) { s.levelDb = 12.1f; })},
      {"a level below its -63 dB", withValues([](MlsScratch& s) { s.levelDb = -63.1f; })},
      {"a measurement without its impulse",
       withValues([](MlsScratch& s) { s.result.impulse.resize(100); })},
  };
  for (const auto& c : cases) {
    MlsScratch back;
    back.name = "KEPT";
    std::string why;
    EXPECT_FALSE(DecodeMlsScratch(c.bytes, back, why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(back.name, "KEPT") << c.name;  // nothing of a refused file is taken
  }
}

// Whatever the level keys can set comes back.
TEST(MlsScratch, KeepsEveryLevelTheLevelKeysCanSet) {
  for (float level : {-63.0f, -6.0f, 6.1f, 12.0f}) {
    MlsScratch s = Sample();
    s.levelDb = level;
    MlsScratch back;
    std::string why;
    ASSERT_TRUE(DecodeMlsScratch(EncodeMlsScratch(s), back, why)) << level << ": " << why;
    EXPECT_EQ(back.levelDb, level);
  }
}

void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}
std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint16_t KeyToPress = 0;
void PressOnce() {
  if (KeyToPress == 0) return;
  toolkit::PushKey(KeyToPress);
  KeyToPress = 0;
}

// One visit of the MLS window in the scratch directory, left at once with Esc.
void VisitMlsWindow(const test_support::ScratchDir& dir) {
  platform::ResetPlatform();
  dos::SetProgramRoot(dir.Path().string());
  gfx::InitGraph();
  NoBoard = true;
  KeyToPress = platform::kKeyEsc;
  toolkit::SetIdleHook(PressOnce);
  MlsModule();
  toolkit::SetIdleHook(nullptr);
}

// The last measurement comes back after a restart (a new process: the file is read on the first
// visit of a run), and the window writes it out again when it is left.
TEST(MlsScratchFile, TheLastMeasurementComesBackAndIsWrittenOnLeaving) {
  test_support::ScratchDir dir;
  const std::vector<uint8_t> bytes = EncodeMlsScratch(Sample());
  WriteHostFile(dir.File(kMlsScratchName), bytes);
  ASSERT_FALSE(LastMlsValid);
  VisitMlsWindow(dir);
  ASSERT_TRUE(LastMlsValid);
  EXPECT_EQ(LastMlsResult.impulse, Sample().result.impulse);
  EXPECT_FLOAT_EQ(ModuleMlsSettings.gateStartMs, 1.9f);
  EXPECT_EQ(ModuleWaterfallSettings.sliceCount, 40);
  const std::vector<uint8_t> written = ReadHostFile(dir.File(kMlsScratchName));
  EXPECT_EQ(written, bytes);
}

TEST(MlsScratchFile, ADamagedFileIsIgnoredAndReplaced) {
  test_support::ScratchDir dir;
  std::vector<uint8_t> bytes = EncodeMlsScratch(Sample());
  bytes[100] ^= 0xFF;
  WriteHostFile(dir.File(kMlsScratchName), bytes);
  VisitMlsWindow(dir);
  EXPECT_FALSE(LastMlsValid);
  EXPECT_FLOAT_EQ(ModuleMlsSettings.gateStartMs, MlsSettings{}.gateStartMs);
  const std::vector<uint8_t> written = ReadHostFile(dir.File(kMlsScratchName));
  MlsScratch back;
  std::string why;
  ASSERT_TRUE(DecodeMlsScratch(written, back, why)) << why;
  EXPECT_FALSE(back.valid);
}

}  // namespace
