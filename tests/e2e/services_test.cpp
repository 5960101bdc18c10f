// Whole-program sessions with the services the main menu opens: the job-folder dialogs, the
// generator panel, the help pages and a print on each printer. Each session runs in a workspace
// of its own; set VARO_E2E_KEEP to keep the workspaces (and their screenshots) to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the command could not be started or was ended by a signal, so a check for
// 0 fails in both cases.
struct Outcome {
  int exitCode = -1;
  std::string output;
};

// Runs the command through the shell and reads its standard output to the end before closing the
// pipe, so a long output cannot block the child. Standard error is not caught unless the command
// redirects it. When the pipe cannot be opened, *exitCode is left as it was, so callers preset it
// to -1.
std::string RunCommand(const std::string& command, int* exitCode = nullptr) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  const int status = ::pclose(pipe);
  // pclose gives a wait status, not an exit code: an exit with 3 has to be unpacked to 3.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

// A workspace for each test, in which Start may run the program several times. Files stay between
// those runs, so a later run sees the varo.stp and the job folders an earlier one left.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("varo-services-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Screenshots left under the same name would otherwise satisfy the existence checks.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "DATA" / "JOB1");
    fs::create_directories(dir_ / "DATA" / "OLD");
    fs::create_directories(dir_ / "bin");
    // Start runs VARO_BINARY itself; the copy marks the workspace as the program directory,
    // without which the program stops with "Wrong Path.....".
    fs::copy_file(VARO_BINARY, dir_ / "VARO.EXE");
  }
  void TearDown() override {
    // A failed test keeps its workspace, so its screenshots can be looked at.
    if (!HasFailure() && std::getenv("VARO_E2E_KEEP") == nullptr) fs::remove_all(dir_);
  }

  // The program sees only the workspace's bin/ on its PATH, so no real print queue is reached.
  Outcome Start(const std::string& script, const std::string& options = "") {
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before the program reads it.
    std::ofstream(dir_ / "session.txt") << script;
    // timeout is given by its full path because the narrowed PATH could not find it. It stops a
    // hung program after 60 seconds with a nonzero exit code. The options go to the shell
    // unquoted, so one string may hold several arguments.
    const std::string command = "cd '" + dir_.string() + "' && env PATH='" +
                                (dir_ / "bin").string() + "' /usr/bin/timeout 60 '" + VARO_BINARY +
                                "' --headless --script session.txt " + options + " 2>&1";
    Outcome run;
    run.output = RunCommand(command, &run.exitCode);
    return run;
  }

  bool Exists(const fs::path& name) { return fs::exists(dir_ / name); }
  // A file that cannot be opened reads as an empty string, with no error.
  std::string Bytes(const fs::path& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The setup starts with a length byte and then the job's name: "\x04JOB1" gives "JOB1". The cast
  // keeps a length above 127 from turning negative and then into a huge count.
  std::string SavedJob() {
    const std::string setup = Bytes("varo.stp");
    if (setup.size() != 539) return "(no varo.stp)";
    return setup.substr(1, static_cast<unsigned char>(setup[0]));
  }
  // Patches two bytes of an existing varo.stp and leaves its length at 539, so a run of the
  // program must have written the file first. The ASSERT leaves only this helper; the calling test
  // goes on.
  void SetPrinter(int type, int formFeed) {
    std::string setup = Bytes("varo.stp");
    ASSERT_EQ(setup.size(), 539u);
    setup[512] = static_cast<char>(formFeed);
    setup[513] = static_cast<char>(type);
    std::ofstream(dir_ / "varo.stp", std::ios::binary) << setup;
  }
  // Both files must exist, or two missing ones would compare equal as empty strings. EXPECT_TRUE
  // on the comparison keeps the picture bytes out of the failure message.
  void ExpectSame(const char* a, const char* b, const char* why) {
    ASSERT_TRUE(Exists(a)) << a;
    ASSERT_TRUE(Exists(b)) << b;
    EXPECT_TRUE(Bytes(a) == Bytes(b)) << a << " and " << b << ": " << why;
  }
  // Without the existence checks a screenshot that was never taken would count as different.
  void ExpectDifferent(const char* a, const char* b) {
    ASSERT_TRUE(Exists(a)) << a;
    ASSERT_TRUE(Exists(b)) << b;
    EXPECT_TRUE(Bytes(a) != Bytes(b)) << a << " looks like " << b;
  }

  fs::path dir_;
};

// The Enter closes the about box; menu.png is then the bare menu that later pictures are compared
// with.
constexpr const char* kToMenu = "wait 100\nkey Enter\nwait 100\nscreenshot menu.png\n";
// Leaves by Exit in the Disk menu, which also writes varo.stp.
constexpr const char* kExit = "key D\nkey X\n";

