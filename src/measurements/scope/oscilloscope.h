#pragma once
// The oscilloscope: both inputs live with the generator running, a trigger on a level and slope
// of either channel, time and volts per division, single shot and hold, and two time cursors.
#include <cstdint>
#include <string>
#include <vector>

constexpr int kScopeDivisionsX = 10;
constexpr int kScopeDivisionsY = 8;  // four above and four below the centre line

struct ScopeSettings {
  float voltsPerDivision[2] = {0.5f, 0.5f};
  float secondsPerDivision = 0.0002f;
  uint8_t triggerChannel = 0;  // 0 A, 1 B
  bool risingSlope = true;
  float triggerVolts = 0.0f;
  bool singleShot = false;
  float generatorHz = 1000.0f;  // 0: the generator stays silent
};

struct ScopeTrace {
  uint16_t sampleRate = 0;
  std::vector<float> volts[2];  // from the trigger point on, one screen wide at least
  bool triggered = false;
  float cursorSec[2] = {0.0f, 0.0f};
};

// The steps the time and volts settings go through (1-2-5).
extern const float kScopeTimeSteps[];
extern const int kScopeTimeStepCount;
extern const float kScopeVoltSteps[];
extern const int kScopeVoltStepCount;

// Index of the first sample at or after `from` where the channel crosses the level on the slope;
// -1 when it never does.
int32_t FindTrigger(const std::vector<float>& v, float level, bool rising, int32_t from = 1);
// One capture of both inputs, cut at the trigger (or from the start, untriggered).
ScopeTrace CaptureScope(const ScopeSettings& settings);
// The sweep of a trace: mean period (seconds, between trigger crossings; 0 when fewer than two)
// and peak-to-peak/2 of a channel over the screen.
float TracePeriod(const ScopeTrace& t, const ScopeSettings& settings);
float TraceAmplitude(const ScopeTrace& t, int channel, const ScopeSettings& settings);

// "VARO SCP" files and a text export of the samples on screen.
bool SaveScopeFile(const char* dosName, const ScopeSettings& s, const ScopeTrace& t);
bool LoadScopeFile(const char* dosName, ScopeSettings& s, ScopeTrace& t, std::string& why);
std::string ScopeText(const ScopeSettings& s, const ScopeTrace& t);

// The module window (command 102).
void OscilloscopeWindow();
// Draws the screen as the window shows it with this trace (for the benchmark and the tests).
void DrawOscilloscopeScreen(const ScopeSettings& s, const ScopeTrace& t);
