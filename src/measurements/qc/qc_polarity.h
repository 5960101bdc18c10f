#pragma once
// The polarity check of a production line. The impedance cannot show it: a unit wired with its
// terminals swapped has the same impedance. So the test box's relay puts the unit on its
// amplifier with the box's microphone on input A (ListenToUnit), a short positive pulse is played
// round and round, and the sign of the direct sound's first lobe, the largest excursion of the
// captured period, is the unit's polarity; then the relay puts the unit back.
#include <cstdint>
#include <vector>

#include "measurements/qc/qc_judge.h"

// +1 or -1 by the sign of the largest excursion from the period's mean; 0 when the largest
// excursion is below minCodes (no sound came).
int PulsePolarity(const std::vector<int16_t>& period, int minCodes);

// The check on the unit on the bench: r.polarity +1 or -1; a reversed unit fails at "polarity
// reversed", a unit the microphone does not hear at "polarity: no sound" (polarity unset).
void CheckPolarity(QcUnitResult& r);
