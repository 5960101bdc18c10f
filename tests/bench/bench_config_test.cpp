/*
 * Feeds bench settings to the parsers as text and checks both the fields they set and the wording
 * of the problems they return. Sectioned file text, a line of key=value words, a file on disk and
 * the --bench option all write into a BenchConfig owned by the caller and hand back a list of
 * problem strings, empty on success. A config is not reset between calls, so later settings land
 * on top of earlier ones. Most messages are compared literally, so rewording one in the parser
 * means changing it here too.
 */
#include "bench/bench_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "scratch_dir.h"

namespace bench {
namespace {

// No parser runs here. Other tests lean on these defaults: a text such as "[device]\nRe = -3"
// names no kind and gives a single problem because the device is already a speaker, to which Re
// applies.
TEST(BenchConfig, DefaultsAreAWooferOnTheInternalWiringOfARealBoardAt0x300) {
  BenchConfig c;
  EXPECT_EQ(c.device.kind, DeviceKind::Speaker);
  EXPECT_DOUBLE_EQ(c.device.Re, 6.2);
  EXPECT_DOUBLE_EQ(c.device.Fs, 38.0);
  EXPECT_EQ(c.wiring.mode, WiringMode::Internal);
  EXPECT_EQ(c.machine.board.base, 0x300);
  EXPECT_FALSE(c.machine.board.ideal);
  EXPECT_FALSE(c.machine.audioAnalog) << "the bench, not a sound card, is behind the board";
  EXPECT_EQ(c.machine.audioDevice, "system");
  EXPECT_EQ(c.switchBox.model, 0);
}

TEST(BenchConfig, FileSetsEverySection) {
  // Besides the values, the text exercises the syntax: a whole-line comment after ';', a trailing
  // one after '#', a blank line, section headers with and without a blank line before them, and
  // hexadecimal numbers.
  const char* text =
      "; a closed-box measurement\n"
      "[device]\n"
      "kind = speaker\n"
      "Re = 5.8   # ohms\n"
      "Le = 0.0003\n"
      "Fs = 42\n"
      "Qms = 3.5\n"
      "Qes = 0.5\n"
      "Sd = 0.0215\n"
      "Mms = 0.021\n"
      "box = 0.012\n"
      "\n"
      "[wiring]\n"
      "mode = constant-voltage\n"
      "reference = 10.0\n"
      "amplifier_gain = 8\n"
      "[board]\n"
      "base = 0x310\n"
      "ideal = yes\n"
      "seed = 7\n"
      "identity = 0x41\n"
      "analog = audio\n"
      "device = firewire_pcm\n"
      "[switchbox]\n"
      "model = 2\n"
      "port = 2\n"
      "[pc]\n"
      "lpt2 = 0x3BC\n";
  BenchConfig c;
  EXPECT_TRUE(ParseBenchFile(text, "bench.ini", c).empty());
  EXPECT_DOUBLE_EQ(c.device.Re, 5.8);
  EXPECT_DOUBLE_EQ(c.device.Fs, 42);
  // Mms is optional, and dereferencing an empty optional is undefined, so the test must stop here
  // if the key was not stored.
  ASSERT_TRUE(c.device.Mms.has_value());
  EXPECT_DOUBLE_EQ(*c.device.Mms, 0.021);
  EXPECT_FALSE(c.device.Vas.has_value()) << "Mms replaces the default Vas";
  EXPECT_DOUBLE_EQ(c.device.boxVolume, 0.012);
  EXPECT_EQ(c.wiring.mode, WiringMode::ConstantVoltage);
  EXPECT_DOUBLE_EQ(c.wiring.reference, 10.0);
  EXPECT_DOUBLE_EQ(c.wiring.amplifierGain, 8.0);
  EXPECT_EQ(c.machine.board.base, 0x310);
  EXPECT_TRUE(c.machine.board.ideal);
  EXPECT_EQ(c.machine.board.seed, 7u);
  EXPECT_EQ(c.machine.board.identity, 0x41);
  EXPECT_TRUE(c.machine.audioAnalog);
  EXPECT_EQ(c.machine.audioDevice, "firewire_pcm");
  EXPECT_EQ(c.switchBox.model, 2);
  EXPECT_EQ(c.switchBox.port, 2);
  // The lpt keys count from one and the array from zero, so lpt2 lands in element 1. The switch
  // box's port = 2 is a port number of the same kind, not an address.
  EXPECT_EQ(c.machine.parallelPorts[1], 0x3BC);
}

TEST(BenchConfig, ProblemsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"[device]\nkind = speaker\nQts = 0.4\n", "b.ini:3: unknown key 'Qts' in [device]"},
      {"[device]\nFs = fast\n", "b.ini:2: Fs: 'fast' is not a number"},
      {"[device]\nRe = -3\n", "b.ini:2: Re: '-3' must be above zero"},
      {"[device]\nkind = woofer\n",
       "b.ini:2: kind: kind 'woofer' is not one of resistor, inductor, capacitor, rlc, speaker, "
       "measured"},
      {"[wiring]\nmode = bridged\n",
       "b.ini:2: mode: mode 'bridged' is not one of internal, constant-current, constant-voltage, "
       "loopback, network, acoustic, field, room"},
      {"[board]\nbase = 0x320\n", "b.ini:2: base: base '0x320' is not 0x300, 0x310 or none"},
      {"[board]\nideal = maybe\n", "b.ini:2: ideal: ideal 'maybe' is not yes or no"},
      {"[board]\nanalog = alsa\n", "b.ini:2: analog: analog 'alsa' is not bench or audio"},
      {"[device]\nkind = rlc\nR = 4\ntopology = Star\n",
       "b.ini:4: topology: topology 'Star' is not series or parallel"},
      {"\n[amplifier]\n", "b.ini:2: unknown section [amplifier]"},
      {"kind = resistor\n", "b.ini:1: unknown key 'kind' outside any section"},
      {"[device]\nkind resistor\n", "b.ini:2: expected 'key = value', found 'kind resistor'"},
      {"[device\n", "b.ini:1: section header '[device' has no closing ']'"},
      {"[device]\nkind = resistor\nRe = 6\n",
       "b.ini:3: key 'Re' does not apply to this kind of device"},
      {"[device]\nRe = 6\nkind = resistor\n",
       "b.ini:2: key 'Re' does not apply to this kind of device"},
      {"[device]\nkind = rlc\n", "b.ini: an rlc device needs at least one of R, L, C"},
  };
  for (const Case& c : cases) {
    BenchConfig config;
    std::vector<std::string> problems = ParseBenchFile(c.text, "b.ini", config);
    // Exactly one problem is required, so a bad line must not set off a follow-on message. The
    // assertion also keeps problems[0] from reading an empty list.
    ASSERT_EQ(problems.size(), 1u) << c.text;
    EXPECT_EQ(problems[0], c.problem);
  }
  BenchConfig config;
  EXPECT_EQ(ParseBenchFile("[device]\nFoo = 1\nBar = 2\n", "b.ini", config).size(), 2u)
      << "every problem is reported, not just the first";
}

