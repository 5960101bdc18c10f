// The FFT analysis module's screen: the spectrum in dBV (or dB SPL) on a log frequency axis,
// the peak marked, and its level, THD and noise in the status line. Alt+W, Alt+S, Alt+A, Alt+F
// and Alt+U step the window, the size, the averaging, float or fixed FFT and the unit.
#include <algorithm>
#include <cmath>
#include <string>

#include "board/sine_engine.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/screen/panel_screen.h"
#include "measurements/screen/screen_graphs.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "state/setup_record.h"

namespace {

// Indexed by Settings.window, so the order must follow FftWindowKind. The index stays in range
// because NextWindow wraps at 4 and LoadSpectrumFile refuses a window above 3.
constexpr const char* kWindowNames[] = {"rectangular", "Hann", "Blackman-Harris", "flat top"};
char FileName[9] = "NONAME";
char ExportName[9] = "        ";

// The option keys change Settings alone; Spectrum stays as captured until Go or Load replaces it.
// Code that draws the trace therefore takes size and rate from Spectrum, not from Settings.
FftSettings Settings;
FftSpectrum Spectrum;
bool SpectrumValid = false;
double TopDb = 10.0;

float Sensitivity() {
  return ModuleSettings[kSineModuleSettings].SensitivityA;
}

LogFrequencyAxis XAxis() {
  const double nyquist = Spectrum.sampleRate ? Spectrum.sampleRate / 2.0 : 25600.0;
  return {10.0, std::min(20000.0, nyquist), kAxisLeft, kAxisRight};
}
LevelAxis YAxis() {
  return {TopDb, 10.0, 16, kAxisTop, kAxisBottom};
}

std::string SetupText();

void DrawGraph() {
  const LogFrequencyAxis x = XAxis();
  const LevelAxis y = YAxis();
  DrawFrequencyGrid(x, kAxisTop, kAxisBottom);
  DrawLevelGrid(y, kAxisLeft, kAxisRight, Settings.splUnits ? "dB SPL" : "dBV");
  gfx::SetColor(kTextColour);
  gfx::SetTextJustify(gfx::RightText, gfx::TopText);
  gfx::OutTextXY(kAxisRight, 2, SetupText().c_str());
  if (!SpectrumValid) return;
  // For example, 1024 points at 51200 Hz give bins 50 Hz apart.
  const double binHz = double(Spectrum.sampleRate) / Spectrum.size;
  // Per pixel column the loudest bin, so a 16384-point spectrum keeps its peaks on screen.
  gfx::SetColor(kTraceColour);
  int lastX = -1, bestY = 0;
  bool first = true;
  // Starts at bin 1, since DC has no place on a logarithmic axis.
  for (size_t k = 1; k < Spectrum.rmsVolts.size(); ++k) {
    const double hz = k * binHz;
    if (hz < x.lowHz || hz > x.highHz) continue;
    const int px = x.X(hz);
    const int py = y.Y(SpectrumLevel(Spectrum.rmsVolts[k], Settings.splUnits, Sensitivity()));
    // A column is drawn only once a bin falls in the next one, when its loudest level is known.
    // The first finished column just places the pen.
    if (px != lastX) {
      if (lastX >= 0) {
        if (first)
          gfx::MoveTo(lastX, bestY), first = false;
        else
          gfx::LineTo(lastX, bestY);
      }
      lastX = px;
      bestY = py;
    } else {
      // Screen y grows downwards, so the smaller value is the louder bin.
      bestY = std::min(bestY, py);
    }
  }
  // The loop leaves the last column pending, as no later bin closes it.
  if (lastX >= 0) gfx::LineTo(lastX, bestY);
  gfx::SetColor(kMarkerColour);
  // The marker's level is summed over the main lobe or comes from the near-DC fit, so for a tone
  // between two bins it can stand above the highest point of the trace.
  const int mx = x.X(Spectrum.peakHz);
  const int my = y.Y(SpectrumLevel(Spectrum.fundamentalVolts, Settings.splUnits, Sensitivity()));
  gfx::Line(mx - 4, my - 6, mx, my - 1);
  gfx::Line(mx + 4, my - 6, mx, my - 1);
}

std::string SetupText() {
  return std::to_string(Settings.size) + " pt " + kWindowNames[Settings.window] +
         (Settings.arithmetic == kFftFixed ? " fixed" : " float") + " avg " +
         std::to_string(Settings.averages);
}

std::string Status() {
  if (!SpectrumValid) return "Enter or Go: capture input A with the generator's 1 kHz";
  const char* unit = Settings.splUnits ? " dB SPL" : " dBV";
  // Levels are worked out here from the stored volts. Spectrum.peakLevel would not do in dB SPL,
  // because it is filled with a sensitivity of 0.
  return "Peak " + FormatNumber(Spectrum.peakHz, 1) + " Hz " +
         FormatNumber(SpectrumLevel(Spectrum.fundamentalVolts, Settings.splUnits, Sensitivity()),
                      2) +
         unit + "  THD " + FormatNumber(Spectrum.thdPercent, 4) + " %  noise " +
         FormatNumber(SpectrumLevel(Spectrum.noiseVolts, Settings.splUnits, Sensitivity()), 1) +
         unit;
}

bool Go() {
  // Set on each run, because a loaded file replaces Settings along with its generator frequency.
  Settings.generatorHz = 1000.0f;
  Spectrum = MeasureSpectrum(Settings);
  SpectrumValid = !Spectrum.rmsVolts.empty();
  const double peak = SpectrumLevel(Spectrum.fundamentalVolts, Settings.splUnits, Sensitivity());
  // Rounds up to a whole 10 dB with at least 1 dB of headroom: a peak of -3.2 gives 0, one of 9.5
  // gives 20. Silence stays finite, since SpectrumLevel floors the volts at 1e-12.
  TopDb = 10.0 * std::ceil((peak + 1.0) / 10.0);
  return SpectrumValid;
}

void NextWindow() {
  Settings.window = static_cast<uint8_t>((Settings.window + 1) % 4);
}
// Doubling keeps the size a power of two, as the FFT's stage count needs; after 16384 it returns
// to 1024.
void NextSize() {
  Settings.size = Settings.size >= 16384 ? 1024 : Settings.size * 2;
}
void NextAveraging() {
  Settings.averages = static_cast<uint8_t>(Settings.averages >= 16 ? 1 : Settings.averages * 2);
}
void OtherArithmetic() {
  Settings.arithmetic = Settings.arithmetic == kFftFloat ? kFftFixed : kFftFloat;
}
// Needs no new capture, as Spectrum holds volts. TopDb keeps its value until the arrow keys or Go
// change it.
void OtherUnit() {
  Settings.splUnits = !Settings.splUnits;
}
void LevelsUp() {
  TopDb += 10.0;
}
void LevelsDown() {
  TopDb -= 10.0;
}

constexpr ScreenKey kKeys[] = {
    {platform::AltKey('W'), NextWindow},
    {platform::AltKey('S'), NextSize},
    {platform::AltKey('A'), NextAveraging},
    {platform::AltKey('F'), OtherArithmetic},
    {platform::AltKey('U'), OtherUnit},
    {platform::ScanKey(platform::kScanUp), LevelsUp},
    {platform::ScanKey(platform::kScanDown), LevelsDown},
};

bool IsValid() {
  return SpectrumValid;
}
bool Save(const char* path) {
  return SaveSpectrumFile(path, Settings, Spectrum);
}
// LoadSpectrumFile assigns its results only after the whole file has been read, so a failed load
// leaves the spectrum on screen, its settings and SpectrumValid as they were.
bool Load(const char* path, std::string& why) {
  if (!LoadSpectrumFile(path, Settings, Spectrum, why)) return false;
  SpectrumValid = true;
  return true;
}
std::string Export() {
  return SpectrumText(Spectrum, Settings.splUnits, Sensitivity());
}

}  // namespace

// Settings, spectrum and axis live outside this function, so they are still there when the window
// is opened again.
void FftAnalysisWindow() {
  static const PanelScreen panel{DrawGraph,
                                 Status,
                                 Go,
                                 nullptr,
                                 {"FFT", "TXT", FileName, ExportName, IsValid, Save, Load, Export}};
  static const MeasurementScreen screen =
      PanelMeasurementScreen("VARO - FFT ANALYSIS", "FFT", KindFft, kKeys, panel);
  RunMeasurementScreen(screen);
}
