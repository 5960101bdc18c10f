/*
 * Turns two stepped-sine sweeps, input A and then the generator on input B, into one complex ratio
 * per point, and carries the result out as .frd text and to a binary file and back. A curve is an
 * array of kCurvePoints that ends at its first zero frequency, and the loops over points stop
 * there. Microphone correction goes into the points during the sweep, so saved and exported curves
 * already hold it. The save and load functions share one field order and must change together.
 */
#include "measurements/response/frequency_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "modules/files/file_kit.h"
#include "modules/response/frd_text.h"
#include "modules/response/response_math.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

// Both sweeps take the same start, stop and ratio, so index i means the same frequency in A and B
// and the points divide pairwise. settings.levelDb is not read here: the pad follows
// OutputLevelDb, so the caller keeps the two equal.
void SweepFrequencyResponse(CurvePoint* curve, const ResponseSettings& settings) {
  // Zeroing the whole array first gives the curve its end mark behind the last point the sweep
  // fills.
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  const float ratio = ResolutionStepRatio(settings.resolution);
  SweepSine(settings.startHz, settings.stopHz, ratio, curve, 0, 1, 0, settings.speed);
  std::vector<CurvePoint> reference(kCurvePoints);
  // The generator on B is as loud as the output: a loud output sends B through the pad.
  const uint8_t padded = OutputLevelDb > 0.0f ? 1 : 0;
  SweepSine(settings.startHz, settings.stopHz, ratio, reference.data(), 1, 1, padded,
            settings.speed);
  // A point of A whose reference was not measured has no response.
  CutCurveAtSweepStop(curve);
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const std::complex<double> a(curve[i].Re, curve[i].Im), b(reference[i].Re, reference[i].Im);
    // A silent reference point gives 0 instead of a division by zero.
    const std::complex<double> h = std::abs(b) > 0 ? a / b : 0.0;
    curve[i].Re = static_cast<float>(h.real());
    curve[i].Im = static_cast<float>(h.imag());
  }
  if (settings.micCorrection) ApplyMicCorrection(curve);
}

// Complex division takes off the microphone's level and phase together: where it reads 2 dB high,
// the point drops by 2 dB. A second call on the same curve would correct it twice.
void ApplyMicCorrection(CurvePoint* curve) {
  if (MicCalCount == 0) return;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const std::complex<double> h =
        std::complex<double>(curve[i].Re, curve[i].Im) / MicResponse(curve[i].Frequency);
    curve[i].Re = static_cast<float>(h.real());
    curve[i].Im = static_cast<float>(h.imag());
  }
}

// A null or empty comment adds no header line. The level and unit written come from settings, not
// from the generator's present state.
std::string FrdText(const CurvePoint* curve, const ResponseSettings& settings,
                    const char* comment) {
  std::vector<std::string> header = {"* VARO frequency response"};
  if (comment && *comment) header.push_back(std::string("* ") + comment);
  char line[96];
  std::snprintf(line, sizeof line, "* %s, stepped sine %.1f to %.1f Hz at %.1f dB",
                settings.splUnits ? "dB SPL/V" : "dB re generator", settings.startHz,
                settings.stopHz, settings.levelDb);
  header.push_back(line);
  header.push_back("* Hz dB degrees");
  std::vector<FrdPoint> points;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i)
    points.push_back(
        {curve[i].Frequency, ResponseDb(curve[i], settings), ResponseDegrees(curve[i])});
  return FrdText(header, points, {4, 4, 3});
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
// Field size in the file, its closing zero included, so at most 39 characters of a comment are
// kept.
constexpr size_t kCommentBytes = 40;
}  // namespace

// Writes the settings in a fixed order, then the comment and the curve; LoadResponseFile reads
// them back in the same order.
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

// Everything is read into locals first, so a file that fails any check leaves the caller's curve,
// settings and comment as they were, with the reason in why.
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
  // The && chain reads the fields strictly in file order. A version 1 file has no level, so that
  // read is skipped and levelDb stays at its default of 0 dB.
  if (!(in.F32(s.startHz) && in.F32(s.stopHz) && in.U8(s.resolution) && in.U8(s.speed) &&
        in.U8(mic) && in.U8(spl) && in.F32(s.sensitivityDb) && (version < 2 || in.F32(s.levelDb)) &&
        in.Raw(text, kCommentBytes))) {
    why = "is short";
    return false;
  }
  // These codes select a resolution (0 to 4) and a speed (0 to 2).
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
  // The field may come without a closing zero, and the string assignment below needs one.
  text[kCommentBytes - 1] = 0;
  comment = text;
  settings = s;
  std::memcpy(curve, points.data(), sizeof(ImpedanceCurve));
  return true;
}
