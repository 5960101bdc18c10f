// The sound card's record beside each loopback file: its bytes, the fit it decides when sin.cal
// loads, and a sweep's start on a card whose settings changed since.
#include "modules/calibration/card_calibration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/level_calibration.h"
#include "board/sine_engine.h"
#include "dsp/bytes.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_sweep.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace {

// The expected bytes and messages below spell these values out, so changing one means changing
// them too.
const CardSettings kJig = {"jig", 48000, 256};

// The card the start-up code would have connected, if any.
CardSettings Card;
// The hook's answer: true puts a test on a sound card, false on the board's own analogue side.
bool OnCard = false;
// Reads both globals at the moment of the call, so a test can change Card or OnCard after the hook
// is installed. The settings are filled in even when the answer is false, so only the return value
// says whether a card is there.
bool TheCard(CardSettings& settings) {
  settings = Card;
  return OnCard;
}

// Each test starts on the board's side, in a scratch folder, with no sine calibration loaded.
// Inside the tests the plain name CardRecord means this fixture, so the record type has to be
// written ::CardRecord.
class CardRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    // Plain names such as sin.cal then resolve inside the scratch folder.
    dos::SetProgramRoot(dir_.Path().string());
    ResetLevelTables();
    ForgetSineCalibration();
    OnCard = false;
    Card = kJig;
    CardSettingsHook = TheCard;
  }
  void TearDown() override {
    // The hook is a global that outlives the fixture. Left in place, it would go on answering from
    // Card in whatever test runs next.
    CardSettingsHook = nullptr;
    ForgetSineCalibration();
  }
  // A sin.cal of two points through the tables in force, on disk; its bytes.
  std::vector<uint8_t> WriteSinCal(float gain = 1.0f) {
    SineCalibration file;
    file.sampleRate = 51200;
    // Taken from the tables as they stand at this call, which is why SetUp resets them first.
    file.levelTablesCrc = LevelTablesCrc();
    for (float hz : {100.0f, 1000.0f}) {
      SineCalibrationPoint p{};
      p.frequency = hz;
      // Every input setting and channel gets the same real response. Another gain therefore gives
      // a file with other bytes, which a record of the earlier one no longer matches.
      for (auto& setting : p.response)
        for (ComplexValue& z : setting) z = {gain, 0.0f};
      file.records.push_back(p);
    }
    const std::vector<uint8_t> bytes = EncodeSineCalibration(file);
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return the bytes.
    EXPECT_TRUE(dos::WriteFile("sin.cal", bytes.data(), uint32_t(bytes.size())));
    return bytes;
  }
  // The record is tied to a sin.cal only by the checksum of the bytes passed in. Passing other
  // bytes makes a record that belongs to some other file.
  void WriteRecord(const CardSettings& settings, const std::vector<uint8_t>& sine) {
    const std::vector<uint8_t> bytes =
        EncodeCardRecord({settings, Crc32(sine.data(), sine.size())});
    ASSERT_TRUE(dos::WriteFile(kCardRecordName, bytes.data(), uint32_t(bytes.size())));
  }
  test_support::ScratchDir dir_;
};

TEST_F(CardRecord, ItsBytesAreTheFramedFieldsAndComeBackWhole) {
  // The four bytes of the checksum all differ, so a wrong byte order would show.
  const ::CardRecord record = {kJig, 0xA1B2C3D4};
  const std::vector<uint8_t> bytes = EncodeCardRecord(record);
  // The frame's header takes 14 bytes: mark 4, version 2, size 4, checksum 4.
  ASSERT_EQ(bytes.size(), 14 + kCardRecordBytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VCRD");
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 1);
  // Reads only the low half of the four-byte size, which is enough for a payload this small.
  EXPECT_EQ(bytes[6] | bytes[7] << 8, int(kCardRecordBytes));
  // Numbers go low byte first: the checksum, then 48000 = 0xBB80 as 80 BB 00 00, then 256 = 0x100
  // as 00 01 00 00. The name starts at payload offset 12 and ends with a zero.
  const std::vector<uint8_t> expected = {0xD4, 0xC3, 0xB2, 0xA1, 0x80, 0xBB, 0,   0,
                                         0,    1,    0,    0,    'j',  'i',  'g', 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 14, bytes.begin() + 30), expected);
  ::CardRecord back;
  ASSERT_TRUE(DecodeCardRecord(bytes, back));
  EXPECT_EQ(back.settings, kJig);
  EXPECT_EQ(back.sineCalibrationCrc, 0xA1B2C3D4u);

  std::vector<uint8_t> damaged = bytes;
  // Byte 20 is payload offset 6, inside the sample rate. The header stays intact, so only the
  // checksum can notice the change.
  damaged[20] ^= 1;
  EXPECT_EQ(DecodeCardRecord(damaged, back).reason, "checksum does not match: the file is damaged");
  // A name that fills its field to the last byte has no end.
  std::vector<uint8_t> payload(bytes.begin() + 14, bytes.end());
  std::fill(payload.begin() + 12, payload.end(), uint8_t('x'));
  // Framing the altered payload again gives it a matching size and checksum, so the refusal has to
  // come from decoding the record itself.
  const FileFrame frame = {"VCRD", 1, "a sound-card record"};
  EXPECT_FALSE(DecodeCardRecord(FramePayload(frame, payload), back));
  // Now the payload is also one byte short of kCardRecordBytes, though its frame still agrees with
  // it.
  payload.pop_back();
  EXPECT_FALSE(DecodeCardRecord(FramePayload(frame, payload), back));
}

