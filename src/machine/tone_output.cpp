/*
 * Passes tone changes to one replaceable listener, or drops them when none is set.
 */
#include "machine/tone_output.h"

#include <utility>

namespace machine {

namespace {
// Built on first use, so it is ready even during static initialisation.
ToneListener& Listener() {
  static ToneListener listener;
  return listener;
}
}  // namespace

void SetToneListener(ToneListener listener) {
  Listener() = std::move(listener);
}

void ToneChanged(double frequencyHz) {
  if (Listener()) Listener()(frequencyHz);
}

}  // namespace machine
