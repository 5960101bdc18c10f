/*
 * Turns the sine, MLS and band-level calibrations into file bytes and back, and holds the one sine
 * calibration the analysis currently uses. Encoding writes a header with a checksum and then the
 * records; decoding checks layout, length, checksum and values before the caller's object changes.
 * Loading "sin.cal" also requires that the level tables now in force, and the sound card, are
 * those it was measured with. A calibration that passes goes into a shared state, from which the
 * response lookup interpolates by frequency. The level tables must therefore be in place before
 * the sine file is loaded.
 */
#include "modules/calibration/calibration_files.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "board/curve_point.h"
#include "dsp/bytes.h"
#include "modules/calibration/card_calibration.h"
#include "platform/dos.h"

namespace {

// Field order and widths here are the file format, and GetHeader must take the same ones in the
// same order. Any change to either needs a new kCalibrationLayoutVersion, or older files would be
// misread instead of refused.
void PutHeader(ByteWriter& out, const CalibrationFileHeader& h) {
  out.Raw(h.magic, 4);
  out.U16(h.version);
  out.U16(h.sampleRate);
  out.U32(h.recordCount);
  out.U16(h.recordBytes);
  out.U8(h.channelCount);
  out.Put(h.inputRange);
  out.F32(h.levelDb);
  out.U32(h.levelTablesCrc);
  out.U32(h.dataCrc);
}

// Only takes the fields apart and judges none of them; Decode has already made sure that a whole
// header is there.
CalibrationFileHeader GetHeader(ByteReader& in) {
  CalibrationFileHeader h;
  in.Raw(h.magic, 4);
  h.version = in.Take<uint16_t>();
  h.sampleRate = in.Take<uint16_t>();
  h.recordCount = in.Take<uint32_t>();
  h.recordBytes = in.Take<uint16_t>();
  h.channelCount = in.Take<uint8_t>();
  h.inputRange = in.Take<int8_t>();
  h.levelDb = in.Take<float>();
  h.levelTablesCrc = in.Take<uint32_t>();
  h.dataCrc = in.Take<uint32_t>();
  return h;
}

// The records, field by field in the order the structures give.
void PutRecord(ByteWriter& out, const SineCalibrationPoint& p) {
  out.F32(p.frequency);
  // Settings are the outer loop and channels the inner one, so the file follows the indexing
  // response[setting][channel].
  for (const auto& setting : p.response)
    for (const ComplexValue& z : setting) {
      out.F32(z.re);
      out.F32(z.im);
    }
}
void GetRecord(ByteReader& in, SineCalibrationPoint& p) {
  p.frequency = in.Take<float>();
  // A braced list is evaluated left to right, so the real part is taken before the imaginary one,
  // as PutRecord wrote them. Function call arguments would not give that guarantee.
  for (auto& setting : p.response)
    for (ComplexValue& z : setting) z = {in.Take<float>(), in.Take<float>()};
}
void PutRecord(ByteWriter& out, const MlsCalibrationSample& s) {
  for (float v : s.response) out.F32(v);
}
void GetRecord(ByteReader& in, MlsCalibrationSample& s) {
  for (float& v : s.response) v = in.Take<float>();
}
void PutRecord(ByteWriter& out, const RtaCalibrationBand& b) {
  out.F32(b.nominalHz);
  out.F32(b.centreHz);
  for (float v : b.levelDb) out.F32(v);
}
void GetRecord(ByteReader& in, RtaCalibrationBand& b) {
  b.nominalHz = in.Take<float>();
  b.centreHz = in.Take<float>();
  for (float& v : b.levelDb) v = in.Take<float>();
}

template <typename Record>
std::vector<uint8_t> Encode(const char (&magic)[4], const CalibrationFile<Record>& file) {
  // The records are encoded first because the header, which comes before them in the file, carries
  // their checksum.
  ByteWriter records(file.records.size() * sizeof(Record));
  for (const Record& r : file.records) PutRecord(records, r);
  CalibrationFileHeader header{};
  std::memcpy(header.magic, magic, 4);
  header.version = kCalibrationLayoutVersion;
  header.sampleRate = file.sampleRate;
  header.recordCount = static_cast<uint32_t>(file.records.size());
  // Decode multiplies this size by the record count to find the data length, so each PutRecord
  // must write exactly sizeof(Record) bytes. A field added to a structure but not to its PutRecord
  // and GetRecord, or padding inside it, would break that.
  header.recordBytes = sizeof(Record);
  header.channelCount = kCalibrationChannels;
  header.inputRange = file.inputRange;
  header.levelDb = file.levelDb;
  header.levelTablesCrc = file.levelTablesCrc;
  header.dataCrc = Crc32(records.Bytes().data(), records.Size());
  ByteWriter out(sizeof header + records.Size());
  PutHeader(out, header);
  out.Raw(records.Bytes().data(), records.Size());
  return out.Take();
}

// Checks run from the outside in, so that the status names the first thing that is wrong. The file
// argument is assigned only after the last check, and keeps its old contents on any other status
// than Ok.
template <typename Record>
CalibrationFileStatus Decode(const char (&magic)[4], const std::vector<uint8_t>& bytes,
                             CalibrationFile<Record>& file) {
  if (bytes.size() < sizeof(CalibrationFileHeader)) return CalibrationFileStatus::Short;
  ByteReader in(bytes);
  const CalibrationFileHeader header = GetHeader(in);
  if (std::memcmp(header.magic, magic, 4) != 0) return CalibrationFileStatus::Foreign;
  // Tested before the record size, so a file of another version is reported as such and not as
  // foreign.
  if (header.version != kCalibrationLayoutVersion) return CalibrationFileStatus::OtherVersion;
  if (header.recordBytes != sizeof(Record) || header.channelCount != kCalibrationChannels)
    return CalibrationFileStatus::Foreign;
  // The product is formed in 64 bits because a large 32-bit count times the record size could wrap
  // and seem to match the file. The length must then match exactly: 31 records of 16 bytes need
  // 496 bytes, so 495 is Short and 497 is Long.
  const uint64_t dataBytes = uint64_t(header.recordCount) * sizeof(Record);
  if (in.Left() < dataBytes) return CalibrationFileStatus::Short;
  if (in.Left() > dataBytes) return CalibrationFileStatus::Long;
  // The reader stands just past the header here, so At() is where the records begin. The checksum
  // covers the records alone.
  if (Crc32(bytes.data() + in.At(), static_cast<size_t>(dataBytes)) != header.dataCrc)
    return CalibrationFileStatus::Damaged;
  if (header.recordCount == 0 || header.sampleRate == 0 || !std::isfinite(header.levelDb))
    return CalibrationFileStatus::BadValues;
  // The count has been matched against the bytes really present, so this allocation is bounded by
  // the size of the file.
  std::vector<Record> records(header.recordCount);
  for (Record& r : records) GetRecord(in, r);
  file.sampleRate = header.sampleRate;
  file.inputRange = header.inputRange;
  file.levelDb = header.levelDb;
  file.levelTablesCrc = header.levelTablesCrc;
  file.records = std::move(records);
  return CalibrationFileStatus::Ok;
}

bool Finite(ComplexValue z) {
  return std::isfinite(z.re) && std::isfinite(z.im);
}

// Frequencies must rise, so a lookup can bisect them.
template <typename Record, typename Frequency>
bool Rising(const std::vector<Record>& records, Frequency frequency) {
  // Starting from zero with a strict comparison also refuses a first frequency of zero or below,
  // and duplicates. The lookup needs both: it takes logarithms of frequency ratios and divides by
  // the one between two neighbours.
  float previous = 0.0f;
  for (const Record& r : records) {
    const float f = frequency(r);
    if (!std::isfinite(f) || !(f > previous)) return false;
    previous = f;
  }
  return true;
}

struct SineCalibrationInUseState {
  // Set only while the file has at least one record; the lookup relies on this when it takes the
  // first and last point.
  bool inUse = false;
  SineCalibration file;
};
// Built on the first call, so it is ready however early another file's initialisation asks for it.
SineCalibrationInUseState& InUse() {
  static SineCalibrationInUseState state;
  return state;
}

// Below this a channel did not answer; dividing by it would only make noise into numbers.
constexpr float kDeadResponse = 1e-6f;

// The longest "sin.cal" there can be: the sweep grid has fewer points than a curve. A longer
// file is refused by its size, unread.
constexpr uint64_t kSineCalibrationLimit =
    sizeof(CalibrationFileHeader) + uint64_t{kCurvePoints} * sizeof(SineCalibrationPoint);

// Why "sin.cal" could not be read: there is none, or it is longer than any can be.
CalibrationFileStatus UnreadSineStatus() {
  const int handle = dos::Open("sin.cal", dos::OpenMode::Read);
  if (handle < 0) return CalibrationFileStatus::Missing;
  const int32_t size = dos::FileSize(handle);
  dos::Close(handle);
  // A negative size counts as too long. A file that opens and is within the limit but still could
  // not be read is reported as Missing.
  return size < 0 || static_cast<uint64_t>(size) > kSineCalibrationLimit
             ? CalibrationFileStatus::Long
             : CalibrationFileStatus::Missing;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new status without a text. The "?" answers for values outside the enumeration.
const char* CalibrationFileStatusText(CalibrationFileStatus status) {
  switch (status) {
    case CalibrationFileStatus::Ok:
      return "ok";
    case CalibrationFileStatus::Missing:
      return "missing";
    case CalibrationFileStatus::Short:
      return "short";
    case CalibrationFileStatus::Long:
      return "longer than its records";
    case CalibrationFileStatus::Foreign:
      return "not a layout of ours";
    case CalibrationFileStatus::OtherVersion:
      return "another layout version";
    case CalibrationFileStatus::Damaged:
      return "damaged (CRC)";
    case CalibrationFileStatus::BadValues:
      return "values out of order";
    case CalibrationFileStatus::OtherLevelTables:
      return "measured through other level tables";
    case CalibrationFileStatus::OtherCard:
      return "measured on another analogue side";
  }
  return "?";
}

// A copy of the live tables, which later changes to them do not touch. Step 1 of the sequence
// starts from it and overwrites the gains it measures.
LevelCalibrationFile CurrentLevelTables() {
  LevelCalibrationFile tables;
  std::memcpy(tables.inputRangeGains, InputRangeGains, sizeof tables.inputRangeGains);
  std::memcpy(tables.outputStepGains, OutputStepGains, sizeof tables.outputStepGains);
  std::memcpy(tables.gainSteps, GainSteps, sizeof tables.gainSteps);
  return tables;
}

// "lev.cal" holds the tables as the machine stores them, and so does the checksum of them.
static_assert(std::endian::native == std::endian::little);

// Serves as a fingerprint of the gains in use: the sine, MLS and band files each store it. It is
// taken over the exact bits, so even a last-digit change in one gain makes an existing "sin.cal"
// count as measured through other tables.
uint32_t LevelTablesCrc() {
  const LevelCalibrationFile tables = CurrentLevelTables();
  return Crc32(&tables, sizeof tables);
}

// Gives the first index of response[setting][channel]. Ranges -4 to 3 without the pad are 0 to 7;
// with it, range 0 is 8 and every lower range is 9, while ranges from 1 up share the unpadded
// index. So range 2 gives 6 either way, and a padded -3 gives 9. SettingRange and SettingPadded in
// the sequence go the other way and must agree with this numbering.
int InputSettingIndex(int16_t range, bool padded) {
  range = std::clamp<int16_t>(range, -4, 3);
  if (!padded || range >= 1) return range + 4;
  return range == 0 ? 8 : 9;
}

std::vector<uint8_t> EncodeSineCalibration(const SineCalibration& file) {
  return Encode(kSineCalibrationMagic, file);
}
std::vector<uint8_t> EncodeMlsCalibration(const MlsCalibration& file) {
  return Encode(kMlsCalibrationMagic, file);
}
std::vector<uint8_t> EncodeRtaCalibration(const RtaCalibration& file) {
  return Encode(kRtaCalibrationMagic, file);
}

CalibrationFileStatus DecodeSineCalibration(const std::vector<uint8_t>& bytes,
                                            SineCalibration& file) {
  SineCalibration read;
  CalibrationFileStatus status = Decode(kSineCalibrationMagic, bytes, read);
  if (status != CalibrationFileStatus::Ok) return status;
  if (!Rising(read.records, [](const SineCalibrationPoint& p) { return p.frequency; }))
    return CalibrationFileStatus::BadValues;
  // One unusable response on any setting or channel refuses the whole file. The comparison is
  // negated so that anything not clearly above the limit fails.
  for (const SineCalibrationPoint& p : read.records)
    for (const auto& setting : p.response)
      for (const ComplexValue& z : setting)
        if (!Finite(z) || !(std::hypot(z.re, z.im) > kDeadResponse))
          return CalibrationFileStatus::BadValues;
  file = std::move(read);
  return CalibrationFileStatus::Ok;
}

CalibrationFileStatus DecodeMlsCalibration(const std::vector<uint8_t>& bytes,
                                           MlsCalibration& file) {
  MlsCalibration read;
  CalibrationFileStatus status = Decode(kMlsCalibrationMagic, bytes, read);
  if (status != CalibrationFileStatus::Ok) return status;
  // A tap of an impulse response may well be zero, so being finite is enough here, with no lower
  // limit as for the sine responses.
  for (const MlsCalibrationSample& s : read.records)
    for (float v : s.response)
      if (!std::isfinite(v)) return CalibrationFileStatus::BadValues;
  file = std::move(read);
  return CalibrationFileStatus::Ok;
}

CalibrationFileStatus DecodeRtaCalibration(const std::vector<uint8_t>& bytes,
                                           RtaCalibration& file) {
  RtaCalibration read;
  CalibrationFileStatus status = Decode(kRtaCalibrationMagic, bytes, read);
  if (status != CalibrationFileStatus::Ok) return status;
  if (!Rising(read.records, [](const RtaCalibrationBand& b) { return b.centreHz; }))
    return CalibrationFileStatus::BadValues;
  for (const RtaCalibrationBand& b : read.records)
    if (!std::isfinite(b.nominalHz) || !std::isfinite(b.levelDb[0]) || !std::isfinite(b.levelDb[1]))
      return CalibrationFileStatus::BadValues;
  file = std::move(read);
  return CalibrationFileStatus::Ok;
}

CalibrationFileStatus LoadSineCalibration() {
  // The old calibration goes first, so every early return below leaves none in use rather than a
  // stale one.
  ForgetSineCalibration();
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile("sin.cal", bytes, kSineCalibrationLimit)) return UnreadSineStatus();
  SineCalibration file;
  const CalibrationFileStatus status = DecodeSineCalibration(bytes, file);
  if (status != CalibrationFileStatus::Ok) return status;
  // Its responses assume the output steps it was measured through.
  if (file.levelTablesCrc != LevelTablesCrc()) return CalibrationFileStatus::OtherLevelTables;
  // Takes the encoded bytes, the same form in which the sequence hands a new file to
  // RecordCalibrationCard.
  if (!SineCalibrationFitsCard(bytes)) return CalibrationFileStatus::OtherCard;
  UseSineCalibration(file);
  return CalibrationFileStatus::Ok;
}

// Keeps its own copy, so the caller's object may go away. Only emptiness is checked: the records
// must already be in rising order of frequency, as DecodeSineCalibration ensures. An empty file
// switches the calibration off.
void UseSineCalibration(const SineCalibration& file) {
  InUse().file = file;
  InUse().inUse = !file.records.empty();
}

void ForgetSineCalibration() {
  InUse().inUse = false;
  InUse().file.records.clear();
}

bool SineCalibrationInUse() {
  return InUse().inUse;
}

// Returns false and leaves response untouched when no calibration is in use, the sample rate
// differs from the measured one, or an argument is out of range. Frequencies beyond either end of
// the grid get the end point's response; nothing is extrapolated.
bool SineCalibrationResponse(int channel, int setting, float hz, uint16_t sampleRate,
                             ComplexValue& response) {
  const SineCalibrationInUseState& state = InUse();
  if (!state.inUse || state.file.sampleRate != sampleRate) return false;
  if (channel < 0 || channel >= kCalibrationChannels || setting < 0 ||
      setting >= kInputSettingCount || !std::isfinite(hz))
    return false;
  const std::vector<SineCalibrationPoint>& points = state.file.records;
  if (hz <= points.front().frequency) {
    response = points.front().response[setting][channel];
    return true;
  }
  if (hz >= points.back().frequency) {
    response = points.back().response[setting][channel];
    return true;
  }
  // The first point above hz; the one before it is at or below.
  const auto above =
      std::upper_bound(points.begin(), points.end(), hz,
                       [](float f, const SineCalibrationPoint& p) { return f < p.frequency; });
  // The frequency lies strictly between the first and last points here, so the search can return
  // neither the beginning nor the end, and both neighbours exist.
  const SineCalibrationPoint& hi = *above;
  const SineCalibrationPoint& lo = *(above - 1);
  const ComplexValue a = lo.response[setting][channel];
  const ComplexValue b = hi.response[setting][channel];
  // On a grid point the measured value is returned as it stands, which is the usual case for a
  // sweep over the same frequencies.
  if (hz == lo.frequency) {
    response = a;
    return true;
  }
  // The position between the points is taken on a logarithmic frequency axis, and the real and
  // imaginary parts are interpolated separately. Between 100 Hz and 400 Hz, 200 Hz gives t = 0.5,
  // so real parts of 1.0 and 0.8 yield 0.9.
  const double t =
      std::log(double(hz) / lo.frequency) / std::log(double(hi.frequency) / lo.frequency);
  response.re = static_cast<float>(a.re + t * (b.re - a.re));
  response.im = static_cast<float>(a.im + t * (b.im - a.im));
  return true;
}
