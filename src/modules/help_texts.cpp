// The help pages, one per screen that asks for help. Code page 437: \xEA is the ohm sign.
#include <strings.h>

#include <iterator>

#include "modules/help_topic.h"

namespace {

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
    "IMPORT  when pressed, the curves come from .IMP, .ZMA or .TXT",
    "        files of the job folder instead of a measurement",
    "",
    "A value out of range is simply asked for again. Cancel in a",
    "prompt ends the step and keeps the earlier results.",
    "",
    "KEYS",
    "  F1        stops the generator",
    "  F2, F3    saves or loads the parameters in the job folder",
    "  F5, F6    changes or makes the job folder",
    "  Shift+F2  exports the report (and the fit) as text",
    "  PgDn      the least-squares fit of the whole curve",
    "  PgUp      back to the report (a click on the panel turns too)",
    "  Shift+F4  the amplifier and switch box",
    "  Alt+P     prints graph and results",
    "  Ctrl+F1   this help",
    "  Esc       back to the main menu",
    "",
    "ICONS",
    "  L load, S save, P print, ? help, X close.",
};

template <size_t N>
constexpr HelpText Text(const char* topic, const char* title, const char* const (&lines)[N]) {
  return HelpText{topic, title, lines, static_cast<int>(N)};
}

const HelpText kTexts[] = {
    Text("DiskSetup", "HELP - SETUP WINDOW", kDiskSetup),
    Text("IMPSET", "HELP - IMPEDANCE SETTINGS", kImpedanceSettings),
    Text("IMPMODE", "HELP - IMPEDANCE MODE SETTINGS", kImpedanceMode),
    Text("IMP", "HELP - IMPEDANCE ANALYSIS", kImpedance),
    Text("PRM", "HELP - SPEAKER PARAMETERS", kParameters),
};

}  // namespace

const HelpText* FindHelpText(const char* topic) {
  if (topic == nullptr) return nullptr;
  for (const HelpText& t : kTexts)
    if (strcasecmp(t.topic, topic) == 0) return &t;
  return nullptr;
}

int HelpTextCount() {
  return static_cast<int>(std::size(kTexts));
}

const HelpText& HelpTextAt(int index) {
  return kTexts[index];
}
