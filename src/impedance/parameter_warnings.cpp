// The parameter steps' warnings. The one place here that reaches for the common notices.
#include "dialogs/notices.h"
#include "impedance/speaker_parameters.h"

void ShowParameterWarning(ParameterStep step) {
  switch (step) {
    case ParameterStep::QFactors:
      ShowWarning("  Resonance frequency  ", "   not found    ");
      break;
    case ParameterStep::AddedMass:
      ShowWarning("Resonance frequency with", "added Mass out of range");
      break;
    case ParameterStep::KnownVolume:
      ShowWarning("Resonance frequency with", "Known Volume out of range");
      break;
  }
}