// A value outside its key's range would reach the board's arithmetic as an infinity or a
// denormal and come out as NaN points: it is refused, and the message gives the range.
TEST(BenchConfig, ValuesOutsideTheirRangeAreRefusedWithTheRange) {
  // The numbers fail in different ways: 1e39 fits a double but not a float, 1e999 overflows even a
  // double, and 1e-308 lies below the smallest normal double, about 2.2e-308. The text inf counts
  // as a number out of range, while nan counts as no number. A section prefix is dropped from the
  // message: wiring.reference is reported as reference.
  const struct {
    const char* words;
    const char* problem;
  } cases[] = {
      {"wiring.reference=1e39", "reference: '1e39' is out of range: 0.001 to 1e6 ohm"},
      {"reference=1e999", "reference: '1e999' is out of range: 0.001 to 1e6 ohm"},
      {"Fs=1e-308", "Fs: '1e-308' is out of range: 1 to 20000 Hz"},
      {"Qms=inf", "Qms: 'inf' is out of range: 0.01 to 1000"},
      {"Sd=1e-7", "Sd: '1e-7' is out of range: 1e-5 to 10 m^2"},
      {"mass=101", "mass: '101' is out of range: 0 to 100 kg"},
      {"kind=capacitor C=2", "C: '2' is out of range: 1e-12 to 1 F"},
      {"amplifier_gain=1e300", "amplifier_gain: '1e300' is out of range: 0.001 to 1000"},
      {"capacitance=1e-13", "capacitance: '1e-13' is out of range: 1e-12 to 1 F"},
      {"sensitivity=0.0001", "sensitivity: '0.0001' is out of range: 0.001 to 10000 mV/Pa"},
      {"directivity=cardioid", "directivity: directivity 'cardioid' is not omni or piston"},
      {"radius=2", "radius: '2' is out of range: 0.001 to 1 m"},
      {"Fs=nan", "Fs: 'nan' is not a number"},
  };
  for (const auto& c : cases) {
    BenchConfig config;
    // An untouched default to compare with: a refused value must leave the field as it was, not
    // clamp it to the nearest end of its range.
    const BenchConfig before;
    const std::vector<std::string> problems = ParseBenchWords(c.words, config, "--bench");
    ASSERT_EQ(problems.size(), 1u) << c.words;
    // A search instead of an equality, because the message begins with the source and word number,
    // as in "--bench, word 1: ".
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    EXPECT_EQ(config.wiring.reference, before.wiring.reference) << c.words;
    EXPECT_EQ(config.device.Fs, before.device.Fs) << c.words;
  }
  // The ends of a range are in it.
  BenchConfig ends;
  // The ranges include both ends, and mass may be zero where many other keys must be above it. The
  // next call writes to the same config, moving reference from 0.001 to 1e6 and Fs from 20000 to
  // 1.
  EXPECT_TRUE(ParseBenchWords("reference=0.001 Fs=20000 mass=0", ends).empty());
  EXPECT_TRUE(ParseBenchWords("reference=1e6 Fs=1", ends).empty());
  EXPECT_DOUBLE_EQ(ends.wiring.reference, 1e6);
}

