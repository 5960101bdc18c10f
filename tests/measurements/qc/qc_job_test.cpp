// The job file and its tolerance table: the keyword table, every value a job sets, every
// error with its file and line, and the job's folder as the home of its files.
#include "measurements/qc/qc_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "qc_fixture.h"

namespace {

using namespace qc_test;

// The counts pin the table: 26 + 6 + 32 + 21 = 85. A new keyword has to raise both the total and
// the count of its type.
TEST(QcKeywords, TableHoldsEachKeywordOnceWithItsType) {
  std::set<std::string> names;
  int perType[4] = {};
  for (const QcKeyword& k : kQcKeywords) {
    // insert reports false in second when the name is already there, which is how a duplicate is
    // found.
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    // ASSERT and not EXPECT, because the type is the index into the four counters on the next
    // line.
    ASSERT_LE(k.type, 3) << k.name;
    ++perType[k.type];
    EXPECT_LE(std::string(k.name).size(), 15u);
  }
  EXPECT_EQ(names.size(), 85u);
  EXPECT_EQ(perType[0], 26);  // QCSERIAL, QCRUBBUZZ and QCPOLARITY among them
  EXPECT_EQ(perType[1], 6);
  EXPECT_EQ(perType[2], 32);  // the rub-and-buzz test's five
  EXPECT_EQ(perType[3], 21);  // QCDATABASE among them
  // The FFT and MLS keywords belong to tests outside this system.
  for (const QcKeyword& k : kQcKeywords) {
    // rfind with position 0 can match at the very start alone, so this asks whether the name
    // begins with the prefix.
    if (std::string(k.name).rfind("FFT", 0) == 0 || std::string(k.name).rfind("MLS", 0) == 0) {
      EXPECT_FALSE(k.used) << k.name;
    }
  }
}

// Keywords of the FFT and MLS tests are no errors in a job: they are set aside in notUsed, in the
// order of the file, and the rest is read as usual.
TEST_F(QcFiles, GoodJobReadsEveryValueAndItsFiles) {
  QcJob job;
  const auto problems =
      ParseQcJob(GoodJob("FFTAUTOSAVE = yes\nMLSIN = -10\nIMPSAVENAME = wf\nDELAY = 250\n"),
                 "LINE.STP", "", job);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_FLOAT_EQ(job.reDc, 6.2f);
  EXPECT_FLOAT_EQ(job.fsLower, 35.0f);
  EXPECT_FLOAT_EQ(job.qUpper, 0.42f);
  // The job says 24 points per octave; what is kept is the place in the list 3, 6, 12, 24, 48,
  // counted from 0.
  EXPECT_EQ(job.resolution, 3);
  // Quotes keep the blanks around a message. Without them, as in the next check, the value ends
  // before the semicolon's comment and is trimmed.
  EXPECT_EQ(job.messageOnGood, "  GOOD  ");
  EXPECT_EQ(job.messageOnBad, "REJECT");
  // The name was given as wf and is kept in capitals.
  EXPECT_EQ(job.saveName, "WF");
  EXPECT_EQ(job.delayMs, 250);
  EXPECT_EQ(job.notUsed, (std::vector<std::string>{"FFTAUTOSAVE", "MLSIN"}));
  EXPECT_FALSE(job.absoluteLimits);
  ASSERT_EQ(job.tolerances.size(), 5u);
  EXPECT_FLOAT_EQ(job.tolerances[3].Frequency, 200.0f);
  EXPECT_FLOAT_EQ(job.tolerances[3].Lower, -1.5f);
  // Shows that the reference curve itself was loaded and not just its name kept.
  EXPECT_GT(job.reference[0].Frequency, 0.0f);
  EXPECT_FALSE(job.rubBuzz.on) << "without QCRUBBUZZ the line runs no rub-and-buzz check";
}

// The six keywords follow the good job's own lines. notUsed must stay empty, which tells keywords
// that are acted on from those merely accepted.
TEST_F(QcFiles, TheRubAndBuzzCheckTakesItsKeywords) {
  QcJob job;
  const auto problems = ParseQcJob(GoodJob("QCRUBBUZZ = YES\nQCRBSTART = 30\nQCRBSTOP = 300\n"
                                           "QCRBLEVEL = -6\nQCRBUPPER = 2.5\nQCRBCREST = 4\n"),
                                   "LINE.STP", "", job);
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(job.rubBuzz.on);
  EXPECT_FLOAT_EQ(job.rubBuzz.startHz, 30.0f);
  EXPECT_FLOAT_EQ(job.rubBuzz.stopHz, 300.0f);
  EXPECT_FLOAT_EQ(job.rubBuzz.levelDb, -6.0f);
  EXPECT_FLOAT_EQ(job.rubBuzz.upperPercent, 2.5f);
  EXPECT_FLOAT_EQ(job.rubBuzz.crestUpper, 4.0f);
  EXPECT_TRUE(job.notUsed.empty());
}

// One faulty job with the first problem it must give. The text is a whole job file, and the limits
// replace the tolerance table on disk.
struct JobError {
  const char* what;
  std::string text;
  std::string limits;  // "" keeps the good table
  const char* message;
};

TEST_F(QcFiles, EveryErrorGivesItsFileAndLine) {
  const std::string tail = GoodJob().substr(GoodJob().find('\n') + 1);
  // A problem in a line is reported as file:line, with comment lines counted, and one of the whole
  // file by the file's name alone. Faults in the table carry the table's name, not the job's.
  const JobError cases[] = {
      {"unknown keyword", "; x\nIMPFOO = 3\n" + tail, "", "LINE.STP:2: unknown keyword 'IMPFOO'"},
      {"no equals sign", "IMPREDC 6.2\n" + tail, "",
       "LINE.STP:1: 'IMPREDC 6.2' is not KEYWORD = value"},
      {"bad yes/no", "IMPAUTOSAVE = maybe\n" + tail, "",
       "LINE.STP:1: IMPAUTOSAVE wants YES or NO, not 'maybe'"},
      {"bad whole number", "DELAY = 1.5\n" + tail, "",
       "LINE.STP:1: DELAY wants a whole number, not '1.5'"},
      {"bad number", tail + "SINUS = abc\n", "", "LINE.STP:13: SINUS wants a number, not 'abc'"},
      {"given twice", tail + "IMPREDC = 6.0\n", "", "LINE.STP:13: IMPREDC is given twice"},
      {"unbalanced quote", tail + "TITLE = \"LINE 3\n", "",
       "LINE.STP:13: TITLE: unbalanced double quote in '\"LINE 3'"},
      {"resolution value", "RESOLUTION = 10\n" + tail.substr(0, tail.find("RESOLUTION")), "",
       "LINE.STP:1: RESOLUTION wants 3, 6, 12, 24 or 48 (points per octave), not '10'"},
      {"negative Re", "IMPREDC = -1\n" + tail.substr(tail.find("IMPFSLOWER")), "",
       "LINE.STP:1: IMPREDC wants a positive number, not '-1'"},
      {"start range", tail.substr(0, tail.find("START")) + "START = 5\n", "",
       "LINE.STP:8: START wants 10 to 20000 Hz, not '5'"},
      {"rub and buzz start", tail + "QCRBSTART = 5\n", "",
       "LINE.STP:13: QCRBSTART wants 10 to 20000 Hz, not '5'"},
      {"rub and buzz level", tail + "QCRBLEVEL = 9\n", "",
       "LINE.STP:13: QCRBLEVEL wants -63 to +6 dB, not '9'"},
      {"rub and buzz limit", tail + "QCRBUPPER = 0\n", "",
       "LINE.STP:13: QCRBUPPER wants a positive number, not '0'"},
      {"rub and buzz yes/no", tail + "QCRUBBUZZ = loud\n", "",
       "LINE.STP:13: QCRUBBUZZ wants YES or NO, not 'loud'"},
      {"save name", tail + "IMPSAVENAME = TOOLONG\n", "",
       "LINE.STP:13: IMPSAVENAME wants 1 to 4 letters or digits, not 'TOOLONG'"},
      {"missing reference file",
       "IMPREFCURVE = NONE.IMP\n" + tail.substr(tail.find("IMPREFLIMITS")), "",
       "LINE.STP:1: the reference curve 'NONE.IMP' cannot be loaded: cannot read NONE.IMP"},
      {"reference not given", tail.substr(tail.find("IMPREFLIMITS")), "",
       "LINE.STP: IMPREFCURVE, the reference curve, is missing"},
      {"limits file missing",
       "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = NONE.LIM\n" + tail.substr(tail.find("IMPREDC")), "",
       "LINE.STP:2: the tolerance table 'NONE.LIM' cannot be read"},
      {"limits kind", tail, "15 1 -1\n30 1 -1\n",
       "WOOFER.LIM:1: the first setting must be ABSOLUTE or RELATIVE"},
      {"limits row", tail, "RELATIVE\n15 1 -1\n30 x -1\n",
       "WOOFER.LIM:3: '30 x -1' is not FREQUENCY UPPER LOWER"},
      {"limits not rising", tail, "ABSOLUTE\n; rows\n30 9 5\n30 9 5\n",
       "WOOFER.LIM:4: frequency 30 does not rise above the row before"},
      {"limits upside down", tail, "ABSOLUTE\n30 5 9\n60 9 5\n",
       "WOOFER.LIM:2: the upper limit lies below the lower one"},
      {"limits one row", tail, "ABSOLUTE\n30 9 5\n",
       "WOOFER.LIM: a tolerance table needs at least two rows"},
  };
  for (const JobError& c : cases) {
    // The table is written afresh for each case, since the case before may have left a broken one
    // in the shared folder.
    WriteText(dir_, "WOOFER.LIM", c.limits.empty() ? kLimits : c.limits);
    QcJob job;
    const auto problems = ParseQcJob(c.text, "LINE.STP", "", job);
    ASSERT_FALSE(problems.empty()) << c.what;
    // Only the first problem is compared. Some cases drop more lines than the one they test, so
    // the fault in a line has to come before complaints about the job as a whole.
    EXPECT_EQ(problems.front(), c.message) << c.what;
  }
  // The job as a whole: windows upside down, START above STOP.
  WriteText(dir_, "WOOFER.LIM", kLimits);
  QcJob job;
  // Faults between keywords do not stop the check at the first: all three pairs are reported, in
  // this order and without a line number. IMPREDC, RESOLUTION and the messages are absent here and
  // add no problem, so they may be left out.
  auto problems = ParseQcJob(
      "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = WOOFER.LIM\nIMPFSLOWER = 40\nIMPFSUPPER = 36\n"
      "START = 500\nSTOP = 100\nQCRBSTART = 400\nQCRBSTOP = 40\n",
      "LINE.STP", "", job);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "LINE.STP: START must lie below STOP");
  EXPECT_EQ(problems[1], "LINE.STP: IMPFSLOWER lies above IMPFSUPPER");
  EXPECT_EQ(problems[2], "LINE.STP: QCRBSTART lies above QCRBSTOP");
}

