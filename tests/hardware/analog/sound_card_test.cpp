// VARO on a real audio server: jackd with its dummy driver under a server name of its own (so
// it never meets a user's server), a jig client that plays the analogue world between the
// card's output and its inputs, and varo-lab measuring through them.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/sine_engine.h"
#include "impedance/imp_file.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"
#include "modules/calibration/card_sweep.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

using Complex = std::complex<double>;
constexpr uint32_t kCardRate = 48000;

void Quiet(const char*) {}

jack_client_t* TryClient(const char* name) {
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_status_t status{};
  return jack_client_open(name, JackNoStartServer, &status);
}

// One jackd for this test program, on the dummy driver at the card rate. Synchronous: a cycle
// ends when every client has finished it, so a busy machine slows the dummy card down instead of
// dropping samples, as no real card would wait.
class Server {
 public:
  explicit Server(const std::string& suffix = "") {
    name_ = "varo-test-" + std::to_string(getpid()) + suffix;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      const std::string rate = std::to_string(kCardRate);
      execlp("jackd", "jackd", "--no-realtime", "--sync", "-n", name_.c_str(), "-d", "dummy", "-r",
             rate.c_str(), "-p", "256", "-C", "2", "-P", "2", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < give) {
      if (jack_client_t* c = TryClient("probe")) {
        jack_client_close(c);
        up_ = true;
        return;
      }
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~Server() { Kill(); }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  bool Up() const { return up_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool up_ = false;
};

Server& TheServer() {
  static Server server;
  return server;
}

// A polynomial in s, lowest power first.
using Poly = std::vector<double>;

Poly Mul(const Poly& a, const Poly& b) {
  Poly r(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) r[i + j] += a[i] * b[j];
  return r;
}
Poly Add(Poly a, const Poly& b) {
  if (b.size() > a.size()) a.resize(b.size(), 0.0);
  for (size_t i = 0; i < b.size(); ++i) a[i] += b[i];
  return a;
}
Complex Eval(const Poly& p, Complex s) {
  Complex r = 0;
  for (size_t i = p.size(); i-- > 0;) r = r * s + p[i];
  return r;
}

// What sits on the jig, as an impedance N(s)/D(s).
struct Device {
  const char* name;
  bool speaker;
  double R;  // a resistor's value
};
constexpr double kRe = 6.2, kLe = 0.00045, kFs = 38.0, kQms = 4.1, kQes = 0.42;

void Impedance(const Device& d, Poly& n, Poly& den) {
  if (!d.speaker) {
    n = {d.R};
    den = {1.0};
    return;
  }
  // Re + s Le in series with the motional resonance Res * (s / (Qms ws)) / (s^2/ws^2 + ...).
  const double ws = 2 * std::numbers::pi * kFs, res = kRe * kQms / kQes;
  const Poly resonance = {1.0, 1.0 / (kQms * ws), 1.0 / (ws * ws)};
  den = resonance;
  n = Add(Mul({kRe, kLe}, resonance), {0.0, res / (kQms * ws)});
}

// The wirings of the jig. Constant current and voltage: an amplifier of gain 1 drives the
// reference resistor in series with the device; A sees the amplifier, B the device (current) or
// the resistor (voltage). Internal: the output drives the device through the source resistor
// the program assumes, A sees the device and B the output. Loopback: the output on both inputs.
// Response: the divider of the constant-voltage jig as a network, its output on A and the
// generator on B.
enum class Wiring { ConstantCurrent, ConstantVoltage, Internal, Loopback, Response };
constexpr double kSourceOhms = 100.1;

// The jig's network, as a rational function of s, and whether it feeds A (else B).
void Transfer(Wiring w, const Device& d, double reference, Poly& num, Poly& den) {
  Poly n, m;
  Impedance(d, n, m);
  if (w == Wiring::Loopback) {
    num = den = {1.0};
    return;
  }
  if (w == Wiring::Internal) reference = kSourceOhms;
  den = Add(Mul({reference}, m), n);
  num = w == Wiring::ConstantVoltage || w == Wiring::Response ? Mul({reference}, m) : n;
}

// What the device reads through a jig whose response is the bilinear map of the model: the
// model at the warped frequency (the warp is the jig's, a real network has none).
Complex ExpectedImpedance(const Device& d, double hz) {
  const double warped = kCardRate / std::numbers::pi * std::tan(std::numbers::pi * hz / kCardRate);
  Poly n, m;
  Impedance(d, n, m);
  const Complex s(0.0, 2 * std::numbers::pi * warped);
  return Eval(n, s) / Eval(m, s);
}

// What the response jig's network does at hz, seen through the same warp.
Complex ExpectedTransfer(const Device& d, double reference, double hz) {
  const double warped = kCardRate / std::numbers::pi * std::tan(std::numbers::pi * hz / kCardRate);
  Poly num, den;
  Transfer(Wiring::Response, d, reference, num, den);
  const Complex s(0.0, 2 * std::numbers::pi * warped);
  return Eval(num, s) / Eval(den, s);
}

// A JACK client with the ports of a two-in, two-out card: whatever plays on playback_1 comes
// back on capture_1 (A) and capture_2 (B), one of them through the wiring's network. Either
// capture can fall silent (a cable pulled off the jig's end), and the client can go.
class Jig {
 public:
  Jig(Wiring w, const Device& d, double reference)
      : networkOnA_(w == Wiring::Internal || w == Wiring::Response) {
    Poly num, den;
    Transfer(w, d, reference, num, den);
    // Bilinear transform: s = K (1 - z^-1) / (1 + z^-1), both sides of the same order.
    const size_t order = std::max(num.size(), den.size()) - 1;
    num.resize(order + 1, 0.0);
    den.resize(order + 1, 0.0);
    const double k = 2.0 * kCardRate;
    b_.assign(order + 1, 0.0);
    a_.assign(order + 1, 0.0);
    for (size_t i = 0; i <= order; ++i) {
      Poly term = {std::pow(k, double(i))};
      for (size_t j = 0; j < i; ++j) term = Mul(term, {1.0, -1.0});
      for (size_t j = i; j < order; ++j) term = Mul(term, {1.0, 1.0});
      for (size_t j = 0; j <= order; ++j) {
        b_[j] += num[i] * term[j];
        a_[j] += den[i] * term[j];
      }
    }
    for (size_t j = 0; j <= order; ++j) {
      b_[j] /= a_[0];
      if (j) a_[j] /= a_[0];
    }
    a_[0] = 1.0;
    state_.assign(order + 1, 0.0);

    client_ = TryClient("jig");
    if (!client_) {
      std::fprintf(stderr, "jig: no client\n");
      return;
    }
    const char* type = JACK_DEFAULT_AUDIO_TYPE;
    in_ = jack_port_register(client_, "playback_1", type, JackPortIsInput, 0);
    jack_port_register(client_, "playback_2", type, JackPortIsInput, 0);
    out_[0] = jack_port_register(client_, "capture_1", type, JackPortIsOutput, 0);
    out_[1] = jack_port_register(client_, "capture_2", type, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &Jig::Process, this);
    active_ = jack_activate(client_) == 0;
    if (!active_) std::fprintf(stderr, "jig: not activated\n");
  }
  ~Jig() { Close(); }
  void Close() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  bool Active() const { return active_; }
  float Peak() const { return peak_; }
  void Mute(int capture) { muted_[capture] = true; }
  bool Disconnect(const char* source, const char* destination) {
    return jack_disconnect(client_, source, destination) == 0;
  }
  // The server's cycle length, which every client shares.
  uint32_t CycleFrames() const { return jack_get_buffer_size(client_); }
  bool SetCycleFrames(uint32_t frames) { return jack_set_buffer_size(client_, frames) == 0; }

 private:
  static int Process(jack_nframes_t n, void* self) {
    static_cast<Jig*>(self)->Cycle(n);
    return 0;
  }
  void Cycle(jack_nframes_t n) {
    const float* x = static_cast<const float*>(jack_port_get_buffer(in_, n));
    float* a = static_cast<float*>(jack_port_get_buffer(out_[0], n));
    float* b = static_cast<float*>(jack_port_get_buffer(out_[1], n));
    const size_t order = b_.size() - 1;
    for (jack_nframes_t i = 0; i < n; ++i) {
      const double u = x[i];
      peak_ = std::max(peak_, std::fabs(x[i]));
      // Transposed direct form II.
      const double y = b_[0] * u + (order ? state_[0] : 0.0);
      for (size_t j = 0; j < order; ++j)
        state_[j] = b_[j + 1] * u - a_[j + 1] * y + (j + 1 < order ? state_[j + 1] : 0.0);
      a[i] = muted_[0] ? 0.0f : float(networkOnA_ ? y : u);
      b[i] = muted_[1] ? 0.0f : float(networkOnA_ ? u : y);
    }
  }

  bool networkOnA_;
  std::vector<double> b_, a_, state_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_[2] = {};
  bool active_ = false;
  float peak_ = 0;
  std::atomic<bool> muted_[2] = {false, false};
};

struct LabRun {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

// varo-lab in a program directory: an empty one of its own (no calibration files) unless one is
// given.
// With a pidFile, the process's id goes there as it starts.
LabRun RunLab(const std::string& arguments, const std::string& directory = "",
              const std::string& pidFile = "") {
  const test_support::ScratchDir scratch;
  const std::string errFile = scratch.File("stderr.txt");
  const std::string pid = pidFile.empty() ? "" : "echo $$ > '" + pidFile + "' && exec ";
  const std::string command = "cd '" + (directory.empty() ? scratch.Path().string() : directory) +
                              "' && " + pid + VARO_LAB + " " + arguments + " 2>" + errFile;
  LabRun run;
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = pclose(pipe);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  return run;
}

struct Point {
  double hz;
  Complex z;
};

std::vector<Point> Curve(const std::string& out) {
  std::vector<Point> points;
  std::istringstream lines(out);
  double hz, magnitude, degrees;
  while (lines >> hz >> magnitude >> degrees)
    points.push_back({hz, std::polar(magnitude, degrees * std::numbers::pi / 180.0)});
  return points;
}

// The worst relative error of a measured curve against the jig's device.
double WorstError(const std::vector<Point>& curve, const Device& device, double* atHz = nullptr) {
  double worst = 0;
  for (const Point& p : curve) {
    const Complex model = ExpectedImpedance(device, p.hz);
    const double error = std::abs(p.z - model) / std::abs(model);
    if (error > worst) {
      worst = error;
      if (atHz) *atHz = p.hz;
    }
  }
  return worst;
}

// A sin.cal that corrects nothing (every setting reads its nominal gain at phase 0, so Internal
// reports the raw ratio of input A to the generator as it is), with the record that it was
// measured on `card`: the program takes it as a calibration of that card.
void WriteNeutralCalibration(const std::filesystem::path& dir, const CardSettings* card) {
  ResetLevelTables();
  SineCalibration file;
  file.sampleRate = 51200;
  file.levelTablesCrc = LevelTablesCrc();
  for (float hz : {10.0f, 25000.0f}) {
    SineCalibrationPoint p{};
    p.frequency = hz;
    for (int s = 0; s < kInputSettingCount; ++s) {
      const bool padded = s >= 8;
      const int16_t range = padded ? (s == 8 ? 0 : -1) : int16_t(s - 4);
      for (ComplexValue& z : p.response[s]) z = {SweepRangeGain(range, padded), 0.0f};
    }
    file.records.push_back(p);
  }
  const std::vector<uint8_t> bytes = EncodeSineCalibration(file);
  std::ofstream(dir / "sin.cal", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::filesystem::remove(dir / kCardRecordName);
  if (card == nullptr) return;
  const std::vector<uint8_t> record = EncodeCardRecord({*card, Crc32(bytes.data(), bytes.size())});
  std::ofstream(dir / kCardRecordName, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
}

class SoundCard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TheServer().Up()) << "jackd (package jackd2) did not start"; }
  // The settings varo-lab finds the jig on.
  static CardSettings JigSettings(const Jig& jig) { return {"jig", kCardRate, jig.CycleFrames()}; }
};

TEST_F(SoundCard, ListsTheDevicesOfTheServer) {
  Jig jig(Wiring::ConstantVoltage, {"resistor", false, 8.0}, 10.0);
  ASSERT_TRUE(jig.Active());
  const LabRun run = RunLab("--list-audio");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("at 48000 Hz"), std::string::npos) << run.out;
  // One line per client: its name, then its ports.
  for (const char* name : {"system", "jig"}) {
    std::istringstream lines(run.out);
    std::string line, found;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string first;
      if (words >> first && first == name) found = line;
    }
    EXPECT_NE(found.find("2 playback, 2 capture"), std::string::npos) << name << "\n" << run.out;
  }
}

TEST_F(SoundCard, AMissingDeviceOrServerFailsAtOnceWithItsReason) {
  LabRun run = RunLab("--bench \"analog=audio device=nosuchcard\" impedance --speed fast");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("audio device 'nosuchcard' has 0 playback and 0 capture ports"),
            std::string::npos)
      << run.err;
  run = RunLab("--bench \"analog=audio\" --list-audio");
  EXPECT_EQ(run.status, 0) << run.err;

