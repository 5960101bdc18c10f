#pragma once
// Start-up code: tells the program of the sound card the board plays and captures on. Its faults
// stop the sweeps (the sweep engine's AnalogFaultHook), and its settings decide whether a sin.cal
// fits it (CardSettingsHook).
#include "hardware/analog/external_analog.h"

// The card stays the program's until the end; nullptr takes it back.
void ConnectSoundCard(hardware::ExternalAnalog* card);
