#pragma once
// varo-lab's "params" and "lc": the parameter window's evaluation and the LC meter's reading,
// run on the same code as the screens, printed as text or JSON.
#include "lab_options.h"

// Needs the board (unless both curves come from files) and the sine services; returns the exit
// code: 0 done, 1 the evaluation failed (the report says why), 2 a file could not be read.
int RunParams(const LabOptions& options);
int RunLc(const LabOptions& options);