// However long a bad value or name is, the message quotes only its start.
TEST(BenchConfig, AVeryLongValueIsCutInItsMessage) {
  const std::string huge(10'000'000, '7');
  // Each word takes a different route to its message: a number too large for its range, text that
  // is no number, an unknown key, and a name that is not among the kinds.
  for (const std::string& words : {"Fs=" + huge, "Fs=x" + huge, huge + "=1", "kind=" + huge}) {
    BenchConfig config;
    const std::vector<std::string> problems = ParseBenchWords(words, config, "--bench");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_LT(problems[0].size(), 300u) << problems[0].substr(0, 300);
    // The quoted start ends in "..." and is followed by the full length. Matching just the leading
    // digits 10000 covers both 10000000 and the 10000001 characters of the value that starts with
    // x.
    EXPECT_NE(problems[0].find("...' (10000"), std::string::npos) << problems[0].substr(0, 300);
  }
  BenchConfig config;
  const std::vector<std::string> inFile =
      ParseBenchFile("[device]\nRe = " + huge + "\n" + huge + "\n", "b.ini", config);
  ASSERT_EQ(inFile.size(), 2u);
  for (const std::string& p : inFile) EXPECT_LT(p.size(), 300u) << p.substr(0, 300);
}

TEST(BenchConfig, WordsCarryTheSameSettings) {
  BenchConfig c;
  EXPECT_TRUE(ParseBenchWords("kind=speaker Re=6.2 Fs=38 Qms=4.1 Qes=0.42 Sd=0.0133 Vas=0.03 "
                              "mode=constant-current reference=1000 base=none ideal=yes",
                              c)
                  .empty());
  EXPECT_EQ(c.wiring.mode, WiringMode::ConstantCurrent);
  // The word none is stored as base 0, which stands for no board address.
  EXPECT_EQ(c.machine.board.base, 0);
  BenchConfig r;
  // A key may be written bare or with its section in front; wiring.mode sets the same field as
  // mode does above.
  EXPECT_TRUE(ParseBenchWords("kind=inductor L=0.0022 R=0.4 wiring.mode=loopback", r).empty());
  EXPECT_EQ(r.device.kind, DeviceKind::Inductor);
  EXPECT_DOUBLE_EQ(*r.device.L, 0.0022);
  EXPECT_EQ(r.wiring.mode, WiringMode::Loopback);

  BenchConfig bad;
  // Words are numbered from one, so Qms is word 3, colour word 4 and seed word 5. The problem of
  // word 3 comes last because fitting keys to the device waits until all words are read, while the
  // other two are found on the way.
  auto problems = ParseBenchWords("kind=resistor R=8 Qms=3 colour=red seed", bad, "--bench");
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "--bench, word 4: unknown key 'colour'");
  EXPECT_EQ(problems[1], "--bench, word 5: expected key=value, found 'seed'");
  EXPECT_EQ(problems[2], "--bench, word 3: key 'Qms' does not apply to this kind of device");
}

