// varo-lab's captures: the MLS response of input A, and the spectrum of input A.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/mls/mls_export.h"
#include "modules/mls/mls_measurement.h"
#include "modules/response/response_math.h"

namespace {

// Finds the sample with the largest magnitude, whatever its sign, so an inverted response has its
// peak found too. Sample 0 is the starting candidate and the comparison is strict, so of equal
// peaks the earliest wins.
int ImpulsePeak(const MlsResult& result) {
  int peak = 0;
  for (int t = 1; t < kMlsLength; ++t)
    if (std::abs(result.impulse[t]) > std::abs(result.impulse[peak])) peak = t;
  return peak;
}

// Each frequency becomes a small object of its own, with level and phase worked out from the same
// complex response value. The finished strings are then set into the outer object as its last
// member, one to a line. The measured settings come from the result, not from the options, so they
// tell what the run really used.
void PrintMlsJson(const MlsResult& result, double peakMs) {
  std::vector<std::string> points;
  for (size_t i = 0; i < result.frequency.size(); ++i)
    points.push_back(JsonObject()
                         .Number("hz", result.frequency[i])
                         .Number("db", ResponseDb(result.response[i]))
                         .Number("deg", ResponseDegrees(result.response[i]))
                         .Json());
  const std::string json = JsonObject()
                               .String("command", "response")
                               .String("method", "mls")
                               .Number("levelDb", result.levelDb)
                               .Number("impulsePeakMs", peakMs)
                               .Number("gateStartMs", result.gateStartMs)
                               .Number("gateEndMs", result.gateEndMs)
                               .Integer("inputRange", result.inputRange)
                               .Integer("points", static_cast<long long>(points.size()))
                               .Break()
                               .Value("curve", JsonArray(points, true))
                               .Json();
  std::printf("%s\n", json.c_str());
}

}  // namespace

// One MLS measurement through the files of the current directory, printed as its response.
int RunMlsResponse(const LabSetup& setup) {
  const LabOptions& options = setup.options;
  MlsSettings settings;
  // Without a level option the default that MlsSettings carries stays in force.
  settings.levelDb = options.levelDb.value_or(settings.levelDb);
  settings.gateStartMs = options.gateStartMs;
  settings.gateEndMs = options.gateEndMs;
  MlsResult result;
  StartProgress("response --mls", 0);
  const MlsOutcome outcome = MeasureMls(settings, result);
  EndProgress();
  // A failed measurement ends here with its reason on standard error and nothing on standard
  // output, so a script never takes a message for data. The two pointers have no value until
  // MlsOutcomeText sets them.
  if (outcome != MlsOutcome::Ok) {
    const char* line1;
    const char* line2;
    MlsOutcomeText(outcome, line1, line2);
    std::fprintf(stderr, "varo-lab: %s %s\n", line1, line2);
    return 1;
  }
  // What a card captured after it went away is silence, not the device's response.
  if (ReportAnalogFault("MLS measurement")) return 1;
  // The sample index turned into milliseconds: at 48000 samples a second, index 96 gives 1e3 * 96
  // / 48000 = 2 ms. The factor 1e3 comes first and makes the whole sum floating point.
  const double peakMs = 1e3 * ImpulsePeak(result) / result.sampleRate;
  if (options.json) {
    PrintMlsJson(result, peakMs);
  } else if (options.frd) {
    std::fputs(MlsFrdText(result, "varo-lab", "").c_str(), stdout);
  } else {
    for (size_t i = 0; i < result.frequency.size(); ++i)
      std::printf("%10.2f %9.3f %9.3f\n", result.frequency[i], ResponseDb(result.response[i]),
                  ResponseDegrees(result.response[i]));
  }
  // The summary goes to standard error in all three formats, so that standard output holds the
  // curve alone and can be sent to a file.
  std::fprintf(stderr, "%zu points, impulse peak at %.3f ms, gate %.2f to %.2f ms, range %d\n",
               result.frequency.size(), peakMs, result.gateStartMs, result.gateEndMs,
               result.inputRange);
  return 0;
}

namespace {

// The bins are listed from k = 1, which leaves out the constant part at 0 Hz; a spectrum without
// values gives an empty array.
void PrintSpectrumJson(const FftSettings& settings, const FftSpectrum& s) {
  static const char* const kWindows[] = {"rectangular", "hann", "blackman-harris", "flat-top"};
  std::vector<std::string> bins;
  // Distance between two bins: 48000 samples a second over 1024 points gives 46.875 Hz, so bin 2
  // stands at 93.75 Hz. A size of 0 gives 0 here instead of a division by zero.
  const double binHz = s.size > 0 ? double(s.sampleRate) / s.size : 0.0;
  for (size_t k = 1; k < s.rmsVolts.size(); ++k)
    bins.push_back(JsonObject()
                       .Number("hz", binHz * double(k))
                       .Number("dbv", SpectrumLevel(s.rmsVolts[k], false, 0.0f))
                       .Json());
  // Masking the window number with 3 keeps the index inside the four names above; the order of
  // those names has to match the numbers the settings use.
  const std::string json = JsonObject()
                               .String("command", "spectrum")
                               .Integer("size", s.size)
                               .Integer("sampleRate", s.sampleRate)
                               .String("window", kWindows[settings.window & 3])
                               .String("fft", settings.arithmetic == kFftFixed ? "fixed" : "float")
                               .Integer("averages", settings.averages)
                               .Number("toneHz", settings.generatorHz)
                               .Break()
                               .Number("peakHz", s.peakHz)
                               .Number("peakDbv", SpectrumLevel(s.fundamentalVolts, false, 0.0f))
                               .Number("thdPercent", s.thdPercent)
                               .Number("noiseVolts", s.noiseVolts)
                               .Number("noiseDbv", SpectrumLevel(s.noiseVolts, false, 0.0f))
                               .Break()
                               .Value("bins", JsonArray(bins, true))
                               .Json();
  std::printf("%s\n", json.c_str());
}

}  // namespace

int RunSpectrum(const LabSetup& setup) {
  const LabOptions& options = setup.options;
  FftSettings settings;
  settings.size = options.fftSize;
  settings.window = options.window;
  settings.arithmetic = options.fixedFft ? kFftFixed : kFftFloat;
  // The count is held in eight bits, so the option has to stay within 255 for the analysis to use
  // the number that was asked for.
  settings.averages = static_cast<uint8_t>(options.averages);
  settings.generatorHz = options.toneHz;
  StartProgress("spectrum", 0);
  const FftSpectrum s = MeasureSpectrum(settings);
  EndProgress();
  // Checked after the progress display has ended and before anything is printed: a fault leaves
  // standard output empty and gives status 1.
  if (ReportAnalogFault("spectrum")) return 1;
  if (options.json)
    PrintSpectrumJson(settings, s);
  else
    std::fputs(SpectrumText(s, false, 0.0f).c_str(), stdout);
  // Levels here, in the text and in the JSON are all made with the same two last arguments, false
  // and 0.0f, so that they agree with one another; change them together.
  std::fprintf(stderr, "peak %.3f Hz %.3f dBV, THD %.5f %%, noise %.2f dBV\n", s.peakHz,
               SpectrumLevel(s.fundamentalVolts, false, 0.0f), s.thdPercent,
               SpectrumLevel(s.noiseVolts, false, 0.0f));
  return 0;
}