TEST_F(Services, TheJobFolderDialogsMakeAndChangeTheJobAndLeaveTheMenuAsItWas) {
  const Outcome run = Start(std::string(kToMenu) +
                            "key F6\nwait 100\nscreenshot mkdir.png\n"
                            "type tests1\nwait 50\nscreenshot mkdir-typed.png\n"
                            "key Enter\nwait 100\nscreenshot after-mkdir.png\n"
                            // A name DOS cannot hold is a notice of why; Enter takes it away
                            // and Esc then leaves.
                            "key D\nkey M\nwait 100\nscreenshot mkdir-menu.png\n"
                            "type a.b\nkey Enter\nwait 50\nscreenshot mkdir-refused.png\n"
                            "key Enter\nwait 50\nkey Esc\nwait 100\nscreenshot after-refused.png\n"
                            // The list starts on the current job, TESTS1; one up is OLD.
                            "key F5\nwait 100\nscreenshot chdir.png\n"
                            "key Up\nwait 50\nscreenshot chdir-moved.png\n"
                            "key Enter\nwait 100\nscreenshot after-chdir.png\n"
                            // A folder that is not there is refused with a warning.
                            "key D\nkey H\nwait 100\nkey Tab\ntype nosuch\nkey Enter\nwait 100\n"
                            "screenshot chdir-warning.png\nkey Enter\nwait 100\nkey Esc\n"
                            "wait 100\nscreenshot after-warning.png\n" +
                            kExit);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_directory(dir_ / "DATA" / "TESTS1"));
  EXPECT_FALSE(Exists("DATA/A.B"));
  // TESTS1 became current when it was made, the list then moved to OLD, and the refused "nosuch"
  // must not have changed that.
  EXPECT_EQ(SavedJob(), "OLD");
  for (const char* shot : {"mkdir.png", "mkdir-typed.png", "mkdir-menu.png", "chdir.png",
                           "chdir-moved.png", "chdir-warning.png"})
    ExpectDifferent(shot, "menu.png");
  // Compared with the open dialog rather than the menu, to show that the notice itself appeared.
  ExpectDifferent("mkdir-refused.png", "mkdir-menu.png");
  for (const char* shot :
       {"after-mkdir.png", "after-refused.png", "after-chdir.png", "after-warning.png"})
    ExpectSame(shot, "menu.png", "a directory dialog left a mark");
}

TEST_F(Services, TheGeneratorPanelOpensFromF4AndFromTheToolsMenu) {
  const Outcome run = Start(std::string(kToMenu) +
                            "key F4\nwait 100\nscreenshot genlev.png\n"
                            "type -20\nkey Tab\ntype 440\nkey Enter\nwait 100\n"
                            "screenshot genlev-on.png\n"
                            "key F8\nkey Shift+F7\nwait 100\nscreenshot genlev-f8.png\n"
                            "key Esc\nwait 100\nscreenshot after-f4.png\n"
                            "key T\nkey G\nwait 100\nscreenshot genlev-menu.png\n"
                            "key F1\nwait 100\nscreenshot genlev-stopped.png\n"
                            "key Esc\nwait 100\nscreenshot after-genlev.png\n" +
                            kExit);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectDifferent("genlev.png", "menu.png");
  // Each picture is compared with the step before it, so every group of keys has to show its own
  // effect.
  ExpectDifferent("genlev-on.png", "genlev.png");
  ExpectDifferent("genlev-f8.png", "genlev-on.png");
  ExpectDifferent("genlev-stopped.png", "genlev-menu.png");
  ExpectSame("after-f4.png", "menu.png", "the menu is drawn again after the panel");
  ExpectSame("after-genlev.png", "menu.png", "the menu is drawn again after the panel");
}

TEST_F(Services, EveryHelpPageScrollsAndLeavesTheMenuAsItWas) {
  for (const char* topic : {"DiskSetup", "IMPSET", "IMPMODE", "IMP", "PRM"}) {
    // The five runs share one workspace, so the topic in the file names keeps them from
    // overwriting each other's pictures.
    const std::string name = topic;
    const Outcome run =
        Start("wait 100\nkey Enter\nwait 100\nscreenshot help-" + name +
                  ".png\nkey PgDn\nwait 50\nscreenshot help-" + name +
                  "-2.png\nkey Esc\nwait 100\nscreenshot menu-" + name + ".png\n" + kExit,
              "--open-help " + name);
    EXPECT_EQ(run.exitCode, 0) << topic << ": " << run.output;
    ExpectDifferent(("help-" + name + ".png").c_str(), ("menu-" + name + ".png").c_str());
    ExpectDifferent(("help-" + name + "-2.png").c_str(), ("help-" + name + ".png").c_str());
  }
  // All five leave the same menu behind.
  for (const char* topic : {"IMPSET", "IMPMODE", "IMP", "PRM"})
    ExpectSame(("menu-" + std::string(topic) + ".png").c_str(), "menu-DiskSetup.png",
               "a help page left a mark");
}

