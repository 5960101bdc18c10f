#pragma once
// Scoring an RTA run against a reference spectrum: a text in the manner of the quality-control
// tolerance file, ABSOLUTE or RELATIVE on its first setting line, then one row a band: nominal
// centre (Hz), reference level, upper and lower tolerance (dB, the lower one negative).
// ABSOLUTE compares levels as they are; RELATIVE first moves the run by its mean difference
// from the reference, so only the shape is judged. Bands of the run the reference does not name
// are not judged.
#include <string>
#include <vector>

struct RtaReferenceBand {
  double centre, level, upper, lower;
};
struct RtaReference {
  bool relative = false;
  std::vector<RtaReferenceBand> bands;
};

// The text of a reference made from a run's levels with one tolerance either side.
std::string RtaReferenceText(const std::vector<double>& centres, const std::vector<double>& levels,
                             double upper, double lower, bool relative);
// Reads a reference text; "" in problem when it could be used, else what is wrong and on which
// line.
RtaReference ParseRtaReference(const std::string& text, std::string& problem);

struct RtaScore {
  bool pass = false;
  int judged = 0;          // bands compared
  double worstCentre = 0;  // the band with the smallest margin
  double worstMargin = 0;  // dB inside (+) or outside (-) its tolerance
  double offset = 0;       // dB taken off the run first (RELATIVE)
};
// Judges levels (at centres) against the reference.
RtaScore ScoreRta(const RtaReference& reference, const std::vector<double>& centres,
                  const std::vector<double>& levels);
