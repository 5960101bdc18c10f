// The polar response's help page; its lines at most kHelpLineWidth characters.
#include <iterator>

#include "modules/help/help_topic.h"

// Holds the polar response's help page as an array of text lines with the number of lines beside
// it. Both names are declared extern before they are defined, because a const object at namespace
// scope is otherwise private to its own source file and a table elsewhere could not refer to it.
extern const char* const kPolarHelp[];
extern const int kPolarHelpLines;

// Each entry is one row on the screen; the help window draws it as it stands and does not wrap it.
// Entries under a heading are indented by two blanks and their text starts at column 11, so
// continuation lines carry eleven blanks. A comma left out would join two neighbouring strings
// into one overlong row.
const char* const kPolarHelp[] = {
    "The polar response measures a loudspeaker at many angles: the",
    "turntable under it turns it to each angle of the range, in the",
    "horizontal or the vertical plane, and each angle is measured",
    "by the gated MLS (one gate for every angle) or by the stepped",
    "sine. An angle is where the microphone lies off the axis;",
    "positive above the axis in the vertical plane. At the end the",
    "turntable goes back to 0. On a real sound card nothing turns:",
    "a notice asks for each turn before the angle is measured.",
    "",
    "VIEWS (View, V)",
    "  Plot     the level against angle at six frequencies, an",
    "           octave apart from the one Freq chooses",
    "  Map      frequency across, angle down: bands of 3 dB re the",
    "           on-axis level, the legend at the right",
    "  Index    the directivity index: the on-axis power over the",
    "           mean over the sphere, the pattern taken alike in",
    "           every plane through the axis (needs 0 to 180)",
    "  Average  from the last horizontal and vertical sets: on-axis,",
    "           listening window, early reflections, sound power",
    "           and their two directivity indices (right scale),",
    "           as CTA-2034 defines them. A set of 0 to 180 stands",
    "           for its mirror image; between angles at most 30",
    "           degrees apart the level is read in dB.",
    "",
    "MARKER",
    "  On the plot Left/Right step through the angles (Ctrl by 5);",
    "  elsewhere a frequency column. A click puts it there.",
    "",
    "BUTTONS",
    "  Set      range, step, plane, method and the MLS gate",
    "  View     the next view",
    "  Norm     levels re on-axis, or as measured (plot)",
    "  Freq     the plot's first third-octave frequency",
    "  Over     earlier sets stay on screen (dashed on the plot)",
    "  Go       measures the set",
    "",
    "FILES",
    "  F2/F3 save and load the whole set (.POL). Shift+F2 exports",
    "  one NAME hor 30.frd per angle for crossover tools, the",
    "  whole set as NAME hor.txt and, with both planes measured,",
    "  the spatial averages as NAME Sound power.frd and so on.",
};
// Taken from the array, so lines can be added or removed without touching a number. It has to
// stand below the definition, because the extern declaration leaves the array's size open.
const int kPolarHelpLines = int(std::size(kPolarHelp));
