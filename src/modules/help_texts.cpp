// The help pages, one per screen that asks for help. Code page 437: \xEA is the ohm sign.
#include <strings.h>

#include <iterator>

#include "modules/help_topic.h"

namespace {

// One string is one line of the page, and breaks are made by hand, as nothing here wraps them.
// Mind the comma after each string: without it the compiler joins two neighbours into one long
// line, with no error. On this page Esc and the close icon put everything back like Cancel; the
// impedance settings page has them keep the buttons' changes.
const char* const kDiskSetup[] = {
    "The setup window chooses the printer, the colours and the",
    "amplifier and switch box. Every choice takes effect at once;",
    "the settings are kept in varo.stp when the program ends.",
    "",
    "PRINTER",
    "  HP           a one-page PDF report in colour",
    "  EPSON, IBM   a one-page PDF report in black on white",
    "  BITMAP FILE  the printed part of the screen as a PNG picture",
    "  Reports and pictures go into the job folder DATA\\<job>\\",
    "  under a running number (PRN00001.PDF, SCR00001.PNG, ...),",
    "  so nothing is overwritten. Where the computer has a print",
    "  queue, each finished report page is also sent to it.",
    "  LPT1 / LPT2  the printer port, kept with the settings.",
    "  Formfeed     ends the page after every print. Without it a",
    "               page takes two prints, one above the other.",
    "",
    "COLORS",
    "  PALETTE 1 to PALETTE 7 change the screen colours at once.",
    "",
    "AMPLI&SWITCH",
    "  MODEL 1 to MODEL 3: the amplifier and switch box in use.",
    "TTL CONTROL",
    "  The parallel port that drives the box: LPT1, LPT2, or OFF",
    "  when there is no box. Ok writes the box's last state to the",
    "  port now chosen.",
    "",
    "I/O ADDRESS DETECTED shows where the measurement board was",
    "found at start-up: 300 HEX or 310 HEX.",
    "",
    "KEYS",
    "  Ok             keep the changes and close",
    "  Cancel, Esc    put every setting back as it was, close",
    "  close icon     the same as Cancel",
    "  Ctrl+F1, ?     this help",
};

// The ohm sign is a hex escape, which takes in every hex digit that follows. Here brackets, blanks
// and punctuation end it; a digit or a letter from a to f directly behind it would be read as part
// of the number, which would no longer fit a char. The escape is four characters in the source but
// one on the screen, so columns are lined up by their screen width.
const char* const kImpedanceSettings[] = {
    "The impedance settings set the axes of the graph and how the",
    "sweep runs.",
    "",
    "AMPLITUDE SCALE",
    "  Max [\xEA], Min [\xEA]  top and bottom of the magnitude axis.",
    "                   Max must lie above Min, between 1 and",
    "                   10000 \xEA; Min must not be negative.",
    "  Auto             fit the axis to every new measurement.",
    "  Lin / Log        linear or logarithmic magnitude axis. A",
    "                   logarithmic axis spans whole decades from",
    "                   Min (at least 0.01 \xEA) upward.",
    "",
    "FREQUENCY SCALE",
    "  The part of the frequency axis shown: 10-20000, 100-20000,",
    "  1000-20000, 10-2000 or 10-200 Hz.",
    "",
    "RESOLUTION",
    "  The step between two measured frequencies: 1/3, 1/6, 1/12,",
    "  1/24 or 1/48 octave. A 1/48-octave sweep from 10 Hz to",
    "  20 kHz measures 529 points.",
    "",
    "LIMITS & SPEED",
    "  Start [Hz], Stop [Hz]  the swept range, 10 to 20000 Hz,",
    "                         Stop not below Start.",
    "  Fast, Mid, Slow        how long each frequency settles",
    "                         before it is measured. Slow suits",
    "                         loudspeakers near resonance.",
    "",
    "A value out of range is replaced by its default (axis 0 to",
    "100 \xEA, sweep 10 to 20000 Hz) with a beep.",
    "",
    "KEYS",
    "  Ok              read the fields and close",
    "  Cancel          put every setting back as it was",
    "  Esc, close icon keep the buttons' changes, but not what was",
    "                  typed into the fields",
    "  Ctrl+F1, ?      this help",
};

const char* const kImpedanceMode[] = {
    "The mode settings tell how the device is connected, and so",
    "how its impedance follows from the two input channels.",
    "",
    "Internal",
    "  The device hangs on the generator output behind the board's",
    "  own 100.1 \xEA source resistance; channel A reads the voltage",
    "  across the device. No extra parts are needed. The generator",
    "  is set to 0 dB for the sweep.",
    "",
    "Constant I",
    "  An amplifier drives the reference resistor R in series with",
    "  the device. Channel A reads across resistor and device,",
    "  channel B across the device. A large R keeps the current",
    "  nearly constant.",
    "",
    "Constant V",
    "  The same series circuit, with channel B across the reference",
    "  resistor. A small R keeps the voltage on the device nearly",
    "  constant.",
    "",
    "In both external modes the sweep runs twice, once for each",
    "channel, at the level set with F7 and F8.",
    "",
    "R [\xEA]  the reference resistor, 0.01 to 15000 \xEA. Another",
    "       value is replaced by 1000 \xEA with a beep.",
    "",
    "KEYS",
    "  Ok                   keep the mode and R",
    "  Cancel, Esc, close   put everything back as it was",
    "  Ctrl+F1, ?           this help",
};

// The settings and mode dialogs have pages of their own, IMPSET and IMPMODE, so their buttons get
// one line each here. The key list is written out instead of using VARO_MODULE_KEYS, so a change
// to a shared key has to be made here as well as in the macro. The other hex escape, F8, is the
// degree sign of code page 437.
const char* const kImpedance[] = {
    "The impedance analysis measures the impedance of a device,",
    "usually a loudspeaker, from 10 Hz to 20 kHz, and shows its",
    "magnitude or phase against a logarithmic frequency axis.",
    "",
    "BUTTONS",
    "  Sett   axes, swept range, resolution and speed",
    "  Mode   Internal, Constant I or Constant V, reference R",
    "  Phase  shows the phase instead of the magnitude",
    "  Over   keeps up to ten earlier curves on the graph",
    "  About  the comment kept with the curve",
    "  Go     measures a new curve; Esc ends the sweep early",
    "",
    "MARKER",
    "  Left, Right            move the marker by one pixel",
    "  Ctrl+Left, Ctrl+Right  move it by 20 pixels",
    "  a click in the graph   puts the marker there",
    "  The bar above the graph reads frequency, magnitude (\xEA)",
    "  and phase (\xF8) at the marker.",
    "",
    "KEYS",
    "  F1        stops the generator",
    "  F2, F3    saves or loads a curve in the job folder",
    "  F4        the generator level panel",
    "  F5, F6    changes or makes the job folder",
    "  F7, F8    generator level 1 dB down or up",
    "  Shift+F7, Shift+F8   the same in 0.1 dB steps",
    "  F10       a more sensitive input range",
    "  Shift+F2  exports the curve as text",
    "  Shift+F4  the amplifier and switch box",
    "  Alt+P     prints the graph",
    "  Ctrl+F1   this help",
    "  Esc       back to the main menu",
    "",
    "ICONS",
    "  L load, S save, P print, ? help, X close.",
    "",
    "Curves are files of the job folder DATA\\<job>\\. The curve on",
    "the screen is kept when the analysis is left and is there",
    "again the next time.",
};

// This key list is written out too, and is shorter: the level keys, F4 and F10 are not in it.
// Limits such as 1 to 100 ohms are plain text, so a changed limit in a prompt does not show up
// here by itself.
const char* const kParameters[] = {
    "The speaker parameters evaluation finds the small-signal",
    "parameters of a loudspeaker from its impedance curves.",
    "",
    "Q FACTORS",
    "  Asks for the manufacturer, the model and the DC resistance",
    "  Re (1 to 100 \xEA), then measures the free-air impedance from",
    "  10 Hz to 20 kHz in 1/24-octave steps (or imports it, see",
    "  Import) and evaluates the resonance Fs and the Q factors",
    "  Qms, Qes and Qts.",
    "",
    "ADDED MASS",
    "  After the Q factors: asks for a known mass (0.1 to 1000 g)",
    "  and the cone diameter (15 to 1000 mm). Fix the mass on the",
    "  cone; the second curve gives moving mass, compliance, force",
    "  factor, Vas and sensitivity.",
    "",
    "KNOWN BOX",
    "  The same with the speaker in a closed box of known volume",
    "  (0.1 to 1000 L) instead of the added mass.",
    "",
    "ABOUT   the comment kept with the parameters",
    "IMPORT  when pressed, the curves come from .IMP files of the",
    "        job folder instead of a measurement",
    "",
    "A value out of range is simply asked for again. Cancel in a",
    "prompt ends the step and keeps the earlier results.",
    "",
    "KEYS",
    "  F1        stops the generator",
    "  F2, F3    saves or loads the parameters in the job folder",
    "  F5, F6    changes or makes the job folder",
    "  Shift+F2  exports the report as text",
    "  Shift+F4  the amplifier and switch box",
    "  Alt+P     prints graph and results",
    "  Ctrl+F1   this help",
    "  Esc       back to the main menu",
    "",
    "ICONS",
    "  L load, S save, P print, ? help, X close.",
};

// The keys every measurement screen shares, at the end of each of their pages.
#define VARO_MODULE_KEYS                                                                  \
  "", "KEYS OF EVERY MEASUREMENT SCREEN",                                                 \
      "  Enter, Go    measure        Alt+P, Print  print the graph",                      \
      "  F1           stop the generator",                                                \
      "  F2 / F3      save / load the module's file in the job folder",                   \
      "  Shift+F2     export the curve as text",                                          \
      "  F4           generator level   F7/F8  level -1/+1 dB",                           \
      "  Shift+F7/F8  level -0.1/+0.1 dB", "  F10          a more sensitive input range", \
      "  Ctrl+F1      this help       Esc, Exit  back to the menu",

// The keys follow Key in the frequency response window, where TopDb moves by 10 and kOverlaySlots
// is ten; changes there have to be repeated here by hand. VARO_MODULE_KEYS expands to ten array
// elements, not one string, so a comma must stand before it. It also ends in a comma, which an
// initializer list allows.
const char* const kFrequencyResponse[] = {
    "The frequency response sweeps a sine from the start to the",
    "stop frequency, first on input A (the device under test, or",
    "the microphone) and then on input B, which carries the",
    "generator itself. Each point is the ratio A/B: magnitude in",
    "dB (the curve colour, left axis) and phase in degrees",
    "(yellow, right axis).",
    "The sweep is corrected by sin.cal; with the microphone",
    "correction of the input settings also by the rows of",
    "mic.cal (frequency, dB, degrees).",
    "",
    "  Left/Right   move the marker along the curve",
    "  Up/Down      move the level axis by 10 dB",
    "  Alt+U        dB re the generator, or dB SPL per volt",
    "               through the sensitivity of input A",
    "  Alt+O        overlays on/off: each new sweep keeps the",
    "               last ten on screen in red",
    "  F2 saves FREQRESP.FRQ, Shift+F2 writes FREQRESP.FRD:",
    "  '*' header lines, then frequency, dB and degrees, as",
    "  crossover and box programs read it.",
    VARO_MODULE_KEYS};

// Summing over the main lobe matters because a window spreads one tone over several neighbouring
// bins, and the highest bin alone reads low for a tone between two bins. The flat top window keeps
// that loss small at the price of a wider lobe. With the 1 kHz sine, harmonics 2 to 9 lie at 2 to
// 9 kHz.
const char* const kFft[] = {"The FFT analysis plays a 1 kHz sine and captures input A:",
                            "1024 to 16384 samples, windowed, transformed in float or in",
                            "16-bit fixed point, averaged in power. The level axis is dBV",
                            "(the RMS of a sine on a bin) or dB SPL through the",
                            "sensitivity of the input settings.",
                            "",
                            "The status line gives the peak (frequency and level, summed",
                            "over the window's main lobe), the THD of harmonics 2 to 9",
                            "and the noise: the RMS of everything else in the band.",
                            "",
                            "  Alt+W        window: rectangular, Hann, Blackman-Harris,",
                            "               flat top (the one for levels between bins)",
                            "  Alt+S        size 1024 .. 16384   Alt+A  averages 1 .. 16",
                            "  Alt+F        float or fixed FFT   Alt+U  dBV or dB SPL",
                            "  Up/Down      move the level axis by 10 dB",
                            "  F2 saves SPECTRUM.FFT, Shift+F2 writes SPECTRUM.TXT.",
                            VARO_MODULE_KEYS};

// The frequency shown for the two cursors is one over the time between them: set one period of the
// 1 kHz sine apart, they are 1 ms from each other, which is 1000 Hz. Up and Down mean volts per
// division here, but the level axis on the FFT and frequency response pages.
const char* const kScope[] = {"The oscilloscope shows both inputs with the generator's",
                              "1 kHz sine playing: A in the curve colour, B in yellow, ten",
                              "divisions across and eight up and down. Go runs it live until",
                              "a key is pressed; in single shot it takes one sweep.",
                              "",
                              "  PgUp/PgDn    time per division",
                              "  Up/Down      volts per division",
                              "  Alt+T        trigger on A or B    Alt+L  rising or falling",
                              "  + / -        trigger level by half a division (the arrow",
                              "               on the left edge)",
                              "  Alt+1        single shot          Alt+D  hold the picture",
                              "  Left/Right   the cursor: time and both voltages below",
                              "  Ctrl+Left/Right  the second cursor (red): the time between",
                              "               the two and its frequency",
                              "  F2 saves SCOPE.SCP, Shift+F2 writes SCOPE.TXT.",
                              VARO_MODULE_KEYS};

// Taking the array by reference keeps its length, which the compiler deduces as N; a plain pointer
// would lose it. A line added to a page is thus counted without a number to update.
template <size_t N>
constexpr HelpText Text(const char* topic, const char* title, const char* const (&lines)[N]) {
  return HelpText{topic, title, lines, static_cast<int>(N)};
}

// The topic is the key a screen gives for its help, such as FRS from the frequency response
// module. Topics must differ by more than upper and lower case, since the search ignores case and
// stops at the first match. The order of the rows is also the numbering of HelpTextAt: 0 is
// DiskSetup, 7 is SCOPE.
const HelpText kTexts[] = {
    Text("DiskSetup", "HELP - SETUP WINDOW", kDiskSetup),
    Text("IMPSET", "HELP - IMPEDANCE SETTINGS", kImpedanceSettings),
    Text("IMPMODE", "HELP - IMPEDANCE MODE SETTINGS", kImpedanceMode),
    Text("IMP", "HELP - IMPEDANCE ANALYSIS", kImpedance),
    Text("PRM", "HELP - SPEAKER PARAMETERS", kParameters),
    Text("FRS", "HELP - FREQUENCY RESPONSE", kFrequencyResponse),
    Text("FFT", "HELP - FFT ANALYSIS", kFft),
    Text("SCOPE", "HELP - OSCILLOSCOPE", kScope),
};

}  // namespace

// Compares whole names without regard to case: disksetup finds DiskSetup, and IMP does not stop at
// IMPSET although that row comes earlier. The result points into the static table, so it stays
// valid and is not the caller's to delete.
const HelpText* FindHelpText(const char* topic) {
  // strcasecmp must not get a null pointer, so a null topic counts as unknown.
  if (topic == nullptr) return nullptr;
  for (const HelpText& t : kTexts)
    if (strcasecmp(t.topic, topic) == 0) return &t;
  // An unknown topic gives null, which the caller has to test for before using the result.
  return nullptr;
}

// Taken from the table itself, so a new row counts without further change.
int HelpTextCount() {
  return static_cast<int>(std::size(kTexts));
}

// The index runs from 0 to HelpTextCount() - 1; keeping to that is up to the caller, as the table
// is read directly.
const HelpText& HelpTextAt(int index) {
  return kTexts[index];
}
