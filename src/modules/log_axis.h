#pragma once
// The logarithmic frequency axis every graph of the program draws: where a frequency stands
// between two pixels, which frequencies carry a grid line and a label, and how a label reads
// ("500", "2K"). The graphs differ only in their look: the colours, the line style, where the
// lines end and the labels stand, the letter after the thousands, the "Hz" beside them.
#include <cstdint>
#include <span>
#include <string>

struct LogFrequencyAxis {
  double lowHz, highHz;
  int x0, x1;  // the pixels of lowHz and highHz
  // The pixel of hz, rounded to the nearest; far left of the axis for no frequency (0 or less).
  int X(double hz) const;
  // The frequency at x, between pixels too: what a marker's column reads.
  double Hz(double x) const;
  // Whether hz lies on the axis: the ends count from a thousandth outside, so that an end that
  // float arithmetic put a hair inside a round frequency keeps that frequency's line and label.
  bool Holds(double hz) const;
};

// 1 to 9 times each decade from 10 Hz to 30 kHz.
extern const std::span<const uint16_t> kDecadeGridHz;
// 10, 20, 50, 100 ... 20 kHz.
extern const std::span<const uint16_t> kOneTwoFiveHz;

// A label's text: the frequency in whole hertz below 1 kHz, else whole kilohertz and `kilo`.
std::string FrequencyLabel(double hz, char kilo);

// What a graph leaves out takes the most common look: the decades' grid, the 1-2-5 labels, no
// lines on the end pixels, no ticks, "K", no unit.
struct FrequencyAxisLook {
  std::span<const uint16_t> gridHz = kDecadeGridHz;   // the frequencies with a grid line
  std::span<const uint16_t> labelHz = kOneTwoFiveHz;  // the frequencies with a label
  int gridTop, gridBottom;                            // the grid lines' ends
  int gridStyle;                                      // gfx line style of the grid lines
  int gridColour, labelColour;
  // Lines on the axis's first and last pixel too; a graph that draws its own frame there has
  // none.
  bool gridAtEnds = false;
  int labelTop;                // labels centred on their frequency, their top here
  int tickLength = 0;          // a tick of this many pixels above each label, 0 for none
  char kilo = 'K';             // the letter after the kilohertz
  const char* unit = nullptr;  // a text centred on the labels' line at x0 + unitOffset
  int unitOffset = 0;
};

// In the current viewport and text style; leaves the line style solid, the colour the labels'
// and the text centred above its top.
void DrawLogFrequencyAxis(const LogFrequencyAxis& axis, const FrequencyAxisLook& look);
