/*
 * Joins header and points into one string in memory and returns it, touching no file.
 */
#include "modules/response/frd_text.h"

#include <cstdio>

std::string FrdText(const std::vector<std::string>& header, const std::vector<FrdPoint>& points,
                    FrdDigits digits) {
  std::string text;
  for (const std::string& line : header) text += line + "\r\n";
  char line[96];
  for (const FrdPoint& p : points) {
    // Digits {1, 2, 0} turn 1000, -3.5, 90 into "1000.0 -3.50 90".
    std::snprintf(line, sizeof line, "%.*f %.*f %.*f\r\n", digits.hz, double(p.hz), digits.db,
                  double(p.db), digits.degrees, double(p.degrees));
    text += line;
  }
  return text;
}
