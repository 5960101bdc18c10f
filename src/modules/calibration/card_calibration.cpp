/*
 * Ties each loopback calibration file to the sound-card settings it was measured on, through a
 * small framed record that carries the CRC-32 of the calibration's bytes. RecordCalibrationCard
 * writes or removes the record, and CalibrationFitsCard reads it back and compares its settings
 * with those the hook reports now. The check for "sin.cal" also keeps its verdict in one static
 * CardFit, so CardCalibrationReason and CardCalibrationStillFits speak of the last
 * SineCalibrationFitsCard call.
 */
#include "modules/calibration/card_calibration.h"

#include <cstring>

#include "platform/dos.h"

bool (*CardSettingsHook)(CardSettings& settings) = nullptr;

namespace {

constexpr FileFrame kCardFrame = {"VCRD", 1, "a sound-card record"};

#pragma pack(push, 1)
struct CardRecordFields {
  uint32_t sineCalibrationCrc;
  uint32_t sampleRate;
  uint32_t cycleFrames;
  char device[kCardDeviceBytes];
};
#pragma pack(pop)
static_assert(sizeof(CardRecordFields) == kCardRecordBytes);

// What the last fit check found, and the card settings the "sin.cal" in use was taken up on.
struct CardFit {
  std::string reason;
  bool taken = false;
  CardSettings settings;
};
// Built on the first call, so its strings exist however early in start-up the first check comes.
CardFit& Fit() {
  static CardFit fit;
  return fit;
}

struct CardRecordFile {
  const char* calibration;
  const char* record;
};
constexpr CardRecordFile kCardRecordFiles[] = {
    {"sin.cal", kCardRecordName}, {"mls1.cal", "mlscard.cal"}, {"rta.cal", "rtacard.cal"}};

// The record beside a calibration file when it is there, readable and belongs to these bytes.
bool RecordFor(const char* recordName, const std::vector<uint8_t>& calibrationBytes,
               CardRecord& record) {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(recordName, bytes)) return false;
  // The CRC binds the record to exact contents: once the calibration file is rewritten, an older
  // record beside it no longer matches and counts as absent.
  return DecodeCardRecord(bytes, record) &&
         record.sineCalibrationCrc == Crc32(calibrationBytes.data(), calibrationBytes.size());
}

}  // namespace

std::string CardSettingsText(const CardSettings& s) {
  return "'" + s.device + "', " + std::to_string(s.sampleRate) + " Hz, " +
         std::to_string(s.cycleFrames) + "-frame cycles";
}

bool CurrentCardSettings(CardSettings& settings) {
  return CardSettingsHook != nullptr && CardSettingsHook(settings);
}

std::vector<uint8_t> EncodeCardRecord(const CardRecord& record) {
  // The order of these writes is the layout, and DecodeCardRecord reads in the same order: 4 + 4 +
  // 4 + 64 = 76 bytes.
  ByteWriter out(kCardRecordBytes);
  out.U32(record.sineCalibrationCrc);
  out.U32(record.settings.sampleRate);
  out.U32(record.settings.cycleFrames);
  out.Text(record.settings.device, kCardDeviceBytes);
  return FramePayload(kCardFrame, out.Bytes());
}

FileCheck DecodeCardRecord(const std::vector<uint8_t>& bytes, CardRecord& record) {
  std::vector<uint8_t> payload;
  FileCheck check = UnframePayload(kCardFrame, bytes, payload);
  if (!check) return check;
  // With exactly 76 bytes the reads below use up the payload, which is why their results are not
  // looked at.
  if (payload.size() != kCardRecordBytes)
    return FileCheck::Refused("a sound-card record of " + std::to_string(payload.size()) +
                              " bytes; it has " + std::to_string(kCardRecordBytes));
  ByteReader in(payload);
  CardRecord read;
  char device[kCardDeviceBytes];
  in.U32(read.sineCalibrationCrc);
  in.U32(read.settings.sampleRate);
  in.U32(read.settings.cycleFrames);
  in.Raw(device, sizeof device);
  // The name is taken as a C string next, so a zero has to stand within the field.
  if (device[kCardDeviceBytes - 1] != '\0')
    return FileCheck::Refused("a sound-card record whose device name does not end");
  read.settings.device = device;
  // The caller's record changes only here; a refusal leaves it as it was.
  record = std::move(read);
  return FileCheck::Taken();
}

const char* CardRecordNameFor(const char* calibrationName) {
  for (const CardRecordFile& f : kCardRecordFiles)
    if (std::strcmp(f.calibration, calibrationName) == 0) return f.record;
  return nullptr;
}

bool RecordCalibrationCard(const char* calibrationName, const std::vector<uint8_t>& bytes) {
  const char* recordName = CardRecordNameFor(calibrationName);
  if (recordName == nullptr) return false;
  CardRecord record;
  if (!CurrentCardSettings(record.settings)) {
    // Having no old record to remove counts as success too.
    if (dos::FileExists(recordName)) return dos::DeleteFile(recordName);
    return true;
  }
  // These must be the very bytes on disk, since the fit check compares this CRC with that of the
  // file it is given.
  record.sineCalibrationCrc = Crc32(bytes.data(), bytes.size());
  return WriteFileBytes(recordName, EncodeCardRecord(record));
}

bool CalibrationFitsCard(const char* calibrationName, const std::vector<uint8_t>& bytes,
                         std::string& reason) {
  reason.clear();
  const char* recordName = CardRecordNameFor(calibrationName);
  const std::string name = calibrationName;
  CardRecord record;
  // A missing, unreadable or mismatched record, and a name outside the table, all come out as not
  // recorded.
  const bool recorded = recordName != nullptr && RecordFor(recordName, bytes, record);
  CardSettings now;
  // Without a card only an unrecorded file fits. With one the record must exist and agree in all
  // three settings: 48000 Hz with 256 frames is refused on a card now running 512.
  if (!CurrentCardSettings(now)) {
    if (recorded)
      reason = name + " was measured on sound card " + CardSettingsText(record.settings) +
               ", not on the board's own analogue side";
    return !recorded;
  }
  if (!recorded)
    reason = name + " was not measured on a sound card (no " +
             std::string(recordName ? recordName : "record") + " belongs to it)";
  else if (!(record.settings == now))
    reason = name + " was measured on " + CardSettingsText(record.settings) + "; the card runs " +
             CardSettingsText(now);
  return reason.empty();
}

bool SineCalibrationFitsCard(const std::vector<uint8_t>& sineBytes) {
  CardFit& fit = Fit();
  fit = {};
  fit.taken = CalibrationFitsCard("sin.cal", sineBytes, fit.reason);
  // Kept for CardCalibrationStillFits, which compares the card with these settings and does not
  // read the record again.
  if (fit.taken) CurrentCardSettings(fit.settings);
  return fit.taken;
}

const std::string& CardCalibrationReason() {
  return Fit().reason;
}

bool CardCalibrationStillFits() {
  CardFit& fit = Fit();
  CardSettings now;
  if (!fit.taken || !CurrentCardSettings(now) || fit.settings == now) return true;
  fit.reason = "sin.cal was measured on " + CardSettingsText(fit.settings) + "; the card runs " +
               CardSettingsText(now);
  // A change is reported once: with this cleared the next call returns true, so the caller has to
  // drop the calibration on this false, as CardAllowsSweep does.
  fit.taken = false;
  return false;
}
