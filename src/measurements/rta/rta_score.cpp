/*
 * Writes and parses reference curves with tolerances, and scores a run against one. Bands are
 * paired by centre frequency, and those without a partner are ignored. Scoring takes two passes,
 * because a relative reference first needs the mean level difference over all pairs; the second
 * finds the band closest to, or furthest beyond, its tolerance.
 */
#include "measurements/rta/rta_score.h"

#include <cmath>
#include <cstdio>
#include <sstream>

std::string RtaReferenceText(const std::vector<double>& centres, const std::vector<double>& levels,
                             double upper, double lower, bool relative) {
  std::string text = "; RTA reference: centre (Hz), level, upper and lower tolerance (dB)\r\n";
  text += relative ? "RELATIVE\r\n" : "ABSOLUTE\r\n";
  char row[96];
  for (size_t i = 0; i < centres.size() && i < levels.size(); ++i) {
    std::snprintf(row, sizeof row, "%g %.2f %.2f %.2f\r\n", centres[i], levels[i], upper, lower);
    text += row;
  }
  return text;
}

namespace {

// A line without its comment and blanks.
std::string Setting(std::string line) {
  // "  RELATIVE ; note" becomes "RELATIVE". Trimming \r as well lets files with CRLF line ends
  // parse after getline.
  const size_t semicolon = line.find(';');
  if (semicolon != std::string::npos) line.resize(semicolon);
  const size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

RtaReference ParseRtaReference(const std::string& text, std::string& problem) {
  RtaReference reference;
  problem.clear();
  std::istringstream in(text);
  std::string line;
  bool kindSeen = false;
  // Blank and comment lines are counted too, so the number in a message is the line's place in the
  // text.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string s = Setting(line);
    if (s.empty()) continue;
    if (!kindSeen) {
      if (s != "ABSOLUTE" && s != "RELATIVE") {
        problem = "line " + std::to_string(number) + ": ABSOLUTE or RELATIVE comes first";
        return reference;
      }
      reference.relative = s == "RELATIVE";
      kindSeen = true;
      continue;
    }
    RtaReferenceBand band{};
    char extra = 0;
    // The final %c matches only if something follows the fourth number, making the count 5, so
    // exactly 4 means a line with nothing extra. !(centre > 0) refuses a NaN as well.
    if (std::sscanf(s.c_str(), "%lf %lf %lf %lf %c", &band.centre, &band.level, &band.upper,
                    &band.lower, &extra) != 4 ||
        !(band.centre > 0) || band.upper < band.lower) {
      // The bands read so far are still returned, so callers must look at `problem` to tell a
      // failure.
      problem = "line " + std::to_string(number) + ": not CENTRE LEVEL UPPER LOWER";
      return reference;
    }
    reference.bands.push_back(band);
  }
  if (!kindSeen || reference.bands.empty()) problem = "no bands";
  return reference;
}

namespace {

// The reference band a run's band stands for: the same nominal centre, to a part in 10^4.
const RtaReferenceBand* Find(const RtaReference& reference, double centre) {
  // At 1000 Hz the match allows 0.1 Hz. If two bands match, the first in the reference wins.
  for (const RtaReferenceBand& b : reference.bands)
    if (std::fabs(b.centre - centre) <= 1e-4 * centre) return &b;
  return nullptr;
}

}  // namespace

RtaScore ScoreRta(const RtaReference& reference, const std::vector<double>& centres,
                  const std::vector<double>& levels) {
  RtaScore score;
  double difference = 0;
  int matched = 0;
  for (size_t i = 0; i < centres.size(); ++i)
    if (const RtaReferenceBand* b = Find(reference, centres[i])) {
      difference += levels[i] - b->level;
      ++matched;
    }
  if (matched == 0) return score;
  // Levels 72 and 75 against 0 and 1 differ by 72 and 74, so the offset is 73 and the deviations
  // are -1 and +1.
  score.offset = reference.relative ? difference / matched : 0.0;
  bool first = true;
  for (size_t i = 0; i < centres.size(); ++i) {
    const RtaReferenceBand* b = Find(reference, centres[i]);
    if (!b) continue;
    const double deviation = levels[i] - score.offset - b->level;
    // Tolerances are signed offsets from the reference level. With +3 and -3, a deviation of 2
    // leaves a margin of 1, and -4 gives -1, outside by 1 dB.
    const double margin = std::min(b->upper - deviation, deviation - b->lower);
    // The flag makes the first judged band set the worst margin whatever its starting value; on a
    // tie the earlier band stays.
    if (first || margin < score.worstMargin) {
      score.worstMargin = margin;
      score.worstCentre = centres[i];
      first = false;
    }
    ++score.judged;
  }
  // A band exactly on its limit has margin 0 and passes.
  score.pass = score.worstMargin >= 0;
  return score;
}
