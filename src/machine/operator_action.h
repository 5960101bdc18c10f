#pragma once
// What the operator does on the bench during a measurement. The program announces each action
// when the real operator would do it; with the emulated bench the bench performs it, with real
// hardware nothing happens because the operator already did it.
#include <functional>

namespace machine {

// NextUnit: a production line takes the tested unit off and puts the next one on.
enum class OperatorActionKind { ConnectLoopback, AttachMass, MountInBox, RestoreDevice, NextUnit };

// value: grams for AttachMass, litres for MountInBox, unused otherwise.
void OperatorAction(OperatorActionKind kind, double value = 0.0);

// Installed by start-up code that built an emulated bench; none by default.
void SetOperatorActionHandler(std::function<void(OperatorActionKind, double)> handler);

}  // namespace machine