  const std::string saved = std::getenv("JACK_DEFAULT_SERVER");
  setenv("JACK_DEFAULT_SERVER", "varo-test-nobody-here", 1);
  run = RunLab("--bench \"analog=audio\" impedance --speed fast");
  const LabRun list = RunLab("--list-audio");
  setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no audio server answers"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the bench is the default analogue side"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 10.0);
  EXPECT_EQ(list.status, 2);
  EXPECT_NE(list.err.find("no audio server answers"), std::string::npos) << list.err;
}

// The two-channel modes through the card: each is a ratio of the inputs and the reference.
struct Case {
  Wiring wiring;
  Device device;
  double reference;
  double tolerance;  // of |measured - model| / |model| at every point
  // A resonance behind a large reference rings long; the sweep waits for it as on the bench.
  const char* speed;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.wiring == Wiring::ConstantVoltage ? "constant voltage, " : "constant current, ")
      << c.device.name << ", reference " << c.reference << " ohm";
}

class TwoChannel : public SoundCard, public ::testing::WithParamInterface<Case> {};

TEST_P(TwoChannel, MeasuresTheJigAsTheModelSays) {
  const Case& c = GetParam();
  Jig jig(c.wiring, c.device, c.reference);
  ASSERT_TRUE(jig.Active());
  const std::string wiring =
      c.wiring == Wiring::ConstantVoltage ? "constant-voltage" : "constant-current";
  char reference[32];
  std::snprintf(reference, sizeof reference, "%g", c.reference);
  const LabRun run =
      RunLab("--bench \"analog=audio device=jig\" impedance --wiring " + wiring + " --reference " +
             reference + " --start 20 --stop 20000 --resolution 1/3 --speed " + c.speed);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Point> curve = Curve(run.out);
  ASSERT_GE(curve.size(), 25u) << run.out;
  EXPECT_GT(jig.Peak(), 0.05f);
  EXPECT_LE(jig.Peak(), 1.0f);
  double worst = 0, worstHz = 0;
  for (const Point& p : curve) {
    const Complex model = ExpectedImpedance(c.device, p.hz);
    const double error = std::abs(p.z - model) / std::abs(model);
    if (error > worst) {
      worst = error;
      worstHz = p.hz;
    }
  }
  EXPECT_LT(worst, c.tolerance) << "worst at " << worstHz << " Hz\n" << run.out;
  std::printf("%s %s: worst %.4f %% at %.1f Hz, %.1f s\n", wiring.c_str(), c.device.name,
              100 * worst, worstHz, run.seconds);
  std::printf("%s", run.err.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    SoundCardJigs, TwoChannel,
    ::testing::Values(Case{Wiring::ConstantVoltage, {"resistor", false, 8.2}, 10.0, 0.005, "fast"},
                      Case{
                          Wiring::ConstantCurrent, {"resistor", false, 8.2}, 1000.0, 0.005, "fast"},
                      Case{Wiring::ConstantVoltage, {"speaker", true, 0}, 10.0, 0.01, "fast"},
                      Case{Wiring::ConstantCurrent, {"speaker", true, 0}, 100.0, 0.01, "slow"},
                      // Behind 1 kohm the resonance rings longer than the card leaves it to
                      // settle: 3.2 % at 79 Hz against 0.7 % behind 100 ohm (docs/real-device.md).
                      Case{Wiring::ConstantCurrent, {"speaker", true, 0}, 1000.0, 0.05, "slow"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(info.param.wiring == Wiring::ConstantVoltage ? "Voltage" : "Current") +
             info.param.device.name + std::to_string(int(info.param.reference));
    });

TEST(SoundCardServer, AServerThatStopsMidSweepEndsTheSweepWithItsReason) {
  const char* outer = std::getenv("JACK_DEFAULT_SERVER");
  const std::string restore = outer ? outer : "";
  {
    Server server("-stops");
    ASSERT_TRUE(server.Up()) << "jackd (package jackd2) did not start";
    Jig jig(Wiring::ConstantVoltage, {"resistor", false, 8.2}, 10.0);
    ASSERT_TRUE(jig.Active());
    std::thread stop([&server] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      server.Kill();
    });
    const LabRun run = RunLab(
        "--bench \"analog=audio device=jig\" impedance --wiring constant-voltage --reference 10 "
        "--resolution 1/3 --speed slow");
    stop.join();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the sweep stopped at"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the audio server shut VARO's client down"), std::string::npos)
        << run.err;
    // The points before it are the resistor's; none measured on silence is there.
    const std::vector<Point> curve = Curve(run.out);
    EXPECT_LT(curve.size(), 31u) << run.out;
    EXPECT_LT(WorstError(curve, {"resistor", false, 8.2}), 0.005) << run.out;
    EXPECT_LT(run.seconds, 20.0);
  }
  if (outer)
    setenv("JACK_DEFAULT_SERVER", restore.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
}

