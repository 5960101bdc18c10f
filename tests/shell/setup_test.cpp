/*
 * Checks how the setup record and the settling check travel between memory and disk, and what
 * startup takes from them. A test puts known values in the global Setup and ImpSettle, has
 * SaveSetup write them to its temporary directory or writes the bytes there itself, and then lets
 * LoadSetup or InitStartupDefaults read them back. These globals outlive a test, so memory is
 * wiped or changed before a load; otherwise a leftover could pass for loaded data.
 */
#include "shell/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "board/board_registers.h"
#include "impedance/impedance_settings.h"
#include "platform/dos.h"
#include "shell/launch.h"
#include "shell_fixture.h"
#include "state/run_state.h"

namespace {

using shell_test::ShellTest;

// Low byte first: 00 followed by C8 gives 0xC800, or 51200. The caller must make sure that at + 1
// lies inside the vector, as the indexing checks nothing.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
float F32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is made unsigned before its shift, since 0x80 or more moved up 24 places does not
  // fit a signed int. The bytes 00 00 C8 42 give 0x42C80000, which is 100.0f.
  uint32_t bits = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

class SetupFileTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::memset(&::Setup, 0, sizeof ::Setup);
    // SaveSetup writes the current board base into the record, so the base needs a known start.
    SetBoardBase(kPrimaryBoardBase);
    // In launch mode LoadSetup puts LaunchJob in place of the stored name, which would upset the
    // checks on the job.
    LaunchMode = false;
    LaunchJob[0] = '\0';
  }
};

// A first run writes the defaults; checked in the file's own bytes, so a field that moved or
// changed width shows here.
TEST_F(SetupFileTest, FirstRunSavesTheDefaultsAtTheirOffsets) {
  LoadSetup();
  SaveSetup();
  const std::vector<uint8_t> b = Contents(kSetupFileName);
  // Stops here on a wrong size, because the checks below index up to byte 538.
  ASSERT_EQ(b.size(), 539u);
  // A name is a length byte and then its text, so the 5 counts that byte too. A name starting with
  // a digit or A to F would be swallowed by the hex escape in front of it.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 5), std::string("\x04JOB1", 5));
  EXPECT_EQ(std::string(b.begin() + 256, b.begin() + 263), std::string("\x06SYSTEM", 7));
  struct Byte {
    size_t at;
    uint8_t value;
  };
  // These are the one-byte fields. With the 16-bit values at 515 and 533 and the floats at 518,
  // 522 and 528 they account for each byte from 512 to 538.
  for (const Byte& f :
       {Byte{512, 1}, Byte{513, 1}, Byte{514, 4}, Byte{517, 0}, Byte{526, 2}, Byte{527, 0},
        Byte{532, 0}, Byte{535, 1}, Byte{536, 0}, Byte{537, 0}, Byte{538, 0}})
    EXPECT_EQ(b[f.at], f.value) << "offset " << f.at;
  EXPECT_EQ(U16(b, 515), 51200);
  EXPECT_EQ(F32(b, 518), 100.0f);
  EXPECT_EQ(F32(b, 522), 100.0f);
  EXPECT_EQ(F32(b, 528), 10.0f);
  EXPECT_EQ(U16(b, 533), 0x300);
}

