#pragma once
// The loudspeaker-parameter window "VARO - SPEAKER PARAMETERS EVALUATION": speaker data and Re,
// the free-air curve (measured or imported) and its Q factors, then an added mass or a known box
// for the mechanical parameters; the curve and results on screen, and load, save, print and the
// text export of the report.
#include <cstdint>

#include "toolkit/records.h"

// The prompts' answer buffers keep what was last left in them for the whole run.
extern char ManufacturerBuffer[15];  // 14 characters and a zero
extern char ModelBuffer[15];
extern char ReBuffer[7];  // 6 characters and a zero
extern char AmountBuffer[7];
extern char DiameterBuffer[7];
extern char ParamExportName[9];  // the text export's name, 8 characters and a zero

extern toolkit::WindowRecord ParameterWindow;
extern toolkit::ButtonData AddedMassButton;
extern toolkit::ButtonData KnownBoxButton;
extern toolkit::ButtonData ImportButton;

void RunParameterModule();

void SpeakerDataDialog(bool& cancelled);
void MassOrVolumeDialog(bool& cancelled, bool massNotVolume);
// "IMPORT IMPEDANCE FILE": an .imp, .zma or text curve of the job folder into the parameter curve.
void ImportImpedanceCurve(bool& cancelled);
// name empty: the operator picks a .SML file of the job folder.
void LoadParameterFile(const char* name);
void SaveParameterFile();
void PrintParameterScreen();
void ExportParameterText();

// The steps behind the buttons, for the window and for tests.
void QFactorStep();
void AddedMassStep();
void KnownBoxStep();

// The state of a fresh program run.
void ResetParameterState();
