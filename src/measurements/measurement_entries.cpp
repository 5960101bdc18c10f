/*
 * Gives the main menu its measurement entries, which either open a measurement's own screen or put
 * up one shared notice window. The notice is a static window record whose title and first text
 * line are filled in before each showing; event steps then run until Esc or the button ends them.
 * The screen area beneath is saved before the window is drawn and restored after the last step, so
 * both calls must name the same rectangle.
 */
#include "measurements/measurement_entries.h"

#include "measurements/distortion/distortion_measurement.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/response/frequency_response.h"
#include "measurements/scope/oscilloscope.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr int16_t kBoxTop = 180;
constexpr int16_t kBoxLeft = 100;
constexpr int16_t kBoxHeight = 120;
constexpr int16_t kBoxWidth = 440;
constexpr int16_t kReturnCode = 103;

char kMeasurementLine[] = "This measurement is not part of this system yet.";
char kServiceLine[] = "This function is not part of this system yet.";
char kNotBuiltLine2[] = "Press Esc to return.";
char kReturnLabel[] = "&Return";
ButtonData ReturnButton{80, 15, kReturnLabel, kReturnCode, 0, 0};

// ShowNotBuiltWindow writes the wording into the first entry, so the line that varies has to stay
// at index 0.
ControlRecord NotBuiltControls[] = {
    {Label, 40, 28, 0, kMeasurementLine, 0},
    {Label, 60, 28, 0, kNotBuiltLine2, 0},
    {PushButton, 85, 180, TabStop | Default | Enabled, &ReturnButton, 'R'},
    EndOfControls(),
};
WindowRecord NotBuiltWindow{kBoxTop, kBoxLeft, kBoxHeight, kBoxWidth, nullptr, 0, NotBuiltControls,
                            0,       0,        0,          0,         0,       0, 0,
                            0,       0};

// The kind is compared along with the code, so a key press whose code happened to be 103 would not
// pass for the button.
bool Leaves(const WindowRecord& w) {
  if (w.resultKind == KeyPress && w.resultCode == static_cast<int16_t>(platform::kKeyEsc))
    return true;
  return w.resultKind == Command && w.resultCode == kReturnCode;
}

}  // namespace

void ShowNotBuiltWindow(const char* title, bool measurement) {
  NotBuiltWindow.title = title;
  NotBuiltControls[0].data = measurement ? kMeasurementLine : kServiceLine;
  // One pixel more than the window on each side: the frame is drawn on its outline.
  SaveScreenArea(kBoxTop, kBoxLeft, kBoxHeight + 1, kBoxWidth + 1);
  ShowWindow(NotBuiltWindow);
  while (true) {
    EventStep(NotBuiltWindow);
    // Leaving here skips the loop's own FinishEventStep; the call after the loop completes this
    // last step, so each EventStep has its match.
    if (Leaves(NotBuiltWindow)) break;
    FinishEventStep(NotBuiltWindow);
  }
  FinishEventStep(NotBuiltWindow);
  RestoreScreenArea(kBoxTop, kBoxLeft, kBoxHeight + 1, kBoxWidth + 1);
}

void FftModule() {
  FftAnalysisWindow();
}
// MlsModule: mls/mls_screen.cpp; WaterfallModule: waterfall/waterfall_screen.cpp.
void FrequencyResponseModule() {
  FrequencyResponseWindow();
}
void DistortionModule() {
  DistortionWindow();
}
void PolarModule() {
  ShowNotBuiltWindow("VARO - POLAR RESPONSE");
}
void ThirdOctaveModule() {
  ShowNotBuiltWindow("VARO - THIRD-OCTAVE ANALYSIS");
}
void ScoringModule() {
  ShowNotBuiltWindow("VARO - IASCA SCORING");
}
void ReverberationModule() {
  ShowNotBuiltWindow("VARO - REVERBERATION TIME");
}
void LeqModule() {
  ShowNotBuiltWindow("VARO - LEQ");
}
void ScopeModule() {
  OscilloscopeWindow();
}
