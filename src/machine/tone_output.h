#pragma once
// Where the speaker's tone goes: the emulated speaker reports every change of what sounds, and
// whoever can make it audible (the window's audio) listens. Nobody listening is silence.
#include <functional>

namespace machine {

// Told the frequency whenever the sound changes; 0 means silence.
using ToneListener = std::function<void(double frequencyHz)>;

void SetToneListener(ToneListener listener);
void ToneChanged(double frequencyHz);

}  // namespace machine
