#pragma once
// How the program was started: with no parameters the menu runs; a kind keyword, optionally a
// job and a data file, open that measurement once before the menu.
#include <cstdint>

#include "state/run_state.h"

// Reads the program's parameters into the launch state. False when they are not accepted (the
// launch state is then partly filled and must not be used).
bool AcceptCommandLine();
// AcceptCommandLine, and for a rejected command line "Wrong Parameters....." on the text
// screen, a wait for a key and the end of the program.
void ParseCommandLine();