// Which sin.cal fits which analogue side, as LoadSineCalibration finds it.
TEST_F(CardRecord, ASinCalFitsOnlyTheAnalogueSideItWasMeasuredOn) {
  // Each copy differs from kJig in a single field, so each case shows that this field alone is
  // enough to refuse the file.
  CardSettings otherCycle = kJig, otherDevice = kJig, otherRate = kJig;
  otherCycle.cycleFrames = 512;
  otherDevice.device = "system";
  otherRate.sampleRate = 44100;
  const struct {
    const char* what;
    bool onCard;
    const CardSettings* record;  // nullptr: none
    // The record then holds the checksum of two unrelated bytes, as one left over from an earlier
    // calibration would. It counts as no record: the file fits the board and is refused on a card.
    bool recordOfOtherBytes;
    CalibrationFileStatus status;
    // Only the start of the message has to match, so a case may stop once the differing setting
    // has been named.
    const char* reason;
  } cases[] = {
      {"the board's own, no record", false, nullptr, false, CalibrationFileStatus::Ok, ""},
      {"the board's own, an old card's record", false, &kJig, true, CalibrationFileStatus::Ok, ""},
      {"a card's, on the board", false, &kJig, false, CalibrationFileStatus::OtherCard,
       "sin.cal was measured on sound card 'jig', 48000 Hz, 256-frame cycles, not on the board's "
       "own analogue side"},
      {"the board's, on a card", true, nullptr, false, CalibrationFileStatus::OtherCard,
       "sin.cal was not measured on a sound card (no sincard.cal belongs to it)"},
      {"an old card's record", true, &kJig, true, CalibrationFileStatus::OtherCard,
       "sin.cal was not measured on a sound card (no sincard.cal belongs to it)"},
      {"this card's", true, &kJig, false, CalibrationFileStatus::Ok, ""},
      {"another cycle", true, &otherCycle, false, CalibrationFileStatus::OtherCard,
       "sin.cal was measured on 'jig', 48000 Hz, 512-frame cycles; the card runs 'jig', 48000 Hz, "
       "256-frame cycles"},
      {"another card", true, &otherDevice, false, CalibrationFileStatus::OtherCard,
       "sin.cal was measured on 'system', 48000 Hz, 256-frame cycles; the card runs 'jig'"},
      {"another rate", true, &otherRate, false, CalibrationFileStatus::OtherCard,
       "sin.cal was measured on 'jig', 44100 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The record of the previous case would otherwise still be there for a case that wants none.
    dos::DeleteFile(kCardRecordName);
    const std::vector<uint8_t> sine = WriteSinCal();
    if (c.record) WriteRecord(*c.record, c.recordOfOtherBytes ? std::vector<uint8_t>{1, 2} : sine);
    OnCard = c.onCard;
    // The load comes first, since the two checks after it look at the state and the reason it
    // leaves behind.
    EXPECT_EQ(LoadSineCalibration(), c.status);
    EXPECT_EQ(SineCalibrationInUse(), c.status == CalibrationFileStatus::Ok);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with the expected text.
    EXPECT_EQ(CardCalibrationReason().rfind(c.reason, 0), 0u) << CardCalibrationReason();
  }
}

// One call does both jobs: with a card connected it writes the record for the given bytes, without
// one it deletes the record that is there.
TEST_F(CardRecord, TheSequenceWritesTheRecordOnACardAndDropsItOnTheBoard) {
  OnCard = true;
  const std::vector<uint8_t> sine = WriteSinCal();
  ASSERT_TRUE(RecordCalibrationCard("sin.cal", sine));
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Ok);
  // Calibrated again on the board's own side: the card's record goes, sin.cal fits the board.
  OnCard = false;
  // The gain of 2 changes the file's bytes, so the old record would not match them even if it
  // stayed. The check that it is gone is therefore made on the disk.
  const std::vector<uint8_t> again = WriteSinCal(2.0f);
  ASSERT_TRUE(RecordCalibrationCard("sin.cal", again));
  EXPECT_FALSE(dos::FileExists(kCardRecordName));
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::Ok);
  std::vector<uint8_t> onDisk;
  ASSERT_TRUE(dos::ReadFile("sin.cal", onDisk));
  EXPECT_EQ(onDisk, again) << "sin.cal keeps the bytes the sequence wrote";
}

