// Writes the seed corpora for the binary readers with the program's own writers: a valid file of
// each kind, and a cut and a flipped copy of it. Run once; its output is kept in fuzz/corpus/.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "board/level_calibration.h"
#include "dsp/mls_sequence.h"
#include "fuzz_input.h"
#include "impedance/display_state.h"
#include "impedance/imp_file.h"
#include "impedance/scratch_curve_file.h"
#include "impedance/sml_file.h"
#include "modules/calibration/calibration_files.h"
#include "shell/setup.h"
#include "state/setup_record.h"

namespace {
namespace fs = std::filesystem;

// Reads a just-written file back through the DOS layer. Aborting here also stops the run when the
// write before it left no file, since main ignores what most of the writers return.
std::vector<uint8_t> Slurp(const char* name) {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(name, bytes)) abort();
  return bytes;
}

// Takes the bytes by value because the prefix is inserted into this copy. The separate flag is
// needed since 0 is itself a real prefix: the mls_rta_cal target reads the low bit of the first
// byte, 0 for mls1.cal and 1 for rta.cal.
void Keep(const fs::path& dir, const std::string& stem, std::vector<uint8_t> bytes,
          uint8_t prefix = 0, bool prefixed = false) {
  fs::create_directories(dir);
  if (prefixed) bytes.insert(bytes.begin(), prefix);
  auto put = [&](const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  put(stem + "-valid", bytes);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
  put(stem + "-cut", cut);
  std::vector<uint8_t> flipped = bytes;
  // Damages one byte near the end and one near the start. Index 13 with a prefix is the same file
  // byte as 12 without. Inputs of 40 bytes or fewer stay unchanged, which keeps both indices in
  // range.
  if (flipped.size() > 40) flipped[flipped.size() - 7] ^= 0x5A, flipped[prefixed ? 13 : 12] ^= 0x80;
  put(stem + "-flipped", flipped);
}

void FillCurve(CurvePoint* curve) {
  // The parameter is a pointer, so the size must come from the array type; sizeof curve would
  // clear only a pointer's worth.
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  float f = 10.0f;
  // The third value climbs geometrically from 10 to about 2466 at i = 399.
  for (int i = 0; i < 400; ++i, f *= 1.0139f) curve[i] = {6.0f + 0.01f * i, -0.5f * i, f};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path out = argv[1];
  fuzz::FreshDos();

  SetDefaultSetup(Setup);
  dos::WriteFile(kSetupFileName, &Setup, sizeof Setup);
  Keep(out / "setup_file", "stp", Slurp(kSetupFileName));

  // Comes before the sine seed too, whose levelTablesCrc is taken after this reset.
  ResetLevelTables();
  const LevelCalibrationFile tables = CurrentLevelTables();
  dos::WriteFile("lev.cal", &tables, sizeof tables);
  Keep(out / "level_cal", "lev", Slurp("lev.cal"));

  SineCalibration sine;
  sine.sampleRate = 51200;
  for (int i = 0; i < 8; ++i) {
    SineCalibrationPoint p{};
    // Octave steps: 20 at i = 0, 2560 at i = 7.
    p.frequency = 20.0f * std::pow(2.0f, float(i));
    for (auto& s : p.response)
      for (auto& c : s) c = {0.9f, -0.01f * i};
    sine.records.push_back(p);
  }
  sine.levelTablesCrc = LevelTablesCrc();
  Keep(out / "sin_cal", "sin", EncodeSineCalibration(sine));

  MlsCalibration mls;
  mls.sampleRate = 51200;
  for (int i = 0; i < 64; ++i)
    mls.records.push_back({{i == 3 ? 0.9f : 0.001f, i == 3 ? 0.8f : 0.0f}});
  Keep(out / "mls_rta_cal", "mls", EncodeMlsCalibration(mls), 0, true);
  RtaCalibration rta;
  rta.sampleRate = 51200;
  for (int i = 0; i < 31; ++i) {
    // Third-octave steps: 20 at i = 0, 20480 at i = 30.
    const float c = 20.0f * std::pow(2.0f, i / 3.0f);
    rta.records.push_back({c, c, {-0.1f, -0.2f}});
  }
  Keep(out / "mls_rta_cal", "rta", EncodeRtaCalibration(rta), 1, true);

  // Static storage starts zeroed, so fields not set below are written as zeros.
  static ImpedanceFileData imp;
  std::strcpy(imp.name, "WOOFER1");
  std::strcpy(imp.comment, "seed");
  FillCurve(imp.curve);
  WriteImpedanceFile("SEED.IMP", imp);
  Keep(out / "impedance_file", "imp", Slurp("SEED.IMP"));

  static ParameterFileData par;
  FillCurve(par.curve);
  WriteParameterFile("SEED.SML", par);
  Keep(out / "parameter_file", "sml", Slurp("SEED.SML"));

  static ImpedanceCurve curve;
  FillCurve(curve);
  WriteScratchCurve("dum1.Imp", curve);
  Keep(out / "scratch_curve", "dum", Slurp("dum1.Imp"));

  WriteDisplayState();
  Keep(out / "display_state", "dumgraf", Slurp(kDisplayStateName));
  // The two permutation files as one input: a word giving the first one's length in 16-bit
  // entries, then both.
  std::string error;
  if (!WriteMlsPermutationFiles(fuzz::ScratchRoot().c_str(), error)) abort();
  std::vector<uint8_t> both;
  // High byte first, as the target reads it before doubling to bytes: 0x01 0x00 would cut after
  // 512 bytes.
  both.push_back(static_cast<uint8_t>(kMlsLength >> 8));
  both.push_back(static_cast<uint8_t>(kMlsLength & 0xFF));
  // P1 must come first, because the target serves the leading part under that name.
  for (const char* name : {"P1_14.MLS", "P2_14.MLS"}) {
    const std::vector<uint8_t> part = Slurp(name);
    both.insert(both.end(), part.begin(), part.end());
  }
  Keep(out / "mls_permutations", "p14", both);
  return 0;
}
