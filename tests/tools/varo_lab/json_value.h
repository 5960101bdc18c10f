#pragma once
// Enough of a JSON reader to take varo-lab's output apart: objects, arrays, strings (with the
// escapes the tool writes), numbers, true, false and null. A text that is not JSON throws.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  bool IsNull() const { return kind == Kind::Null; }
  // The member of an object; throws when there is none.
  const JsonValue& operator[](const std::string& name) const {
    const auto at = members.find(name);
    if (kind != Kind::Object || at == members.end())
      throw std::runtime_error("no member \"" + name + "\"");
    return at->second;
  }
  double Number() const {
    if (kind != Kind::Number) throw std::runtime_error("not a number");
    return number;
  }
};

// The whole text as one value, with nothing but white space after it.
JsonValue ParseJson(const std::string& text);
