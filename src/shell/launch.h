#pragma once
// How the program was started: with no parameters the menu runs; a kind, a job and a file on
// the command line open that measurement once. Parsing the command line is still to come, so
// launch mode is never entered yet.
#include <cstdint>

extern bool LaunchMode;
extern uint8_t LaunchKind;
extern char LaunchJob[256];   // zero-terminated; empty without a job parameter
extern char LaunchFile[256];  // zero-terminated
