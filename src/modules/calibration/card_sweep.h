#pragma once
// What a sound card asks of a sweep as it starts. A "sin.cal" in use whose card has changed its
// settings since it was taken up is given up. A sweep that needs the calibration (Internal
// compares input A with a generator that the card does not report) is refused on a card without
// one: false, with the reason as the sweep's stop (SweepStopReport).
bool CardAllowsSweep(bool needsCalibration);

constexpr const char* kInternalNeedsCalibration =
    "Internal on a sound card needs a sin.cal made on it";
