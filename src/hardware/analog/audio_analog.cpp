#include "hardware/analog/audio_analog.h"

#ifdef VARO_HAVE_JACK
#include <jack/jack.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "hardware/analog/resampler.h"

namespace hardware {

#ifdef VARO_HAVE_JACK

namespace {

void Quiet(const char*) {}

// libjack reports a missing server on stderr by itself; our own message says it once, clearly.
jack_client_t* OpenClient(const char* name, std::string& error) {
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_status_t status{};
  jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
  if (client == nullptr) {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    error = std::string("no audio server answers (JACK or PipeWire's JACK service") +
            (server ? std::string(", server '") + server + "'" : std::string()) + ")";
  }
  return client;
}

// Ports of one client, by direction, in the server's order.
std::vector<std::string> PortsOf(jack_client_t* client, const std::string& device,
                                 unsigned long flags) {
  std::vector<std::string> out;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
  if (ports == nullptr) return out;
  const std::string prefix = device + ":";
  for (int i = 0; ports[i] != nullptr; ++i)
    if (std::string(ports[i]).rfind(prefix, 0) == 0) out.push_back(ports[i]);
  jack_free(ports);
  return out;
}

class JackAnalog final : public ExternalAnalog {
 public:
  ~JackAnalog() override {
    if (int64_t gaps = gaps_)
      std::fprintf(stderr,
                   "varo: the board fell behind the sound card; %lld samples played as silence\n",
                   static_cast<long long>(gaps));
    if (int64_t lost = lost_.load())
      std::fprintf(stderr,
                   "varo: the board fell more than the capture buffer behind the sound card; %lld "
                   "input samples read silence\n",
                   static_cast<long long>(lost));
    if (int64_t xruns = xruns_.load())
      std::fprintf(stderr,
                   "varo: the audio server reported %lld drop-outs; points measured across them "
                   "may be wrong\n",
                   static_cast<long long>(xruns));
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }

  bool Open(const std::string& device, std::string& error) {
    client_ = OpenClient("varo", error);
    if (client_ == nullptr) return false;
    device_ = device;
    cardRate_ = jack_get_sample_rate(client_);
    cycleFrames_ = jack_get_buffer_size(client_);
    const std::vector<std::string> playback = PortsOf(client_, device, JackPortIsInput);
    const std::vector<std::string> capture = PortsOf(client_, device, JackPortIsOutput);
    if (playback.empty() || capture.size() < 2) {
      error = "audio device '" + device + "' has " + std::to_string(playback.size()) +
              " playback and " + std::to_string(capture.size()) +
              " capture ports; it needs one and two (see --list-audio)";
      return false;
    }
    const char* type = JACK_DEFAULT_AUDIO_TYPE;
    out_[0] = jack_port_register(client_, "out_1", type, JackPortIsOutput, 0);
    out_[1] = jack_port_register(client_, "out_2", type, JackPortIsOutput, 0);
    in_[0] = jack_port_register(client_, "in_A", type, JackPortIsInput, 0);
    in_[1] = jack_port_register(client_, "in_B", type, JackPortIsInput, 0);
    if (!out_[0] || !out_[1] || !in_[0] || !in_[1]) {
      error = "the audio server refused VARO's ports";
      return false;
    }
    jack_set_process_callback(client_, &JackAnalog::Process, this);
    jack_on_info_shutdown(client_, &JackAnalog::Shutdown, this);
    jack_set_xrun_callback(client_, &JackAnalog::Xrun, this);
    if (jack_activate(client_) != 0) {
      error = "the audio server would not run VARO's client";
      return false;
    }
    bool ok = jack_connect(client_, jack_port_name(out_[0]), playback[0].c_str()) == 0 &&
              (playback.size() < 2 ||
               jack_connect(client_, jack_port_name(out_[1]), playback[1].c_str()) == 0) &&
              jack_connect(client_, capture[0].c_str(), jack_port_name(in_[0])) == 0 &&
              jack_connect(client_, capture[1].c_str(), jack_port_name(in_[1])) == 0;
    if (!ok) {
      error = "could not connect to the ports of audio device '" + device + "'";
      return false;
    }
    return true;
  }

