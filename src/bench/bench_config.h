#pragma once
// What is on the bench and how it is wired, read from a bench file (INI text) or from one
// command-line text of key=value words. Every unknown key and every bad value is reported with
// where it was found; nothing is dropped silently.
#include <functional>
#include <string>
#include <vector>

#include "bench/devices.h"
#include "bench/room.h"
#include "bench/signal_paths.h"
#include "bench/sound_field.h"
#include "hardware/machine.h"

namespace bench {

// Network and acoustic leave the impedance path: the generator drives a two-port network, or
// the amplifier drives the loudspeaker that a microphone hears; input A is the output, input B
// the generator.
// Field: input A hears a sound field at the microphone whatever the generator plays.
// Room is the acoustic path in a room (bench/room.h).
enum class WiringMode {
  Internal,
  ConstantCurrent,
  ConstantVoltage,
  Loopback,
  Network,
  Acoustic,
  Field,
  Room
};

struct WiringConfig {
  WiringMode mode = WiringMode::Internal;
  // Ohms, in series with the device (constant current/voltage); 0 takes the wiring's usual one.
  double reference = 0.0;
  double amplifierGain = 10.0;  // voltage gain of the amplifier driving the series
};

// The reference a user fits for each wiring: a large one feeds the device a current, a small
// sense resistor in constant-voltage wiring leaves the device nearly the whole amplifier voltage.
// (A 1000 ohm resistor there would put a woofer's few ohms at the bottom of channel B's range.)
constexpr double kConstantCurrentReference = 1000.0;
constexpr double kConstantVoltageReference = 1.0;
double ReferenceOhms(const WiringConfig& wiring);

// The external switch box on a parallel port; model 0 is no box at all.
struct SwitchBoxConfig {
  int model = 0;  // 1, 2 or 3 as "MODEL 1", "MODEL 2", "MODEL 3"
  int port = 1;   // LPT1 or LPT2
};

// A production batch: `units` loudspeakers whose Fs, Qms and Qes scatter uniformly by up to
// `spread` percent around the device's, drawn from `seed`. 0 units: the device alone.
struct BatchConfig {
  int units = 0;
  double spread = 0.0;
  uint32_t seed = 1;
  // The shares of units (0 to 1) that rub and that are wired reversed, drawn from the seed.
  double rubbing = 0.0, reversed = 0.0;
  double rubRail = 0.05;  // volts across a rubbing unit where its curve clips
};

struct BenchConfig {
  DeviceConfig device;
  BatchConfig batch;
  WiringConfig wiring;
  NetworkConfig network;
  AcousticConfig acoustic;
  FieldConfig field;
  RoomConfig room;
  SwitchBoxConfig switchBox;
  hardware::MachineConfig machine;
  // Where the files a bench file names are looked for: its own folder ("" for the current one).
  std::string directory;
};

// One setting: its section, its name, and a setter that says what is wrong with a value, or
// returns "" when the value is good.
struct BenchKey {
  const char* section;
  const char* name;
  std::function<std::string(const std::string& value, BenchConfig& config)> set;
  // A name that other sections use too ("kind", "seed") is written with its section in words.
  bool qualified = false;
};
// Every setting a bench knows.
const std::vector<BenchKey>& BenchKeys();
// Those of [field].
std::vector<BenchKey> FieldKeys();

// Parses bench-file text into config (which keeps its values where the text says nothing).
// Returns the problems, each "<fileName>:<line>: <what>"; empty when all is well.
std::vector<std::string> ParseBenchFile(const std::string& text, const std::string& fileName,
                                        BenchConfig& config,
                                        const std::vector<BenchKey>& keys = BenchKeys());
// The same settings as blank-separated key=value words; a key may carry its section
// ("wiring.mode=loopback"), and must where its name stands in more than one section.
// Problems read "<source>, word <n>: <what>".
std::vector<std::string> ParseBenchWords(const std::string& words, BenchConfig& config,
                                         const std::string& source = "bench settings",
                                         const std::vector<BenchKey>& keys = BenchKeys());
// The bench file start-up looks for in the program directory when no other is named.
constexpr const char* kDefaultBenchFileName = "bench.ini";

// Reads and parses a file; a file that cannot be read is one problem.
std::vector<std::string> LoadBenchFile(const std::string& path, BenchConfig& config);

// What a --bench option names: an existing file, or else key=value words.
std::vector<std::string> ApplyBenchOption(const std::string& fileOrWords, BenchConfig& config);

}  // namespace bench
