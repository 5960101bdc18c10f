#pragma once
// The loudspeaker's names, the operator's entries and every derived small-signal parameter: one
// fixed-size record that the parameter window, its report, its files and the impedance graph's
// quality-control box all read. Stored byte for byte in the parameter files.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct SpeakerRecord {
  uint8_t Manufacturer[21];  // length byte, then up to 20 characters
  uint8_t Model[21];         // length byte, then up to 20 characters
  uint8_t Unused42[12];
  float Fs;         // Hz, free-air resonance
  float FsMa;       // Hz, resonance with the added mass
  float FsBox;      // Hz, resonance in the known box
  float AddedMass;  // g
  float BoxVolume;  // L
  float Diameter;   // mm, effective cone diameter
  float Zm;         // ohm, impedance at resonance
  uint8_t Unused82[8];
  float Z3dB;  // ohm, sqrt(Zm x Re)
  float F1;    // Hz, lower -3 dB frequency
  float F2;    // Hz, upper -3 dB frequency
  float Re;    // ohm, DC resistance as entered
  float Rms;   // kg/s, mechanical resistance
  float Qms;   // Qms, Qes, Qts are walked as an array of three by the report and the export
  float Qes;
  float Qts;
  float Cms;    // mm/N, compliance
  float Mms;    // g, moving mass
  float Bl;     // N/A, force factor
  float Vas;    // L, equivalent volume
  float dBSpl;  // dB at 2.83 V, 1 m
  float L1K;    // H, inductance at 1 kHz
  float L10K;   // H, inductance at 10 kHz
  float Cas;    // m^5/N, acoustic compliance Sd^2 x Cms
  uint8_t Unused154[12];
  float Sd;  // m^2, effective cone area
  uint8_t Unused170[44];
};

#pragma pack(pop)

static_assert(sizeof(SpeakerRecord) == 214);
static_assert(offsetof(SpeakerRecord, Model) == 21);
static_assert(offsetof(SpeakerRecord, Fs) == 54);
static_assert(offsetof(SpeakerRecord, FsMa) == 58);
static_assert(offsetof(SpeakerRecord, FsBox) == 62);
static_assert(offsetof(SpeakerRecord, AddedMass) == 66);
static_assert(offsetof(SpeakerRecord, BoxVolume) == 70);
static_assert(offsetof(SpeakerRecord, Diameter) == 74);
static_assert(offsetof(SpeakerRecord, Zm) == 78);
static_assert(offsetof(SpeakerRecord, Z3dB) == 90);
static_assert(offsetof(SpeakerRecord, F1) == 94);
static_assert(offsetof(SpeakerRecord, F2) == 98);
static_assert(offsetof(SpeakerRecord, Re) == 102);
static_assert(offsetof(SpeakerRecord, Rms) == 106);
static_assert(offsetof(SpeakerRecord, Qms) == 110);
static_assert(offsetof(SpeakerRecord, Qes) == 114);
static_assert(offsetof(SpeakerRecord, Qts) == 118);
static_assert(offsetof(SpeakerRecord, Cms) == 122);
static_assert(offsetof(SpeakerRecord, Mms) == 126);
static_assert(offsetof(SpeakerRecord, Bl) == 130);
static_assert(offsetof(SpeakerRecord, Vas) == 134);
static_assert(offsetof(SpeakerRecord, dBSpl) == 138);
static_assert(offsetof(SpeakerRecord, L1K) == 142);
static_assert(offsetof(SpeakerRecord, L10K) == 146);
static_assert(offsetof(SpeakerRecord, Cas) == 150);
static_assert(offsetof(SpeakerRecord, Sd) == 166);

// The one record of the run (zero bytes at start; the parameter window fills it).
extern SpeakerRecord Speaker;
