// Scripted headless runs of the whole program, each in a workspace of its own that holds a copy
// of the program as VARO.EXE, the way the program directory is laid out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string output;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("varo-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  void InstallProgram() { fs::copy_file(VARO_BINARY, dir_ / "VARO.EXE"); }

  Outcome Start(const std::string& script, const std::string& options = "") {
    {
      std::ofstream out(dir_ / "session.txt");
      out << script;
    }
    // A program that stops answering must not hang the test run.
    const std::string command = std::string("cd '") + dir_.string() + "' && timeout 60 '" +
                                VARO_BINARY + "' --headless --script session.txt " + options +
                                " 2>&1";
    Outcome run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  bool Exists(const std::string& name) { return fs::exists(dir_ / name); }

  std::string Bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::vector<std::string> DiagnosticLines() {
    const std::string text = Bytes("varo.deb");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  void ExpectCleanExitFiles() {
    const std::vector<std::string> lines = DiagnosticLines();
    ASSERT_EQ(lines.size(), 11u) << Bytes("varo.deb");
    EXPECT_EQ(lines[0].rfind("Memory Start : ", 0), 0u);
    EXPECT_EQ(lines[3], "PageRec : 1");
    EXPECT_EQ(lines[4], "PagePlay : 2");
    EXPECT_EQ(lines[6], "ERROR : 0");
    EXPECT_EQ(lines[7], "VARO REL : VERSION 4.23");
    for (int i = 8; i < 11; ++i) EXPECT_EQ(lines[i], "") << "line " << i + 1;
    const std::string setup = Bytes("varo.stp");
    ASSERT_EQ(setup.size(), 539u);
    EXPECT_EQ(setup.substr(0, 5), std::string("\x04JOB1", 5));
  }

  fs::path dir_;
};

// Start-up, the about box, a pull-down, a gated measurement without its calibration file, a
// measurement that is not built, and Exit from the Disk menu.
TEST_F(SessionTest, MenuRoundTripAndExit) {
  InstallProgram();
  // A screenshot is taken at the program's next poll for input; the waits make that the poll of
  // an idle window, after the key before them has been acted on.
  const Outcome run = Start(
      "wait 100\nscreenshot about.png\n"
      "key Enter\nwait 100\nscreenshot menu.png\n"
      "key S\nwait 100\nscreenshot pulldown.png\n"
      "key Down\nkey Enter\nwait 100\nscreenshot gate.png\n"
      "key Enter\nwait 100\nscreenshot after-gate.png\n"
      "key F\nwait 100\nscreenshot fft.png\n"
      "key Esc\nwait 100\nscreenshot back.png\n"
      "key D\nwait 100\nscreenshot disk.png\n"
      "key X\nwait 1000\nscreenshot too-late.png\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* shot : {"about.png", "menu.png", "pulldown.png", "gate.png", "after-gate.png",
                           "fft.png", "back.png", "disk.png"})
    EXPECT_TRUE(Exists(shot)) << shot;
  EXPECT_FALSE(Exists("too-late.png")) << "the program went on after Exit";

  // Every window that opened changed the picture, and every one that closed left the menu
  // exactly as it was.
  const std::string menu = Bytes("menu.png");
  for (const char* shot : {"about.png", "pulldown.png", "gate.png", "fft.png", "disk.png"})
    EXPECT_TRUE(Bytes(shot) != menu) << shot << " looks like the bare menu";
  EXPECT_TRUE(Bytes("after-gate.png") == menu) << "the gate warning left a mark";
  EXPECT_TRUE(Bytes("back.png") == menu) << "the module window left a mark";
  ExpectCleanExitFiles();
}

TEST_F(SessionTest, AClosedWindowEndsThroughTheExitRoutine) {
  InstallProgram();
  // The script runs out with a pull-down open, which is what closing the window does.
  const Outcome run = Start("key Enter\nkey S\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectCleanExitFiles();
}

TEST_F(SessionTest, OutsideTheProgramDirectoryNothingIsWritten) {
  const Outcome run = Start("key Enter\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Wrong Path....."), std::string::npos) << run.output;
  EXPECT_FALSE(Exists("varo.deb"));
  EXPECT_FALSE(Exists("varo.stp"));
}