  void Start(uint32_t rate) override {
    Stop();
    boardRate_ = rate;
    bypass_ = rate == cardRate_;
    if (!bypass_) {
      toCard_.emplace(boardRate_, cardRate_);
      fromCard_.emplace(cardRate_, boardRate_);
    }
    // The pre-roll covers the resamplers' look-ahead and two of the server's cycles, so the
    // board can lag the card that much without a gap in what the card plays.
    double lookAhead = bypass_ ? 0.0
                               : toCard_->HalfWidth() * double(cardRate_) / double(boardRate_) +
                                     fromCard_->HalfWidth();
    preRoll_ = int64_t(std::ceil(lookAhead)) + 2 * int64_t(jack_get_buffer_size(client_)) + 64;
    preRoll_ = std::min<int64_t>(preRoll_, kRing / 4);
    std::fill(outRing_.begin(), outRing_.end(), 0.0f);
    tick_ = 0;
    nextCard_ = 0;
    captured_.store(0, std::memory_order_relaxed);
    written_.store(preRoll_, std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);
  }

  void Stop() override {
    if (!running_.exchange(false, std::memory_order_acq_rel) || failed_) return;
    // Once two more cycles have ended, the last began after the stop and kept off the rings.
    const int64_t from = cycles_.load(std::memory_order_acquire);
    if (!WaitFor([&] { return cycles_.load(std::memory_order_acquire) >= from + 2; })) Fail();
  }

  const char* Fault() override {
    if (gone_.load(std::memory_order_acquire)) {
      fault_ = "the audio server shut VARO's client down";
      if (shutdownReason_[0] != '\0') fault_ += std::string(" (") + shutdownReason_ + ")";
      return fault_.c_str();
    }
    if (failed_) return "the sound card stopped delivering samples";
    // The server gives a port without a connection silence: nothing on it says it was cut.
    const struct {
      jack_port_t* port;
      const char* what;
    } ports[] = {{in_[0], "input A"}, {in_[1], "input B"}, {out_[0], "the output"}};
    for (const auto& p : ports) {
      if (jack_port_connected(p.port) > 0) continue;
      fault_ = std::string(p.what) + " lost its connection to '" + device_ + "'";
      return fault_.c_str();
    }
    return nullptr;
  }

  bool Settings(ExternalSettings& settings) override {
    if (!gone_.load(std::memory_order_acquire)) cycleFrames_ = jack_get_buffer_size(client_);
    settings = {device_, cardRate_, cycleFrames_};
    return true;
  }

  std::array<double, 2> Exchange(double output) override {
    if (failed_ || !running_.load(std::memory_order_relaxed)) return {0.0, 0.0};
    if (stalled_.load(std::memory_order_acquire)) {
      Fail();
      return {0.0, 0.0};
    }
    const int64_t m = tick_++;
    const int64_t played = captured_.load(std::memory_order_acquire);
    // What the card plays: card sample p sits at board time p * boardRate / cardRate.
    if (bypass_) {
      Put(preRoll_ + m, output, played);
      written_.store(preRoll_ + m + 1, std::memory_order_release);
    } else {
      history_[size_t(m) & kMask] = output;
      const double w = toCard_->HalfWidth();
      for (;;) {
        double t = double(nextCard_ * int64_t(boardRate_)) / double(cardRate_);
        if (t + w > double(m)) break;
        double y = toCard_->At(t, std::max<int64_t>(0, m - kRing / 2), m,
                               [&](int64_t k) { return history_[size_t(k) & kMask]; });
        Put(preRoll_ + nextCard_, y, played);
        ++nextCard_;
      }
      written_.store(preRoll_ + nextCard_, std::memory_order_release);
    }
    // What the inputs captured at this tick's moment.
    int64_t last;
    double s = 0;
    if (bypass_) {
      last = m;
    } else {
      s = double(m * int64_t(cardRate_)) / double(boardRate_);
      last = int64_t(std::floor(s + fromCard_->HalfWidth()));
    }
    if (captured_.load(std::memory_order_acquire) <= last &&
        !WaitFor([&] { return captured_.load(std::memory_order_acquire) > last; })) {
      Fail();
      return {0.0, 0.0};
    }
    // A board that lagged the card by the whole ring finds its samples overwritten.
    const int64_t first = bypass_ ? m : int64_t(std::ceil(s - fromCard_->HalfWidth()));
    if (captured_.load(std::memory_order_acquire) - first > kRing) {
      lost_.fetch_add(1, std::memory_order_relaxed);
      return {0.0, 0.0};
    }
    std::array<double, 2> in;
    for (int c = 0; c < 2; ++c) {
      const std::vector<float>& ring = inRing_[c];
      if (bypass_) {
        in[c] = ring[size_t(m) & kMask];
      } else {
        in[c] = fromCard_->At(s, std::max<int64_t>(0, last - kRing / 2), last,
                              [&](int64_t k) { return double(ring[size_t(k) & kMask]); });
      }
    }
    return in;
  }

