#include "state/mic_calibration.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"

float MicCalTable[kMicCalRowLimit + 1][3] = {};
uint16_t MicCalCount = 0;

namespace {

struct Token {
  std::string text;
  int line;
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::vector<Token> Tokens(const char* text, uint32_t length) {
  std::vector<Token> tokens;
  int line = 0;
  for (uint32_t i = 0; i < length;) {
    if (text[i] == '\n') ++line;
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    const uint32_t start = i;
    while (i < length && !IsSpace(text[i])) ++i;
    tokens.push_back({std::string(text + start, i - start), line});
  }
  return tokens;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal or exponent notation only: an optional sign, digits with at most one point among or
// around them, then optionally e or E, a sign and digits. The C library would also take "nan",
// "inf" and hexadecimal numbers, which no calibration table means.
bool IsDecimalNumber(const std::string& token) {
  size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  size_t digits = 0;
  while (i < token.size() && IsDigit(token[i])) ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && IsDigit(token[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < token.size() && IsDigit(token[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == token.size();
}

bool Number(const std::string& token, float& value) {
  if (!IsDecimalNumber(token)) return false;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0') return false;
  value = static_cast<float>(v);
  return true;
}

}  // namespace

void ParseMicCalibration(const char* text, uint32_t length) {
  MicCalCount = 0;
  const std::vector<Token> tokens = Tokens(text, length);
  size_t at = 0;
  // Everything up to the first three numbers in a row is a title, a model name or units. A
  // file without such a header leaves the table empty.
  int header = 0;
  while (at < tokens.size() && header < 3) {
    float value;
    if (Number(tokens[at].text, value)) {
      MicCalHeader[header++] = value;
    } else {
      header = 0;
    }
    ++at;
  }
  if (header < 3) return;
  auto skipRestOfLine = [&](int line) {
    while (at < tokens.size() && tokens[at].line == line) ++at;
  };
  skipRestOfLine(tokens[at - 1].line);

  int n = 1;
  while (true) {
    bool failed = false;
    MicCalTable[n][0] = MicCalTable[n][1] = MicCalTable[n][2] = 0.0f;
    int lastLine = at < tokens.size() ? tokens[at].line : -1;
    for (int k = 0; k < 3; ++k) {
      if (at >= tokens.size()) {
        failed = true;
        break;
      }
      lastLine = tokens[at].line;
      float value;
      if (!Number(tokens[at++].text, value)) {
        failed = true;
        break;
      }
      MicCalTable[n][k] = value;
    }
    // A row that does not read still counts, but what it read of itself is no point of the
    // response: it is kept as zeros, a frequency no reader takes for a row.
    if (failed) MicCalTable[n][0] = MicCalTable[n][1] = MicCalTable[n][2] = 0.0f;
    skipRestOfLine(lastLine);
    ++n;
    const float frequency = MicCalTable[n - 1][0];
    // Only blanks after the last line count as the end of the file too.
    if (failed || at >= tokens.size() || frequency > 20000.0f || frequency == 0.0f ||
        n == kMicCalRowLimit + 1)
      break;
  }
  MicCalCount = static_cast<uint16_t>(n - 1);
}

void LoadMicCalibration() {
  std::vector<uint8_t> contents;
  if (!dos::ReadFile("mic.cal", contents)) return;
  ParseMicCalibration(reinterpret_cast<const char*>(contents.data()),
                      static_cast<uint32_t>(contents.size()));
}

namespace {

// Row numbers of the rows the response is read from, rising in frequency.
int ResponseRows(int (&rows)[kMicCalRowLimit]) {
  int count = 0;
  for (int n = 1; n <= MicCalCount && n <= kMicCalRowLimit; ++n) {
    const float hz = MicCalTable[n][0];
    if (hz > 0.0f && (count == 0 || hz > MicCalTable[rows[count - 1]][0])) rows[count++] = n;
  }
  return count;
}

}  // namespace

bool MicCalibrationAt(double hz, double& db, double& degrees) {
  int rows[kMicCalRowLimit];
  const int count = ResponseRows(rows);
  if (count == 0) return false;
  const float* first = MicCalTable[rows[0]];
  const float* last = MicCalTable[rows[count - 1]];
  if (hz <= first[0]) {
    db = first[1], degrees = first[2];
    return true;
  }
  if (hz >= last[0]) {
    db = last[1], degrees = last[2];
    return true;
  }
  int j = 1;
  while (MicCalTable[rows[j]][0] < hz) ++j;
  const float* lo = MicCalTable[rows[j - 1]];
  const float* hi = MicCalTable[rows[j]];
  const double t = std::log(hz / lo[0]) / std::log(double(hi[0]) / lo[0]);
  db = lo[1] + t * (hi[1] - lo[1]);
  degrees = lo[2] + t * (hi[2] - lo[2]);
  return true;
}
