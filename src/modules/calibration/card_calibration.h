#pragma once
// A sound card behind the board: the settings its round trip depends on, and the record of them
// that goes beside each loopback calibration: "sincard.cal" beside "sin.cal", "mlscard.cal"
// beside "mls1.cal", "rtacard.cal" beside "rta.cal". Each file holds the card's round trip,
// which the server's sample rate and cycle length (its buffer size) decide; divided out of
// readings made on other settings, or on the board's own analogue side, it turns every point.
// The emulated board writes no record, and its files are what they always were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/files/file_kit.h"

struct CardSettings {
  std::string device;        // the client whose ports are the card's
  uint32_t sampleRate = 0;   // Hz the server runs at
  uint32_t cycleFrames = 0;  // frames of one server cycle
  bool operator==(const CardSettings&) const = default;
};
// "jig, 48000 Hz, 256-frame cycles".
std::string CardSettingsText(const CardSettings& settings);

// The start-up code points this at the sound card it opened; on the emulated board it stays null.
extern bool (*CardSettingsHook)(CardSettings& settings);
// The settings of the card now; false on the emulated board.
bool CurrentCardSettings(CardSettings& settings);

constexpr const char* kCardRecordName = "sincard.cal";
// The record's name beside a calibration file ("mls1.cal" -> "mlscard.cal"); nullptr for a file
// that has none.
const char* CardRecordNameFor(const char* calibrationName);
constexpr size_t kCardDeviceBytes = 64;  // the name, zero-padded (a server allows 63 characters)
constexpr size_t kCardRecordBytes = 12 + kCardDeviceBytes;

// The payload of "sincard.cal" in the file kit's frame, little-endian:
//    0  CRC-32 of the whole calibration file it belongs to
//    4  sample rate, Hz            8  cycle frames
//   12  the device's name, kCardDeviceBytes
struct CardRecord {
  CardSettings settings;
  uint32_t sineCalibrationCrc = 0;
};
std::vector<uint8_t> EncodeCardRecord(const CardRecord& record);
FileCheck DecodeCardRecord(const std::vector<uint8_t>& bytes, CardRecord& record);

// After the sequence wrote a calibration file (these bytes): on a card the record of its
// settings goes beside it; on the emulated board a record left there goes, since it belongs to
// an older file. False when the disk refused the record.
bool RecordCalibrationCard(const char* calibrationName, const std::vector<uint8_t>& bytes);

// Whether a calibration file (these bytes) was measured on the analogue side the board has now;
// when not, reason says why ("mls1.cal was measured on ...").
bool CalibrationFitsCard(const char* calibrationName, const std::vector<uint8_t>& bytes,
                         std::string& reason);
// The same for "sin.cal", whose loading asks it; CardCalibrationReason then says why not.
bool SineCalibrationFitsCard(const std::vector<uint8_t>& sineBytes);
const std::string& CardCalibrationReason();

// Whether the card still runs the settings the "sin.cal" in use was taken up on; true on the
// emulated board, and when none was taken up on a card. When not, CardCalibrationReason says so.
bool CardCalibrationStillFits();
