#pragma once
// How the production line and the impedance window meet: the line sets the flags and the
// services, the window reads them while it runs a unit. Neither includes the other.
#include <cstdint>

// The flags through which the sequencer drives the impedance window in quality-control mode
// (the mode itself is the graph's QcMode). The window only reads them, except sequenceAbort,
// which it sets when the operator presses End.
struct ImpedanceQcFlags {
  bool start = false;          // on entry, QcStart measures and judges the unit on the bench
  bool autoSave = false;       // after QcStart, the window saves the curve as fileName
  bool saveAndLeave = false;   // ... and leaves at once (QcAutoSave names the next file)
  bool waitAndLeave = false;   // the window waits for a key or QcPoll, then leaves
  bool hold = false;           // the line is held: QcPoll is not asked, QcIdle is not installed
  bool sequenceAbort = false;  // End: the line stops after this unit
  char fileName[13] = {};      // the name the next unit's curve is saved under ("WF000007.IMP")
};
extern ImpedanceQcFlags ImpedanceQc;

// The services the sequencer gives the impedance window when a line starts; until then they
// stay off.
struct QcServiceHooks {
  void (*QcStart)(int16_t value) = nullptr;
  bool (*QcPoll)() = nullptr;
  void (*QcIdle)() = nullptr;
  void (*QcAutoSave)() = nullptr;
};
extern QcServiceHooks QcServices;
