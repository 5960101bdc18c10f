/*
 * The measurement state is turned into fixed-size little-endian files and back, and curves are
 * written out as text tables. Encoders build the whole file in memory for a single write; the
 * decoders of marked files check mark, size, version and checksum first, then the contents, and
 * hand data to the caller only when all of it passes. Each Put function has a Get twin that must
 * read the same fields in the same order. SaveImpedanceState and LoadImpedanceState connect the
 * .IMP format to the module's shared curve, name, comment, settings and conditions, the last of
 * which StampCurveConditions fills beforehand. The display state has no mark or checksum, only a
 * size and index check.
 */
#include "impedance/impedance_files.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>

#include "impedance/fixed_text.h"
#include "impedance/impedance_graph.h"
#include "platform/dos.h"
#include "toolkit/mouse_keyboard.h"

namespace {

// ---- bytes ---------------------------------------------------------------------------------

uint32_t Crc32(const uint8_t* data, size_t count, uint32_t crc = 0) {
  // The table is built once, on the first call, for the reflected CRC-32 polynomial, which is why
  // the shifts go to the right.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The complement on entry undoes the one on the way out of an earlier call, so a checksum can be
  // continued: passing the result for one block as `crc` for the next gives the checksum of both
  // joined. CheckFrame and EncodeImpedanceFile depend on this. A start value of 0 becomes all
  // ones, as CRC-32 requires.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Collects a file in memory, low byte first whatever the machine: U16 of 0x1234 gives 34 12.
// Floats are stored as their bit pattern, so they come back exactly.
class ByteWriter {
 public:
  explicit ByteWriter(size_t size) { bytes_.reserve(size); }
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Raw(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
  }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Covers what has been written up to this call, so it must be the last thing put into a file
  // whose checksum sits at its end.
  void Crc() { U32(Crc32(bytes_.data(), bytes_.size())); }
  size_t Size() const { return bytes_.size(); }
  // Moves the bytes out, after which the writer is finished with.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads do not test for the end of the data, so the caller compares the file's length with the
// layout before reading fields. The reader keeps only a reference, and the byte vector must
// outlive it.
class ByteReader {
 public:
  explicit ByteReader(const std::vector<uint8_t>& bytes, size_t at = 0) : b_(bytes), at_(at) {}
  uint8_t U8() { return b_[at_++]; }
  uint16_t U16() {
    // The low half is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; two reads in one expression could swap the halves.
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | static_cast<uint32_t>(U16()) << 16;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  void Raw(void* data, size_t count) {
    std::memcpy(data, b_.data() + at_, count);
    at_ += count;
  }
  void Skip(size_t count) { at_ += count; }

 private:
  const std::vector<uint8_t>& b_;
  size_t at_;
};

// The length is tested first, so a file of fewer than 4 bytes is reported as lacking the mark and
// is not read past its end.
bool HasMagic(const std::vector<uint8_t>& bytes, const char* magic) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

FileCheck Refuse(std::string reason) {
  return FileCheck{false, std::move(reason)};
}

// What frames a binary file of ours: its size, its mark and layout version after the mark, and
// where its CRC-32 lies, which covers every byte of the file but its own four. The kind names the
// file in the reasons.
struct Frame {
  size_t size;
  const char* magic;
  const char* kind;
  uint16_t version;
  size_t crcAt;
};

// Magic, size, version and checksum, in that order, so the reason names the first thing that
// is wrong.
FileCheck CheckFrame(const std::vector<uint8_t>& bytes, const Frame& frame) {
  if (!HasMagic(bytes, frame.magic))
    return Refuse(std::string("not ") + frame.kind + " (no " + frame.magic + " mark)");
  if (bytes.size() != frame.size)
    return Refuse(std::string(frame.kind) + " of " + std::to_string(bytes.size()) +
                  " bytes; the layout has " + std::to_string(frame.size));
  const uint16_t got = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  if (got != frame.version)
    return Refuse("layout version " + std::to_string(got) + "; this program reads version " +
                  std::to_string(frame.version));
  // The checksum is taken in two pieces around its own four bytes. In an .IMP file these are bytes
  // 0 to 337 and everything from 342 on. Where the checksum ends the file, the second piece is
  // empty and leaves the first result as it is.
  const size_t after = frame.crcAt + 4;
  const uint32_t crc =
      Crc32(bytes.data() + after, frame.size - after, Crc32(bytes.data(), frame.crcAt));
  if (ByteReader(bytes, frame.crcAt).U32() != crc)
    return Refuse("checksum does not match: the file is damaged");
  return FileCheck{true, {}};
}

// ---- records -------------------------------------------------------------------------------

void PutCurve(ByteWriter& w, const CurvePoint* curve) {
  // Every point is written, those after the end of the curve included, which keeps the record at
  // one size however long the measured curve is.
  for (int i = 0; i < kCurvePoints; ++i) {
    w.F32(curve[i].Re);
    w.F32(curve[i].Im);
    w.F32(curve[i].Frequency);
  }
}

void GetCurve(ByteReader& r, CurvePoint* curve) {
  for (int i = 0; i < kCurvePoints; ++i) {
    curve[i].Re = r.F32();
    curve[i].Im = r.F32();
    curve[i].Frequency = r.F32();
  }
}

// Written field by field, 26 bytes in all, so padding in the structure does not reach the file. A
// change of order or width here must be made in GetSettings too, and it moves everything behind it
// in the header.
void PutSettings(ByteWriter& w, const ImpedanceSettings& s) {
  w.F32(s.AmplitudeMax);
  w.F32(s.AmplitudeMin);
  w.U8(s.LogAmplitude);
  w.U8(s.AutoScale);
  w.U8(s.FrequencyScale);
  w.U8(s.Resolution);
  w.F32(s.StartFrequency);
  w.F32(s.StopFrequency);
  w.U8(s.Speed);
  w.U8(s.ImpedanceMode);
  w.F32(s.ReferenceResistance);
}

ImpedanceSettings GetSettings(ByteReader& r) {
  ImpedanceSettings s;
  s.AmplitudeMax = r.F32();
  s.AmplitudeMin = r.F32();
  s.LogAmplitude = r.U8();
  s.AutoScale = r.U8();
  s.FrequencyScale = r.U8();
  s.Resolution = r.U8();
  s.StartFrequency = r.F32();
  s.StopFrequency = r.F32();
  s.Speed = r.U8();
  s.ImpedanceMode = r.U8();
  s.ReferenceResistance = r.F32();
  return s;
}

// The ranges the settings dialogs keep the record in.
bool SettingsInRange(const ImpedanceSettings& s, std::string& reason) {
  // A logarithmic axis needs a minimum above 0. The maximum has no upper limit here because the
  // decade rounding at Ok can lift it beyond the 10000 allowed for an entry: 3 and 10000 become 3
  // and about 30000. A NaN frequency fails without a test of its own, as comparisons with NaN are
  // false.
  const bool ok =
      std::isfinite(s.AmplitudeMax) && std::isfinite(s.AmplitudeMin) && s.AmplitudeMin >= 0.0f &&
      s.AmplitudeMax > s.AmplitudeMin && (!s.LogAmplitude || s.AmplitudeMin > 0.0f) &&
      s.LogAmplitude <= 1 && s.AutoScale <= 1 && s.FrequencyScale < kFrequencyScaleCount &&
      s.Resolution < kResolutionCount && s.StartFrequency >= 10.0f && s.StopFrequency <= 20000.0f &&
      s.StartFrequency <= s.StopFrequency && s.Speed <= 2 && s.ImpedanceMode <= 2 &&
      std::isfinite(s.ReferenceResistance) && s.ReferenceResistance > 0.0f;
  if (!ok) reason = "the settings in the file are out of range";
  return ok;
}

void PutConditions(ByteWriter& w, const MeasurementConditions& c) {
  w.U8(c.Mode);
  w.F32(c.ReferenceOhms);
  w.F32(c.LevelDb);
  w.U16(c.SampleRate);
  w.U16(c.Year);
  w.U8(c.Month);
  w.U8(c.Day);
  w.U8(c.Hour);
  w.U8(c.Minute);
  w.U8(c.Second);
}

MeasurementConditions GetConditions(ByteReader& r) {
  MeasurementConditions c;
  c.Mode = r.U8();
  c.ReferenceOhms = r.F32();
  c.LevelDb = r.F32();
  c.SampleRate = r.U16();
  c.Year = r.U16();
  c.Month = r.U8();
  c.Day = r.U8();
  c.Hour = r.U8();
  c.Minute = r.U8();
  c.Second = r.U8();
  return c;
}

bool ConditionsInRange(const MeasurementConditions& c, std::string& reason) {
  // Month 0 and day 0 are accepted because StampCurveConditions leaves the date at zero when the
  // local time cannot be had.
  const bool ok = c.Mode <= 2 && std::isfinite(c.ReferenceOhms) && std::isfinite(c.LevelDb) &&
                  c.Month <= 12 && c.Day <= 31 && c.Hour < 24 && c.Minute < 60 && c.Second < 60;
  if (!ok) reason = "the measurement conditions in the file are out of range";
  return ok;
}

// A name as a length byte and 8 characters; the text ends at its zero or after 8 characters.
void PutName(ByteWriter& w, const char* name) {
  const size_t length = strnlen(name, kCurveNameLength);
  w.U8(static_cast<uint8_t>(length));
  w.Raw(name, length);
  w.Zeros(kCurveNameLength - length);
}

// All 8 characters are read before the length is judged, so the reader stands at the next field in
// either case. `name` needs room for 9 characters, since a full name puts its zero at index 8. On
// refusal it is left alone.
bool GetName(ByteReader& r, char* name, std::string& reason) {
  const uint8_t length = r.U8();
  char text[kCurveNameLength] = {};
  r.Raw(text, kCurveNameLength);
  if (length > kCurveNameLength) {
    reason = "the curve name in the file is longer than 8 characters";
    return false;
  }
  std::memcpy(name, text, length);
  name[length] = '\0';
  return true;
}

// The comment buffer as kept in memory; it must hold its zero.
bool GetComment(ByteReader& r, char* comment, std::string& reason) {
  char text[kCurveCommentLength + 1];
  r.Raw(text, sizeof text);
  if (std::memchr(text, '\0', sizeof text) == nullptr) {
    reason = "the comment in the file has no end";
    return false;
  }
  std::memcpy(comment, text, sizeof text);
  return true;
}

// Only the text itself is copied into a cleared buffer, so leftovers behind the zero in memory
// stay out of the file. The last byte is always zero, which is what GetComment insists on.
void PutComment(ByteWriter& w, const char* comment) {
  char text[kCurveCommentLength + 1] = {};
  std::memcpy(text, comment, strnlen(comment, kCurveCommentLength));
  w.Raw(text, sizeof text);
}

constexpr size_t kCurveBytes = sizeof(ImpedanceCurve);
constexpr size_t kImpedanceCrcAt = 338;
// The count follows 8 bytes of mark, version and header size, 9 of name, the comment buffer, 26 of
// settings and 18 of conditions. It lands on 112 only with a comment buffer of 51 bytes; a field
// that grows in front of it moves the count, and this constant must follow.
constexpr size_t kImpedanceCountAt = 112;
constexpr size_t kParameterCrcAt = kParameterFileSize - 4;
constexpr size_t kScratchCrcAt = kScratchFileSize - 4;

// The .IMP checksum sits at the end of the header, just before the curve it also covers.
static_assert(kImpedanceCrcAt + 4 == kImpedanceHeaderSize);
constexpr Frame kImpedanceFrame{kImpedanceFileSize, "VIMP", "an impedance data file",
                                kImpedanceLayoutVersion, kImpedanceCrcAt};
constexpr Frame kParameterFrame{kParameterFileSize, "VSML", "a parameter data file",
                                kParameterLayoutVersion, kParameterCrcAt};
constexpr Frame kScratchFrame{kScratchFileSize, "VFRS", "a scratch curve", kScratchLayoutVersion,
                              kScratchCrcAt};

bool ReadWhole(const char* name, std::vector<uint8_t>& bytes, FileCheck& check) {
  if (dos::ReadFile(name, bytes)) return true;
  check = Refuse(std::string("cannot read ") + name);
  return false;
}

// A file read whole and handed to its decoder.
template <typename Data>
FileCheck ReadAndDecode(const char* name, Data& data,
                        FileCheck (*decode)(const std::vector<uint8_t>&, Data&)) {
  std::vector<uint8_t> bytes;
  FileCheck check;
  if (!ReadWhole(name, bytes, check)) return check;
  return decode(bytes, data);
}

template <typename Data>
bool EncodeAndWrite(const char* name, const Data& data,
                    std::vector<uint8_t> (*encode)(const Data&)) {
  const std::vector<uint8_t> bytes = encode(data);
  return dos::WriteFile(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A curve checked against the number of points its header gives.
FileCheck CheckCountedCurve(const CurvePoint* curve, uint16_t points) {
  // The stored count is a second witness: a curve that is valid in itself is still refused when
  // its length differs from the header's.
  std::string reason;
  const int found = CheckCurve(curve, reason);
  if (found < 0) return Refuse(reason);
  if (found != points) return Refuse("the header and the curve disagree on the number of points");
  return FileCheck{true, {}};
}

// ---- text exports --------------------------------------------------------------------------

constexpr const char* kLineEnd = "\r\n";

// The body runs before the test, so an empty curve still gives one row, made from its first point.
// The index is tested before the frequency, which stops a full curve at its last point. A
// frequency of 1000 is written as " 1000.00".
void AppendCurveRows(std::string& text, const CurvePoint* curve) {
  int i = 0;
  do {
    const CurvePoint& p = curve[i];
    const ComplexValue z = {p.Re, p.Im};
    text += FixedText(p.Frequency, 8, 2) + "\t" + FixedText(ComplexAbs(z), 8, 2) + "\t" +
            FixedText(ComplexPhase(z), 8, 2) + kLineEnd;
    ++i;
  } while (i < kCurvePoints && curve[i].Frequency != 0.0f);
}

// A length-prefixed text of the speaker record as it is stored, its zero character included.
std::string StoredText(const uint8_t* field, size_t capacity) {
  // The first byte is the length. It is cut to the room behind it, so a length byte that is too
  // large cannot lead the copy out of the field.
  const size_t length = std::min<size_t>(field[0], capacity);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

// The text goes out by its size and not up to a zero, because StoredText can put a zero character
// in the middle of it. The arrow pointer returns after a failed write as well.
bool WriteText(const std::string& path, const std::string& text) {
  toolkit::SetPointerShape(toolkit::HourglassPointer);
  const bool ok = dos::WriteFile(path.c_str(), text.data(), static_cast<uint32_t>(text.size()));
  toolkit::SetPointerShape(toolkit::ArrowPointer);
  return ok;
}

}  // namespace

// Gives the number of points before the first frequency of 0, or -1 with a reason. Frequencies 20,
// 50, 0 and zeros to the end give 2; 20, 20 is refused at point 1 because it does not rise. An
// empty curve is valid and gives 0. One place must stay free for the end mark, so the longest
// curve has kCurvePoints - 1 points.
int CheckCurve(const CurvePoint* curve, std::string& reason) {
  int count = 0;
  while (count < kCurvePoints && curve[count].Frequency != 0.0f) {
    const CurvePoint& p = curve[count];
    if (!std::isfinite(p.Frequency) || p.Frequency < 0.0f) {
      reason = "curve point " + std::to_string(count) + " has no valid frequency";
      return -1;
    }
    if (count > 0 && !(p.Frequency > curve[count - 1].Frequency)) {
      reason = "the frequency of curve point " + std::to_string(count) + " does not rise";
      return -1;
    }
    if (!std::isfinite(p.Re) || !std::isfinite(p.Im)) {
      reason = "curve point " + std::to_string(count) + " has no valid value";
      return -1;
    }
    ++count;
  }
  if (count == kCurvePoints) {
    reason = "no point with frequency 0 ends the curve";
    return -1;
  }
  // Behind the end mark only the frequencies must be 0; Re and Im there are not looked at.
  for (int i = count + 1; i < kCurvePoints; ++i) {
    if (curve[i].Frequency != 0.0f) {
      reason = "curve point " + std::to_string(i) + " lies after the end of the curve";
      return -1;
    }
  }
  return count;
}

// ---- impedance data ------------------------------------------------------------------------

std::vector<uint8_t> EncodeImpedanceFile(const ImpedanceFileData& data) {
  ByteWriter w(kImpedanceFileSize);
  w.Raw("VIMP", 4);
  w.U16(kImpedanceLayoutVersion);
  w.U16(kImpedanceHeaderSize);
  PutName(w, data.name);
  PutComment(w, data.comment);
  PutSettings(w, data.settings);
  PutConditions(w, data.conditions);
  std::string ignored;
  // A curve that fails the check gives -1, which would be stored as 65535; it is held at 0
  // instead. Decoding runs CheckCurve again on the points themselves.
  w.U16(static_cast<uint16_t>(std::max(0, CheckCurve(data.curve, ignored))));
  // Zeros fill the header up to the checksum's place. The fields before it must stay within 338
  // bytes, since the subtraction is unsigned and would wrap round to a huge count.
  w.Zeros(kImpedanceCrcAt - w.Size());
  ByteWriter curve(kCurveBytes);
  PutCurve(curve, data.curve);
  std::vector<uint8_t> curveBytes = curve.Take();
  std::vector<uint8_t> head = w.Take();
  // The checksum lies between the two parts it covers, so both are built first and the header's
  // result is carried on into the curve's.
  const uint32_t crc = Crc32(curveBytes.data(), curveBytes.size(), Crc32(head.data(), head.size()));
  ByteWriter out(kImpedanceFileSize);
  out.Raw(head.data(), head.size());
  out.U32(crc);
  out.Raw(curveBytes.data(), curveBytes.size());
  return out.Take();
}

FileCheck DecodeImpedanceFile(const std::vector<uint8_t>& bytes, ImpedanceFileData& data) {
  FileCheck check = CheckFrame(bytes, kImpedanceFrame);
  if (!check) return check;
  // Reading starts at byte 6, behind the mark and version that CheckFrame has already compared.
  ByteReader r(bytes, 6);
  if (r.U16() != kImpedanceHeaderSize) return Refuse("the header is not 342 bytes long");
  ImpedanceFileData got;
  std::string reason;
  if (!GetName(r, got.name, reason) || !GetComment(r, got.comment, reason)) return Refuse(reason);
  got.settings = GetSettings(r);
  got.conditions = GetConditions(r);
  if (!SettingsInRange(got.settings, reason) || !ConditionsInRange(got.conditions, reason))
    return Refuse(reason);
  // The count and the curve are read from fixed offsets by readers of their own, which steps over
  // the zero filling between them.
  ByteReader count(bytes, kImpedanceCountAt);
  const uint16_t points = count.U16();
  ByteReader curve(bytes, kImpedanceHeaderSize);
  GetCurve(curve, got.curve);
  const FileCheck curveCheck = CheckCountedCurve(got.curve, points);
  if (!curveCheck) return curveCheck;
  // The only place where the caller's data changes, so a refused file leaves it as it was.
  data = got;
  return curveCheck;
}

bool WriteImpedanceFile(const char* name, const ImpedanceFileData& data) {
  return EncodeAndWrite(name, data, EncodeImpedanceFile);
}

FileCheck ReadImpedanceFile(const char* name, ImpedanceFileData& data) {
  return ReadAndDecode(name, data, DecodeImpedanceFile);
}

bool SaveImpedanceState(const char* name) {
  // The record is static and shared by all calls, so two saves must not run at the same time.
  static ImpedanceFileData data;
  std::memcpy(data.name, CurveName, sizeof data.name);
  std::memcpy(data.comment, CurveComment, sizeof data.comment);
  data.settings = ImpSettings;
  data.conditions = CurveConditions;
  std::memcpy(data.curve, CurvePtr, sizeof data.curve);
  return WriteImpedanceFile(name, data);
}

// The shared state is replaced only after the entire file has been accepted. The file's settings
// come along with the curve, so axes, sweep range and measurement mode change as well.
FileCheck LoadImpedanceState(const char* name) {
  static ImpedanceFileData data;
  FileCheck check = ReadImpedanceFile(name, data);
  if (!check) return check;
  std::memcpy(CurveName, data.name, sizeof data.name);
  std::memcpy(CurveComment, data.comment, sizeof data.comment);
  ImpSettings = data.settings;
  CurveConditions = data.conditions;
  std::memcpy(CurvePtr, data.curve, sizeof data.curve);
  CurveValid = true;
  return check;
}

// Takes the points at byte 342 of a file at least as long as an .IMP file, without looking at
// mark, version, checksum or the order of frequencies. On false the curve is unchanged.
bool ReadCurveAt342(const char* name, CurvePoint* curve) {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(name, bytes) || bytes.size() < kImpedanceFileSize) return false;
  ByteReader r(bytes, kImpedanceHeaderSize);
  GetCurve(r, curve);
  return true;
}

// ---- parameter data ------------------------------------------------------------------------

// The speaker record goes to disk as it lies in memory, which is the little-endian layout only on
// a little-endian machine.
static_assert(std::endian::native == std::endian::little);

std::vector<uint8_t> EncodeParameterFile(const ParameterFileData& data) {
  ByteWriter w(kParameterFileSize);
  w.Raw("VSML", 4);
  w.U16(kParameterLayoutVersion);
  // An unused word that makes the curve start at byte 8, where DecodeParameterFile begins to read;
  // its value is not checked there.
  w.U16(0);
  PutCurve(w, data.curve);
  // Copied as raw memory, so the member order, sizes and packing of the speaker record are part of
  // the file layout. A new member shifts the name, comment and checksum behind it.
  w.Raw(&data.speaker, sizeof data.speaker);
  PutName(w, data.name);
  PutComment(w, data.comment);
  w.Crc();
  return w.Take();
}

FileCheck DecodeParameterFile(const std::vector<uint8_t>& bytes, ParameterFileData& data) {
  FileCheck check = CheckFrame(bytes, kParameterFrame);
  if (!check) return check;
  ParameterFileData got;
  ByteReader r(bytes, 8);
  GetCurve(r, got.curve);
  r.Raw(&got.speaker, sizeof got.speaker);
  std::string reason;
  if (!GetName(r, got.name, reason) || !GetComment(r, got.comment, reason)) return Refuse(reason);
  if (CheckCurve(got.curve, reason) < 0) return Refuse(reason);
  data = got;
  return FileCheck{true, {}};
}

bool WriteParameterFile(const char* name, const ParameterFileData& data) {
  return EncodeAndWrite(name, data, EncodeParameterFile);
}

FileCheck ReadParameterFile(const char* name, ParameterFileData& data) {
  return ReadAndDecode(name, data, DecodeParameterFile);
}

// ---- scratch curves ------------------------------------------------------------------------

bool WriteScratchCurve(const char* name, const CurvePoint* curve) {
  std::string ignored;
  ByteWriter w(kScratchFileSize);
  w.Raw("VFRS", 4);
  w.U16(kScratchLayoutVersion);
  w.U16(static_cast<uint16_t>(std::max(0, CheckCurve(curve, ignored))));
  PutCurve(w, curve);
  w.Crc();
  const std::vector<uint8_t> bytes = w.Take();
  return dos::WriteFile(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The points go through a buffer of their own and reach `curve` only when every check has passed,
// so a missing or damaged file leaves the caller's curve intact.
FileCheck ReadScratchCurve(const char* name, CurvePoint* curve) {
  std::vector<uint8_t> bytes;
  FileCheck check;
  if (!ReadWhole(name, bytes, check)) return check;
  check = CheckFrame(bytes, kScratchFrame);
  if (!check) return check;
  static ImpedanceCurve got;
  ByteReader r(bytes, 6);
  const uint16_t points = r.U16();
  GetCurve(r, got);
  check = CheckCountedCurve(got, points);
  if (check) std::memcpy(curve, got, sizeof got);
  return check;
}

// ---- display state -------------------------------------------------------------------------

namespace {

// The slot is packed and its points may sit at odd addresses: read and write them by index,
// never through a reference to a point.
void PutSlot(ByteWriter& w, const PolylineSlot& slot) {
  // The casts keep the bits of negative coordinates: -1 is written as 0xFFFF and GetSlot turns it
  // back into -1.
  for (int i = 0; i < kSlotPointCount; ++i) {
    w.U16(static_cast<uint16_t>(slot.points[i][0]));
    w.U16(static_cast<uint16_t>(slot.points[i][1]));
  }
  w.U16(static_cast<uint16_t>(slot.lastIndex));
  w.U8(slot.spare);
}

PolylineSlot GetSlot(ByteReader& r) {
  PolylineSlot slot;
  for (int i = 0; i < kSlotPointCount; ++i) {
    slot.points[i][0] = static_cast<int16_t>(r.U16());
    slot.points[i][1] = static_cast<int16_t>(r.U16());
  }
  slot.lastIndex = static_cast<int16_t>(r.U16());
  slot.spare = r.U8();
  return slot;
}

}  // namespace

// The curve slots come first and the limit slots after them, with nothing in between.
// ReadDisplayState splits the file at kCurveSlotCount and depends on this order.
bool WriteDisplayState() {
  ByteWriter w(kDisplayStateSize);
  for (const PolylineSlot& slot : CurveSlots) PutSlot(w, slot);
  for (const PolylineSlot& slot : LimitSlots) PutSlot(w, slot);
  const std::vector<uint8_t> bytes = w.Take();
  return dos::WriteFile(kDisplayStateName, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

FileCheck ReadDisplayState() {
  std::vector<uint8_t> bytes;
  FileCheck check;
  if (!ReadWhole(kDisplayStateName, bytes, check)) return check;
  if (bytes.size() != kDisplayStateSize)
    return Refuse("display state of " + std::to_string(bytes.size()) + " bytes; the layout has " +
                  std::to_string(kDisplayStateSize));
  // The slots are gathered here first, so one bad index near the end of the file cannot leave the
  // screen with a mix of old and new slots.
  static PolylineSlot slots[kCurveSlotCount + kLimitSlotCount];
  ByteReader r(bytes);
  for (PolylineSlot& slot : slots) {
    slot = GetSlot(r);
    if (slot.lastIndex < -1 || slot.lastIndex >= kCurvePoints)
      return Refuse("a slot of the display state has a last index of " +
                    std::to_string(slot.lastIndex));
  }
  std::memcpy(CurveSlots, slots, sizeof CurveSlots);
  std::memcpy(LimitSlots, slots + kCurveSlotCount, sizeof LimitSlots);
  return FileCheck{true, {}};
}

// ---- text exports --------------------------------------------------------------------------

std::string ImpedanceExportText(const CurvePoint* curve) {
  std::string text = std::string("    Freq\t     Ohm\t   Phase") + kLineEnd;
  AppendCurveRows(text, curve);
  return text;
}

std::string ParameterExportText(const CurvePoint* curve, const SpeakerRecord& s) {
  struct Line {
    const char* label;
    long double value;
    const char* unit;  // null: the line ends after the value
  };
  // L1K and L10K are multiplied by 1000 to suit their unit: 0.00035 in the record is shown as 0.35
  // [mH]. The other values are written as stored.
  const Line lines[] = {
      {"Re   \t", s.Re, "[\xEA ]"},
      {"Fs   \t", s.Fs, "[Hz]"},
      {"F1   \t", s.F1, "[Hz]"},
      {"F2   \t", s.F2, "[Hz]"},
      {"Zm   \t", s.Zm, "[\xEA]"},
      {"D    \t", s.Diameter, "[mm]"},
      {"Qms  \t", s.Qms, nullptr},
      {"Qes  \t", s.Qes, nullptr},
      {"Qts  \t", s.Qts, nullptr},
      {"Bl   \t", s.Bl, "[N/A]"},
      {"L1K  \t", s.L1K * 1000.0L, "[mH]"},
      {"L10K \t", s.L10K * 1000.0L, "[mH]"},
      {"Ms   \t", s.Mms, "[g]"},
      {"Vas  \t", s.Vas, "[l]"},
      {"dBSpl\t", s.dBSpl, "[dB]"},
      {"Cms  \t", s.Cms, "[mm/N]"},
      {"Ma   \t", s.AddedMass, "[g]"},
      {"FsMa \t", s.FsMa, "[Hz]"},
  };
  std::string text = "MANUFACTURER : " + StoredText(s.Manufacturer, sizeof s.Manufacturer - 1) +
                     "  MODEL : " + StoredText(s.Model, sizeof s.Model - 1) + kLineEnd;
  text += kLineEnd;
  text += std::string("IMPEDANCE") + kLineEnd;
  text += std::string("    Freq\t     Ohm\t   Phase ") + kLineEnd;
  AppendCurveRows(text, curve);
  text += kLineEnd;
  text += std::string("PARAMETERS") + kLineEnd;
  text += kLineEnd;
  for (const Line& line : lines) {
    // With two decimals even 0 takes four characters, "0.00", so the width of 3 does not pad a
    // number; the tabs do the lining up.
    text += line.label + FixedText(line.value, 3, 2);
    if (line.unit) text += std::string("\t") + line.unit;
    text += kLineEnd;
  }
  return text;
}

// Job "BOX1" and name "WOOFER" give data\BOX1\WOOFER.txt. The parts are joined as they come, so
// the name must already be a plain one without an extension.
std::string ExportTextPath(const std::string& jobName, const char* name) {
  return "data\\" + jobName + "\\" + name + ".txt";
}

bool WriteImpedanceExport(const std::string& jobName, const char* name, const CurvePoint* curve) {
  return WriteText(ExportTextPath(jobName, name), ImpedanceExportText(curve));
}

bool WriteParameterExport(const std::string& jobName, const char* name, const CurvePoint* curve,
                          const SpeakerRecord& speaker) {
  return WriteText(ExportTextPath(jobName, name), ParameterExportText(curve, speaker));
}

// Mode and reference resistance are taken from ImpSettings as they are now, so the call belongs to
// the measurement itself, before the operator can change them. The record is cleared first; if the
// local time cannot be had, its date and time stay zero.
void StampCurveConditions(float levelDb, uint16_t sampleRate) {
  CurveConditions = {};
  CurveConditions.Mode = ImpSettings.ImpedanceMode;
  CurveConditions.ReferenceOhms = ImpSettings.ReferenceResistance;
  CurveConditions.LevelDb = levelDb;
  CurveConditions.SampleRate = sampleRate;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return;
  // The C library counts years from 1900 and months from 0, hence the two additions.
  CurveConditions.Year = static_cast<uint16_t>(local.tm_year + 1900);
  CurveConditions.Month = static_cast<uint8_t>(local.tm_mon + 1);
  CurveConditions.Day = static_cast<uint8_t>(local.tm_mday);
  CurveConditions.Hour = static_cast<uint8_t>(local.tm_hour);
  CurveConditions.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second can be reported as 60, which ConditionsInRange would refuse when the file is
  // loaded, so it is stored as 59.
  CurveConditions.Second = static_cast<uint8_t>(std::min(local.tm_sec, 59));
}