// A bare name that keys of several sections answer to sets none of them; the section decides.
// Today's keys all have names of their own, so the cases add keys that share one.
TEST(BenchConfig, AKeyOfMoreThanOneMeaningIsReportedAndSetsNothing) {
  // The key table is copied, extended and passed as the last argument, so the additions stay
  // within this test. Both added setters ignore their text and write a fixed value to a different
  // field, which shows which of them ran; the empty string they return means success.
  std::vector<BenchKey> keys = BenchKeys();
  keys.push_back({"pc", "port", [](const std::string&, BenchConfig& c) {
                    c.machine.parallelPorts[0] = 0x3BC;
                    return std::string();
                  }});
  keys.push_back({"board", "port", [](const std::string&, BenchConfig& c) {
                    c.machine.board.base = 0x310;
                    return std::string();
                  }});
  BenchConfig c;
  const BenchConfig before;
  // The sections are listed in table order, with the two added keys after the existing switchbox
  // one.
  EXPECT_EQ(ParseBenchWords("kind=resistor port=2", c, "--bench", keys),
            std::vector<std::string>{"--bench, word 2: key 'port' stands in [switchbox], [pc] "
                                     "and [board]: write switchbox.port, pc.port or board.port"});
  EXPECT_EQ(c.switchBox.port, before.switchBox.port);
  EXPECT_EQ(c.machine.parallelPorts[0], before.machine.parallelPorts[0]);
  EXPECT_EQ(c.machine.board.base, before.machine.board.base);
  EXPECT_EQ(c.device.kind, DeviceKind::Resistor) << "the other words still count";

  EXPECT_TRUE(ParseBenchWords("switchbox.port=2 pc.port=1", c, "--bench", keys).empty());
  EXPECT_EQ(c.switchBox.port, 2);
  // The word was pc.port=1; 0x3BC is what the added setter stores whatever the value.
  EXPECT_EQ(c.machine.parallelPorts[0], 0x3BC);
  EXPECT_EQ(c.machine.board.base, before.machine.board.base);
  // In a file every key stands in its section, so the same name is plain there.
  EXPECT_TRUE(ParseBenchFile("[board]\nport = 1\n", "b.ini", c, keys).empty());
  EXPECT_EQ(c.machine.board.base, 0x310);

  // A name twice in one section is a fault of the table, still reported where it is used.
  std::vector<BenchKey> twice = BenchKeys();
  // This second R accepts everything and sets nothing, so the problem expected below can come only
  // from looking the name up. R staying empty shows that the first R's setter did not run either.
  twice.push_back({"device", "R", [](const std::string&, BenchConfig&) { return std::string(); }});
  BenchConfig t;
  EXPECT_EQ(ParseBenchFile("[device]\nkind = resistor\nR = 8\n", "b.ini", t, twice),
            std::vector<std::string>{"b.ini:3: key 'R' has more than one meaning in [device]"});
  EXPECT_FALSE(t.device.R.has_value());
}

