#include "measurements/response/frequency_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "modules/files/file_kit.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

namespace {
constexpr double kPi = std::numbers::pi;
}

void SweepFrequencyResponse(CurvePoint* curve, const ResponseSettings& settings) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  const float ratio = ResolutionStepRatio(settings.resolution);
  SweepSine(settings.startHz, settings.stopHz, ratio, curve, 0, 1, 0, settings.speed);
  std::vector<CurvePoint> reference(kCurvePoints);
  // The generator on B is as loud as the output: a loud output sends B through the pad.
  const uint8_t padded = OutputLevelDb > 0.0f ? 1 : 0;
  SweepSine(settings.startHz, settings.stopHz, ratio, reference.data(), 1, 1, padded,
            settings.speed);
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const std::complex<double> a(curve[i].Re, curve[i].Im), b(reference[i].Re, reference[i].Im);
    const std::complex<double> h = std::abs(b) > 0 ? a / b : 0.0;
    curve[i].Re = static_cast<float>(h.real());
    curve[i].Im = static_cast<float>(h.imag());
  }
  if (settings.micCorrection) ApplyMicCorrection(curve);
}

void ApplyMicCorrection(CurvePoint* curve) {
  // Rows from 1 on, rising in frequency; the header at 0 is not a row.
  std::vector<int> rows;
  for (int n = 1; n <= MicCalCount; ++n)
    if (MicCalTable[n][0] > 0 && (rows.empty() || MicCalTable[n][0] > MicCalTable[rows.back()][0]))
      rows.push_back(n);
  if (rows.empty()) return;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const double f = curve[i].Frequency;
    double db, deg;
    if (f <= MicCalTable[rows.front()][0]) {
      db = MicCalTable[rows.front()][1], deg = MicCalTable[rows.front()][2];
    } else if (f >= MicCalTable[rows.back()][0]) {
      db = MicCalTable[rows.back()][1], deg = MicCalTable[rows.back()][2];
    } else {
      size_t j = 1;
      while (MicCalTable[rows[j]][0] < f) ++j;
      const float* lo = MicCalTable[rows[j - 1]];
      const float* hi = MicCalTable[rows[j]];
      const double t = std::log(f / lo[0]) / std::log(double(hi[0]) / lo[0]);
      db = lo[1] + t * (hi[1] - lo[1]);
      deg = lo[2] + t * (hi[2] - lo[2]);
    }
    const std::complex<double> mic = std::polar(std::pow(10.0, db / 20.0), deg * kPi / 180.0);
    const std::complex<double> h = std::complex<double>(curve[i].Re, curve[i].Im) / mic;
    curve[i].Re = static_cast<float>(h.real());
    curve[i].Im = static_cast<float>(h.imag());
  }
}

float ResponseDb(const CurvePoint& p, const ResponseSettings& settings) {
  const double m = std::hypot(double(p.Re), double(p.Im));
  const double db = 20.0 * std::log10(std::max(m, 1e-12));
  return static_cast<float>(settings.splUnits ? db + settings.sensitivityDb : db);
}

float ResponseDegrees(const CurvePoint& p) {
  return static_cast<float>(std::atan2(double(p.Im), double(p.Re)) * 180.0 / kPi);
}

std::string FrdText(const CurvePoint* curve, const ResponseSettings& settings,
                    const char* comment) {
  std::string text = "* VARO frequency response\r\n";
  char line[96];
  if (comment && *comment) text += std::string("* ") + comment + "\r\n";
  std::snprintf(line, sizeof line, "* %s, stepped sine %.1f to %.1f Hz at %.1f dB\r\n",
                settings.splUnits ? "dB SPL/V" : "dB re generator", settings.startHz,
                settings.stopHz, settings.levelDb);
  text += line;
  text += "* Hz dB degrees\r\n";
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    std::snprintf(line, sizeof line, "%.4f %.4f %.3f\r\n", curve[i].Frequency,
                  ResponseDb(curve[i], settings), ResponseDegrees(curve[i]));
    text += line;
  }
  return text;
}

bool WriteFrdFile(const char* dosName, const CurvePoint* curve, const ResponseSettings& settings,
                  const char* comment) {
  const std::string text = FrdText(curve, settings, comment);
  return dos::WriteFile(dosName, text.data(), static_cast<uint32_t>(text.size()));
}

namespace {
constexpr char kResponseMagic[8] = {'V', 'A', 'R', 'O', 'F', 'R', 'Q', 0x1A};
// 2 added the generator level after the sensitivity.
constexpr uint16_t kResponseVersion = 2;
constexpr size_t kCommentBytes = 40;
}  // namespace

bool SaveResponseFile(const char* dosName, const CurvePoint* curve,
                      const ResponseSettings& settings, const char* comment) {
  ByteWriter out = StartModuleFile(kResponseMagic, kResponseVersion);
  out.F32(settings.startHz);
  out.F32(settings.stopHz);
  out.U8(settings.resolution);
  out.U8(settings.speed);
  out.U8(settings.micCorrection ? 1 : 0);
  out.U8(settings.splUnits ? 1 : 0);
  out.F32(settings.sensitivityDb);
  out.F32(settings.levelDb);
  char text[kCommentBytes] = {};
  for (size_t i = 0; comment && i + 1 < kCommentBytes && comment[i]; ++i) text[i] = comment[i];
  out.Raw(text, kCommentBytes);
  PutCurve(out, curve);
  return WriteModuleFile(dosName, out);
}

bool LoadResponseFile(const char* dosName, CurvePoint* curve, ResponseSettings& settings,
                      std::string& comment, std::string& why) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  uint16_t version = 0;
  if (!OpenModuleFile(dosName, kResponseMagic, kResponseVersion, "a frequency response file", bytes,
                      at, why, &version))
    return false;
  ByteReader in(bytes, at);
  ResponseSettings s;
  uint8_t mic = 0, spl = 0;
  char text[kCommentBytes];
  if (!(in.F32(s.startHz) && in.F32(s.stopHz) && in.U8(s.resolution) && in.U8(s.speed) &&
        in.U8(mic) && in.U8(spl) && in.F32(s.sensitivityDb) && (version < 2 || in.F32(s.levelDb)) &&
        in.Raw(text, kCommentBytes))) {
    why = "is short";
    return false;
  }
  if (s.resolution > 4 || s.speed > 2) {
    why = "is damaged";
    return false;
  }
  std::vector<CurvePoint> points(kCurvePoints);
  if (!GetCurve(in, points.data())) {
    why = "is short";
    return false;
  }
  s.micCorrection = mic != 0;
  s.splUnits = spl != 0;
  text[kCommentBytes - 1] = 0;
  comment = text;
  settings = s;
  std::memcpy(curve, points.data(), sizeof(ImpedanceCurve));
  return true;
}