// The reference curve is read as the impedance screen's load reads it: what that load refuses
// (a foreign file of the right size, a damaged checksum, a short file) the job refuses too, with
// the load's own words.
TEST_F(QcFiles, AReferenceTheImpedanceLoadRefusesIsRefusedWithItsWords) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(dos::ReadFile("REF.IMP", good));
  // The file has the right size and one believable frequency, so neither of these gives it away.
  // The other floats, filled with 0xFF, are not numbers.
  std::vector<uint8_t> foreign(kImpedanceFileSize, 0xFF);
  for (int i = 0; i < 4; ++i) foreign[342 + 8 + i] = 0x41;  // a first frequency of 12 Hz
  std::vector<uint8_t> damaged = good;
  // One flipped bit leaves the length as it was, so it is the checksum that no longer fits.
  damaged[400] ^= 1;
  const std::vector<uint8_t> cut(good.begin(), good.end() - 12);
  const std::string tail = GoodJob().substr(GoodJob().find("IMPREFLIMITS"));
  for (const auto& [what, bytes] :
       {std::pair{"foreign", foreign}, std::pair{"damaged", damaged}, std::pair{"short", cut}}) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(dos::WriteFile("BAD.IMP", bytes.data(), uint32_t(bytes.size())));
    ImpedanceFileData data;
    // The expected words are taken from the load itself, so a reworded reason needs no change
    // here, but the job must pass it on unaltered.
    const FileCheck load = ReadImpedanceFile("BAD.IMP", data);
    ASSERT_FALSE(load);
    QcJob job;
    const auto problems = ParseQcJob("IMPREFCURVE = BAD.IMP\n" + tail, "LINE.STP", "", job);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front(),
              "LINE.STP:1: the reference curve 'BAD.IMP' cannot be loaded: " + load.reason);
  }
}

// Unlike ParseQcJob, which is handed the folder, LoadQcJob takes it from the job's own path.
TEST_F(QcFiles, LoadTakesTheJobFolderForItsFiles) {
  std::filesystem::create_directories(dir_.Path() / "DATA" / "LINE3");
  std::filesystem::copy_file(dir_.File("REF.IMP"), dir_.Path() / "DATA" / "LINE3" / "REF.IMP");
  // These streams are temporaries and close at the end of their statements, so both files are
  // complete before the job is loaded.
  std::ofstream(dir_.Path() / "DATA" / "LINE3" / "WOOFER.LIM") << kLimits;
  std::ofstream(dir_.Path() / "DATA" / "LINE3" / "LINE.STP") << GoodJob();
  QcJob job;
  const auto problems = LoadQcJob("DATA\\LINE3\\LINE.STP", job);
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(job.directory, "DATA\\LINE3");
  // A job that cannot be read gives a single problem, with the path as it was passed and no line
  // number.
  EXPECT_EQ(LoadQcJob("DATA\\LINE3\\NONE.STP", job),
            std::vector<std::string>{"DATA\\LINE3\\NONE.STP: the job file cannot be read"});
}

}  // namespace
