#pragma once
// How a loudspeaker departs from its small-signal parameters at large excursion: force factor,
// suspension stiffness and voice-coil inductance as polynomials of the cone's excursion x
// (metres, positive outward),
//   Bl(x) = Bl + Bl1 x + Bl2 x^2,  Kms(x) = 1/Cms + Kms1 x + Kms2 x^2,  Le(x) = Le + Le1 x + Le2
//   x^2,
// the constant terms being those the small-signal parameters give.
namespace bench {

struct LargeSignalCoefficients {
  double Bl1 = 0.0, Bl2 = 0.0;    // T m per m, per m^2
  double Kms1 = 0.0, Kms2 = 0.0;  // N/m per m, per m^2
  double Le1 = 0.0, Le2 = 0.0;    // H per m, per m^2
  // Steps the driver through time even with every coefficient 0 (to compare with the exact form).
  bool timeDomain = false;

  bool Linear() const {
    return Bl1 == 0.0 && Bl2 == 0.0 && Kms1 == 0.0 && Kms2 == 0.0 && Le1 == 0.0 && Le2 == 0.0;
  }
  bool Active() const { return timeDomain || !Linear(); }
};

}  // namespace bench
