#pragma once
// The "auto scale" of the impedance graph: the magnitude axis fitted to the current curve after
// a measurement. It stands above both the settings, whose axis limits it sets, and the graph,
// whose overlays it resets.

// The magnitude axis (ImpSettings.AmplitudeMin and AmplitudeMax) fitted to CurvePtr; resets the
// overlays when the axis changed, because their polylines were made for the old one.
void AutoScaleAmplitude();
