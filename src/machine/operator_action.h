#pragma once
// What the operator does on the bench during a measurement. The program announces each action
// when the real operator would do it; with the emulated bench the bench performs it, with real
// hardware nothing happens because the operator already did it.
#include <functional>
#include <string>

namespace machine {

// NextUnit: a production line takes the tested unit off and puts the next one on.
// TurnHorizontal, TurnVertical: the turntable under the loudspeaker turns it to an angle.
// ListenToUnit: the line's test box switches the unit from the impedance connectors to its
// amplifier, with the box's microphone on input A (input B the generator); RestoreDevice puts
// it back.
enum class OperatorActionKind {
  ConnectLoopback,
  AttachMass,
  MountInBox,
  RestoreDevice,
  NextUnit,
  TurnHorizontal,
  TurnVertical,
  ListenToUnit
};

// What came of an action. Done wherever nothing is known: with real hardware, or no bench.
enum class OperatorAnswer { Done, NoUnitLeft };

// value: grams for AttachMass, litres for MountInBox, degrees for the turns, unused otherwise. The
// answer is what the handler said while it performed the action (AnswerOperatorAction), Done when
// it said nothing.
OperatorAnswer OperatorAction(OperatorActionKind kind, double value = 0.0);
// For the handler: an action it could not perform, such as NextUnit with the batch used up.
void AnswerOperatorAction(OperatorAnswer answer);

// Installed by start-up code that built an emulated bench; none by default.
void SetOperatorActionHandler(std::function<void(OperatorActionKind, double)> handler);
// Whether a bench performs the actions; false where the operator does them by hand.
bool OperatorActionHandled();

// What the bench is, for the screens to show: its wiring and its device in capitals, and the
// impedance mode its wiring serves (0 Internal, 1 Constant I, 2 Constant V; kNoImpedanceMode for
// a wiring without the impedance path). Empty wiring: nothing is known (a real sound card).
constexpr int kNoImpedanceMode = 3;
struct BenchDescription {
  std::string wiring, device;
  int impedanceMode = kNoImpedanceMode;
};
// Installed by start-up code that built an emulated bench.
void DescribeBench(BenchDescription description);
const BenchDescription& DescribedBench();

}  // namespace machine
