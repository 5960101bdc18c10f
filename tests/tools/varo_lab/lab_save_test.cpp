// varo-lab impedance --save: a path on the host, as the user types it to any tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "impedance/imp_file.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

int RunLab(const fs::path& directory, const std::string& arguments) {
  const std::string command = "cd '" + directory.string() + "' && '" VARO_LAB "' impedance " +
                              "--speed fast --stop 200 " + arguments + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Absolute or relative, in any case and of any length, the file lands where the path says;
// a folder that is not there is a failure with a non-zero exit.
TEST(VaroLabSave, TheCurveIsSavedWhereverTheHostPathSays) {
  const test_support::ScratchDir run;
  const test_support::ScratchDir elsewhere;
  fs::create_directories(run.Path() / "data" / "Line1");
  const struct {
    std::string path;
    fs::path lands;
  } cases[] = {
      {(elsewhere.Path() / "golden.IMP").string(), elsewhere.Path() / "golden.IMP"},
      {"data/Line1/reference_unit.imp", run.Path() / "data" / "Line1" / "reference_unit.imp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(RunLab(run.Path(), "--save '" + c.path + "'"), 0);
    ASSERT_TRUE(fs::is_regular_file(c.lands));
    EXPECT_EQ(fs::file_size(c.lands), kImpedanceFileSize);
  }
  EXPECT_NE(RunLab(run.Path(), "--save '" + (elsewhere.Path() / "none" / "x.IMP").string() + "'"),
            0);
  EXPECT_FALSE(fs::exists(elsewhere.Path() / "none"));
}

}  // namespace
