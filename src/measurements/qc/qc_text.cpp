/*
 * Cuts file text into lines and bare values and turns those into numbers or flags; the functions
 * keep no state between calls.
 */
#include "measurements/qc/qc_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qc {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Upper(std::string s) {
  // The cast is needed because toupper is undefined for negative char values other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string StripComment(const std::string& line) {
  bool quoted = false;
  // Quotes only toggle a flag, so an unclosed one hides any later semicolon.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ParseReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  // Cleared first, since strtod sets errno on a range error but never resets it. The value may be
  // written even when the result is false.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end must have moved and reached the terminator, so 12x fails; isfinite refuses inf and
  // nan.
  return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

bool ParseWhole(const std::string& text, long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

// An unknown word leaves value untouched.
bool ParseYesNo(const std::string& text, bool& value) {
  const std::string u = Upper(text);
  if (u == "YES" || u == "ON" || u == "TRUE" || u == "1")
    value = true;
  else if (u == "NO" || u == "OFF" || u == "FALSE" || u == "0")
    value = false;
  else
    return false;
  return true;
}

}  // namespace qc