// Internal needs the generator as the inputs see it, which a card does not give by itself: a
// loopback sweep in one session measures the card's round trip, which is the same in the next
// session, and the device's sweep divided by it is the device alone.
TEST_F(SoundCard, InternalIsRightOnceTheLoopbackIsKnown) {
  const std::string sweep =
      "--bench \"analog=audio device=jig\" impedance --wiring internal --start 20 --stop 20000 "
      "--resolution 1/3 --speed slow";
  // Internal runs only through a sin.cal of the card's settings; this one divides nothing out.
  const test_support::ScratchDir program;
  // What a sweep reports is 100.1 z / (1 - z) of the ratio z the program measured.
  auto ratios = [](const std::vector<Point>& curve) {
    std::vector<Complex> z;
    for (const Point& p : curve) z.push_back(p.z / (kSourceOhms + p.z));
    return z;
  };
  std::vector<Point> loop;
  {
    Jig jig(Wiring::Loopback, {"open", false, 0}, 0);
    ASSERT_TRUE(jig.Active());
    const CardSettings card = JigSettings(jig);
    WriteNeutralCalibration(program.Path(), &card);
    const LabRun run = RunLab(sweep, program.Path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("sin.cal in use"), std::string::npos) << run.err;
    loop = Curve(run.out);
    ASSERT_GE(loop.size(), 25u) << run.out;
  }
  for (const Device& device : {Device{"resistor", false, 8.2}, Device{"speaker", true, 0}}) {
    Jig jig(Wiring::Internal, device, 0);
    ASSERT_TRUE(jig.Active());
    const LabRun run = RunLab(sweep, program.Path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Point> measured = Curve(run.out);
    ASSERT_EQ(measured.size(), loop.size()) << run.out;
    const std::vector<Complex> zl = ratios(loop), zd = ratios(measured);
    double worst = 0, worstHz = 0;
    for (size_t i = 0; i < measured.size(); ++i) {
      const Complex h = zd[i] / zl[i];
      const Complex z = kSourceOhms * h / (1.0 - h);
      const Complex model = ExpectedImpedance(device, measured[i].hz);
      const double error = std::abs(z - model) / std::abs(model);
      if (error > worst) {
        worst = error;
        worstHz = measured[i].hz;
      }
    }
    EXPECT_LT(worst, device.speaker ? 0.01 : 0.005) << device.name << " worst at " << worstHz;
    std::printf("internal %s: worst %.4f %% at %.1f Hz, %.1f s\n%s", device.name, 100 * worst,
                worstHz, run.seconds, run.err.c_str());
  }
}

// The calibration sequence on a card, then Internal through its sin.cal. The sequence takes its
// real time on a card, some sixteen minutes; run with --gtest_also_run_disabled_tests.
TEST_F(SoundCard, DISABLED_InternalIsRightAfterTheCalibrationSequence) {
  const test_support::ScratchDir program;
  {
    // The operator wires the loopback for the sequence.
    Jig jig(Wiring::Loopback, {"open", false, 0}, 0);
    ASSERT_TRUE(jig.Active());
    const LabRun run =
        RunLab("--bench \"analog=audio device=jig\" calibrate", program.Path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    std::printf("%s", run.err.c_str());
  }
  for (const Device& device : {Device{"resistor", false, 8.2}, Device{"speaker", true, 0}}) {
    Jig jig(Wiring::Internal, device, 0);
    ASSERT_TRUE(jig.Active());
    const LabRun run = RunLab(
        "--bench \"analog=audio device=jig\" impedance --wiring internal --start 20 --stop 20000 "
        "--resolution 1/3 --speed slow",
        program.Path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("sin.cal in use"), std::string::npos) << run.err;
    const std::vector<Point> curve = Curve(run.out);
    ASSERT_GE(curve.size(), 25u) << run.out;
    double worst = 0, worstHz = 0;
    for (const Point& p : curve) {
      const Complex model = ExpectedImpedance(device, p.hz);
      const double error = std::abs(p.z - model) / std::abs(model);
      if (error > worst) {
        worst = error;
        worstHz = p.hz;
      }
    }
    EXPECT_LT(worst, device.speaker ? 0.01 : 0.005)
        << device.name << " worst at " << worstHz << "\n"
        << run.out;
    std::printf("internal after calibration, %s: worst %.4f %% at %.1f Hz\n%s", device.name,
                100 * worst, worstHz, run.err.c_str());
  }
  // The sequence recorded the card's settings; on a server with twice the cycle the calibration
  // no longer fits, and Internal stops instead of reading the other round trip.
  for (const char* record : {kCardRecordName, "mlscard.cal", "rtacard.cal"})
    EXPECT_TRUE(std::filesystem::exists(program.Path() / record)) << record;
  Jig jig(Wiring::Internal, {"resistor", false, 8.2}, 0);
  ASSERT_TRUE(jig.Active());
  const uint32_t cycle = jig.CycleFrames();
  ASSERT_TRUE(jig.SetCycleFrames(2 * cycle));
  const LabRun stale = RunLab(
      "--bench \"analog=audio device=jig\" impedance --wiring internal --start 20 --stop 20000 "
      "--resolution 1/3 --speed slow",
      program.Path().string());
  ASSERT_TRUE(jig.SetCycleFrames(cycle));
  EXPECT_EQ(stale.status, 1) << stale.err;
  EXPECT_TRUE(stale.out.empty()) << stale.out;
  EXPECT_NE(stale.err.find("512-frame cycles; it is not used"), std::string::npos) << stale.err;
}

// What can go wrong with the jig while a sweep runs: each stops the sweep with its cause and a
// status of 1, and every point printed before it is the device's.
TEST_F(SoundCard, ADeviceLostMidSweepStopsTheSweepWithItsCause) {
  const struct {
    const char* what;
    std::function<void(Jig&, pid_t)> act;
    const char* cause;
  } cases[] = {
      {"the jig's client goes", [](Jig& jig, pid_t) { jig.Close(); },
       "lost its connection to 'jig'"},
      {"A's cable is pulled at the card",
       [](Jig& jig, pid_t) { EXPECT_TRUE(jig.Disconnect("jig:capture_1", "varo:in_A")); },
       "input A lost its connection to 'jig'"},
      {"the output's cable is pulled",
       [](Jig& jig, pid_t) { EXPECT_TRUE(jig.Disconnect("varo:out_1", "jig:playback_1")); },
       "the output lost its connection to 'jig'"},
      {"B's cable is pulled at the jig", [](Jig& jig, pid_t) { jig.Mute(1); },
       "no signal on input B"},
      // VARO held still for longer than it waits for the card: what comes after is no
      // measurement of the jig.
      {"varo-lab stands still for three seconds",
       [](Jig&, pid_t lab) {
         kill(lab, SIGSTOP);
         std::this_thread::sleep_for(std::chrono::seconds(3));
         kill(lab, SIGCONT);
       },
       "the sound card stopped delivering samples"},
  };
  const Device resistor = {"resistor", false, 8.2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Jig jig(Wiring::ConstantVoltage, resistor, 10.0);
    ASSERT_TRUE(jig.Active());
    const test_support::ScratchDir scratch;
    const std::string pidFile = scratch.File("varo-lab.pid");
    std::thread act([&] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      pid_t lab = 0;
      std::ifstream(pidFile) >> lab;
      ASSERT_GT(lab, 0);
      c.act(jig, lab);
    });
    const LabRun run = RunLab(
        "--bench \"analog=audio device=jig\" impedance --wiring constant-voltage --reference 10 "
        "--start 20 --stop 20000 --resolution 1/3 --speed fast",
        "", pidFile);
    act.join();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("varo-lab: the sweep stopped at "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    const std::vector<Point> curve = Curve(run.out);
    EXPECT_LT(curve.size(), 31u) << run.out;
    EXPECT_LT(WorstError(curve, resistor), 0.005) << run.out;
  }
}

// The unattended sequences on a card whose input A is pulled three seconds in: the line stops
// without judging or logging the unit it was measuring, and the calibration writes no file from
// the silence. Both end with a status of 1 and the cause.
TEST_F(SoundCard, ACableLostInALineOrACalibrationStopsItUnjudgedAndUnwritten) {
  const struct {
    const char* what;
    Wiring wiring;
    const char* command;
    std::vector<std::string> said;
    std::vector<std::string> notWritten;
  } cases[] = {
      {"the line",
       Wiring::ConstantVoltage,
       "qc JOB.STP --units 2 --wiring constant-voltage --reference 10 --speed fast",
       {"varo-lab: unit 1: the sweep stopped at ", "input A lost its connection to 'jig'",
        "varo-lab: unit 1 is neither judged nor logged; the line stops"},
       // The unit's counter was taken before its sweep and stays taken; no row names it.
       {"QCLOG.CSV"}},
      {"the calibration",
       Wiring::Loopback,
       "calibrate",
       {"varo-lab: the calibration stopped: input A lost its connection to 'jig'"},
       {"lev.cal", "sin.cal", "sincard.cal", "mls1.cal", "rta.cal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Jig jig(c.wiring, {"resistor", false, 8.2}, 10.0);
    ASSERT_TRUE(jig.Active());
    const test_support::ScratchDir program;
    dos::SetProgramRoot(program.Path().string());
    ImpedanceFileData reference;
    for (int i = 0; i < 40; ++i) reference.curve[i] = {8.2f, 0.0f, 10.0f * float(i + 1)};
    ASSERT_TRUE(WriteImpedanceFile("REF.IMP", reference));
    std::ofstream(program.File("LIM.TXT")) << "RELATIVE\n15 5 -5\n1500 5 -5\n";
    std::ofstream(program.File("JOB.STP")) << "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = LIM.TXT\n"
                                              "STOP = 2000\n";
    std::thread pull([&] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      EXPECT_TRUE(jig.Disconnect("jig:capture_1", "varo:in_A"));
    });
    const LabRun run =
        RunLab("--bench \"analog=audio device=jig batch=5\" " + std::string(c.command),
               program.Path().string());
    pull.join();
    EXPECT_EQ(run.status, 1) << run.err;
    for (const std::string& words : c.said)
      EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
    for (const std::string& name : c.notWritten)
      EXPECT_FALSE(std::filesystem::exists(program.Path() / name)) << name;
    EXPECT_EQ(run.out.find("PASS"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
  }
}

// Internal reads input A against the generator, which the card reaches only through a sin.cal
// measured on its settings: without one, varo-lab says so and measures nothing.
TEST_F(SoundCard, InternalWithoutASinCalOfTheCardsSettingsIsRefused) {
  Jig jig(Wiring::Internal, {"resistor", false, 8.2}, 0);
  ASSERT_TRUE(jig.Active());
  const CardSettings card = JigSettings(jig);
  CardSettings otherCycles = card, otherDevice = card;
  otherCycles.cycleFrames = 2 * card.cycleFrames;
  otherDevice.device = "system";
  const struct {
    const char* what;
    bool sinCal;
    const CardSettings* record;
    const char* reason;  // the note at the start, "" for none
  } dirs[] = {
      {"no sin.cal", false, nullptr, ""},
      {"a sin.cal of the emulated board", true, nullptr,
       "sin.cal was not measured on a sound card (no sincard.cal belongs to it); it is not used"},
      {"a sin.cal of twice the cycle", true, &otherCycles,
       "sin.cal was measured on 'jig', 48000 Hz, 512-frame cycles; the card runs 'jig', 48000 Hz, "
       "256-frame cycles; it is not used"},
      {"a sin.cal of another card", true, &otherDevice, "measured on 'system', 48000 Hz"},
  };
  for (const auto& d : dirs) {
    SCOPED_TRACE(d.what);
    const test_support::ScratchDir program;
    if (d.sinCal) WriteNeutralCalibration(program.Path(), d.record);
    for (const char* command :
         {"impedance --wiring internal --speed fast", "params", "lc --inductance"}) {
      const LabRun run = RunLab("--bench \"analog=audio device=jig\" " + std::string(command),
                                program.Path().string());
      EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
      EXPECT_TRUE(run.out.empty()) << command << "\n" << run.out;
      EXPECT_NE(run.err.find(std::string("varo-lab: ") + kInternalNeedsCalibration),
                std::string::npos)
          << command << "\n"
          << run.err;
      EXPECT_NE(run.err.find(d.reason), std::string::npos) << command << "\n" << run.err;
      EXPECT_LT(run.seconds, 5.0) << command;
    }
  }
  // The ratio modes need no calibration: they run, and say the sin.cal was not taken.
  Jig voltage(Wiring::ConstantVoltage, {"resistor", false, 8.2}, 10.0);
  const test_support::ScratchDir program;
  WriteNeutralCalibration(program.Path(), &otherCycles);
  const LabRun run = RunLab(
      "--bench \"analog=audio device=jig\" impedance --wiring constant-voltage --reference 10 "
      "--start 900 --stop 1100 --speed fast",
      program.Path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("sin.cal measured on another analogue side"), std::string::npos)
      << run.err;
}

// The record follows the server: a sin.cal taken up at one cycle length is given up once the
// server runs another, and Internal stops until the card is calibrated on it.
TEST_F(SoundCard, ASinCalStopsFittingWhenTheServersCycleChanges) {
  Jig jig(Wiring::Internal, {"resistor", false, 8.2}, 0);
  ASSERT_TRUE(jig.Active());
  const test_support::ScratchDir program;
  const CardSettings card = JigSettings(jig);
  WriteNeutralCalibration(program.Path(), &card);
  const std::string sweep =
      "--bench \"analog=audio device=jig\" impedance --wiring internal --start 900 --stop 1100 "
      "--speed fast";
  const LabRun fits = RunLab(sweep, program.Path().string());
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_NE(fits.err.find("sin.cal in use"), std::string::npos) << fits.err;
  EXPECT_FALSE(Curve(fits.out).empty());

  ASSERT_TRUE(jig.SetCycleFrames(2 * card.cycleFrames));
  const LabRun stale = RunLab(sweep, program.Path().string());
  ASSERT_TRUE(jig.SetCycleFrames(card.cycleFrames));
  EXPECT_EQ(stale.status, 1) << stale.err;
  EXPECT_TRUE(stale.out.empty()) << stale.out;
  EXPECT_NE(stale.err.find("the card runs 'jig', 48000 Hz, 512-frame cycles; it is not used"),
            std::string::npos)
      << stale.err;
  EXPECT_NE(stale.err.find(kInternalNeedsCalibration), std::string::npos) << stale.err;
}

// The stepped response reads A against the generator on B; with B not wired it warns, since
// every point would be a ratio to nothing.
TEST_F(SoundCard, ResponseReadsTheNetworkAgainstTheGeneratorOnB) {
  const Device speaker = {"speaker", true, 0};
  const std::string response =
      "--bench \"analog=audio device=jig\" response --start 20 --stop 20000 --resolution 1/3 "
      "--speed fast";
  {
    Jig jig(Wiring::Response, speaker, 10.0);
    ASSERT_TRUE(jig.Active());
    const LabRun run = RunLab(response);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("had no signal"), std::string::npos) << run.err;
    std::istringstream lines(run.out);
    double hz, db, degrees, worstDb = 0, worstDegrees = 0;
    int points = 0;
    while (lines >> hz >> db >> degrees) {
      const Complex h = ExpectedTransfer(speaker, 10.0, hz);
      worstDb = std::max(worstDb, std::abs(db - 20 * std::log10(std::abs(h))));
      worstDegrees =
          std::max(worstDegrees, std::abs(degrees - std::arg(h) * 180 / std::numbers::pi));
      ++points;
    }
    EXPECT_GE(points, 25) << run.out;
    EXPECT_LT(worstDb, 0.05) << run.out;
    EXPECT_LT(worstDegrees, 0.5) << run.out;
  }
  Jig unwired(Wiring::Response, speaker, 10.0);
  ASSERT_TRUE(unwired.Active());
  unwired.Mute(1);
  const LabRun run = RunLab(response);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("varo-lab: input B, the reference, had no signal at 31 of 31 points"),
            std::string::npos)
      << run.err;
}

}  // namespace
