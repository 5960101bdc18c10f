// The calibration command of the whole program, run headless with a script in a workspace of
// its own: what the operator sees, the files it leaves in the program directory, and the
// measurements whose gates those files open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class CalibrationSession : public e2e::SessionWorkspace {
 protected:
  CalibrationSession() : SessionWorkspace("varo-e2e-calibration") {}
};

// Before: the impedance entry is gated. Disk, Calibration: "Are you sure ?", the loopback prompt,
// a progress box per step; the menu comes back as it was. After: the impedance, MLS and RTA
// entries open, and the four files are in the program directory.
TEST_F(CalibrationSession, TheCommandMeasuresTheBoardAndOpensTheGates) {
  // A screenshot is taken at the next poll for input after its wait; the calibration polls
  // between two readings, so "progress" shows its first step some five seconds in. It ends after
  // about 15 minutes of instrument time, which the headless machine runs in a second or two.
  const int exitCode =
      Run("wait 100\nkey Enter\nwait 100\nscreenshot menu.png\n"
          "key S\nkey Down\nkey Enter\nwait 100\nscreenshot gate.png\nkey Enter\nwait 100\n"
          "key D\nkey C\nwait 100\nscreenshot sure.png\n"
          "key Enter\nwait 100\nscreenshot prompt.png\n"
          "key Enter\nwait 5000\nscreenshot progress.png\n"
          "wait 2000000\nscreenshot told.png\nkey Enter\nwait 100\nscreenshot done.png\n"
          "key S\nkey Down\nkey Enter\nwait 100\nscreenshot impedance.png\nkey Esc\nwait 100\n"
          "key M\nkey Enter\nwait 100\nscreenshot mls.png\nkey Esc\nwait 100\n"
          "key R\nkey Enter\nwait 100\nscreenshot rta.png\nkey Esc\nwait 100\n"
          "key D\nkey X\n");
  ASSERT_EQ(exitCode, 0) << output_;
  for (const char* shot : {"menu.png", "gate.png", "sure.png", "prompt.png", "progress.png",
                           "told.png", "done.png", "impedance.png", "mls.png", "rta.png"})
    ASSERT_TRUE(fs::exists(dir_ / shot)) << shot;
  const std::string menu = Bytes("menu.png");
  for (const char* shot : {"sure.png", "prompt.png", "progress.png", "told.png", "impedance.png",
                           "mls.png", "rta.png"})
    EXPECT_TRUE(Bytes(shot) != menu) << shot << " looks like the bare menu";
  EXPECT_TRUE(Bytes("prompt.png") != Bytes("sure.png"));
  EXPECT_TRUE(Bytes("progress.png") != Bytes("prompt.png"));
  EXPECT_TRUE(Bytes("done.png") == menu) << "the calibration left a mark on the menu";
  EXPECT_TRUE(Bytes("impedance.png") != Bytes("gate.png")) << "still gated after calibration";

  const struct {
    const char* name;
    uintmax_t bytes;
  } files[] = {{"lev.cal", 352},
               {"sin.cal", 28 + 133 * 164},
               {"mls1.cal", 28 + 16383 * 8},
               {"rta.cal", 28 + 31 * 16}};
  for (const auto& f : files) {
    std::error_code error;
    EXPECT_EQ(fs::file_size(dir_ / f.name, error), f.bytes) << f.name;
  }
  EXPECT_EQ(Bytes("sin.cal").substr(0, 4), "VSIN");
}

// Esc at the loopback prompt: nothing is measured and nothing written.
TEST_F(CalibrationSession, EscAtThePromptWritesNothing) {
  const int exitCode =
      Run("wait 100\nkey Enter\nwait 100\nscreenshot menu.png\n"
          "key D\nkey C\nwait 100\nkey Enter\nwait 100\nkey Esc\nwait 100\nscreenshot after.png\n"
          "key D\nkey X\n");
  ASSERT_EQ(exitCode, 0) << output_;
  EXPECT_TRUE(Bytes("after.png") == Bytes("menu.png"));
  for (const char* name : {"lev.cal", "sin.cal", "mls1.cal", "rta.cal"})
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
}

}  // namespace
