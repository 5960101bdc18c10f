#pragma once
// The board's converters on a real sound card, through the JACK audio API (served by a JACK
// server, or by PipeWire on a desktop): full duplex on the card's one sample clock, with the
// playback and capture of a process cycle in step.
//
// The card's output plays the DAC (on both of its channels); its left input is the board's
// channel A, its right input channel B. Between the board's rate and the card's, a
// band-limited resampler converts both ways. Every start of the board's sample clock begins
// the card's streams afresh at a cycle boundary with a fixed pre-roll, so the round trip from
// the DAC to the inputs is the same number of samples at every start for the whole session
// (as long as the card itself runs without drop-outs).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/analog/external_analog.h"

namespace hardware {

// The JACK client whose ports a sound card is on, unless a setting names another.
constexpr const char* kDefaultAudioDevice = "system";

struct AudioDevice {
  std::string name;  // the client name, as a setting names it
  int playbackPorts = 0;
  int capturePorts = 0;
};

// The devices the audio server offers and its sample rate; false with a reason when there is
// no server to ask. Never starts a server.
bool ListAudioDevices(std::vector<AudioDevice>& devices, uint32_t& sampleRate, std::string& error);

// Connects to the named device: a playback port and two capture ports are needed. nullptr with
// a reason when there is no server or no such device.
std::unique_ptr<ExternalAnalog> OpenAudioAnalog(const std::string& device, std::string& error);

}  // namespace hardware
