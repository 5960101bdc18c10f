// Stand-ins for three services that live elsewhere and are not in this tree yet: the switch
// box's output restore, the printer set-up and the help of the module file. They are weak, so
// the real ones replace them as soon as they are linked in; this file then goes.
#include "modules/module_entries.h"

// Writes the stored switch-box byte to the chosen port and waits; there is no switch-box
// driver yet, so nothing is written.
__attribute__((weak)) void RestoreSwitchOutput() {}

// Prepares the chosen printer; there is no print service yet.
__attribute__((weak)) void PrinterSetup() {}

// Opens the help text of a topic; until help exists the operator is told so.
__attribute__((weak)) void HelpTopic(const char*) {
  ShowNotBuiltWindow("HELP", false);
}