 private:
  static constexpr int64_t kRing = 1 << 18;  // seconds of samples at any rate
  static constexpr size_t kMask = size_t(kRing - 1);
  static constexpr int kWaitMs = 1500;  // how long the board waits for the card
  static constexpr jack_time_t kStallUs = kWaitMs * 1000;

  // Polls a condition the callback makes true; false after a second and a half without it, or
  // once the server has gone.
  template <typename Done>
  bool WaitFor(Done&& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    if (done()) return true;
    while (!done()) {
      if (gone_.load() || std::chrono::steady_clock::now() > give) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return true;
  }

  // A sample for a place the card has played already went out as silence: a gap where it should
  // have sounded. A board left unpolled while it plays nothing (an idle program) puts out late
  // silence, which is what the card played, and no gap.
  void Put(int64_t position, double value, int64_t played) {
    const float v = float(value);
    outRing_[size_t(position) & kMask] = v;
    if (position < played && v != 0.0f) ++gaps_;
  }

  // The server went away or stands still: the board carries on without waiting, on silence.
  void Fail() {
    failed_ = true;
    std::fprintf(stderr,
                 "varo: the audio device stopped delivering samples; the inputs read "
                 "silence from now on\n");
  }

  static int Process(jack_nframes_t n, void* self) {
    return static_cast<JackAnalog*>(self)->Cycle(n);
  }
  static int Xrun(void* self) {
    static_cast<JackAnalog*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static void Shutdown(jack_status_t, const char* reason, void* self) {
    JackAnalog& analog = *static_cast<JackAnalog*>(self);
    std::snprintf(analog.shutdownReason_, sizeof analog.shutdownReason_, "%s",
                  reason ? reason : "");
    analog.gone_.store(true, std::memory_order_release);
  }

  int Cycle(jack_nframes_t n) {
    // Callbacks further apart than the board waits for a sample mean the server ran on without
    // us (the process was stopped or starved): the streams have a hole the counts cannot show,
    // and whatever is measured across it is not the device.
    const jack_time_t now = jack_get_time();
    if (lastCycleUs_ != 0 && now - lastCycleUs_ > kStallUs &&
        running_.load(std::memory_order_acquire))
      stalled_.store(true, std::memory_order_release);
    lastCycleUs_ = now;
    float* out[2] = {static_cast<float*>(jack_port_get_buffer(out_[0], n)),
                     static_cast<float*>(jack_port_get_buffer(out_[1], n))};
    const float* in[2] = {static_cast<const float*>(jack_port_get_buffer(in_[0], n)),
                          static_cast<const float*>(jack_port_get_buffer(in_[1], n))};
    if (!running_.load(std::memory_order_acquire)) {
      std::fill(out[0], out[0] + n, 0.0f);
      std::fill(out[1], out[1] + n, 0.0f);
      cycles_.fetch_add(1, std::memory_order_release);
      return 0;
    }
    // The streams' sample 0 is the first sample of this cycle; what the board has not yet
    // written plays as silence.
    const int64_t at = captured_.load(std::memory_order_relaxed);
    const int64_t written = written_.load(std::memory_order_acquire);
    for (jack_nframes_t i = 0; i < n; ++i) {
      const int64_t p = at + int64_t(i);
      const float v = p >= written ? 0.0f : outRing_[size_t(p) & kMask];
      out[0][i] = v;
      out[1][i] = v;
      inRing_[0][size_t(p) & kMask] = in[0][i];
      inRing_[1][size_t(p) & kMask] = in[1][i];
    }
    captured_.store(at + int64_t(n), std::memory_order_release);
    cycles_.fetch_add(1, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  std::string device_;
  uint32_t cycleFrames_ = 0;
  std::string fault_;
  char shutdownReason_[128] = {};  // the server's words, written once before gone_
  jack_port_t* out_[2] = {};
  jack_port_t* in_[2] = {};
  uint32_t cardRate_ = 48000;
  uint32_t boardRate_ = 48000;
  bool bypass_ = true;
  std::optional<ResampleKernel> toCard_, fromCard_;

  // Shared with the callback. Positions count card samples from the start of the streams.
  std::atomic<bool> running_{false};
  std::atomic<int64_t> cycles_{0};
  std::atomic<int64_t> xruns_{0};  // cycles the server says went wrong
  std::atomic<int64_t> lost_{0};   // board samples whose capture the card had overwritten
  std::atomic<bool> gone_{false};
  std::atomic<bool> stalled_{false};  // a hole in the callbacks while running
  jack_time_t lastCycleUs_ = 0;       // the callback's own
  std::atomic<int64_t> captured_{0};  // card samples captured (and as many played)
  std::atomic<int64_t> written_{0};   // card samples the board has put out, pre-roll included
  std::vector<float> outRing_ = std::vector<float>(size_t(kRing));
  std::vector<float> inRing_[2] = {std::vector<float>(size_t(kRing)),
                                   std::vector<float>(size_t(kRing))};

  // The board's side.
  std::vector<double> history_ = std::vector<double>(size_t(kRing));
  int64_t preRoll_ = 0;
  int64_t tick_ = 0;      // board samples exchanged since the start
  int64_t nextCard_ = 0;  // next card sample to compute from them
  int64_t gaps_ = 0;      // card samples played as silence where the board had sound for them
  bool failed_ = false;
};

}  // namespace

bool ListAudioDevices(std::vector<AudioDevice>& devices, uint32_t& sampleRate, std::string& error) {
  jack_client_t* client = OpenClient("varo-list", error);
  if (client == nullptr) return false;
  sampleRate = jack_get_sample_rate(client);
  std::map<std::string, AudioDevice> byName;
  std::vector<std::string> order;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
  for (int i = 0; ports && ports[i]; ++i) {
    std::string name = ports[i];
    std::string owner = name.substr(0, name.find(':'));
    if (owner == "varo-list") continue;
    jack_port_t* port = jack_port_by_name(client, ports[i]);
    if (!byName.contains(owner)) order.push_back(owner);
    AudioDevice& d = byName[owner];
    d.name = owner;
    if (port && (jack_port_flags(port) & JackPortIsInput)) ++d.playbackPorts;
    if (port && (jack_port_flags(port) & JackPortIsOutput)) ++d.capturePorts;
  }
  if (ports) jack_free(ports);
  jack_client_close(client);
  devices.clear();
  for (const std::string& name : order) devices.push_back(byName[name]);
  return true;
}

std::unique_ptr<ExternalAnalog> OpenAudioAnalog(const std::string& device, std::string& error) {
  auto analog = std::make_unique<JackAnalog>();
  if (!analog->Open(device, error)) return nullptr;
  return analog;
}

#else

bool ListAudioDevices(std::vector<AudioDevice>&, uint32_t&, std::string& error) {
  error = "this VARO was built without the JACK audio library";
  return false;
}

std::unique_ptr<ExternalAnalog> OpenAudioAnalog(const std::string&, std::string& error) {
  error = "this VARO was built without the JACK audio library";
  return nullptr;
}

#endif

}  // namespace hardware