TEST(BenchConfig, LoadingAFile) {
  test_support::ScratchDir scratch;
  std::string path = scratch.File("varo_bench_test.ini");
  {
    // The inner block closes the stream, which flushes the text to disk before LoadBenchFile opens
    // the file.
    std::ofstream f(path);
    f << "[device]\nkind = capacitor\nC = 4.7e-6\n";
  }
  BenchConfig c;
  EXPECT_TRUE(LoadBenchFile(path, c).empty());
  EXPECT_EQ(c.device.kind, DeviceKind::Capacitor);
  EXPECT_DOUBLE_EQ(*c.device.C, 4.7e-6);
  auto problems = LoadBenchFile(path + ".missing", c);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], path + ".missing: cannot be read");

  // The --bench option takes a file when one exists by that name, and words otherwise.
  BenchConfig viaOption;
  EXPECT_TRUE(ApplyBenchOption(path, viaOption).empty());
  EXPECT_EQ(viaOption.device.kind, DeviceKind::Capacitor);
  EXPECT_TRUE(ApplyBenchOption("kind=resistor R=4.7", viaOption).empty());
  EXPECT_EQ(viaOption.device.kind, DeviceKind::Resistor);
  // A lone word without '=' that matches no file is reported as an unreadable file, not as a
  // malformed key=value word, so a mistyped file name gets a fitting message.
  EXPECT_EQ(ApplyBenchOption("nosuch.ini", viaOption),
            std::vector<std::string>{"nosuch.ini: cannot be read"});
}

// A directory is no bench file: it is said so, not read as an empty file that leaves the
// default woofer on the bench.
TEST(BenchConfig, ADirectoryIsABenchFileThatCannotBeRead) {
  const test_support::ScratchDir scratch;
  const std::string dir = scratch.Path().string();
  BenchConfig c;
  // On some platforms a directory can be opened as a stream and fails only when read, so a
  // successful open is not enough to accept a path.
  EXPECT_EQ(LoadBenchFile(dir, c), std::vector<std::string>{dir + ": cannot be read"});
  EXPECT_EQ(ApplyBenchOption(dir, c), std::vector<std::string>{dir + ": cannot be read"});
  // The response file is read while its word is parsed, so the file's own message appears behind
  // the word number and key name.
  EXPECT_EQ(ParseBenchWords("kind=speaker response=" + dir, c, "--bench"),
            std::vector<std::string>{"--bench, word 2: response: " + dir + ": cannot be read"});
}

// A batch is a section of a bench file as well as words.
TEST(BenchConfig, ABatchSectionSetsTheBatchAsItsWordsDo) {
  BenchConfig file, words;
  const auto fileProblems =
      ParseBenchFile("[batch]\nbatch = 200\nspread = 12\nseed = 7\n", "b.ini", file);
  // GoogleTest evaluates the streamed text only when the expectation fails, so front() is not
  // called on an empty list.
  EXPECT_TRUE(fileProblems.empty()) << fileProblems.front();
  // Both [board] and [batch] have a seed, so as a word it needs its section; in the file the
  // header settles it.
  EXPECT_TRUE(ParseBenchWords("batch=200 spread=12 batch.seed=7", words).empty());
  for (const BenchConfig* c : {&file, &words}) {
    EXPECT_EQ(c->batch.units, 200);
    EXPECT_DOUBLE_EQ(c->batch.spread, 12.0);
    EXPECT_EQ(c->batch.seed, 7u);
    // The batch's seed of 7 must not reach the board's seed, which keeps its default.
    EXPECT_EQ(c->machine.board.seed, BenchConfig().machine.board.seed);
  }
}

