/*
 * Saves a run's settings and spectrum as a binary module file, loads them back, and writes the
 * spectrum as text. The loader reads the fields in the order the saver wrote them, so the two must
 * change together. It fills local copies and assigns the caller's objects only after every check
 * has passed.
 */
#include "measurements/rta/rta_file.h"

#include <cmath>
#include <cstdio>

#include "modules/files/file_kit.h"

namespace {
constexpr char kRtaMagic[8] = {'V', 'A', 'R', 'O', 'R', 'T', 'A', 0x1A};
constexpr uint16_t kRtaVersion = 1;
// Bounds the count a file may claim. The finest setting, 24 bands an octave from 25 Hz to 20 kHz,
// needs about 230.
constexpr int32_t kMostBands = 400;
}  // namespace

bool SaveRtaFile(const char* dosName, const RtaRun& run, const RtaSpectrum& s) {
  ByteWriter out = StartModuleFile(kRtaMagic, kRtaVersion);
  out.U8(uint8_t(run.analysis.fraction));
  out.U8(uint8_t(run.analysis.averages));
  out.U8(uint8_t(run.analysis.averaging));
  out.U8(run.generator ? 1 : 0);
  out.F32(float(run.mvPerPa));
  out.U32(s.sampleRate);
  out.I32(s.blocks);
  out.I32(int32_t(s.bands.size()));
  for (size_t b = 0; b < s.bands.size(); ++b) {
    out.F32(float(s.bands[b].nominal));
    out.F32(float(s.bands[b].exact));
    out.F32(float(s.level[b]));
    out.F32(float(s.peak[b]));
  }
  return WriteModuleFile(dosName, out);
}

bool LoadRtaFile(const char* dosName, RtaRun& run, RtaSpectrum& s, std::string& why) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  if (!OpenModuleFile(dosName, kRtaMagic, kRtaVersion, "an RTA file", bytes, at, why)) return false;
  ByteReader in(bytes, at);
  // Starts from the caller's run, so what the file does not hold (micCal and seed) keeps its
  // value.
  RtaRun r = run;
  RtaSpectrum sp;
  uint8_t fraction = 0, averages = 0, averaging = 0, generator = 0;
  float mvPerPa = 0;
  int32_t count = 0;
  bool ok = in.U8(fraction) && in.U8(averages) && in.U8(averaging) && in.U8(generator) &&
            in.F32(mvPerPa) && in.U32(sp.sampleRate) && in.I32(sp.blocks) && in.I32(count);
  // Written as !(x >= 0) so that a NaN is refused too. The averaging limit keeps the later cast
  // within the enum.
  if (!ok || count < 0 || count > kMostBands || averaging > 1 || !(mvPerPa >= 0) ||
      (fraction != 1 && fraction != 3 && fraction != 6 && fraction != 12 && fraction != 24)) {
    why = "is damaged";
    return false;
  }
  // Band edges are not stored but rebuilt from the exact centre: for third octaves half is 1.122,
  // so 1000 Hz spans 891 to 1122 Hz.
  const double half = std::pow(kOctaveRatio, 1.0 / (2 * fraction));
  for (int32_t b = 0; b < count; ++b) {
    float nominal, exact, level, peak;
    if (!(in.F32(nominal) && in.F32(exact) && in.F32(level) && in.F32(peak))) {
      why = "is short";
      return false;
    }
    sp.bands.push_back({nominal, exact, exact / half, exact * half});
    sp.level.push_back(level);
    sp.peak.push_back(peak);
    // The last block's levels are not in the file, so the averaged level fills their place.
    sp.last.push_back(level);
  }
  r.analysis.fraction = fraction;
  r.analysis.averages = averages;
  r.analysis.averaging = RtaAveraging(averaging);
  r.generator = generator != 0;
  r.mvPerPa = mvPerPa;
  sp.spl = mvPerPa > 0;
  run = r;
  s = std::move(sp);
  return true;
}

std::string RtaText(const RtaSpectrum& s) {
  std::string text = s.spl ? "Hz dB-SPL peak\r\n" : "Hz dBV peak\r\n";
  char row[64];
  for (size_t b = 0; b < s.bands.size(); ++b) {
    std::snprintf(row, sizeof row, "%g %.2f %.2f\r\n", s.bands[b].nominal, s.level[b], s.peak[b]);
    text += row;
  }
  return text;
}
