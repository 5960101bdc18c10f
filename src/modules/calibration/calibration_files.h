#pragma once
// The files the calibration sequence writes for the measurements: "sin.cal" (the loopback
// response of both channels on every input setting over the sweep grid), "mls1.cal" (the
// loopback's impulse response) and "rta.cal" (its level at the third-octave centres). Unlike
// "lev.cal" they are ours: each starts with the same header, a magic word, a layout version and
// two CRC-32s, so a damaged, short or foreign file is refused whole instead of half believed.
//
// All three were measured through the level tables in force at the time, and say so by the
// CRC-32 of those tables; a file measured through other tables is refused as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/level_calibration.h"
#include "dsp/complex.h"

constexpr uint16_t kCalibrationLayoutVersion = 1;
constexpr int kCalibrationChannels = 2;  // A, then B, in every record

#pragma pack(push, 1)

struct CalibrationFileHeader {
  char magic[4];            // "VSIN", "VMLS" or "VRTA"
  uint16_t version;         // kCalibrationLayoutVersion
  uint16_t sampleRate;      // Hz the measurement ran at
  uint32_t recordCount;     // records after the header
  uint16_t recordBytes;     // bytes of one record, so another layout shows at once
  uint8_t channelCount;     // kCalibrationChannels
  int8_t inputRange;        // the range measured on; kEverySetting in "sin.cal"
  float levelDb;            // generator level played; "sin.cal" plays one per setting
  uint32_t levelTablesCrc;  // LevelTablesCrc() while measuring
  uint32_t dataCrc;         // CRC-32 of the records
};
static_assert(sizeof(CalibrationFileHeader) == 28);

// Input settings the sweep can stand on: the eight ranges of the normal ladder (index range + 4),
// then the two settings of the padded ladder that the normal one lacks (range 0, and ranges -1
// to -4, which share one setting). Padded ranges 1 to 3 are the normal ones.
constexpr int kInputSettingCount = 10;
constexpr int8_t kEverySetting = -128;

// "sin.cal" record: one grid frequency, then per setting the response of A and B. The response
// is what the sine analysis gives in its nominal scale for an open generator at 0 dB: a perfect
// board reads the setting's nominal range gain, at phase 0.
struct SineCalibrationPoint {
  float frequency;
  ComplexValue response[kInputSettingCount][kCalibrationChannels];
};
static_assert(sizeof(SineCalibrationPoint) == 164);

// "mls1.cal" record: one sample of the impulse response of A and B, as the ratio of the input
// voltage to the open generator voltage, from the moment the play sample leaves the DMA (so the
// codec's latency shows as a delay).
struct MlsCalibrationSample {
  float response[kCalibrationChannels];
};
static_assert(sizeof(MlsCalibrationSample) == 8);

// "rta.cal" record: one third-octave band, its nominal and its exact (base-ten) centre, and the
// loopback's level there in dB against the open generator, for A and B.
struct RtaCalibrationBand {
  float nominalHz;
  float centreHz;
  float levelDb[kCalibrationChannels];
};
static_assert(sizeof(RtaCalibrationBand) == 16);

#pragma pack(pop)

constexpr char kSineCalibrationMagic[4] = {'V', 'S', 'I', 'N'};
constexpr char kMlsCalibrationMagic[4] = {'V', 'M', 'L', 'S'};
constexpr char kRtaCalibrationMagic[4] = {'V', 'R', 'T', 'A'};

enum class CalibrationFileStatus {
  Ok,
  Missing,           // no such file
  Short,             // shorter than its header says, or than a header
  Long,              // bytes after the last record
  Foreign,           // another magic word or record size
  OtherVersion,      // our layout, another version
  Damaged,           // a CRC does not match
  BadValues,         // not finite, not rising, or a dead channel
  OtherLevelTables,  // measured through level tables other than those in force
  OtherCard,         // measured on another analogue side (CardCalibrationReason says which)
};
const char* CalibrationFileStatusText(CalibrationFileStatus status);

// The level tables as "lev.cal" holds them, and their CRC-32 (dsp/bytes.h).
LevelCalibrationFile CurrentLevelTables();
uint32_t LevelTablesCrc();

// Which of the kInputSettingCount settings a range stands on.
int InputSettingIndex(int16_t range, bool padded);

// One of our files in memory: the header fields that vary, and the records.
template <typename Record>
struct CalibrationFile {
  uint16_t sampleRate = 0;
  int8_t inputRange = kEverySetting;
  float levelDb = 0.0f;
  uint32_t levelTablesCrc = 0;
  std::vector<Record> records;
};
using SineCalibration = CalibrationFile<SineCalibrationPoint>;
using MlsCalibration = CalibrationFile<MlsCalibrationSample>;
using RtaCalibration = CalibrationFile<RtaCalibrationBand>;

std::vector<uint8_t> EncodeSineCalibration(const SineCalibration& file);
std::vector<uint8_t> EncodeMlsCalibration(const MlsCalibration& file);
std::vector<uint8_t> EncodeRtaCalibration(const RtaCalibration& file);
// Checks everything but the level tables; `file` is filled only when the result is Ok.
CalibrationFileStatus DecodeSineCalibration(const std::vector<uint8_t>& bytes,
                                            SineCalibration& file);
CalibrationFileStatus DecodeMlsCalibration(const std::vector<uint8_t>& bytes, MlsCalibration& file);
CalibrationFileStatus DecodeRtaCalibration(const std::vector<uint8_t>& bytes, RtaCalibration& file);

// The sine calibration the analysis uses: read from "sin.cal" in the current directory at
// start-up and whenever the sequence has written it. Anything but Ok leaves none in use, so the
// nominal scale applies.
CalibrationFileStatus LoadSineCalibration();
void UseSineCalibration(const SineCalibration& file);
void ForgetSineCalibration();
bool SineCalibrationInUse();
// The response of channel 0 (A) or 1 (B) on an input setting at hz, interpolated in log
// frequency between grid points and held at the ends; false when no calibration for this rate is
// in use.
bool SineCalibrationResponse(int channel, int setting, float hz, uint16_t sampleRate,
                             ComplexValue& response);