TEST(BenchKeysForPaths, NetworkAndAcousticSectionsAreReadAndCheckedWithTheirLine) {
  BenchConfig config;
  // Settings for a path that is not wired are kept as well: the mode is network, yet the acoustic
  // values are stored. Piston with a capital is accepted, and a height of 0 is valid.
  auto problems = ParseBenchFile(
      "[wiring]\nmode = network\n[network]\ntype = crossover\nL1 = 0.001\ntap = tweeter\n"
      "woofer = 6\n[acoustic]\ndistance = 1.5\nheight = 0\nsensitivity = 20\n"
      "directivity = Piston\nradius = 0.04\n",
      "b.ini", config);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
  EXPECT_EQ(config.wiring.mode, WiringMode::Network);
  EXPECT_EQ(config.network.kind, NetworkKind::Crossover);
  EXPECT_EQ(config.network.tap, CrossoverTap::Tweeter);
  EXPECT_DOUBLE_EQ(config.network.L1, 0.001);
  EXPECT_DOUBLE_EQ(config.network.woofer, 6.0);
  EXPECT_DOUBLE_EQ(config.acoustic.distance, 1.5);
  EXPECT_DOUBLE_EQ(config.acoustic.height, 0.0);
  EXPECT_DOUBLE_EQ(config.acoustic.sensitivity, 20.0);
  EXPECT_EQ(config.acoustic.directivity, Directivity::Piston);
  EXPECT_DOUBLE_EQ(config.acoustic.radius, 0.04);
  EXPECT_DOUBLE_EQ(PistonRadius(config.acoustic, config.device), 0.04);
  // Without a radius of its own the piston takes the one whose circle has the cone's area, r =
  // sqrt(Sd / pi); an Sd of 0.0133 m^2 would give about 0.065 m.
  EXPECT_DOUBLE_EQ(PistonRadius(AcousticConfig{}, config.device),
                   std::sqrt(config.device.Sd / std::numbers::pi))
      << "the radius of the cone's area";

  struct Bad {
    const char* text;
    const char* problem;
  };
  const Bad bad[] = {
      {"[network]\ntype = notch\n", "b.ini:2: type: type 'notch' is not one of lowpass1"},
      {"[network]\n\ncapacitance = -1\n", "b.ini:3: capacitance: '-1' must be above zero"},
      {"[acoustic]\nheight = x\n", "b.ini:2: height: 'x' is not a number"},
      {"[acoustic]\nresponse = nowhere.cal\n", "b.ini:2: response: nowhere.cal: cannot be read"},
      {"[wiring]\nmode = acoustic\n[device]\nkind = resistor\n",
       "b.ini: the acoustic path needs a loudspeaker"},
  };
  for (const Bad& b : bad) {
    BenchConfig c;
    auto p = ParseBenchFile(b.text, "b.ini", c);
    // Unlike the table of bad lines further up, this one checks just the first problem and allows
    // more to follow.
    ASSERT_FALSE(p.empty()) << b.text;
    // rfind with position 0 tests for a prefix. The message for type goes on listing names after
    // lowpass1, so an equality would fail.
    EXPECT_EQ(p.front().rfind(b.problem, 0), 0u) << p.front();
  }
  // The network's parts have names of their own, so words need no section for them and the
  // device's R, L and C keep theirs.
  BenchConfig words;
  const auto wordProblems = ParseBenchWords(
      "mode=network type=highpass1 resistance=100 capacitance=1e-6 tap=woofer", words);
  EXPECT_TRUE(wordProblems.empty()) << (wordProblems.empty() ? "" : wordProblems.front());
  EXPECT_DOUBLE_EQ(words.network.R, 100.0);
  EXPECT_DOUBLE_EQ(words.network.C, 1e-6);
  EXPECT_EQ(words.network.kind, NetworkKind::Highpass1);
}

}  // namespace
}  // namespace bench