// 259984 is the largest heap below the minimum that the paragraph granularity allows.
TEST_F(SessionTest, TooLittleMemoryEndsAfterTheWarningButStillWritesTheFiles) {
  InstallProgram();
  // The about box, then the memory warning; with enough memory the second Enter goes to the
  // menu instead, so the screenshot after the long wait is only taken there.
  const std::string script = "key Enter\nkey Enter\nwait 1000\nscreenshot menu.png\n";
  Outcome run = Start(script, "--memory 259984");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(Exists("menu.png")) << "the menu ran with too little memory";
  ASSERT_EQ(DiagnosticLines().size(), 11u);
  EXPECT_EQ(DiagnosticLines()[0], "Memory Start : 259984");
  EXPECT_EQ(Bytes("varo.stp").size(), 539u);

  fs::remove(dir_ / "varo.deb");
  run = Start(script, "--memory 260000");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Exists("menu.png")) << "exactly the minimum is enough";
  EXPECT_EQ(DiagnosticLines()[0], "Memory Start : 260000");
}

// A launched measurement runs at once, without the about box, and the menu follows it; the job
// named on the command line is the one saved.
TEST_F(SessionTest, ALaunchedMeasurementRunsFirstAndItsJobIsSaved) {
  InstallProgram();
  fs::create_directories(dir_ / "DATA" / "JOB2");
  const Outcome run = Start(
      "wait 100\nscreenshot launched.png\n"
      "key Esc\nwait 100\nscreenshot menu.png\n"
      "key D\nkey X\n",
      "fft job2");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_TRUE(Exists("launched.png"));
  ASSERT_TRUE(Exists("menu.png"));
  EXPECT_TRUE(Bytes("launched.png") != Bytes("menu.png"));
  const std::string setup = Bytes("varo.stp");
  ASSERT_EQ(setup.size(), 539u);
  EXPECT_EQ(setup.substr(0, 5), std::string("\x04JOB2", 5));
  ASSERT_EQ(DiagnosticLines().size(), 11u);
  EXPECT_EQ(DiagnosticLines()[6], "ERROR : 0");
}

// A job that is a path ("a\b" would leave the program in DATA, where the location check fails)
// is a wrong parameter like any other.
TEST_F(SessionTest, WrongParametersEndBeforeAnythingIsWritten) {
  InstallProgram();
  fs::create_directories(dir_ / "DATA" / "A" / "B");
  fs::create_directories(dir_ / "DATA" / "JOB2");
  for (const char* parameters : {"xyz", "fft nosuch", "imp job1 curve.imp extra", "fft 'a\\b'",
                                 "fft ..", "fft .", "fft 'job1\\..\\job2'"}) {
    const Outcome run = Start("key Enter\n", parameters);
    EXPECT_EQ(run.exitCode, 0) << parameters;
    EXPECT_NE(run.output.find("Wrong Parameters....."), std::string::npos) << parameters;
    EXPECT_FALSE(Exists("varo.deb")) << parameters;
    EXPECT_FALSE(Exists("varo.stp")) << parameters;
  }
}

// Without a board both notices come, the detection's first; with a board that answers with the
// wrong identification only the demo notice. The menu works either way, and calibration only
// beeps.
TEST_F(SessionTest, WithoutABoardTheProgramRunsInDemoMode) {
  InstallProgram();
  Outcome run = Start(
      "key Enter\nwait 100\nscreenshot first.png\n"
      "key Enter\nwait 100\nscreenshot second.png\n"
      "key Enter\nwait 100\nscreenshot menu.png\n"
      "key D\nkey C\nwait 100\nscreenshot calibration.png\n"
      "key Esc\nwait 100\nscreenshot menu-again.png\n"
      "key D\nkey X\n",
      "--bench board.base=none");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectCleanExitFiles();
  const std::string noHardware = Bytes("first.png"), demo = Bytes("second.png");
  const std::string menu = Bytes("menu.png");
  EXPECT_TRUE(noHardware != demo && noHardware != menu && demo != menu);
  EXPECT_TRUE(Bytes("menu-again.png") == menu);

  fs::rename(dir_ / "second.png", dir_ / "demo-without-board.png");
  run = Start(
      "key Enter\nwait 100\nscreenshot second.png\nkey Enter\nwait 100\n"
      "screenshot menu.png\nkey D\nkey X\n",
      "--bench board.identity=0x12");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Bytes("second.png") == Bytes("demo-without-board.png"))
      << "a wrong identification shows the demo notice at once";
  EXPECT_TRUE(Bytes("menu.png") == menu);
}

