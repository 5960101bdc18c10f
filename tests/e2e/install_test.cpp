// Installed as other Linux programs are: `cmake --install` puts the program and the tools into
// bin/ with a desktop entry, and the installed varo started from anywhere runs in the user's own
// program directory, which it prepares on its first start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int exitCode = -1;
  std::string output;
};

// `command` in a shell, its output and exit code.
Outcome RunShell(const std::string& command) {
  Outcome run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = scratch_.Path() / "prefix";
    const Outcome install = RunShell(
        "'" CMAKE_COMMAND "' --install '" VARO_BUILD_DIR "' --prefix '" + prefix_.string() + "'");
    ASSERT_EQ(install.exitCode, 0) << install.output;
    fs::create_directories(scratch_.Path() / "elsewhere");
    std::ofstream(scratch_.Path() / "session.txt") << "key Enter\nwait 100\nkey D\nkey X\n";
  }

  // The installed varo, headless, started in `dir` with `environment` before it.
  Outcome Start(const fs::path& dir, const std::string& environment) {
    return RunShell("cd '" + dir.string() + "' && env -u XDG_DATA_HOME " + environment +
                    " timeout 60 '" + (prefix_ / "bin" / "varo").string() +
                    "' --headless --script '" + (scratch_.Path() / "session.txt").string() + "'");
  }

  test_support::ScratchDir scratch_;
  fs::path prefix_;
};

TEST_F(Installed, TheProgramAndTheToolsAreOnThePathWithADesktopEntry) {
  for (const char* program :
       {"varo", "varo-lab", "gfx-sheet", "toolkit-gallery", "mls-permutations"}) {
    const fs::path path = prefix_ / "bin" / program;
    ASSERT_TRUE(fs::exists(path)) << program;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
    const Outcome help = RunShell("'" + path.string() + "' --help");
    EXPECT_EQ(help.exitCode, 0) << program << "\n" << help.output;
  }
  const std::string entry = Contents(prefix_ / "share" / "applications" / "varo.desktop");
  EXPECT_NE(entry.find("\nExec=varo\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
  // The README's links into docs/ hold in the installed copy too.
  const fs::path doc = prefix_ / "share" / "doc" / "varo";
  EXPECT_TRUE(fs::is_regular_file(doc / "README.md"));
  EXPECT_TRUE(fs::is_regular_file(doc / "docs" / "bench.md"));
  EXPECT_TRUE(fs::is_regular_file(doc / "docs" / "images" / "impedance.png"));
}

// From any directory the user's own program directory is used and made ready: the program file,
// DATA\ with the default job, and the files of the exit routine. Nothing lands where it started.
TEST_F(Installed, StartedAnywhereItRunsInTheUsersOwnProgramDirectory) {
  const fs::path home = scratch_.Path() / "home";
  const fs::path elsewhere = scratch_.Path() / "elsewhere";
  const struct {
    std::string environment;
    fs::path own;
  } cases[] = {
      {"HOME='" + home.string() + "'", home / ".local" / "share" / "varo"},
      {"HOME='" + home.string() + "' XDG_DATA_HOME='" + (scratch_.Path() / "xdg").string() + "'",
       scratch_.Path() / "xdg" / "varo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    Outcome run = Start(elsewhere, c.environment);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Wrong Path"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(c.own / "VARO.EXE"));
    EXPECT_TRUE(fs::is_directory(c.own / "DATA" / "JOB1"));
    EXPECT_EQ(fs::exists(c.own / "varo.stp") ? fs::file_size(c.own / "varo.stp") : 0u, 539u);
    EXPECT_NE(Contents(c.own / "varo.deb").find("\r\nERROR : 0\r\n"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "files were written where it was started";

    // The next start finds it ready and keeps what is there.
    std::string setup = Contents(c.own / "varo.stp");
    setup[514] = 6;
    std::ofstream(c.own / "varo.stp", std::ios::binary) << setup;
    std::ofstream(c.own / "DATA" / "JOB1" / "CURVE.IMP") << "kept";
    run = Start(elsewhere, c.environment);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Contents(c.own / "varo.stp")[514], 6);
    EXPECT_EQ(Contents(c.own / "DATA" / "JOB1" / "CURVE.IMP"), "kept");
  }
}

// A directory that holds VARO.EXE is a program directory, installed program or not.
TEST_F(Installed, StartedInAProgramDirectoryItStaysThere) {
  const fs::path workspace = scratch_.Path() / "workspace";
  fs::create_directories(workspace);
  fs::copy_file(prefix_ / "bin" / "varo", workspace / "varo.exe");
  const Outcome run = Start(workspace, "HOME='" + (scratch_.Path() / "home").string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::exists(workspace / "varo.stp"));
  EXPECT_FALSE(fs::exists(scratch_.Path() / "home")) << "the user's directory was made anyway";
}

}  // namespace
