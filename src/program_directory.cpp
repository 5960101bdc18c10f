/*
 * Settles which directory the program works in. ChooseProgramDirectory keeps the current one if it
 * holds VARO.EXE or if the running executable is not installed; otherwise it takes the user's own
 * from UserProgramDirectory and has PrepareProgramDirectory fill in what is missing. Entry finds
 * existing names whatever their case.
 */
#include "program_directory.h"

#include <cstdlib>
#include <system_error>

namespace startup {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The entry of `dir` named `name` in any case, or `name` itself when there is none.
fs::path Entry(const fs::path& dir, const std::string& name) {
  // name must be given in capitals, as only the entry's side is raised. A directory that cannot be
  // opened yields no entries, so the result is then dir / name.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored))
    if (Upper(entry.path().filename().string()) == name) return entry.path();
  return dir / name;
}

}  // namespace

std::optional<fs::path> UserProgramDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // The XDG rule: a relative value is to be ignored.
  if (data != nullptr && data[0] == '/') return fs::path(data) / "varo";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return fs::path(home) / ".local" / "share" / "varo";
}

bool IsInstalled(const fs::path& executable) {
  const fs::path bin = executable.parent_path();
  std::error_code ignored;
  // For /usr/bin/varo this looks for /usr/share/varo.
  return bin.filename() == "bin" && fs::is_directory(bin.parent_path() / "share" / "varo", ignored);
}

bool IsProgramDirectory(const fs::path& dir) {
  std::error_code ignored;
  return fs::is_regular_file(Entry(dir, "VARO.EXE"), ignored);
}

bool PrepareProgramDirectory(const fs::path& dir, const fs::path& executable, std::string* error) {
  std::error_code e;
  fs::create_directories(dir, e);
  if (e)
    return Fail(error, "cannot make the program directory " + dir.string() + ": " + e.message());
  // An executable already there is kept, not replaced by the running one.
  if (!IsProgramDirectory(dir)) {
    fs::copy_file(executable, dir / "VARO.EXE", e);
    if (e) return Fail(error, "cannot put VARO.EXE into " + dir.string() + ": " + e.message());
  }
  // An existing directory such as "data" is reused; only without one is "DATA" made.
  const fs::path data = Entry(dir, "DATA");
  fs::create_directories(Entry(data, "JOB1"), e);
  if (e) return Fail(error, "cannot make " + (data / "JOB1").string() + ": " + e.message());
  return true;
}

bool ChooseProgramDirectory(std::optional<fs::path>& chosen, std::string* error) {
  // Empty together with true means: stay in the current directory.
  chosen.reset();
  std::error_code e;
  const fs::path here = fs::current_path(e);
  if (!e && IsProgramDirectory(here)) return true;
  // The link names the running executable itself, however it was started.
  const fs::path executable = fs::read_symlink("/proc/self/exe", e);
  if (e || !IsInstalled(executable)) return true;
  const std::optional<fs::path> own = UserProgramDirectory();
  if (!own) return Fail(error, "no program directory: neither XDG_DATA_HOME nor HOME is set");
  if (!PrepareProgramDirectory(*own, executable, error)) return false;
  chosen = own;
  return true;
}

}  // namespace startup
