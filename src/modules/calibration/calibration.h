#pragma once
// The calibration sequence behind the main menu's " &Calibration ": the operator loops the
// generator output back to both inputs, and four steps measure the board itself through that
// loopback:
//   1. "lev.cal": the gain of every input range and every output attenuator step, and the
//      1.5 dB gain codes, on channel A;
//   2. "sin.cal": the complex response of channels A and B on every input setting, at every
//      frequency of the 1/12-octave sweep grid;
//   3. "mls1.cal": the loopback's impulse response, from one period of the MLS;
//   4. "rta.cal": the loopback's level at the centre of each third-octave band.
// Each step builds its file in memory and writes it whole at its end, so Esc (between two
// readings) or a fault leaves every file as it was. After Esc no later step runs. The operator
// undoes the loopback at the end of the last step, or when the sequence stops early. A sound
// card's fault stops it as Esc does, with a notice of the cause.
#include <string>

// Asks the operator to connect the loopback; Cancel or Esc sets abort. Otherwise announces the
// connection (the emulated bench makes it) and lets the steps run.
void CalibrationPrepare(bool& abort);
void CalibrationStep1();
void CalibrationStep2();
void CalibrationStep3();
void CalibrationStep4();

// With no operator at the screen (the batch tool): the prompt counts as answered with Ok and
// nothing is drawn. Esc in the keyboard buffer still stops the sequence.
extern bool CalibrationUnattended;

// Told of every reading the sequence makes: the step's text, the readings done and planned. The
// batch tool shows its progress line by it.
extern void (*CalibrationProgressHook)(const char* step, int done, int total);

// What the last run of the sequence came to.
struct CalibrationOutcome {
  bool aborted = false;  // Cancel, Esc, no board, or a file that could not be written
  bool written[4] = {};  // lev.cal, sin.cal, mls1.cal, rta.cal
  std::string fault;     // the sound card's fault that stopped it, "" for none
};
const CalibrationOutcome& LastCalibration();
extern const char* const kCalibrationFileNames[4];
