#pragma once
// How the program was started: with no parameters the menu runs; a kind keyword, optionally a
// job and a data file, open that measurement once before the menu.
#include <cstdint>

extern bool LaunchMode;
extern uint8_t LaunchKind;
extern char LaunchJob[9];    // upper case, at most 8 characters; empty without a job
extern char LaunchFile[13];  // upper case, at most 12 characters; empty without a file

// Reads the program's parameters into the launch state. False when they are not accepted (the
// launch state is then partly filled and must not be used).
bool AcceptCommandLine();
// AcceptCommandLine, and for a rejected command line "Wrong Parameters....." on the text
// screen, a wait for a key and the end of the program.
void ParseCommandLine();
