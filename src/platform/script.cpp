/*
 * Turns a text of one-line commands into input events, so that a program can be driven without
 * anyone at the keyboard. Loading parses the whole text into a command list and registers a step
 * function with the input queue. Each time polling calls that step, it works from the current
 * command onwards until it has posted events, asked for quit or met a wait that is not over. When
 * the list is used up it asks for quit, but not before the queued events, the waiting keys and the
 * last button change have been taken.
 */
#include "platform/script.h"

#include <SDL.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "machine/clock.h"
#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace platform {

namespace {

enum class Op { Events, Wait, Screenshot, Report, Quit };

// One parsed line. Events uses events, Wait uses waitUs, Screenshot uses file and withPointer, and
// Report keeps its label in file.
struct Command {
  Op op = Op::Events;
  std::vector<InputEvent> events;
  uint64_t waitUs = 0;
  std::string file;
  bool withPointer = false;
};

struct Script {
  std::vector<Command> commands;
  // Index of the command to run; an unfinished wait leaves it where it is.
  size_t next = 0;
  bool waiting = false;
  uint64_t waitEndUs = 0;
  // Used while parsing: the buttons down after the lines read so far, in the bits of
  // InputEvent::buttons.
  uint8_t buttons = 0;
};

// Null when reports carry no extra text. Loading or clearing a script leaves it as it is.
std::string (*ReportAddition)() = nullptr;

// The one loaded script; a null pointer means none.
std::unique_ptr<Script>& Current() {
  static std::unique_ptr<Script> script;
  return script;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct NamedKey {
  const char* name;
  int32_t keycode;
};
// "space" needs a name because arguments are split at blanks, so a blank cannot be given as
// itself.
constexpr NamedKey kNamedKeys[] = {
    {"esc", SDLK_ESCAPE},        {"escape", SDLK_ESCAPE},
    {"enter", SDLK_RETURN},      {"return", SDLK_RETURN},
    {"tab", SDLK_TAB},           {"backspace", SDLK_BACKSPACE},
    {"space", SDLK_SPACE},       {"up", SDLK_UP},
    {"down", SDLK_DOWN},         {"left", SDLK_LEFT},
    {"right", SDLK_RIGHT},       {"home", SDLK_HOME},
    {"end", SDLK_END},           {"pgup", SDLK_PAGEUP},
    {"pageup", SDLK_PAGEUP},     {"pgdn", SDLK_PAGEDOWN},
    {"pagedown", SDLK_PAGEDOWN}, {"ins", SDLK_INSERT},
    {"insert", SDLK_INSERT},     {"del", SDLK_DELETE},
    {"delete", SDLK_DELETE},
};

// What Shift makes of the US keyboard's unshifted characters.
char Shifted(char c) {
  // The two strings run in parallel: '2' is at index 1 in the first, and index 1 of the second is
  // '@'. An edit must keep both the same length.
  static const std::string plain = "1234567890-=[]\\;',./`";
  static const std::string shifted = "!@#$%^&*()_+{}|:\"<>?~";
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  size_t at = plain.find(c);
  return at == std::string::npos ? c : shifted[at];
}

// Base 0 takes decimal, 0x hex and leading-zero octal, so "010" is 8. Trailing characters make it
// fail, as do the exceptions stol throws for no digits or a number out of range; value is then
// untouched.
bool ParseInt(const std::string& text, int& value) {
  try {
    size_t used = 0;
    long parsed = std::stol(text, &used, 0);
    if (used != text.size() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
  } catch (...) {
    return false;
  }
}

bool ParseButton(const std::string& word, uint8_t& bit) {
  std::string w = Lower(word);
  if (w == "left")
    bit = 1;
  else if (w == "right")
    bit = 2;
  else if (w == "middle")
    bit = 4;
  else
    return false;
  return true;
}

InputEvent Move(int x, int y) {
  InputEvent e;
  e.kind = InputEvent::Kind::MouseMove;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent Buttons(uint8_t bits) {
  InputEvent e;
  e.kind = InputEvent::Kind::MouseButtons;
  e.buttons = bits;
  return e;
}

// Appends one command to the script, or sets problem and returns false. The line must begin with
// its verb, without leading blanks, because "type" and "report" cut their text out by position.
bool ParseLine(const std::string& line, Script& script, std::string& problem) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  verb = Lower(verb);
  std::vector<std::string> args;
  Command command;
  if (verb == "type") {
    std::string text = line.substr(4);  // the line starts with the verb
    // One separating blank goes and the rest is typed as it stands: two blanks before "a" type a
    // blank and then "a".
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    for (char c : Utf8ToCp437(text)) {
      InputEvent key;
      key.keyWord = KeyWordForChar(static_cast<uint8_t>(c));
      command.events.push_back(key);
    }
    script.commands.push_back(command);
    return true;
  }
  for (std::string word; in >> word;) args.push_back(word);

  if (verb == "key") {
    if (args.size() != 1) return problem = "key takes one key name", false;
    uint16_t word = ScriptKeyWord(args[0]);
    if (!word) return problem = "unknown key " + args[0], false;
    InputEvent key;
    key.keyWord = word;
    command.events.push_back(key);
  } else if (verb == "move") {
    int x, y;
    if (args.size() != 2 || !ParseInt(args[0], x) || !ParseInt(args[1], y))
      return problem = "move takes X Y", false;
    command.events.push_back(Move(x, y));
  } else if (verb == "press" || verb == "release" || verb == "click") {
    uint8_t bit = 1;
    size_t at = 0;
    if (!args.empty() && ParseButton(args[0], bit)) at = 1;
    int x = 0, y = 0;
    // Coordinates are present when exactly two words follow the optional button. "click right 10
    // 20" has at = 1 and three words, so it moves; a misspelt button is counted as a coordinate
    // and ends in an error.
    bool moves = args.size() == at + 2;
    if (moves && (!ParseInt(args[at], x) || !ParseInt(args[at + 1], y)))
      return problem = verb + " takes [BUTTON] [X Y]", false;
    if (!moves && args.size() != at) return problem = verb + " takes [BUTTON] [X Y]", false;
    if (verb == "click" && !moves) return problem = "click takes [BUTTON] X Y", false;
    if (moves) command.events.push_back(Move(x, y));
    // The buttons held are tracked along the script, so "press right" keeps left down.
    if (verb != "release") {
      script.buttons |= bit;
      command.events.push_back(Buttons(script.buttons));
    }
    if (verb != "press") {
      // Clears this button alone: with left and right down (3), "release left" leaves 2.
      script.buttons &= static_cast<uint8_t>(~bit);
      command.events.push_back(Buttons(script.buttons));
    }
  } else if (verb == "wait") {
    int ms;
    if (args.size() != 1 || !ParseInt(args[0], ms) || ms < 0)
      return problem = "wait takes milliseconds", false;
    command.op = Op::Wait;
    // Widened before multiplying, since the largest int times 1000 does not fit in 32 bits.
    command.waitUs = static_cast<uint64_t>(ms) * 1000;
  } else if (verb == "screenshot") {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && Lower(args[1]) != "pointer"))
      return problem = "screenshot takes FILE [pointer]", false;
    command.op = Op::Screenshot;
    command.file = args[0];
    command.withPointer = args.size() == 2;
  } else if (verb == "report") {
    command.op = Op::Report;
    command.file = line.size() > 6 ? line.substr(7) : "";
  } else if (verb == "quit") {
    command.op = Op::Quit;
  } else {
    return problem = "unknown command " + verb, false;
  }
  script.commands.push_back(command);
  return true;
}

// One step per poll: runs waits and screenshots as they come and hands over at most one
// command's events.
void Step() {
  std::unique_ptr<Script>& script = Current();
  if (!script) return;
  while (script->next < script->commands.size()) {
    const Command& command = script->commands[script->next];
    switch (command.op) {
      case Op::Wait: {
        uint64_t now = machine::TheClock().NowUs();
        // The end is fixed at the first poll that meets the wait. "wait 250" met at 1000000 us
        // ends at 1250000, however often it is polled; "wait 0" passes within the same poll.
        if (!script->waiting) {
          script->waiting = true;
          script->waitEndUs = now + command.waitUs;
        }
        if (now < script->waitEndUs) return;
        script->waiting = false;
        ++script->next;
        continue;
      }
      case Op::Screenshot:
        // The script asked for the picture: one that is not written is told where its reports go.
        if (!SaveScreenshot(command.file, command.withPointer))
          std::fprintf(stderr, "screenshot %s could not be written\n", command.file.c_str());
        ++script->next;
        continue;
      case Op::Report: {
        // Built by appends: GCC 12's Release build takes " " + text for an overlapping copy.
        std::string line = "report";
        if (!command.file.empty()) {
          line += ' ';
          line += command.file;
        }
        line += " pointer ";
        line += std::to_string(PointerShowCounter());
        if (ReportAddition) {
          line += ' ';
          line += ReportAddition();
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        ++script->next;
        continue;
      }
      case Op::Quit:
        RequestQuit();
        ++script->next;
        return;
      case Op::Events:
        for (const InputEvent& event : command.events) PostInputEvent(event);
        ++script->next;
        // Stops here so that the program can take these events before the next command runs.
        return;
    }
  }
  // Out of commands: once the program has taken everything, nobody is left at the keyboard.
  if (PendingInputEvents() == 0 && !BiosPeekKey(nullptr) && !MouseChangeUnseen()) RequestQuit();
}

}  // namespace

void SetScriptReport(std::string (*addition)()) {
  ReportAddition = addition;
}

// Gives 0 for a name it cannot turn into a key word. A hex number is taken as the word itself;
// otherwise modifier prefixes are stripped and the rest is looked up as a named key, F1 to F10 or
// a single character.
uint16_t ScriptKeyWord(const std::string& name) {
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    int value;
    return ParseInt(name, value) && value > 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
  }
  unsigned mods = 0;
  // Keeps its case, because a capital letter stands for Shift: "A" becomes 'a' with kModShift and
  // ends as 0x1E41.
  std::string rest = name;
  for (;;) {
    std::string lower = Lower(rest);
    if (lower.rfind("shift+", 0) == 0)
      mods |= kModShift, rest = rest.substr(6);
    else if (lower.rfind("ctrl+", 0) == 0)
      mods |= kModCtrl, rest = rest.substr(5);
    else if (lower.rfind("alt+", 0) == 0)
      mods |= kModAlt, rest = rest.substr(4);
    else
      break;
  }
  if (rest.empty()) return 0;
  std::string lower = Lower(rest);
  int32_t keycode = 0;
  for (const NamedKey& key : kNamedKeys)
    if (lower == key.name) keycode = key.keycode;
  // The length test leaves "f" alone to be the letter.
  if (!keycode && lower.size() >= 2 && lower[0] == 'f') {
    int n;
    if (ParseInt(lower.substr(1), n) && n >= 1 && n <= 10) keycode = SDLK_F1 + n - 1;
  }
  if (!keycode && rest.size() == 1 && rest[0] > 0x20 && rest[0] < 0x7F) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    // A capital letter means the shifted key.
    if (std::isupper(static_cast<unsigned char>(rest[0])) && !(mods & (kModAlt | kModCtrl)))
      mods |= kModShift;
    keycode = static_cast<unsigned char>(c);
  }
  if (!keycode) return 0;
  // Zero here can mean that the key types text, which the lines below then supply: "shift+1"
  // becomes '!' and so 0x0221.
  if (uint16_t word = KeyWordForKey(keycode, mods)) return word;
  if (keycode == SDLK_SPACE) return KeyWordForChar(' ');
  // With Ctrl or Alt there is no text to fall back on, so "ctrl+;" stays unknown.
  if (keycode >= 0x21 && keycode < 0x7F && !(mods & (kModAlt | kModCtrl))) {
    char c = static_cast<char>(keycode);
    return KeyWordForChar(static_cast<uint8_t>(mods & kModShift ? Shifted(c) : c));
  }
  return 0;
}

bool LoadScriptText(const std::string& text, std::string* error) {
  // Built apart from the current script, which a parse error therefore leaves in place and
  // running.
  auto script = std::make_unique<Script>();
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank and comment lines count too, so the number in a message matches the text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string problem;
    if (!ParseLine(line.substr(first), *script, problem)) {
      if (error) *error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
  }
  Current() = std::move(script);
  SetScriptStep(Step);
  return true;
}

bool LoadScriptFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream contents;
  // An empty file gives an empty text, which loads as a script without commands.
  contents << file.rdbuf();
  return LoadScriptText(contents.str(), error);
}

void ClearScript() {
  Current().reset();
  SetScriptStep(nullptr);
}

// True without a script, and also once the last command has been carried out, even if its events
// are still queued.
bool ScriptFinished() {
  const std::unique_ptr<Script>& script = Current();
  return !script || script->next >= script->commands.size();
}

}  // namespace platform
