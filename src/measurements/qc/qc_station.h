#pragma once
// The line station: its window ("VARO - QUALITY CONTROL") runs the line on the job that the
// launch "QC JOB FILE.STP" names, and hands the impedance window the services through which a
// window in quality-control mode runs the line too.
#include <cstdint>

// The four services of the impedance window in quality-control mode.
void QcStart(int16_t value);  // value 0: test the unit now on the bench
bool QcPoll();                // true when the next unit may start (the job's DELAY has passed)
void QcIdle();                // the idle hook: keeps the line running while the window waits
void QcAutoSave();            // counts the saved file and names the next one

// The menu's entry; showUnit opens the impedance window on the last unit (F2).
void QualityControlModule(void (*showUnit)());
// The line's summary as it ends: the totals, and why the line stopped when it stopped by itself,
// in a box titled as the summary.
void ShowQcSummary();