// Each loopback file keeps a record of its own, so that one calibrated again on other settings
// does not make the others look measured on them.
TEST_F(CardRecord, EachLoopbackFileHasARecordThatFollowsTheCard) {
  const struct {
    const char* file;
    const char* record;
  } files[] = {{"sin.cal", "sincard.cal"}, {"mls1.cal", "mlscard.cal"}, {"rta.cal", "rtacard.cal"}};
  // Any bytes will do, because the fit is judged from the checksum of what is passed in. The
  // calibration files themselves are not written here.
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    EXPECT_STREQ(CardRecordNameFor(f.file), f.record);
    OnCard = true;
    // The previous round left a 512-frame cycle in Card.
    Card = kJig;
    ASSERT_TRUE(RecordCalibrationCard(f.file, bytes));
    EXPECT_TRUE(dos::FileExists(f.record));
    std::string reason;
    EXPECT_TRUE(CalibrationFitsCard(f.file, bytes, reason)) << reason;
    // A record whose checksum differs is reported in the same words as a missing one.
    EXPECT_FALSE(CalibrationFitsCard(f.file, {1, 2, 3}, reason)) << "a record of other bytes";
    EXPECT_EQ(reason, std::string(f.file) + " was not measured on a sound card (no " + f.record +
                          " belongs to it)");
    // The record on disk still says 256 frames, so the message has to quote the record first and
    // the running card second.
    Card.cycleFrames = 512;
    EXPECT_FALSE(CalibrationFitsCard(f.file, bytes, reason));
    EXPECT_EQ(reason, std::string(f.file) +
                          " was measured on 'jig', 48000 Hz, 256-frame cycles; the card runs "
                          "'jig', 48000 Hz, 512-frame cycles");
    OnCard = false;
    EXPECT_FALSE(CalibrationFitsCard(f.file, bytes, reason)) << "a card's file on the board";
    // Recording the same bytes again with no card drops the record, and the file that was just
    // refused now fits the board.
    ASSERT_TRUE(RecordCalibrationCard(f.file, bytes));
    EXPECT_FALSE(dos::FileExists(f.record));
    EXPECT_TRUE(CalibrationFitsCard(f.file, bytes, reason)) << reason;
  }
  EXPECT_EQ(CardRecordNameFor("lev.cal"), nullptr) << "the levels are the board's own";
}

// Covers a card whose settings change after sin.cal was loaded. Nothing is loaded again, so
// CardAllowsSweep has to compare the settings itself at the start of a sweep.
TEST_F(CardRecord, ASweepOnACardWhoseCycleChangedGivesTheCalibrationUp) {
  OnCard = true;
  WriteRecord(kJig, WriteSinCal());
  ASSERT_EQ(LoadSineCalibration(), CalibrationFileStatus::Ok);
  EXPECT_TRUE(CardAllowsSweep(true));
  EXPECT_TRUE(SineCalibrationInUse());

  Card.cycleFrames = 512;
  // The argument says whether the sweep needs the sine calibration. Without that need the sweep is
  // allowed, but the call still takes the unfitting calibration out of use.
  EXPECT_TRUE(CardAllowsSweep(false)) << "the ratio modes go on without it";
  EXPECT_FALSE(SineCalibrationInUse());
  EXPECT_NE(CardCalibrationReason().find("the card runs 'jig', 48000 Hz, 512-frame cycles"),
            std::string::npos)
      << CardCalibrationReason();
  EXPECT_FALSE(CardAllowsSweep(true));
  // Stops the test here if there is no report, since the next line reads through the pointer.
  ASSERT_NE(SweepStopReport(), nullptr);
  EXPECT_STREQ(SweepStopReport()->cause, kInternalNeedsCalibration);

  // The emulated board asks nothing of a sweep.
  OnCard = false;
  // Allowed even though the calibration was given up above and has not been loaded again.
  EXPECT_TRUE(CardAllowsSweep(true));
}

}  // namespace