TEST_F(SetupFileTest, RoundTripKeepsEveryFieldButTheBoardBase) {
  SetDefaultSetup(::Setup);
  SetCountedText(::Setup.JobName, "WOOFERS");
  SetCountedText(::Setup.SystemName, "BENCH 2");
  ::Setup.FormFeed = 0;
  ::Setup.PrinterType = 3;
  ::Setup.PaletteNumber = 7;
  ::Setup.Acquisition.SampleRate = 6400;
  ::Setup.Acquisition.PressureMode = 1;
  ::Setup.Acquisition.SensitivityA = 94.5f;
  ::Setup.Acquisition.SensitivityB = -12.25f;
  ::Setup.Acquisition.SensitivityUnit = 0;
  ::Setup.Acquisition.MicCorrection = 1;
  ::Setup.Acquisition.ModeLevel = 110.0f;
  ::Setup.Acquisition.InputChannel = 3;
  ::Setup.PrinterPort = 2;
  ::Setup.SwitchPort = 2;
  ::Setup.SwitchModel = 1;
  ::Setup.SwitchOutput = 0xA5;
  ::Setup.BoardBase = 0x1234;
  // The record says 0x1234 and the board code says the secondary address, so the save shows which
  // of the two it stores.
  SetBoardBase(kSecondaryBoardBase);
  SaveSetup();
  SetupRecord saved;
  // Copied after the save, so it holds the base that SaveSetup put into the record.
  std::memcpy(&saved, &::Setup, sizeof saved);
  EXPECT_EQ(+saved.BoardBase, kSecondaryBoardBase) << "the save records where the board is";

  std::memset(&::Setup, 0, sizeof ::Setup);
  LoadSetup();
  EXPECT_EQ(std::memcmp(&::Setup, &saved, sizeof ::Setup), 0);
  EXPECT_EQ(+::Setup.Acquisition.SensitivityB, -12.25f);
  EXPECT_EQ(CountedTextLength(::Setup.JobName), 7);
}

// The settling check has a file of its own beside the setup: a new setup has it on, a setup from
// before it (varo.stp without settle.stp) keeps measuring by the fixed passes, and the file,
// once written, decides; a damaged one counts as none.
TEST_F(SetupFileTest, TheSettlingCheckIsOnForANewSetupOnly) {
  LoadSetup();
  EXPECT_EQ(ImpSettle.On, 1) << "a new setup";
  SaveSetup();
  const std::vector<uint8_t> b = Contents(kSettleFileName);
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 0, 0x90, 1, 0x6F, 0x12, 3, 0x3A}))
      << "On, a reserved 0, 400 periods, 0.0005";

  ImpSettle.On = 0;
  ImpSettle.PeriodLimit = 1000;
  SaveSetup();
  // Back to the values of a new setup, so that the limit of 1000 can only come from the file.
  ImpSettle = kNewSetupSettle;
  LoadSetup();
  EXPECT_EQ(ImpSettle.On, 0);
  EXPECT_EQ(ImpSettle.PeriodLimit, 1000);

  // Each damaged file departs from the good one in one respect: cut to 3 of its 8 bytes, a zero
  // tolerance, a zero limit, or an On that is neither 0 nor 1.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file
    uint8_t on;
  } cases[] = {{"a setup from before the check", {}, 0},
               {"a short file", {1, 0, 0x90}, 0},
               {"a tolerance of 0", {1, 0, 0x90, 1, 0, 0, 0, 0}, 0},
               {"a limit of 0", {1, 0, 0, 0, 0x6F, 0x12, 3, 0x3A}, 0},
               {"an On of 7", {7, 0, 0x90, 1, 0x6F, 0x12, 3, 0x3A}, 0},
               {"a good file", {1, 0, 0x90, 1, 0x6F, 0x12, 3, 0x3A}, 1}};
  for (const auto& c : cases) {
    // The result is dropped because after the case without a file there is nothing to delete.
    static_cast<void>(dos::DeleteFile(kSettleFileName));
    if (!c.bytes.empty()) {
      ASSERT_TRUE(
          dos::WriteFile(kSettleFileName, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
    }
    ImpSettle = kNewSetupSettle;
    LoadSetup();  // varo.stp is there
    EXPECT_EQ(ImpSettle.On, c.on) << c.what;
  }
  // The fixture does not reset ImpSettle, so it is put back to off for tests that run later in the
  // same process.
  ImpSettle = kSettleOff;
}

// A file cut short (a full disk, an old crash) would give zeros where it ends, a palette 0 and a
// rate of 0 Hz among them, and those would be saved back; the defaults serve better.
TEST_F(SetupFileTest, AShortFileLeavesTheDefaults) {
  SetupRecord defaults;
  // Both records start as zeros, so bytes that the defaults do not set still match in the
  // comparison of whole records.
  std::memset(&defaults, 0, sizeof defaults);
  SetDefaultSetup(defaults);
  // No bytes at all, an end inside the job name, and one byte less than the 539 of a record.
  for (size_t length : {size_t{0}, size_t{4}, size_t{538}}) {
    SCOPED_TRACE(length);
    // The filler is not zero, so bytes taken over from the short file would show against the
    // defaults.
    std::vector<uint8_t> head(length, 0x11);
    if (length > 0) head[0] = 3;
    ASSERT_TRUE(dos::WriteFile(kSetupFileName, head.data(), static_cast<uint32_t>(length)));
    std::memset(&::Setup, 0, sizeof ::Setup);
    LoadSetup();
    EXPECT_EQ(std::memcmp(&::Setup, &defaults, sizeof defaults), 0);
  }
  // A longer file is read as far as the record goes.
  std::vector<uint8_t> longer(600, 0);
  // Offset 514 is the palette number; the sample rate at 515 stays 0 and must not be replaced by a
  // default.
  longer[514] = 6;
  ASSERT_TRUE(dos::WriteFile(kSetupFileName, longer.data(), 600));
  LoadSetup();
  EXPECT_EQ(+::Setup.PaletteNumber, 6);
  EXPECT_EQ(+::Setup.Acquisition.SampleRate, 0) << "a whole record is used as it is";
}

TEST_F(SetupFileTest, ALaunchJobReplacesTheStoredJob) {
  SetDefaultSetup(::Setup);
  SetCountedText(::Setup.JobName, "OLDJOB");
  SaveSetup();
  // Set after the save, so the file still holds OLDJOB and the second load can bring it back.
  std::strcpy(LaunchJob, "NEWJOB");
  LaunchMode = true;
  LoadSetup();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(::Setup.JobName) + 1, ::Setup.JobName[0]),
            "NEWJOB");
  // Without launch mode the stored name stays.
  LaunchMode = false;
  LoadSetup();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(::Setup.JobName) + 1, ::Setup.JobName[0]),
            "OLDJOB");
}

