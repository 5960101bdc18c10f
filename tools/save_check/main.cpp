// Crash-safety jig for the kill test (scripts/kill_test.sh).
//   save_check save DIR   saves every kind of file into DIR, two versions in turn, for ever
//   save_check check DIR  reads every file back: each must be one of the two versions, whole,
//                         and its reader must take it; prints "files N damaged D bytes-lost B"
//   save_check read DIR FILE...
//                         hands each file (a path below DIR, the program directory) to the
//                         program's own reader of its kind and prints "ok FILE", "refused FILE"
//                         or, for a text without a reader, "text FILE" (scripts/kill_program.py)
// The versions differ in every file, so a file that is neither is a damaged one. The MLS tables
// have one version only: the tool writes them whole or not at all, and a torn or empty table
// is no version.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/level_calibration.h"
#include "dsp/mls.h"
#include "dsp/mls_sequence.h"
#include "impedance/display_state.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_graph.h"
#include "impedance/scratch_curve_file.h"
#include "impedance/sml_file.h"
#include "impedance/zma.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/response/frequency_response.h"
#include "measurements/scope/oscilloscope.h"
#include "measurements/waterfall/waterfall_file.h"
#include "modules/calibration/calibration_files.h"
#include "modules/mls/mls_measurement.h"
#include "modules/mls/mls_result_file.h"
#include "platform/dos.h"
#include "shell/setup.h"
#include "state/setup_record.h"

