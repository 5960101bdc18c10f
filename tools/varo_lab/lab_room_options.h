#pragma once
// The options of varo-lab's room measurements: rta (fractional-octave bands) and slm (the sound
// level meter).
#include <string>

struct RoomOptions {
  int fraction = 3;             // rta --fraction: bands per octave, 1, 3, 6, 12 or 24
  int averages = 4;             // rta --averages: blocks averaged
  double mvPerPa = 0.0;         // --sensitivity: 0 gives dBV
  std::string weighting = "A";  // slm --weighting A|C|Z
  std::string time = "fast";    // slm --time fast|slow|impulse
  double seconds = 10.0;        // slm --seconds
  std::string reference;        // rta --reference FILE: score against it
  std::string store;            // rta --store FILE: keep the spectrum as a reference
  bool field = false;           // the bench is wired to a sound field: rta listens to it
};

// True for the commands these options belong to.
bool RoomCommand(const std::string& command);
// Takes one option of rta or slm with its value: false with error set when the value is wrong or
// the option is none of theirs.
bool RoomOption(const std::string& command, const std::string& option, const std::string& value,
                RoomOptions& room, std::string& error);
// rta's own options (--fraction, --averages, --reference, --store).
bool RtaOption(const std::string& option, const std::string& value, RoomOptions& room,
               std::string& error);
