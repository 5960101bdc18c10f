#pragma once
// varo-lab's JSON: what every measurement prints with --format json goes through this writer, so
// that numbers, names and layout read alike in all of them: numbers with six significant digits
// (null for one that is not finite), strings escaped, ", " between members, and a member may
// begin a line of its own.
#include <string>
#include <vector>

std::string JsonNumber(double value);
std::string JsonString(const std::string& text);

class JsonObject {
 public:
  JsonObject& Number(const char* name, double value);
  JsonObject& Integer(const char* name, long long value);
  JsonObject& Bool(const char* name, bool value);
  JsonObject& String(const char* name, const std::string& value);
  // A string, or null for nullptr.
  JsonObject& StringOrNull(const char* name, const char* value);
  // A value written already: an object, an array, or null.
  JsonObject& Value(const char* name, const std::string& json);
  // The next member begins a new line, one space in.
  JsonObject& Break();
  std::string Json() const;

 private:
  void Name(const char* name);
  std::string body_;
  bool breakNext_ = false;
};

// "[a, b]", or with one item a line ("[\n  a,\n  b]"), as curves are printed.
std::string JsonArray(const std::vector<std::string>& items, bool itemPerLine = false);
