#pragma once
// The devices under test of the bench: resistor, inductor with its winding resistance,
// capacitor, series or parallel R-L-C, a loudspeaker given by its small-signal parameters, in
// free air, with an added mass on the cone or in a closed box, and a loudspeaker known only from
// its measured impedance curves.
#include <complex>
#include <optional>

#include "bench/large_signal.h"
#include "bench/measured_driver.h"
#include "bench/rational.h"
#include "bench/voice_coil.h"

namespace bench {

enum class DeviceKind { Resistor, Inductor, Capacitor, Rlc, Speaker, Measured };
enum class RlcTopology { Series, Parallel };

// Air as the parameter formulas of the program take it: density 1.18 kg/m^3, sound at 344 m/s.
constexpr double kAirDensity = 1.18;
constexpr double kSoundSpeed = 344.0;

// What a device is where the bench names its kind and leaves a value out.
constexpr double kDefaultResistance = 8.0;     // ohms, of a resistor
constexpr double kDefaultInductance = 0.001;   // henry, of an inductor
constexpr double kDefaultCapacitance = 10e-6;  // farad, of a capacitor
constexpr double kDefaultVas = 0.030;          // m^3, of the loudspeaker

struct DeviceConfig {
  DeviceKind kind = DeviceKind::Speaker;
  // Resistor, inductor, capacitor and R-L-C values (SI). For an R-L-C a missing element is
  // left out of the network; an inductor's R is its winding resistance in series.
  std::optional<double> R, L, C;
  RlcTopology topology = RlcTopology::Series;
  // Loudspeaker: a typical 6.5-inch woofer unless told otherwise.
  double Re = 6.2, Le = 0.00045, Fs = 38.0, Qms = 4.1, Qes = 0.42, Sd = 0.0133;
  std::optional<double> Vas = kDefaultVas;  // m^3; Mms (kg) replaces it when given
  std::optional<double> Mms;
  VoiceCoil coil;          // the coil beyond Le (voice_coil.h)
  double creep = 0.0;      // the suspension's creep per decade
  double addedMass = 0.0;  // kg on the cone
  double boxVolume = 0.0;  // m^3 of closed box behind it, 0 = free air
  // Beyond small signal; all 0 is the small-signal loudspeaker.
  LargeSignalCoefficients nonlinear;
  // Measured: the curves, and (in addedMass and boxVolume) which of them is on the bench now.
  MeasuredDriver measured;
  // A unit of a batch whose voice coil rubs: in internal wiring input A sees the voltage across
  // it clipped at the batch's rub rail, as a coil that touches its gap at large excursions.
  bool rubs = false;
  // Wired with its terminals swapped: the impedance is the same, its sound is inverted.
  bool reversed = false;
};

// The loudspeaker's electrical equivalent: Re + s Le in series with Res || Lces || Cmes.
struct SpeakerElements {
  double Mms, Cms, Rms, BlSquared;  // mechanical side in free air without mass
  double Res, Lces, Cmes;           // motional branch as mounted
  double fsMounted;                 // resonance as mounted, Hz
};
SpeakerElements DeriveSpeaker(const DeviceConfig& device);

// A measured device's curve for the mass or box it has now; nullptr when the bench has none.
const MeasuredCurve* ActiveCurve(const DeviceConfig& device);

// Impedance at omega (rad/s), evaluated straight from the elements.
std::complex<double> DeviceImpedance(const DeviceConfig& device, double omega);
// The same with the loudspeaker's elements derived once beforehand (for many frequencies).
std::complex<double> DeviceImpedance(const DeviceConfig& device, const SpeakerElements& speaker,
                                     double omega);
// The same impedance as a rational function.
Rational DeviceRational(const DeviceConfig& device);

}  // namespace bench
