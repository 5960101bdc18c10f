#pragma once
// Small-signal loudspeaker parameters from impedance curves: the free-air evaluation (resonance,
// 3 dB bandwidth, a grid fit of the equivalent circuit, the voice-coil inductances) and the two
// second-measurement methods, added mass and known box volume. Results go into `Speaker`.
#include "board/curve_point.h"
#include "impedance/speaker_record.h"

// The parameter window's curve (536 points) and its "&Import" toggle. The window sets them; the
// second-measurement methods measure into, or import into, that curve.
extern CurvePoint* ParamCurvePtr;
extern bool ImportOn;
// The window's import dialog, which reads an impedance file into the parameter curve. With none
// installed an import cannot take place and counts as cancelled.
extern void (*ImportImpedanceCurveHook)(bool& cancelled);
// Shown the second curve of a successful second evaluation, before the free-air curve is put
// back (the parameter window fits it as well); none by default.
extern void (*SecondCurveHook)(const CurvePoint* curve);
// Where the second curve comes from when it is not measured: set, it fills the curve for both
// methods (the batch tool evaluates curves measured elsewhere); false counts as a failure.
extern bool (*SecondCurveSource)(CurvePoint* curve);

// Fills Fs, Zm, Z3dB, F1, F2, Qms, Qes, Qts, L1K, L10K of `Speaker` from `curve` (which it
// leaves as it is) and Speaker.Re. failed: no usable resonance; the fields written up to the
// failing step keep their values.
void EvaluateQFactors(const CurvePoint* curve, bool& failed);

// Measured channel-A ratios (internal wiring) to ohms, in place: point 0 always, then every
// point up to the last one before a zero frequency.
void ConvertInternalMode(CurvePoint* curve);

// The second measurement with `Speaker.AddedMass` on the cone (or an imported curve when
// ImportOn), and Cms, Mms, Sd, Cas, Vas, Bl, Rms, dBSpl from it. Needs a successful
// EvaluateQFactors first. Without a board (and no import) it returns with nothing changed.
void AddedMassMethod(bool& failed);
// The same with the speaker in a closed box of `Speaker.BoxVolume` litres; never imports.
void KnownVolumeMethod(bool& failed);

// The free-air sweep: 10 Hz to 20 kHz in 1/24 octave, converted to ohms. Either sweep stops at
// the first point without signal on input A or with the sound card's fault, and on a card
// without a sin.cal of its settings measures nothing (SweepStopReport says why).
void SweepFreeAir(CurvePoint* curve);
// The sweep of a second measurement around the free-air resonance: Fs / 5 (at least 10 Hz) to
// Fs x 5 (at most 15000 Hz) in 1/24 octave, converted to ohms.
void SweepAroundResonance(CurvePoint* curve, float fsHz);

// The warnings the parameter window shows when a step reports failed.
enum class ParameterStep { QFactors, AddedMass, KnownVolume };
void ShowParameterWarning(ParameterStep step);
