#pragma once
// The entries of the measurement modules that the main menu calls. The oscilloscope, the FFT
// analysis, the frequency response and the distortion open their screens; each measurement not part
// of this system opens a plain window that says so and returns when the operator presses Esc (or
// the window's button), leaving the screen as it found it. The services the menu opens have headers
// of their own (job_directory.h, generator_level.h).
#include <cstdint>

// The plain window: `title` names the measurement ("VARO - FFT ANALYSIS") or, with
// measurement false, the dialog or service.
void ShowNotBuiltWindow(const char* title, bool measurement = true);

void FftModule();
void MlsModule();
// Asks for one more MLS run through `again`: its "&Measure" button sets it and returns.
void WaterfallModule(bool& again);
void FrequencyResponseModule();
void DistortionModule();
void PolarModule();
void ThirdOctaveModule();
void ScoringModule();
void ReverberationModule();
void LeqModule();
void ScopeModule();
