/*
 * Keeps one card pointer that the fault and settings hooks read.
 */
#include "sound_card_hooks.h"

#include "board/sine_engine.h"
#include "modules/calibration/card_calibration.h"

namespace {

hardware::ExternalAnalog* TheCard = nullptr;

const char* CardFault() {
  return TheCard->Fault();
}

bool CardSettingsNow(CardSettings& settings) {
  hardware::ExternalSettings s;
  if (!TheCard->Settings(s)) return false;
  settings = {s.device, s.sampleRate, s.cycleFrames};
  return true;
}

}  // namespace

void ConnectSoundCard(hardware::ExternalAnalog* card) {
  TheCard = card;
  // Both hooks are cleared without a card, because the functions behind them dereference TheCard
  // unconditionally.
  AnalogFaultHook = card ? CardFault : nullptr;
  CardSettingsHook = card ? CardSettingsNow : nullptr;
}