// The mouse: the help page's lower arrow scrolls, and every window's close icon closes it.
TEST_F(Services, TheMouseScrollsTheHelpAndTheCloseIconsClose) {
  // The clicks are fixed screen positions, so moving a window or its icons means changing them
  // here. menu.png is taken only after the help page has been closed.
  const Outcome run = Start(
      "wait 100\nkey Enter\nwait 100\nscreenshot help.png\n"
      "click 588 428\nwait 50\nscreenshot help-down.png\n"
      "key Up\nwait 50\nscreenshot help-up.png\n"
      "click 588 52\nwait 100\nscreenshot menu.png\n"
      "key F6\nwait 100\nclick 462 178\nwait 100\nscreenshot after-mkdir.png\n"
      "key F5\nwait 100\nclick 452 138\nwait 100\nscreenshot after-chdir.png\n"
      "key F4\nwait 100\nclick 468 118\nwait 100\nscreenshot after-genlev.png\n" +
          std::string(kExit),
      "--open-help IMP");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectDifferent("help-down.png", "help.png");
  ExpectSame("help-up.png", "help.png", "Up undoes the arrow's line");
  ExpectDifferent("help.png", "menu.png");
  for (const char* shot : {"after-mkdir.png", "after-chdir.png", "after-genlev.png"})
    ExpectSame(shot, "menu.png", "the close icon left the window open");
}

TEST_F(Services, EachPrinterPrintsIntoTheJobFolder) {
  // A first run writes the varo.stp the printer is then chosen in.
  ASSERT_EQ(Start(kExit).exitCode, 0);
  // The order of the rows matters: all four prints go into the same job folder, where the PRN
  // number rises from print to print, while the PNG has a numbering of its own that starts at 1.
  const struct {
    int type;
    const char* file;
  } printers[] = {
      {0, "PRN00001.PDF"}, {1, "PRN00002.PDF"}, {2, "PRN00003.PDF"}, {3, "SCR00001.PNG"}};
  for (const auto& p : printers) {
    SetPrinter(p.type, 1);
    const Outcome run =
        Start(std::string("wait 100\nkey Enter\nwait 100\n") + kExit, "--print-at-menu");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const fs::path file = fs::path("DATA") / "JOB1" / p.file;
    ASSERT_TRUE(Exists(file)) << "printer " << p.type;
    if (p.type == 3) {
      // A PNG file begins with one non-text byte, so the letters start at index 1.
      EXPECT_EQ(Bytes(file).substr(1, 3), "PNG");
      continue;
    }
    int code = -1;
    const std::string info = RunCommand("pdfinfo '" + (dir_ / file).string() + "'", &code);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // A picture of the page beside the workspace's screenshots.
    RunCommand("pdftoppm -r 60 -png -singlefile '" + (dir_ / file).string() + "' '" +
                   (dir_ / ("page-" + std::to_string(p.type))).string() + "'",
               &code);
    EXPECT_EQ(code, 0) << "pdftoppm (poppler-utils)";
    EXPECT_TRUE(Exists("page-" + std::to_string(p.type) + ".png"));
  }
}

TEST_F(Services, APrintReachesTheQueueWhereThereIsOne) {
  ASSERT_EQ(Start(kExit).exitCode, 0);
  SetPrinter(2, 1);
  const fs::path bin = dir_ / "bin";
  std::ofstream(bin / "lpstat") << "#!/bin/sh\necho 'system default destination: DESK'\n";
  std::ofstream(bin / "lp") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '"
                            << (dir_ / "lp-args").string() << "'\n";
  // Files written by a stream are not executable, so the scripts could not be run without this.
  for (const char* p : {"lpstat", "lp"}) fs::permissions(bin / p, fs::perms::owner_all);
  const Outcome run =
      Start(std::string("wait 100\nkey Enter\nwait 100\n") + kExit, "--print-at-menu");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Resolves symbolic links in the temporary path, to match the path handed to lp; it throws if
  // the PDF was not written.
  const std::string pdf = fs::canonical(dir_ / "DATA" / "JOB1" / "PRN00001.PDF").string();
  // The whole argument list in order: printer, title, the "--" that ends the options, then the
  // file.
  EXPECT_EQ(Bytes("lp-args"), "-d\nDESK\n-t\nVARO PRN00001.PDF\n--\n" + pdf + "\n");
}

}  // namespace
