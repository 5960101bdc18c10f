#pragma once
// The command line of varo-lab: machine options, then the measurement and its options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LabOptions {
  bool help = false;            // --help: the usage, nothing else
  std::string bench;            // --bench FILE or --bench "kind=... key=value ..."
  std::string command;          // "impedance", "calibrate" or "qc"
  std::optional<uint8_t> mode;  // --wiring; unset: the bench's wiring decides
  std::optional<float> referenceOhms;
  float startHz = 10.0f;
  float stopHz = 20000.0f;
  uint8_t resolution = 2;  // 1/12 octave
  uint8_t speed = 2;       // slow
  bool zma = false;
  std::string saveFile;  // impedance --save: the curve as an .IMP file too
  std::string jobFile;   // qc: the job file
  int units = 0;         // qc: 0 = the bench's batch, or one unit
};

// Fills options from argv[1..]; on a bad command line returns false with a message for the user.
// With --help anywhere it returns true at once with `help` set.
bool ParseLabOptions(const std::vector<std::string>& args, LabOptions& options, std::string& error);

extern const char* const kLabUsage;
// What --help prints: the usage and a line on each option.
extern const char* const kLabHelp;