namespace {

struct Kind {
  const char* name;
  std::vector<uint8_t> (*make)(int version);
  bool (*readerTakes)(const char* name);
  // Writes the version through the writer the program or its tool uses.
  bool (*save)(const char* name, const std::vector<uint8_t>& bytes);
};

bool SaveThroughDos(const char* name, const std::vector<uint8_t>& bytes) {
  return dos::WriteFile(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void FillCurve(CurvePoint* curve, int version) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  float f = 10.0f;
  for (int i = 0; i < 400; ++i, f *= 1.0139f) curve[i] = {6.0f + version + 0.01f * i, -0.5f * i, f};
}

// Each maker writes through the program's own writer into a side name and takes the bytes, so
// the versions are exactly what the program saves.
std::vector<uint8_t> Written(const char* name) {
  std::vector<uint8_t> bytes;
  dos::ReadFile(name, bytes);
  dos::DeleteFile(name);
  return bytes;
}

std::vector<uint8_t> MakeImpedance(int version) {
  static ImpedanceFileData d;
  std::snprintf(d.name, sizeof d.name, "CURVE%d", version);
  FillCurve(d.curve, version);
  WriteImpedanceFile("MAKE.TMP", d);
  return Written("MAKE.TMP");
}
std::vector<uint8_t> MakeParameter(int version) {
  static ParameterFileData d;
  std::snprintf(d.name, sizeof d.name, "PARAM%d", version);
  FillCurve(d.curve, version);
  WriteParameterFile("MAKE.TMP", d);
  return Written("MAKE.TMP");
}
std::vector<uint8_t> MakeScratch(int version) {
  static ImpedanceCurve c;
  FillCurve(c, version);
  WriteScratchCurve("MAKE.TMP", c);
  return Written("MAKE.TMP");
}
std::vector<uint8_t> MakeDisplay(int version) {
  for (PolylineSlot& s : CurveSlots) s.lastIndex = static_cast<int16_t>(version ? 100 : 10);
  WriteDisplayState();
  return Written(kDisplayStateName);
}
std::vector<uint8_t> MakeSine(int version) {
  SineCalibration sine;
  sine.sampleRate = 51200;
  for (int i = 0; i < 20; ++i) {
    SineCalibrationPoint p{};
    p.frequency = 20.0f * std::pow(1.5f, float(i));
    for (auto& s : p.response)
      for (auto& c : s) c = {0.9f - 0.1f * version, 0.01f};
    sine.records.push_back(p);
  }
  sine.levelTablesCrc = LevelTablesCrc();
  return EncodeSineCalibration(sine);
}
std::vector<uint8_t> MakeLevels(int version) {
  ResetLevelTables();
  LevelCalibrationFile t = CurrentLevelTables();
  t.inputRangeGains[0] += 0.5f * version;
  std::vector<uint8_t> b(sizeof t);
  std::memcpy(b.data(), &t, sizeof t);
  return b;
}
std::vector<uint8_t> MakeSetup(int version) {
  SetupRecord s{};
  SetDefaultSetup(s);
  reinterpret_cast<uint8_t*>(&s)[sizeof s - 1] = static_cast<uint8_t>(version + 1);
  std::vector<uint8_t> b(sizeof s);
  std::memcpy(b.data(), &s, sizeof s);
  return b;
}

// The mls-permutations tool's writer, which makes the table itself: its one version.
template <int permutation>
bool SavePermutation(const char*, const std::vector<uint8_t>&) {
  std::string error;
  return WriteMlsPermutationFile(dos::ProgramRoot().c_str(), permutation, error);
}
template <int permutation>
std::vector<uint8_t> MakePermutation(int) {
  char name[11];
  MlsPermutationName(permutation, kMlsOrder, name);
  SavePermutation<permutation>(name, {});
  return Written(name);
}

bool TakesImpedance(const char* n) {
  static ImpedanceFileData d;
  return static_cast<bool>(ReadImpedanceFile(n, d));
}
bool TakesParameter(const char* n) {
  static ParameterFileData d;
  return static_cast<bool>(ReadParameterFile(n, d));
}
bool TakesScratch(const char* n) {
  static ImpedanceCurve c;
  return static_cast<bool>(ReadScratchCurve(n, c));
}
bool TakesDisplay(const char*) {
  return static_cast<bool>(ReadDisplayState());
}
bool TakesSine(const char* n) {
  std::vector<uint8_t> b;
  SineCalibration f;
  return dos::ReadFile(n, b) && DecodeSineCalibration(b, f) == CalibrationFileStatus::Ok;
}
bool TakesAny(const char*) {
  return true;  // no check of its own: the comparison with the versions is the check
}

const Kind kKinds[] = {
    {"CURVE.IMP", MakeImpedance, TakesImpedance, SaveThroughDos},
    {"PARAM.SML", MakeParameter, TakesParameter, SaveThroughDos},
    {"dum1.Imp", MakeScratch, TakesScratch, SaveThroughDos},
    {kDisplayStateName, MakeDisplay, TakesDisplay, SaveThroughDos},
    {"sin.cal", MakeSine, TakesSine, SaveThroughDos},
    {"lev.cal", MakeLevels, TakesAny, SaveThroughDos},
    {kSetupFileName, MakeSetup, TakesAny, SaveThroughDos},
    {"P1_14.MLS", MakePermutation<1>, TakesAny, SavePermutation<1>},
    {"P2_14.MLS", MakePermutation<2>, TakesAny, SavePermutation<2>},
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The reader the program itself reads this file with: 1 taken, 0 refused, -1 a text the program
// writes but never reads back.
int ProgramReaderTakes(const std::string& dosName) {
  const std::string lower = Lower(dosName);
  const char* n = dosName.c_str();
  std::vector<uint8_t> bytes;
  std::string why;
  if (lower == Lower(kDisplayStateName)) return static_cast<bool>(ReadDisplayState());
  if (EndsWith(lower, ".imp")) return TakesImpedance(n);
  if (EndsWith(lower, ".sml")) return TakesParameter(n);
  if (EndsWith(lower, ".frs")) return TakesScratch(n);
  if (lower == "sin.cal") return TakesSine(n);
  if (lower == "mls1.cal") {
    MlsCalibration f;
    return dos::ReadFile(n, bytes) && DecodeMlsCalibration(bytes, f) == CalibrationFileStatus::Ok;
  }
  if (lower == "rta.cal") {
    RtaCalibration f;
    return dos::ReadFile(n, bytes) && DecodeRtaCalibration(bytes, f) == CalibrationFileStatus::Ok;
  }
  if (lower == "lev.cal") {
    // The reader takes any bytes into the tables in order; whole means all of them, landed.
    if (!dos::ReadFile(n, bytes) || bytes.size() != sizeof(LevelCalibrationFile)) return 0;
    LoadLevelCalibration();
    const LevelCalibrationFile t = CurrentLevelTables();
    return std::memcmp(&t, bytes.data(), sizeof t) == 0;
  }
  if (lower == Lower(kSetupFileName)) {
    // A record it does not take leaves the defaults, which differ from what was saved.
    if (!dos::ReadFile(n, bytes) || bytes.size() != sizeof(SetupRecord)) return 0;
    LoadSetup();
    return std::memcmp(&Setup, bytes.data(), sizeof Setup) == 0;
  }
  if (EndsWith(lower, ".scp")) {
    ScopeSettings s;
    ScopeTrace t;
    return LoadScopeFile(n, s, t, why);
  }
  if (EndsWith(lower, ".fft")) {
    FftSettings s;
    FftSpectrum f;
    return LoadSpectrumFile(n, s, f, why);
  }
  if (EndsWith(lower, ".frq")) {
    static ImpedanceCurve curve;
    ResponseSettings s;
    std::string comment;
    return LoadResponseFile(n, curve, s, comment, why);
  }
  if (EndsWith(lower, ".mlr")) {
    MlsResult r;
    std::string comment;
    return dos::ReadFile(n, bytes) && DecodeMlsResult(bytes, r, comment, why);
  }
  if (EndsWith(lower, ".wtf")) {
    WaterfallResult w;
    return dos::ReadFile(n, bytes) && DecodeWaterfall(bytes, w, why);
  }
  if (EndsWith(lower, ".zma")) {
    static ImpedanceCurve curve;
    return static_cast<bool>(ImportZmaFile(n, curve));
  }
  return -1;
}

int ReadBack(const char* root, int count, char** names) {
  dos::SetProgramRoot(root);
  int refused = 0;
  for (int i = 0; i < count; ++i) {
    std::string dosName = names[i];
    for (char& c : dosName)
      if (c == '/') c = '\\';
    const int taken = ProgramReaderTakes(dosName);
    refused += taken == 0;
    std::printf("%s %s\n", taken < 0 ? "text" : taken ? "ok" : "refused", names[i]);
  }
  return refused ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "read") return ReadBack(argv[2], argc - 3, argv + 3);
  if (argc != 3) {
    std::fprintf(stderr, "usage: save_check save|check DIR, save_check read DIR FILE...\n");
    return 2;
  }
  const std::string mode = argv[1];
  // The versions are made in a directory of their own, so that making them touches no file
  // under test.
  std::string workshop = std::string(argv[2]) + "/.workshop-XXXXXX";
  if (!mkdtemp(workshop.data())) return 2;
  dos::SetProgramRoot(workshop);
  std::vector<std::vector<uint8_t>> versions[2];
  for (int v = 0; v < 2; ++v)
    for (const Kind& k : kKinds) versions[v].push_back(k.make(v));
  rmdir(workshop.c_str());
  dos::SetProgramRoot(argv[2]);
  const size_t kinds = std::size(kKinds);

  if (mode == "save") {
    for (unsigned long round = 0;; ++round)
      for (size_t i = 0; i < kinds; ++i) {
        if (!kKinds[i].save(kKinds[i].name, versions[round & 1][i])) return 1;
      }
  }
  if (mode != "check") return 2;
  int files = 0, damaged = 0;
  long lost = 0;
  for (size_t i = 0; i < kinds; ++i) {
    std::vector<uint8_t> got;
    if (!dos::ReadFile(kKinds[i].name, got)) {  // never saved before the kill
      std::printf("absent %s\n", kKinds[i].name);
      continue;
    }
    ++files;
    const bool known = got == versions[0][i] || got == versions[1][i];
    if (!known || !kKinds[i].readerTakes(kKinds[i].name)) {
      ++damaged;
      const long want = static_cast<long>(versions[0][i].size());
      lost += want > static_cast<long>(got.size()) ? want - static_cast<long>(got.size()) : want;
      std::printf("damaged %s (%zu bytes)\n", kKinds[i].name, got.size());
    }
  }
  std::printf("files %d damaged %d bytes-lost %ld\n", files, damaged, lost);
  return damaged ? 1 : 0;
}
