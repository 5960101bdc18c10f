#pragma once
// The command line of varo-lab: machine options, then the measurement and its options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LabOptions {
  std::string benchFile;        // --bench FILE
  std::string deviceText;       // --device "kind=... key=value ..."
  std::string command;          // "impedance"
  std::optional<uint8_t> mode;  // --wiring; unset: the bench's wiring decides
  std::optional<float> referenceOhms;
  float startHz = 10.0f;
  float stopHz = 20000.0f;
  uint8_t resolution = 2;  // 1/12 octave
  uint8_t speed = 2;       // slow
  bool zma = false;
};

// Fills options from argv[1..]; on a bad command line returns false with a message for the user.
bool ParseLabOptions(const std::vector<std::string>& args, LabOptions& options, std::string& error);

extern const char* const kLabUsage;
