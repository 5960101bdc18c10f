/*
 * Puts up the shell's warnings and its confirmation through the toolkit's MessageBox. The fixed
 * warnings all pass through ShowWarning, while the calibration check builds its own box from a
 * line chosen by file name.
 */
#include "shell/notices.h"

#include <cstring>

#include "platform/dos.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {
// Holds 40 characters and the terminator. The texts are copied in without a length check; the
// longest now has 38, so a new one must not exceed 40.
char CalibrationLine[41] = "calibration file is missing";
}

void ShowWarning(const char* line1, const char* line2) {
  MessageBox(kBoxOk | kBoxDefaultOk, "   WARNING     ", line1, line2, true, -1, -1);
}

// Any answer other than kCancelCode counts as yes.
bool AskAreYouSure() {
  return MessageBox(kBoxOk | kBoxCancel | kBoxDefaultOk, "  WARNING  ", "Are you sure ?", "", true,
                    -1, -1) != kCancelCode;
}

bool CalibrationFilePresent(const char* name) {
  struct Text {
    const char* file;
    const char* line;
  };
  static constexpr Text kTexts[] = {{"sin.cal", "Sinusoidal calibration file is missing"},
                                    {"rta.cal", "RTA calibration file is missing"},
                                    {"mls1.cal", "MLS calibration file is missing"}};
  // Any other name keeps the text set last.
  for (const Text& t : kTexts)
    if (std::strcmp(t.file, name) == 0) std::strcpy(CalibrationLine, t.line);
  // Opening the file is the whole test; its contents are not read here.
  const int handle = dos::Open(name, dos::OpenMode::Read);
  if (handle < 0) {
    MessageBox(kBoxOk | kBoxDefaultOk, "  WARNING  ", CalibrationLine, "please perform calibration",
               true, -1, -1);
    return false;
  }
  dos::Close(handle);
  return true;
}

void WarnLowMemory() {
  ShowWarning("There is not enough memory !", "");
}
void WarnNoBoard() {
  ShowWarning("Software is working in demo mode !", "");
}
void WarnNoHardware() {
  ShowWarning("Hardware is not present!", "");
}
void WarnSoftwareFault() {
  // The fault may come while another pointer shape is set, so the arrow is restored before the box
  // waits for an answer.
  SetPointerShape(ArrowPointer);
  ShowWarning("A software problem has been detected !",
              "Please look at the varo.deb file and contact KALVENTORIS");
}
