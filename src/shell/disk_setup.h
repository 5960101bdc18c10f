#pragma once
// "SETUP WINDOW": printer, printer port, form feed, colour palette and the amplifier and switch
// box. Every choice goes straight into the live setup record, a palette at once onto the
// screen; "O&k" keeps them, "&Cancel", Esc and the close icon put the record back as it was.
// The changes reach "varo.stp" at exit.
#include "toolkit/records.h"

extern toolkit::WindowRecord DiskSetupWindow;
extern toolkit::ControlRecord DiskSetupControls[9];

// Command codes of the dialog.
constexpr int kSetupOkCode = 107;
constexpr int kSetupCancelCode = 108;

// The dialog, run until it is left; the caller redraws what lay under it.
void RunDiskSetup();

// What the dialog draws itself after the window: the group captions and the board address.
void DrawDiskSetupLabels();
