/*
 * Parses JSON by recursive descent over one shared position: a value calls the object or array
 * reader, which calls back for the values inside. Each reader leaves the position just past what
 * it took, and a failure throws with that position in the message.
 */
#include "json_value.h"

#include <cctype>
#include <cstdlib>

namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : t_(text) {}

  // The first character picks the reader. Whatever is no bracket, quote or known word goes to
  // Number, which therefore reports "not a value".
  JsonValue Value() {
    Space();
    JsonValue v;
    const char c = Peek();
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = String();
    } else if (Word("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
    } else if (Word("false")) {
      v.kind = JsonValue::Kind::Bool;
    } else if (Word("null")) {
      v.kind = JsonValue::Kind::Null;
    } else {
      v.kind = JsonValue::Kind::Number;
      v.number = Number();
    }
    return v;
  }

  void End() {
    Space();
    if (at_ != t_.size()) Fail("text after the value");
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error("JSON at " + std::to_string(at_) + ": " + why);
  }
  // isspace needs the cast, as a negative char would be undefined behaviour.
  void Space() {
    while (at_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[at_]))) ++at_;
  }
  char Peek() const {
    if (at_ >= t_.size()) Fail("the text ends");
    return t_[at_];
  }
  void Expect(char c) {
    Space();
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++at_;
  }
  // Moves the position only on a match, so the next word can be tried from the same place.
  bool Word(const char* w) {
    const std::string word = w;
    if (t_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }
  double Number() {
    const char* start = t_.c_str() + at_;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start) Fail("not a value");
    at_ += size_t(end - start);
    return v;
  }
  std::string String() {
    Expect('"');
    std::string out;
    // Peek throws at the end of the text, so an unclosed string cannot run past it.
    while (Peek() != '"') {
      char c = t_[at_++];
      if (c == '\\') {
        c = Peek();
        ++at_;
        if (c == 'u') {
          out += static_cast<char>(std::strtol(t_.substr(at_, 4).c_str(), nullptr, 16));
          at_ += 4;
          continue;
        }
        if (c == 'n') c = '\n';
      }
      out += c;
    }
    ++at_;
    return out;
  }
  JsonValue Object() {
    JsonValue v;
    v.kind = JsonValue::Kind::Object;
    Expect('{');
    Space();
    if (Peek() == '}') return ++at_, v;
    for (;;) {
      Space();
      const std::string name = String();
      // Without this check a repeated name would silently replace the earlier value.
      if (v.members.count(name)) Fail("\"" + name + "\" twice");
      Expect(':');
      v.members[name] = Value();
      Space();
      if (Peek() == '}') return ++at_, v;
      Expect(',');
    }
  }
  JsonValue Array() {
    JsonValue v;
    v.kind = JsonValue::Kind::Array;
    Expect('[');
    Space();
    if (Peek() == ']') return ++at_, v;
    for (;;) {
      v.items.push_back(Value());
      Space();
      // Only tested before a comma, so "[1,]" fails in Value.
      if (Peek() == ']') return ++at_, v;
      Expect(',');
    }
  }

  // Only a reference: the text must outlive the reader.
  const std::string& t_;
  size_t at_ = 0;
};

}  // namespace

JsonValue ParseJson(const std::string& text) {
  Reader reader(text);
  JsonValue v = reader.Value();
  reader.End();
  return v;
}
