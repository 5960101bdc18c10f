#pragma once
// The polar screen's state and its four views on the paper graph: the polar plot at a few
// third-octave frequencies, the directivity map (frequency by angle, bands of dB re on-axis), the
// directivity index, and the spatial averages of a horizontal and a vertical set; with the
// marker of each view and its read-out.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/polar/polar_measurement.h"
#include "measurements/screen/graph_marker.h"

enum class PolarViewKind : uint8_t { Plot, Map, Index, Averages };
constexpr int kPolarViewCount = 4;

struct PolarScreenState {
  PolarSettings settings;
  PolarSet set;  // the set on screen
  bool valid = false;
  PolarSet horizontal, vertical;   // the last set of each plane, for the averages
  std::vector<PolarSet> overlays;  // earlier sets, oldest first
  PolarViewKind view = PolarViewKind::Plot;
  bool normalised = true;
  bool over = false;
  double plotHz = 500.0;   // the plot's first frequency; the octaves above it follow
  size_t markerAngle = 0;  // the plot's marker: an angle of the set
  int markerX = 0;         // the other views' marker: a screen column
  std::string name;
  char comment[49] = "";
};
extern PolarScreenState Polar;

// The plot's frequencies: plotHz and up to five octaves above it, within 20 kHz.
std::vector<double> PlotFrequencies();
// The colour of a band of the map, from the top band (0 dB or above) down.
int MapBandColour(double dbReAxis);
// The colours of the spatial averages' curves, in the order of their names.
extern const int kAverageColours[6];

void DrawPolarView();
// XOR: the same call again takes the marker off; the read-out is written anew.
void DrawPolarMarker();
ReadOut PolarMarkerReadOut();
// A marker key's step (pixels, or angles on the plot); false when it would leave the graph.
bool StepPolarMarker(int step);
// A click in the graph puts the marker there.
void PolarMarkerAt(int x, int y);
