#pragma once
// The production line's tests beyond the impedance: they stand on other measurements than the
// line's own, so they are joined to the line here, where both are in reach.
#include "measurements/qc/qc_judge.h"

// The further tests of the line's job on the unit on the bench (QCRUBBUZZ: the rub-and-buzz
// check by the distortion measurement's stepped sine).
void RunQcFurtherTests(QcUnitResult& r);

// Every line started from now on runs them (QcFurtherTests).
void InstallQcFurtherTests();