// Shift+F1 from the menu edits the setup's own settings, which reach "varo.stp" at exit; Shift+F4
// opens nothing while the switch box is off, and its dialog once a port is chosen, where a choice
// switches the box at once and is kept for the next start.
TEST_F(SessionTest, GlobalSettingsAndTheSwitchBoxFromTheMenu) {
  InstallProgram();
  Outcome run = Start(
      "key Enter\nwait 100\nscreenshot menu.png\n"
      "key Shift+F4\nwait 100\nscreenshot box-off.png\n"
      "key Shift+F1\nwait 100\nscreenshot settings.png\n"
      "key 3\nkey M\nwait 100\nscreenshot settings-changed.png\n"
      "key Enter\nwait 100\nscreenshot after-settings.png\n"
      "key D\nkey X\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectCleanExitFiles();
  const std::string menu = Bytes("menu.png");
  EXPECT_TRUE(Bytes("box-off.png") == menu) << "the switch box is off: nothing opens";
  EXPECT_TRUE(Bytes("settings.png") != menu);
  EXPECT_TRUE(Bytes("settings-changed.png") != Bytes("settings.png"));
  EXPECT_TRUE(Bytes("after-settings.png") == menu) << "the dialog gave the screen back";
  std::string setup = Bytes("varo.stp");
  ASSERT_EQ(setup.size(), 539u);
  EXPECT_EQ(uint8_t(setup[515]) | uint8_t(setup[516]) << 8, 3200) << "the new rate";
  EXPECT_EQ(setup[515 + 11], 0) << "sensitivities now in mV/Pa";

  // Box "MODEL 3" on LPT1, last left on input 3.
  setup[536] = 1;
  setup[537] = 2;
  setup[538] = 0x0A;
  {
    std::ofstream out(dir_ / "varo.stp", std::ios::binary);
    out << setup;
  }
  run = Start(
      "key Enter\nwait 100\nscreenshot menu2.png\n"
      "key Shift+F4\nwait 100\nscreenshot box.png\n"
      "key 8\nwait 300\nscreenshot box-8.png\n"
      "key Enter\nwait 100\nscreenshot after-box.png\n"
      "key D\nkey X\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Bytes("box.png") != Bytes("menu2.png"));
  EXPECT_TRUE(Bytes("box-8.png") != Bytes("box.png")) << "the mark moved to input 8";
  EXPECT_TRUE(Bytes("after-box.png") == Bytes("menu2.png"));
  setup = Bytes("varo.stp");
  ASSERT_EQ(setup.size(), 539u);
  EXPECT_EQ(uint8_t(setup[538]), 0x0F)
      << "input 8 is kept, though the exit left the box on impedance";
}

// The same road by mouse: the Disk title, then its Exit item. The pause keeps the second click
// from counting as a double click.
TEST_F(SessionTest, ExitByMouse) {
  InstallProgram();
  const Outcome run = Start(
      "wait 100\nkey Enter\nwait 100\n"
      "click 25 28\nwait 600\nscreenshot disk.png\n"
      "click 30 92\nwait 1000\nscreenshot too-late.png\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Exists("disk.png"));
  EXPECT_FALSE(Exists("too-late.png")) << "Exit was not chosen";
  ExpectCleanExitFiles();
}

// " Set&up " by keys, "PALETTE 6 " by mouse, then each way out. The palette shows at once; "O&k"
// keeps it in varo.stp (the only byte that changes), "&Cancel", Esc and the close icon leave the
// file as it was and the menu as it looked. Before that the help icon's window comes and goes
// and leaves the dialog as it was.
TEST_F(SessionTest, TheDiskSetupKeepsWithOkAndRestoresOtherwise) {
  InstallProgram();
  ASSERT_EQ(Start("key Enter\nkey D\nkey X\n").exitCode, 0);
  const std::string defaults = Bytes("varo.stp");
  ASSERT_EQ(defaults.size(), 539u);
  const struct {
    const char* way;
    const char* leave;
    bool kept;
  } ways[] = {{"Ok", "click 235 342\n", true},
              {"Cancel", "click 395 342\n", false},
              {"Esc", "key Esc\n", false},
              {"close icon", "click 493 132\n", false}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    {
      std::ofstream out(dir_ / "varo.stp", std::ios::binary);
      out << defaults;
    }
    const Outcome run = Start(std::string("key Enter\nwait 100\nscreenshot menu.png\n"
                                          "key D\nkey U\nwait 100\nscreenshot dialog.png\n"
                                          "click 476 132\nwait 600\nscreenshot help.png\n"
                                          "key Esc\nwait 600\nscreenshot back.png\n"
                                          "click 285 270\nwait 600\nscreenshot palette.png\n") +
                              w.leave + "wait 600\nscreenshot after.png\nkey D\nkey X\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Bytes("help.png") != Bytes("dialog.png")) << "no help window";
    EXPECT_TRUE(Bytes("back.png") == Bytes("dialog.png")) << "help left the dialog changed";
    EXPECT_TRUE(Bytes("palette.png") != Bytes("dialog.png")) << "the palette did not change";
    EXPECT_EQ(Bytes("after.png") == Bytes("menu.png"), !w.kept);
    std::string expected = defaults;
    if (w.kept) expected[514] = 6;
    EXPECT_TRUE(Bytes("varo.stp") == expected);
  }
}

}  // namespace
