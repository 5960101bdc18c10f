/*
 * Turns the parameter window's state into a .SML byte image and back, and moves it between that
 * image, the disk and the window's globals. Loading passes through ReadParameterFile and
 * DecodeParameterFile into a local record, and the globals change after every check has passed.
 * Encoder and decoder work by position, so a field added to one belongs at the same place in the
 * other.
 */
#include "impedance/sml_file.h"

#include <bit>
#include <cstring>
#include <string>

#include "impedance/curve_fields.h"
#include "impedance/parameter_report.h"
#include "impedance/parameter_state.h"
#include "impedance/speaker_parameters.h"

namespace {

constexpr CurveFileFrame kParameterFrame{kParameterFileSize, "VSML", "a parameter data file",
                                         kParameterLayoutVersion, kParameterFileSize - 4};

// The speaker record goes to disk as it lies in memory, which is the little-endian layout only on
// a little-endian machine.
static_assert(std::endian::native == std::endian::little);

}  // namespace

std::vector<uint8_t> EncodeParameterFile(const ParameterFileData& data) {
  ByteWriter w(kParameterFileSize);
  w.Raw("VSML", 4);
  w.U16(kParameterLayoutVersion);
  // Fills the header up to 8 bytes, the offset at which the decoder starts to read.
  w.U16(0);
  PutCurve(w, data.curve);
  w.Raw(&data.speaker, sizeof data.speaker);
  PutCurveName(w, data.name);
  PutCurveComment(w, data.comment);
  w.Crc();
  return w.Take();
}

FileCheck DecodeParameterFile(const std::vector<uint8_t>& bytes, ParameterFileData& data) {
  FileCheck check = CheckCurveFileFrame(bytes, kParameterFrame);
  if (!check) return check;
  // Fields collect here first, so a refusal halfway through leaves the caller's data as it was.
  ParameterFileData got;
  ByteReader r(bytes, 8);
  GetCurve(r, got.curve);
  r.Raw(&got.speaker, sizeof got.speaker);
  std::string reason;
  if (!GetCurveName(r, got.name, reason) || !GetCurveComment(r, got.comment, reason))
    return FileCheck::Refused(reason);
  if (CheckCurve(got.curve, reason) < 0) return FileCheck::Refused(reason);
  data = got;
  return FileCheck::Taken();
}

bool WriteParameterFile(const char* name, const ParameterFileData& data) {
  return EncodeAndWrite(name, data, EncodeParameterFile);
}

FileCheck ReadParameterFile(const char* name, ParameterFileData& data) {
  return ReadAndDecode(name, data, DecodeParameterFile);
}

FileCheck LoadParameterState(const char* dosPath) {
  ParameterFileData data;
  const FileCheck check = ReadParameterFile(dosPath, data);
  if (!check) return check;
  std::memcpy(ParamCurvePtr, data.curve, sizeof(ImpedanceCurve));
  Speaker = data.speaker;
  std::strcpy(ParamName, data.name);
  std::memcpy(ParamComment, data.comment, sizeof ParamComment);
  ParamsValid = true;
  // Speaker has to be set before this call: its Re bounds the fit when it is above zero.
  FitFreeAirCurve(ParamCurvePtr, Speaker.Re);
  return check;
}

bool SaveParameterState(const char* dosPath) {
  ParameterFileData data;
  std::memcpy(data.curve, ParamCurvePtr, sizeof(ImpedanceCurve));
  data.speaker = Speaker;
  std::strcpy(data.name, ParamName);
  std::memcpy(data.comment, ParamComment, sizeof data.comment);
  return WriteParameterFile(dosPath, data);
}

bool ParameterCurveValid() {
  return ParamsValid;
}
