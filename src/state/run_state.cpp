/*
 * The start values of the run state: no kind chosen and no launch job.
 */
#include "state/run_state.h"

uint8_t CurrentKind = KindNone;
char MeasurementTag[4] = "mls";
bool WaterfallAgain = false;
bool GlobalSettingsChanged = false;

bool LaunchMode = false;
uint8_t LaunchKind = 0;
char LaunchJob[9] = {};
char LaunchFile[13] = {};
