/*
 * Runs command lines of a kind, a job and a file through AcceptCommandLine and checks the globals
 * it leaves behind. The fixture first builds a small DATA tree, and Accept then installs the
 * parameters and parses them in one step. Those globals are not reset between table rows, so a row
 * that expects empty strings also shows that the previous row's job and file were cleared.
 */
#include "shell/launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "shell_fixture.h"

namespace {

using shell_test::ShellTest;

class LaunchTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The parent comes first, since each later directory is made inside it. A\B exists so that
    // "a\b" is refused for its form and not because the directory is missing.
    ASSERT_EQ(dos::MakeDirectory("DATA"), 0);
    ASSERT_EQ(dos::MakeDirectory("DATA\\JOB1"), 0);
    ASSERT_EQ(dos::MakeDirectory("DATA\\LONGJOBN"), 0);
    ASSERT_EQ(dos::MakeDirectory("DATA\\JOB2"), 0);
    ASSERT_EQ(dos::MakeDirectory("DATA\\A"), 0);
    ASSERT_EQ(dos::MakeDirectory("DATA\\A\\B"), 0);
    // CURVE.FRS and LINE.QC really exist, so refusing them for IMP and QC tests the extension
    // rather than the file's presence.
    for (const char* f : {"DATA\\JOB1\\CURVE.IMP", "DATA\\JOB1\\CURVE.FRS", "DATA\\JOB1\\LINE.STP",
                          "DATA\\JOB1\\LINE.QC", "DATA\\JOB1\\NOEXT"})
      Touch(f);
  }
  bool Accept(const std::vector<std::string>& parameters) {
    dos::SetCommandLine(parameters);
    return AcceptCommandLine();
  }
};

TEST_F(LaunchTest, AcceptedAndRejectedCommandLines) {
  struct Case {
    std::vector<std::string> parameters;
    bool accepted;
    uint8_t kind;
    // Upper case and cut to eight characters, so "longjobname" gives LONGJOBN; a well-formed name
    // stays here even when the line is refused.
    const char* job;
    const char* file;
  };
  const Case cases[] = {
      {{"imp", "job1", "curve.imp"}, true, 5, "JOB1", "CURVE.IMP"},
      {{"IMP", "JOB1", "CURVE.IMP"}, true, 5, "JOB1", "CURVE.IMP"},
      {{"IMP", "JOB1", "CURVE.FRS"}, false, 5, "JOB1", "CURVE.FRS"},
      {{"QC", "JOB1", "LINE.STP"}, true, 15, "JOB1", "LINE.STP"},
      {{"qc", "JOB1", "LINE.QC"}, false, 15, "JOB1", "LINE.QC"},
      {{"FRS", "JOB1", "CURVE.FRS"}, true, 4, "JOB1", "CURVE.FRS"},
      {{"FRS", "JOB1", "NOEXT"}, false, 4, "JOB1", "NOEXT"},
      {{"FFT"}, true, 1, "", ""},
      {{"wtf"}, true, 9, "", ""},
      {{"FFT", "NOSUCH"}, false, 1, "NOSUCH", ""},
      {{"IMP", "JOB1", "MISSING.IMP"}, false, 5, "JOB1", "MISSING.IMP"},
      {{"SPE", "longjobname"}, true, 12, "LONGJOBN", ""},
      {{"XYZ"}, false, 0, "", ""},
      // A job is one plain name, though each of these directories exists.
      {{"FFT", ".."}, false, 1, "", ""},
      {{"FFT", "."}, false, 1, "", ""},
      {{"FFT", "job1\\..\\job2"}, false, 1, "", ""},
      {{"FFT", "a\\b"}, false, 1, "", ""},
      {{"FFT", "a/b"}, false, 1, "", ""},
      {{"FFT", "job1\\"}, false, 1, "", ""},
      {{"FFT", "\\VARO\\DATA\\JOB1"}, false, 1, "", ""},
      {{"FFT", "C:JOB1"}, false, 1, "", ""},
      {{"FFT", "JOB?"}, false, 1, "", ""},
      {{"FFT", ""}, false, 1, "", ""},
      {{"IMP", "JOB1", "CURVE.IMP", "MORE"}, false, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& p : c.parameters) line += p + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(Accept(c.parameters), c.accepted);
    // Holds for refused lines too: XYZ still sets the mode, while four parameters leave it off.
    EXPECT_EQ(LaunchMode, c.parameters.size() <= 3);
    EXPECT_EQ(LaunchKind, c.kind);
    EXPECT_STREQ(LaunchJob, c.job);
    EXPECT_STREQ(LaunchFile, c.file);
    EXPECT_EQ(dos::GetCurrentDirectory(), "C:\\VARO") << "the job check returns to the program";
  }
}

TEST_F(LaunchTest, NoParametersMeanAnInteractiveStart) {
  // Sets the mode first, so the empty line below has something to clear.
  ASSERT_TRUE(Accept({"IMP"}));
  EXPECT_TRUE(Accept({}));
  EXPECT_FALSE(LaunchMode);
  EXPECT_EQ(LaunchKind, 0);
}

}  // namespace
