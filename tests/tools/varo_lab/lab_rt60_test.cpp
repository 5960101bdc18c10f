// varo-lab rt60 as an acoustician runs it: the bench's room by the MLS or the log sweep, and
// impulse responses in
// WAV files made elsewhere; the bands as JSON, and what it says of a decay too short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "json_value.h"
#include "lab_run.h"
#include "measurements/rt60/rt60_decays.h"
#include "measurements/rt60/rt60_wav.h"
#include "scratch_dir.h"

namespace {

class VaroLabRt60 : public ::testing::Test {
 protected:
  void WriteWav(const std::string& name, const WavImpulse& impulse, WavSampleFormat format) {
    const std::vector<uint8_t> bytes = EncodeWavImpulse(impulse, format);
    std::ofstream(dir_.File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  JsonValue Json(const std::string& arguments) {
    const LabRun run = RunLab(arguments + " --format json", dir_.Path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    return ParseJson(run.out);
  }
  void ExpectTheRoomsBands(const std::string& method);
  test_support::ScratchDir dir_;
};

// Every band carries the fields the bands list promises.
void ExpectBandFields(const JsonValue& band) {
  for (const char* name : {"centre", "edt", "t20", "t30", "c50", "c80", "d50", "r30"})
    EXPECT_NO_THROW(band[name]) << name;
}

// By each method: the sweep needs no permutation files; without them the default, the MLS,
// cannot measure.
TEST_F(VaroLabRt60, TheBenchRoomsBandsByEitherMethod) {
  ExpectTheRoomsBands("sweep");
  ExpectTheRoomsBands("");
  ASSERT_EQ(
      std::system((std::string(MLS_PERMUTATIONS) + " '" + dir_.Path().string() + "'").c_str()), 0);
  ExpectTheRoomsBands("mls");
}

// The room's bands by the method, and the impulse response written and analysed again; with no
// method named, only that the MLS could not measure.
void VaroLabRt60::ExpectTheRoomsBands(const std::string& method) {
  const std::string words =
      "--bench \"wiring.mode=room acoustic.distance=3 "
      "room.t60=125:0.9,250:0.8,500:0.75,1000:0.7,2000:0.65,4000:0.6\" rt60 --wav ROOM.WAV";
  if (method.empty()) {
    const LabRun run = RunLab(words, dir_.Path().string());
    EXPECT_EQ(run.status, 1) << "the MLS, without its permutation files";
    EXPECT_NE(run.err.find("MLS"), std::string::npos) << run.err;
    return;
  }
  const JsonValue r = Json(words + " --method " + method);
  EXPECT_EQ(r["command"].text, "rt60");
  EXPECT_EQ(r["source"].text, method);
  EXPECT_EQ(r["sampleRate"].Number(), 12800);
  const std::vector<JsonValue>& bands = r["bands"].items;
  ASSERT_EQ(bands.size(), 7u);  // 63 Hz to 4 kHz below 0.45 of 12800 Hz
  const double t60[] = {0.9, 0.9, 0.8, 0.75, 0.7, 0.65, 0.6};
  for (size_t i = 0; i < bands.size(); ++i) {
    ExpectBandFields(bands[i]);
    SCOPED_TRACE(bands[i]["centre"].Number());
    if (bands[i]["centre"].Number() < 250) continue;
    // One microphone position: within its scatter.
    EXPECT_NEAR(bands[i]["t30"].Number(), t60[i], 0.08 * t60[i]);
    EXPECT_LT(bands[i]["r30"].Number(), -0.99);
    EXPECT_TRUE(bands[i]["warning"].IsNull());
  }
  // The impulse response written: analysed again from its file, the same bands.
  const JsonValue again = Json("rt60 --ir ROOM.WAV");
  EXPECT_EQ(again["source"].text, "file");
  ASSERT_EQ(again["bands"].items.size(), bands.size());
  for (size_t i = 0; i < bands.size(); ++i)
    EXPECT_NEAR(again["bands"].items[i]["t30"].Number(), bands[i]["t30"].Number(), 1e-4);
}

// An exact decay of 0.7 s in a 24-bit file at 44.1 kHz: its T60 in every band.
TEST_F(VaroLabRt60, AnImpulseResponseFromAFileGivesItsReverberationTime) {
  WriteWav("DECAY.WAV", {44100, rt60_testing::DecayingModes(44100, 2.5, 0.7)},
           WavSampleFormat::Pcm24);
  for (const char* bands : {"octave", "third"}) {
    const JsonValue r = Json(std::string("rt60 --ir DECAY.WAV --bands ") + bands);
    EXPECT_EQ(r["sampleRate"].Number(), 44100);
    EXPECT_EQ(r["bands"].items.size(), std::string(bands) == "octave" ? 8u : 24u);
    for (const JsonValue& b : r["bands"].items) {
      ExpectBandFields(b);
      if (b["centre"].Number() < 100) continue;
      SCOPED_TRACE(testing::Message() << bands << " " << b["centre"].Number());
      EXPECT_NEAR(b["t30"].Number(), 0.7, 0.01 * 0.7);
      EXPECT_NEAR(b["t20"].Number(), 0.7, 0.01 * 0.7);
    }
  }
}

// A background 40 dB under the decay: no T30 (null) and the warning; T20 is there.
TEST_F(VaroLabRt60, TooShortADecayIsSaid) {
  rt60_testing::Decay d;
  d.noiseDb = -38.0;
  WriteWav("SHORT.WAV", {48000, rt60_testing::DecayingNoise(d)}, WavSampleFormat::Float32);
  const JsonValue r = Json("rt60 --ir SHORT.WAV");
  int warned = 0;
  for (const JsonValue& b : r["bands"].items) {
    if (b["centre"].Number() < 250) continue;
    EXPECT_TRUE(b["t30"].IsNull());
    EXPECT_TRUE(b["r30"].IsNull());
    EXPECT_FALSE(b["t20"].IsNull());
    EXPECT_EQ(b["warning"].text, "decay range under 45 dB: no T30");
    ++warned;
  }
  EXPECT_GE(warned, 5);
  const LabRun text = RunLab("rt60 --ir SHORT.WAV", dir_.Path().string());
  EXPECT_NE(text.out.find("decay range under 45 dB: no T30"), std::string::npos) << text.out;
}

TEST_F(VaroLabRt60, WhatItCannotTakeIsRefused) {
  std::ofstream(dir_.File("TEXT.WAV")) << "not a sound file\n";
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"rt60 --bands fifth", "varo-lab: --bands must be octave or third, not fifth\n"},
      {"rt60 --rate 44100", "varo-lab: --rate must be 6400, 12800, 25600 or 51200, not 44100\n"},
      {"rt60 --method chirp", "varo-lab: --method must be mls or sweep, not chirp\n"},
      {"rt60 --start 100",
       "varo-lab: unknown option --start (rt60 takes --ir, --wav, --bands, --method, --rate, "
       "--level, --format)\n"},
      {"rt60 --ir MISSING.WAV", "varo-lab: cannot read MISSING.WAV\n"},
  };
  for (const auto& c : cases) {
    const LabRun run = RunLab(c.arguments, dir_.Path().string());
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message) << c.arguments;
  }
  const LabRun run = RunLab("rt60 --ir TEXT.WAV", dir_.Path().string());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("varo-lab: TEXT.WAV: not a WAV file", 0), 0u) << run.err;
}

}  // namespace
