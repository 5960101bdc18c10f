// A scripted session of the distortion screen: entered from the menu after calibration, a stepped
// sine of the bench's soft clipper saved and exported, the log sweep chosen in the settings and
// measured, its views stepped through and saved, the first file loaded back, the help page; the
// files it leaves are checked against what the screen measured.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class DistortionSession : public e2e::SessionWorkspace {
 protected:
  DistortionSession() : SessionWorkspace("varo-e2e-distortion") {}
  void SetUp() override {
    SessionWorkspace::SetUp();
    fs::create_directories(dir_ / "DATA" / "JOB1");
  }
};

std::string SaveAs(const std::string& name) {
  return "key F2\nwait 100\ntype " + name + "\nkey Enter\nwait 100\n";
}
std::string ExportAs(const std::string& name) {
  return "key Shift+F2\nwait 100\ntype " + name + "\nkey Enter\nwait 100\n";
}

TEST_F(DistortionSession, SteppedAndSweptClipperSavedExportedAndLoadedBack) {
  // The dialog (top 80, left 85): "Log sweep", then Ok.
  const std::string sweep =
      "key S\nwait 100\nclick left 125 306\nwait 50\nscreenshot dsett.png\n"
      "click left 343 387\nwait 100\n";
  ASSERT_EQ(Run("wait 100\nkey Enter\nwait 100\n"
                "key D\nkey C\nwait 100\nkey Enter\nwait 100\nkey Enter\nwait 2000000\n"
                "key Enter\nwait 100\n"
                "key S\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 100\nscreenshot d0.png\n"
                "key G\nwait 100000\nscreenshot d1.png\n" +
                    SaveAs("STEPPED") + ExportAs("STEPPED") + sweep +
                    "key Alt+O\nkey G\nwait 100000\nscreenshot d2.png\n"
                    "key Alt+V\nwait 50\nscreenshot d3.png\nkey Alt+V\nwait 50\n"
                    "screenshot d4.png\n" +
                    SaveAs("SWEPT") + ExportAs("SWEPT") +
                    "key F3\nwait 100\nkey Home\nwait 50\nscreenshot dload.png\nkey Enter\n"
                    "wait 100\n" +
                    ExportAs("LOADED") +
                    "key Ctrl+F1\nwait 100\nscreenshot dhelp.png\nkey Esc\nwait 100\n"
                    "key Esc\nwait 100\nkey D\nkey X\n",
                "--bench 'mode=network type=clipper rail=0.6 softness=0.3'"),
            0)
      << output_;
  for (const char* shot :
       {"d0.png", "d1.png", "dsett.png", "d2.png", "d3.png", "d4.png", "dload.png", "dhelp.png"})
    EXPECT_TRUE(fs::exists(dir_ / shot)) << shot;
  // The files in the kit's frame: the magic, and the method in the settings.
  const std::string stepped = Bytes("DATA/JOB1/STEPPED.DST");
  const std::string swept = Bytes("DATA/JOB1/SWEPT.DST");
  ASSERT_GT(stepped.size(), 100u);
  ASSERT_GT(swept.size(), 100u);
  EXPECT_EQ(stepped.substr(0, 4), "VDST");
  EXPECT_EQ(stepped[14 + 11], 0) << "stepped";
  EXPECT_EQ(swept[14 + 11], 1) << "log sweep";
  // The clipper is symmetric: at every point H3 stands far above H2, by both methods (the sweep's
  // floor is higher: the clipper's harmonics above half the rate fold back into it); the sweep
  // has no THD+N.
  for (const char* text : {"DATA/JOB1/STEPPED.TXT", "DATA/JOB1/SWEPT.TXT"}) {
    std::istringstream lines(Bytes(text));
    std::string line;
    int points = 0;
    while (std::getline(lines, line)) {
      double hz, dbv, h2, h3;
      if (line[0] == '*' || std::sscanf(line.c_str(), "%lf %lf %lf %lf", &hz, &dbv, &h2, &h3) != 4)
        continue;
      if (hz < 200 || hz > 5000) continue;
      ++points;
      EXPECT_GT(h3 - h2, std::string(text).find("SWEPT") != std::string::npos ? 20.0 : 70.0)
          << text << " " << line;
      // Hz, the fundamental, H2..H9, THD, then THD+N.
      std::istringstream words(line);
      std::vector<std::string> columns{std::istream_iterator<std::string>(words), {}};
      ASSERT_GT(columns.size(), 11u) << line;
      EXPECT_EQ(columns[11] == "-", std::string(text).find("SWEPT") != std::string::npos)
          << text << " " << line;
    }
    EXPECT_GT(points, 10) << text;
  }
  EXPECT_EQ(Bytes("DATA/JOB1/LOADED.TXT"), Bytes("DATA/JOB1/STEPPED.TXT"))
      << "STEPPED.DST loaded back is the stepped sine";
}

}  // namespace
