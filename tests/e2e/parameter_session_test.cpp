// The parameter window and the LC meter in whole headless runs of the program, through the menu
// as an operator reaches them: after the calibration that opens their gates, the bench's woofer
// in free air and with 10 g on its cone, the report's two pages, the export and the .SML file;
// then the LC meter on a coil and on a capacitor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class ParameterSession : public e2e::SessionWorkspace {
 protected:
  ParameterSession() : SessionWorkspace("varo-prm") {}

  // Calibration from the menu: the gates of both windows need sin.cal.
  static constexpr const char* kCalibrate =
      "wait 100\nkey Enter\nwait 100\n"
      "key D\nkey C\nwait 100\nkey Enter\nwait 100\nkey Enter\nwait 2000000\n"
      "key Enter\nwait 100\n";
};

TEST_F(ParameterSession, FreeAirAddedMassReportExportAndSave) {
  const std::string script =
      std::string(kCalibrate) +
      "key S\nkey Down\nkey Down\nkey Enter\nwait 100\nscreenshot empty.png\n"
      // Q factors: the speaker data, then the free-air sweep of some 80 s of instrument time.
      "key Q\ntype SEAS\nkey Enter\ntype W18\nkey Enter\ntype 6.2\nkey Enter\n"
      "wait 200000\nscreenshot free.png\n"
      // 10 g and a 130 mm cone: the bench puts the mass on while the second sweep runs.
      "key A\ntype 10\nkey Enter\ntype 130\nkey Enter\nwait 200000\nscreenshot mass.png\n"
      "key PgDn\nwait 100\nscreenshot fit.png\nkey PgUp\nwait 100\nscreenshot report.png\n"
      "key Shift+F2\nwait 100\ntype REPORT\nkey Enter\nwait 100\n"
      "key F2\nwait 100\ntype WOOFER\nkey Enter\nwait 100\nscreenshot saved.png\n"
      "key Esc\nwait 100\nkey D\nkey X\n";
  ASSERT_EQ(Run(script), 0) << output_;
  for (const char* shot : {"empty.png", "free.png", "mass.png", "fit.png", "report.png"})
    ASSERT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_TRUE(Bytes("free.png") != Bytes("empty.png"));
  EXPECT_TRUE(Bytes("mass.png") != Bytes("free.png"));  // the mechanical results are filled in
  EXPECT_TRUE(Bytes("fit.png") != Bytes("mass.png"));
  // PgUp brings the report's own page back exactly.
  EXPECT_TRUE(Bytes("report.png") == Bytes("mass.png"));

  const std::string text = Bytes(fs::path("data") / "JOB1" / "REPORT.txt");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("MANUFACTURER : SEAS", 0), 0u);
  // A line "NAME\tVALUE\t[Hz]" of the export, read by hand (std::regex trips GCC's sanitizer
  // build); NaN when it is missing.
  auto hertz = [&text](const std::string& name) {
    const std::string head = "\r\n" + name + "\t";
    const size_t at = text.find(head);
    if (at == std::string::npos) return std::nan("");
    char* end = nullptr;
    const double v = std::strtod(text.c_str() + at + head.size(), &end);
    return std::string(end).rfind("\t[Hz]\r\n", 0) == 0 ? v : std::nan("");
  };
  EXPECT_NEAR(hertz("Fs   "), 38.0, 0.8) << text.substr(0, 200);
  EXPECT_LT(hertz("FsMa "), 0.9 * 38.0);
  EXPECT_NE(text.find("\r\nLEAST-SQUARES FIT\r\n"), std::string::npos);
  EXPECT_EQ(Bytes(fs::path("data") / "JOB1" / "WOOFER.SML").size(), 6718u);
  EXPECT_TRUE(fs::exists(dir_ / "DumParam.Frs"));
}

TEST_F(ParameterSession, LcMeterOnACoilAndACapacitor) {
  ASSERT_EQ(Run(std::string(kCalibrate) + "key D\nkey X\n"), 0) << output_;
  const struct {
    const char* bench;
    const char* key;
  } parts[] = {{"'kind=inductor L=0.0047 R=0.8'", "L"}, {"'kind=capacitor C=0.00001'", "C"}};
  for (const auto& p : parts) {
    const std::string script = std::string("wait 100\nkey Enter\nwait 100\nscreenshot menu.png\n") +
                               "key T\nkey Down\nkey Enter\nwait 100\nscreenshot idle.png\n" +
                               "key " + p.key + "\nwait 3000\nscreenshot " + p.key +
                               ".png\nkey Esc\nwait 100\nscreenshot back.png\n" + "key D\nkey X\n";
    ASSERT_EQ(Run(script, std::string("--bench ") + p.bench), 0) << output_;
    EXPECT_TRUE(Bytes(std::string(p.key) + ".png") != Bytes("idle.png")) << p.key;
    // The window gives the menu back as it found it.
    EXPECT_TRUE(Bytes("back.png") == Bytes("menu.png")) << p.key;
    fs::rename(dir_ / "idle.png", dir_ / (std::string("idle-") + p.key + ".png"));
  }
}

}  // namespace
