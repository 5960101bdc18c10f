#pragma once
// The main menu window and the loop around it: every measurement is entered from here and
// returns here.
#include <cstdint>

#include "state/run_state.h"
#include "toolkit/records.h"

extern toolkit::WindowRecord MainWindow;
extern toolkit::ControlRecord MainControls[10];

extern bool QuitRequested;

// Runs the menu until " E&xit " (or a closed window) asks to quit.
void RunMainLoop();
// Called once, when the menu first waits for the operator (after a launched measurement, if
// any). Start-up code that runs without an operator hangs its own behaviour here.
extern void (*MenuReadyHook)();
// CurrentKind from the result now in MainWindow.
void UpdateCurrentKind();
// What a command code of the menu does: the gate, the tag, the module, the redraw. False when
// nothing ran: an unknown code, or a gate that found its calibration file missing.
bool DispatchCommand(int16_t code);
// A key that no control of the menu used.
void DispatchHotKey(uint16_t keyWord);
// The command a launch kind opens; -1 for a kind that opens none.
int16_t LaunchCommand(uint8_t kind);
