#pragma once
// The command line of varo-lab: machine options, then the measurement and its options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab_room_options.h"

struct LabOptions {
  bool help = false;       // --help: the usage, nothing else
  bool listAudio = false;  // --list-audio: the audio devices, nothing else
  std::string bench;       // --bench FILE or --bench "kind=... key=value ..."
  std::string
      command;  // "impedance", "response", "spectrum", "calibrate", "params", "lc", "qc", "polar"
  std::optional<uint8_t> mode;  // --wiring; unset: the bench's wiring decides
  std::optional<float> referenceOhms;
  float startHz = 10.0f;
  float stopHz = 20000.0f;
  uint8_t resolution = 2;  // 1/12 octave
  uint8_t speed = 2;       // slow
  // --settle on|off: the settling check of the impedance and parameter sweeps (on unless told);
  // a qc job measures by the fixed passes, as its reference was measured.
  bool settle = true;
  bool zma = false;
  bool frd = false;   // response: the .frd columns
  bool json = false;  // --format json: every measurement
  // spectrum
  int fftSize = 16384;
  uint8_t window = 2;  // rectangular, Hann, Blackman-Harris, flat top
  bool fixedFft = false;
  int averages = 1;
  float toneHz = 1000.0f;  // 0: no generator
  // response --mls: the MLS measurement of input A against the generator.
  bool mls = false;
  float gateStartMs = 0.0f;
  float gateEndMs = 300.0f;
  // --level: the generator level of the MLS (-6 dB unless given) and of the stepped response (the
  // board's level unless given)
  std::optional<float> levelDb;
  // params
  std::optional<float> addedMassGrams;  // --added-mass
  std::optional<float> boxLitres;       // --box
  std::optional<float> diameterMm;      // --diameter
  std::optional<float> reOhms;          // --re
  std::string freeFile, loadedFile;     // --free, --loaded: curves measured elsewhere
  // A second --added-mass (and with --free a second --loaded): a second mass, fitted together
  // with the first.
  std::optional<float> secondMassGrams;
  std::string secondLoadedFile;
  // lc: 0 inductance, 1 capacitance (LcMeterMode); unset until --inductance or --capacitance
  std::optional<uint8_t> lcMode;
  std::string saveFile;       // impedance --save: the curve as an .IMP file too
  std::string jobFile;        // qc: the job file
  int units = 0;              // qc: 0 = the bench's batch, or one unit
  std::string station;        // qc --station: the station's name in the results database
  bool typedSerials = false;  // qc --serial typed: a serial number a line on standard input
  double learnK = 3.0;        // qc-learn --k: the limits' standard deviations
  RoomOptions room;           // rta and slm
  // rt60: an impulse response to analyse instead of measuring, a WAV file to write it to, the
  // bands and the MLS's rate
  std::string irFile, wavFile;
  bool thirdBands = false;
  uint16_t rt60Rate = 12800;
  // polar: the plane, the angles and the method of each, and the folder of its .frd files
  bool vertical = false, sine = false;
  float fromDeg = 0.0f, toDeg = 180.0f, stepDeg = 10.0f;
  std::string outDir = ".";
  // distortion: --method sweep, and the highest harmonic THD sums (--harmonics 2..9)
  bool logSweep = false;  // distortion and rt60: by the log sweep
  int harmonics = 9;
  bool imd = false;  // --imd: the SMPTE and CCIF figures as well
  // --spl DB: each stepped point driven to this SPL at the microphone on input A, whose
  // --sensitivity (dB SPL that gives 1 V) is the program's default unless given
  std::optional<float> targetSplDb;
  float sensitivityDb = 100.0f;
  float sweepSeconds = 0.0f;  // --sweep-seconds S: the log sweep's length, 0 its default
};

// What an option did with its value: not one of this group's, taken, or refused (error set).
enum class Took { NotMine, Yes, Bad };
// rt60's own options (lab_rt60.cpp).
Took Rt60Option(const std::string& a, const std::string& value, LabOptions& o, std::string& error);

// Fills options from argv[1..]; on a bad command line returns false with a message for the user.
// With --help anywhere it returns true at once with `help` set.
bool ParseLabOptions(const std::vector<std::string>& args, LabOptions& options, std::string& error);

extern const char* const kLabUsage;
// What --help prints: the usage and a line on each option.
extern const char* const kLabHelp;
