/*
 * Builds JSON as text, by appending. The typed methods of JsonObject turn their value into JSON
 * and pass it to Value, which puts the name and any separator before it and returns the object, so
 * that calls chain. Json wraps the members gathered so far in braces and leaves them as they are.
 * Nested objects and arrays are written first and go in through Value, which neither checks nor
 * escapes them.
 */
#include "lab_json.h"

#include <cmath>
#include <cstdio>

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole; the test below needs its
      // unsigned cast, as a signed char would make them negative and have them escaped.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void JsonObject::Name(const char* name) {
  // The first member gets no separator, so a Break before it has no effect.
  if (!body_.empty()) body_ += breakNext_ ? ",\n " : ", ";
  breakNext_ = false;
  body_ += JsonString(name);
  body_ += ": ";
}

JsonObject& JsonObject::Number(const char* name, double value) {
  return Value(name, JsonNumber(value));
}

JsonObject& JsonObject::Integer(const char* name, long long value) {
  return Value(name, std::to_string(value));
}

JsonObject& JsonObject::Bool(const char* name, bool value) {
  return Value(name, value ? "true" : "false");
}

JsonObject& JsonObject::String(const char* name, const std::string& value) {
  return Value(name, JsonString(value));
}

JsonObject& JsonObject::StringOrNull(const char* name, const char* value) {
  return Value(name, value ? JsonString(value) : "null");
}

JsonObject& JsonObject::Value(const char* name, const std::string& json) {
  Name(name);
  body_ += json;
  return *this;
}

std::string JsonObject::Json() const {
  // Built by appends: GCC 12's Release build takes "{" + text for an overlapping copy.
  std::string json = "{";
  json += body_;
  json += '}';
  return json;
}

JsonObject& JsonObject::Break() {
  breakNext_ = true;
  return *this;
}

std::string JsonArray(const std::vector<std::string>& items, bool itemPerLine) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += itemPerLine ? "," : ", ";
    if (itemPerLine) out += "\n  ";
    out += items[i];
  }
  return out + "]";
}