TEST_F(SetupFileTest, StartupDefaultsAndTheModuleCopies) {
  SetDefaultSetup(::Setup);
  ::Setup.Acquisition.SampleRate = 6400;
  ::Setup.Acquisition.InputChannel = 1;
  // The changed rate and channel go to disk and memory is wiped, so InitStartupDefaults has to
  // load them.
  SaveSetup();
  std::memset(&::Setup, 0, sizeof ::Setup);
  std::strcpy(MeasurementTag, "xyz");
  GeneratorRunning = true;

  InitStartupDefaults();

  EXPECT_STREQ(ReleaseText, "VERSION 4.23");
  EXPECT_EQ(std::strlen(ReleaseText) + 1, 13u);
  EXPECT_STREQ(MeasurementTag, "mls");
  EXPECT_FALSE(GeneratorRunning);
  // Powers of ten for one step: 0.05 makes 20 steps to a decade, a ratio of about 1.122, and is
  // the one StepRatio starts with.
  const double exponents[] = {0.00625, 0.0125, 0.025, 0.05, 0.1, 0.15, 0.3};
  for (int i = 0; i < kFrequencyStepCount; ++i)
    EXPECT_FLOAT_EQ(FrequencyStepRatios[i], static_cast<float>(std::pow(10.0, exponents[i])));
  EXPECT_EQ(StepRatio, FrequencyStepRatios[3]);
  EXPECT_STREQ(ModuleNames[11].name, "NONAME");
  EXPECT_EQ(std::strlen(ModuleNames[0].comment), 48u);
  EXPECT_STREQ(ReferenceNames[1], "NONE");
  EXPECT_EQ(ModuleMode, 2);

  EXPECT_EQ(+::Setup.Acquisition.SampleRate, 6400);
  for (int i = 0; i < kModuleSettingsCount; ++i) {
    // The first six module records keep 51200 Hz whatever the setup says; the later ones take its
    // 6400. The input channel goes to all of them.
    EXPECT_EQ(+ModuleSettings[i].SampleRate, i < 6 ? 51200 : 6400) << "module record " << i;
    EXPECT_EQ(+ModuleSettings[i].InputChannel, 1) << "module record " << i;
  }
}

}  // namespace
