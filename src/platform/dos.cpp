// Files by DOS name over a host directory tree.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

namespace dos {

namespace fs = std::filesystem;

namespace {

constexpr int kErrorPathNotFound = 3;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorNoMoreFiles = 18;
constexpr int kFirstHandle = 5;  // 0-4 belong to the standard devices
constexpr const char* kDosRootName = "C:\\VARO";

// A file opened for writing from scratch is written under a temporary name beside it and takes
// the real name only when it is closed, so a program stopped half way through leaves the old
// file whole.
struct OpenFile {
  std::FILE* file = nullptr;
  std::string pendingPath;  // the temporary file, empty for a file opened in place
  std::string finalPath;
  bool failed = false;  // a write failed: the old file stays
};

struct FaultPlan {
  Fault fault = Fault::None;
  int skip = 0;
  int times = 0;
  int injected = 0;
};

FaultPlan& Faults() {
  static FaultPlan plan;
  return plan;
}

// True when this operation is to fail.
bool Strikes(Fault kind) {
  FaultPlan& f = Faults();
  if (f.fault != kind || f.times == 0) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  if (f.times > 0) --f.times;
  ++f.injected;
  return true;
}

struct DosState {
  std::string root;              // canonical host path of C:\VARO
  std::vector<std::string> cwd;  // host names of the directories below the root
  std::map<int, OpenFile> files;
  std::vector<std::string> parameters;
};

DosState& State() {
  static DosState state;
  if (state.root.empty()) {
    std::error_code error;
    state.root = fs::weakly_canonical(fs::current_path(error), error).string();
  }
  return state;
}

bool ValidNameChar(unsigned char c) {
  if (c < 0x21 || c == 0x7F) return false;
  static const std::string kForbidden = "\"*+,/:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) == std::string::npos;
}

// One path element as DOS stores it: upper case, the name cut to 8 and the extension to 3
// characters as DOS itself cuts them. Empty when the element cannot be a DOS name.
std::string ToDosElement(const std::string& element) {
  if (element == "." || element == "..") return element;
  size_t dot = element.find('.');
  std::string base = element.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : element.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string::npos) return {};
  for (char c : base + ext)
    if (!ValidNameChar(static_cast<unsigned char>(c))) return {};
  base = UpCase(base.substr(0, 8));
  ext = UpCase(ext.substr(0, 3));
  return ext.empty() ? base : base + "." + ext;
}

// A host entry is visible to DOS only when its name already is a DOS name, apart from case.
bool IsDosVisible(const std::string& hostName) {
  std::string dosName = ToDosElement(hostName);
  return !dosName.empty() && dosName != "." && dosName != ".." && dosName == UpCase(hostName);
}

// Of several host names that are one DOS name ("DATA" and "data" side by side), the one spelt
// as asked for, else the first in byte order: the choice must not depend on the order in which
// the host lists its directory.
std::string ChooseHostName(std::vector<std::string>& candidates, const std::string& asked) {
  for (const std::string& name : candidates)
    if (name == asked) return name;
  return *std::min_element(candidates.begin(), candidates.end());
}

// The host name in dir that matches a DOS element, ignoring case; `asked` is the element as
// the program spelt it.
std::optional<std::string> FindHostEntry(const fs::path& dir, const std::string& dosName,
                                         const std::string& asked) {
  std::error_code error;
  std::vector<std::string> candidates;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    std::string hostName = entry.path().filename().string();
    if (IsDosVisible(hostName) && UpCase(hostName) == dosName) candidates.push_back(hostName);
  }
  if (candidates.empty()) return std::nullopt;
  return ChooseHostName(candidates, asked);
}

fs::path HostDir(const std::vector<std::string>& elements) {
  fs::path path = State().root;
  for (const auto& element : elements) path /= element;
  return path;
}

// Both separators, an optional drive C:, an absolute path that must go through \VARO, and
// relative paths from the current directory. The last element need not exist; the ones
// before it must be directories.
struct Resolved {
  std::vector<std::string> dirs;  // host names below the root
  std::string last;               // DOS form of the last element ("" for a bare directory)
  std::string lastHost;           // its host name when it exists, else as given by the caller
};

std::optional<Resolved> Resolve(const char* name, bool lastMayBeWildcard = false) {
  if (!name) return std::nullopt;
  std::string text = name;
  std::replace(text.begin(), text.end(), '/', '\\');
  if (text.size() >= 2 && text[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(text[0])) != 'C') return std::nullopt;
    text = text.substr(2);
  }
  std::vector<std::string> raw;
  for (size_t start = 0;;) {
    size_t end = text.find('\\', start);
    raw.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  Resolved result;
  size_t first = 0;
  if (!text.empty() && text[0] == '\\') {
    // The program directory is C:\VARO; the rest of drive C: is not ours.
    if (raw.size() < 2 || UpCase(raw[1]) != "VARO") return std::nullopt;
    first = 2;
  } else {
    result.dirs = State().cwd;
  }
  for (size_t i = first; i < raw.size(); ++i) {
    const std::string& element = raw[i];
    bool isLast = i + 1 == raw.size();
    if (element.empty()) {
      if (isLast) break;  // a trailing backslash
      return std::nullopt;
    }
    if (element == ".") continue;
    if (element == "..") {
      if (result.dirs.empty()) return std::nullopt;  // above the program directory
      result.dirs.pop_back();
      continue;
    }
    if (isLast && lastMayBeWildcard && element.find_first_of("*?") != std::string::npos) {
      result.last = UpCase(element);
      break;
    }
    std::string dosName = ToDosElement(element);
    if (dosName.empty()) return std::nullopt;
    fs::path dir = HostDir(result.dirs);
    std::optional<std::string> host = FindHostEntry(dir, dosName, element);
    if (isLast) {
      result.last = dosName;
      if (host) {
        result.lastHost = *host;
      } else {
        // A new name keeps the caller's case, cut as DOS cuts it.
        size_t dot = element.find('.');
        std::string base = element.substr(0, std::min<size_t>(dot, 8));
        result.lastHost = dot == std::string::npos ? base : base + "." + element.substr(dot + 1, 3);
      }
      break;
    }
    std::error_code error;
    if (!host || !fs::is_directory(dir / *host, error)) return std::nullopt;
    result.dirs.push_back(*host);
  }
  // A symbolic link may not lead out of the tree either.
  std::error_code error;
  fs::path full = HostDir(result.dirs);
  if (!result.lastHost.empty()) full /= result.lastHost;
  std::string canonical = fs::weakly_canonical(full, error).string();
  const std::string& root = State().root;
  if (error || canonical.compare(0, root.size(), root) != 0 ||
      (canonical.size() > root.size() && canonical[root.size()] != '/'))
    return std::nullopt;
  return result;
}

std::optional<fs::path> ResolveFile(const char* name) {
  std::optional<Resolved> r = Resolve(name);
  if (!r || r->last.empty()) return std::nullopt;
  return HostDir(r->dirs) / r->lastHost;
}

// The 11-character form of the directory entry and of the search pattern: '*' fills its part
// with '?', and '?' matches any character including the blanks of a short name.
std::string FcbForm(const std::string& name) {
  std::string out(11, ' ');
  size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto fill = [&](const std::string& part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  std::string p = FcbForm(pattern), n = FcbForm(name);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

uint32_t PackedTime(const fs::path& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  std::tm local;
  localtime_r(&info.st_mtime, &local);
  int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
  uint32_t date = (year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
  uint32_t time = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
  return (date << 16) | time;
}

// Fills the record from the next pending entry that the attributes admit.
int NextMatch(SearchRec& rec, uint8_t wanted) {
  while (!rec.pending.empty()) {
    std::string hostName = rec.pending.front();
    rec.pending.erase(rec.pending.begin());
    fs::path path = fs::path(rec.hostDir) / hostName;
    std::error_code error;
    bool isDir = hostName == "." || hostName == ".." || fs::is_directory(path, error);
    uint8_t attr = isDir ? kAttrDirectory : kAttrArchive;
    if (!isDir && access(path.c_str(), W_OK) != 0) attr |= kAttrReadOnly;
    // Normal files always match; directories only when asked for.
    if (isDir && !(wanted & kAttrDirectory)) continue;
    rec.attr = attr;
    rec.time = PackedTime(path);
    // A size beyond 32 bits shows as the largest a directory entry holds.
    rec.size =
        isDir ? 0
              : static_cast<uint32_t>(std::min<uintmax_t>(fs::file_size(path, error), UINT32_MAX));
    std::string dosName = hostName == "." || hostName == ".." ? hostName : UpCase(hostName);
    std::snprintf(rec.name, sizeof rec.name, "%s", dosName.c_str());
    return 0;
  }
  return kErrorNoMoreFiles;
}

// The temporaries of a save are "." + the file's host name + ".varo-" + the six letters or
// digits mkstemp puts in; while its save runs the program holds a lock on one (flock, released
// by the system when the program dies however it dies).
constexpr const char kTemporaryMark[] = ".varo-";
constexpr size_t kTemporaryMarkSize = sizeof kTemporaryMark - 1;
constexpr size_t kTemporaryTail = kTemporaryMarkSize + 6;

bool IsTemporaryOf(const std::string& entry, const std::string& fileName) {
  if (entry.size() != 1 + fileName.size() + kTemporaryTail || entry[0] != '.' ||
      entry.compare(1, fileName.size(), fileName) != 0 ||
      entry.compare(1 + fileName.size(), kTemporaryMarkSize, kTemporaryMark) != 0)
    return false;
  for (size_t i = entry.size() - 6; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// The name a temporary stands in for, when the entry is one of ours by its name: the program
// only saves DOS names.
std::optional<std::string> TemporaryFor(const std::string& entry) {
  if (entry.size() < 2 + kTemporaryTail || entry[0] != '.') return std::nullopt;
  const std::string fileName = entry.substr(1, entry.size() - 1 - kTemporaryTail);
  if (!IsDosVisible(fileName) || !IsTemporaryOf(entry, fileName)) return std::nullopt;
  return fileName;
}

// Removes a temporary a killed save left: a plain file of ours (no link, no directory, not
// another user's) that no running save holds.
bool RemoveLeftTemporary(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool removed = false;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Still the file that was looked at, not one that took its name meanwhile.
    struct stat now;
    removed = lstat(path.c_str(), &now) == 0 && now.st_ino == info.st_ino &&
              now.st_dev == info.st_dev && unlink(path.c_str()) == 0;
  }
  close(fd);
  return removed;
}

// The directory a host file is in; "." for a bare name.
fs::path DirectoryOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The temporaries earlier saves of this file left when the program was killed during them.
void RemoveLeftTemporariesOf(const fs::path& finalPath) {
  const std::string fileName = finalPath.filename().string();
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(DirectoryOf(finalPath), error)) {
    const std::string entry = e.path().filename().string();
    if (IsTemporaryOf(entry, fileName)) RemoveLeftTemporary(e.path());
  }
}

// A name DOS cannot see (it starts with a point), unique in its directory.
std::FILE* OpenPending(const fs::path& finalPath, std::string& pendingPath) {
  RemoveLeftTemporariesOf(finalPath);
  std::string pattern = TemporaryPattern(finalPath.string());
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  flock(fd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
  // mkstemp makes the file private; the finished one gets the mode a new or the old file has.
  struct stat old;
  mode_t mode;
  if (stat(finalPath.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(pattern.c_str());
    return nullptr;
  }
  pendingPath = pattern;
  return file;
}

// Closes the file; one written from scratch replaces the old one now, unless a write failed, in
// which case the old one stays.
bool Finish(OpenFile& open) {
  bool ok = !open.failed && std::fflush(open.file) == 0 && !std::ferror(open.file);
  if (!open.pendingPath.empty()) ok = ok && fsync(fileno(open.file)) == 0;
  ok = std::fclose(open.file) == 0 && ok;
  if (open.pendingPath.empty()) return ok;
  if (ok)
    ok = !Strikes(Fault::Rename) &&
         std::rename(open.pendingPath.c_str(), open.finalPath.c_str()) == 0;
  if (!ok) std::remove(open.pendingPath.c_str());
  return ok;
}

}  // namespace

bool IsPlainName(const std::string& name) {
  // Wildcards are no name characters either; ToDosElement only takes "." and ".." as they are.
  if (name.find_first_of("*?") != std::string::npos) return false;
  const std::string element = ToDosElement(name);
  return !element.empty() && element != "." && element != "..";
}

void SetProgramRoot(const std::string& hostPath) {
  DosState& s = State();
  std::error_code error;
  s.root = fs::weakly_canonical(fs::absolute(hostPath, error), error).string();
  s.cwd.clear();
}

std::string ProgramRoot() {
  return State().root;
}

int RemoveLeftTemporaries() {
  int removed = 0;
  std::error_code error;
  const auto options = fs::directory_options::skip_permission_denied;
  for (auto it = fs::recursive_directory_iterator(State().root, options, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Only the directories the program can reach: DOS names, no links out of the tree.
    const std::string entry = it->path().filename().string();
    if (it->is_symlink(error) || (it->is_directory(error) && !IsDosVisible(entry))) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (TemporaryFor(entry) && RemoveLeftTemporary(it->path())) ++removed;
  }
  return removed;
}

bool HostPath(const char* name, std::string& hostPath) {
  std::optional<Resolved> r = Resolve(name);
  if (!r) return false;
  fs::path path = HostDir(r->dirs);
  if (!r->lastHost.empty()) path /= r->lastHost;
  hostPath = path.string();
  return true;
}

int Open(const char* name, OpenMode mode) {
  std::optional<fs::path> path = ResolveFile(name);
  if (!path) return -1;
  std::error_code error;
  if (fs::is_directory(*path, error)) return -1;
  OpenFile open;
  if (mode == OpenMode::Write) {
    if (Strikes(Fault::WriteOpen)) return -1;
    open.file = OpenPending(*path, open.pendingPath);
    open.finalPath = path->string();
  } else {
    if (Strikes(Fault::ReadOpen)) fs::remove(*path, error);
    if (mode == OpenMode::ReadWrite && Strikes(Fault::ModifyOpen)) return -1;
    open.file = std::fopen(path->c_str(), mode == OpenMode::Read ? "rb" : "r+b");
  }
  if (!open.file) return -1;
  DosState& s = State();
  int handle = kFirstHandle;
  while (s.files.count(handle)) ++handle;
  s.files[handle] = open;
  return handle;
}

static std::FILE* FileOf(int handle) {
  auto it = State().files.find(handle);
  return it == State().files.end() ? nullptr : it->second.file;
}

int Read(int handle, void* buffer, uint32_t count) {
  std::FILE* file = FileOf(handle);
  if (!file) return -1;
  std::fseek(file, 0, SEEK_CUR);  // switching between reading and writing needs a seek
  size_t got = std::fread(buffer, 1, count, file);
  return std::ferror(file) ? -1 : static_cast<int>(got);
}

int Write(int handle, const void* buffer, uint32_t count) {
  auto it = State().files.find(handle);
  if (it == State().files.end()) return -1;
  OpenFile& open = it->second;
  std::fseek(open.file, 0, SEEK_CUR);
  const bool fault = Strikes(Fault::WriteHalfway);
  const size_t put = std::fwrite(buffer, 1, fault ? count / 2 : count, open.file);
  // However the caller goes on, a file written from scratch that lost bytes never takes the
  // old one's place.
  if (fault || put != count) {
    open.failed = true;
    return -1;
  }
  return static_cast<int>(put);
}

bool Seek(int handle, uint32_t position) {
  std::FILE* file = FileOf(handle);
  return file && std::fseek(file, static_cast<long>(position), SEEK_SET) == 0;
}

// The host's size of an open file, in 64 bits; -1 when the handle is not open.
static int64_t HostSize(int handle) {
  std::FILE* file = FileOf(handle);
  if (!file) return -1;
  std::fflush(file);
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int32_t FileSize(int handle) {
  const int64_t size = HostSize(handle);
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

bool Close(int handle) {
  DosState& s = State();
  auto it = s.files.find(handle);
  if (it == s.files.end()) return false;
  const bool ok = Finish(it->second);
  s.files.erase(it);
  return ok;
}

bool ReadFile(const char* name, std::vector<uint8_t>& contents, uint64_t limit) {
  contents.clear();
  const int handle = Open(name, OpenMode::Read);
  if (handle < 0) return false;
  const int64_t size = HostSize(handle);
  bool ok = size >= 0 && static_cast<uint64_t>(size) <= std::min<uint64_t>(limit, INT32_MAX);
  if (ok) {
    contents.resize(static_cast<size_t>(size));
    ok = Read(handle, contents.data(), static_cast<uint32_t>(size)) == size;
  }
  Close(handle);
  if (!ok) contents.clear();
  return ok;
}

bool WriteFile(const char* name, const void* data, uint32_t count) {
  int handle = Open(name, OpenMode::Write);
  if (handle < 0) return false;
  bool ok = count == 0 || Write(handle, data, count) == static_cast<int>(count);
  // A failed write also fails the close, which then keeps the old file.
  return Close(handle) && ok;
}

bool WriteHostFile(const std::string& hostPath, const void* data, size_t count) {
  OpenFile open;
  open.file = OpenPending(hostPath, open.pendingPath);
  if (!open.file) return false;
  open.finalPath = hostPath;
  open.failed = count > 0 && std::fwrite(data, 1, count, open.file) != count;
  return Finish(open);
}

std::string TemporaryPattern(const std::string& hostPath) {
  const fs::path path(hostPath);
  // Built by appends: GCC 12 takes "." + name for an overlapping copy in some builds.
  std::string hidden = ".";
  hidden += path.filename().string();
  hidden += kTemporaryMark;
  hidden += "XXXXXX";
  return (DirectoryOf(path) / hidden).string();
}

bool FileExists(const char* name) {
  std::optional<fs::path> path = ResolveFile(name);
  std::error_code error;
  return path && fs::is_regular_file(*path, error);
}

bool DeleteFile(const char* name) {
  std::optional<fs::path> path = ResolveFile(name);
  std::error_code error;
  return path && fs::is_regular_file(*path, error) && fs::remove(*path, error);
}

bool TruncateFile(const char* name, uint32_t size) {
  std::optional<fs::path> path = ResolveFile(name);
  std::error_code error;
  if (!path || !fs::is_regular_file(*path, error)) return false;
  fs::resize_file(*path, size, error);
  return !error;
}

int Lock(const char* name) {
  std::optional<fs::path> path = ResolveFile(name);
  if (!path) return -1;
  const int fd = open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  int locked;
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Unlock(int lock) {
  if (lock >= 0) close(lock);
}

int ChangeDirectory(const char* name) {
  std::optional<Resolved> r = Resolve(name);
  if (!r) return kErrorPathNotFound;
  std::vector<std::string> dirs = r->dirs;
  if (!r->last.empty()) {
    std::error_code error;
    if (!fs::is_directory(HostDir(dirs) / r->lastHost, error)) return kErrorPathNotFound;
    dirs.push_back(r->lastHost);
  }
  State().cwd = dirs;
  return 0;
}

int MakeDirectory(const char* name) {
  std::optional<Resolved> r = Resolve(name);
  if (!r || r->last.empty()) return kErrorPathNotFound;
  fs::path path = HostDir(r->dirs) / r->lastHost;
  std::error_code error;
  if (fs::exists(path, error)) return kErrorAccessDenied;
  return fs::create_directory(path, error) ? 0 : kErrorAccessDenied;
}

std::string GetCurrentDirectory() {
  std::string text = kDosRootName;
  for (const auto& element : State().cwd) {
    text += '\\';
    text += UpCase(element);
  }
  return text;
}

int FindFirst(const char* pattern, uint8_t attr, SearchRec& rec) {
  rec = SearchRec();
  std::optional<Resolved> r = Resolve(pattern, true);
  if (!r) return kErrorPathNotFound;
  fs::path dir = HostDir(r->dirs);
  std::error_code error;
  if (!fs::is_directory(dir, error)) return kErrorPathNotFound;
  std::string wanted = r->last.empty() ? "*.*" : r->last;
  // Volume labels do not exist here; a search for one alone finds nothing.
  if (attr == kAttrVolume) return kErrorNoMoreFiles;

  // Each DOS name once, as the host entry a lookup of that (upper-case) name finds.
  std::map<std::string, std::vector<std::string>> byDosName;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    std::string hostName = entry.path().filename().string();
    if (IsDosVisible(hostName)) byDosName[UpCase(hostName)].push_back(hostName);
  }
  std::vector<std::string> names;
  if (!r->dirs.empty()) names = {".", ".."};  // C:\VARO itself shows no way up
  for (auto& [dosName, candidates] : byDosName)
    names.push_back(ChooseHostName(candidates, dosName));
  for (const auto& hostName : names)
    if (WildcardMatch(wanted, UpCase(hostName))) rec.pending.push_back(hostName);
  rec.hostDir = dir.string();
  rec.wantedAttr = attr;
  return NextMatch(rec, attr);
}

int FindNext(SearchRec& rec) {
  return NextMatch(rec, rec.wantedAttr);
}

uint16_t DosVersion() {
  return 6 | (22 << 8);
}  // 6.22

void SetCommandLine(const std::vector<std::string>& parameters) {
  State().parameters = parameters;
}

int ParamCount() {
  return static_cast<int>(State().parameters.size());
}

std::string ParamStr(int index) {
  if (index == 0) return std::string(kDosRootName) + "\\VARO.EXE";
  const auto& p = State().parameters;
  return index > 0 && index <= static_cast<int>(p.size()) ? p[index - 1] : std::string();
}

void Terminate(int exitCode) {
  ResetDos();
  std::fflush(stdout);
  std::exit(exitCode);
}

void ResetDos() {
  DosState& s = State();
  for (auto& [handle, open] : s.files) Finish(open);
  s.files.clear();
  s.cwd.clear();
}

void InjectFault(Fault fault, int skip, int times) {
  Faults() = FaultPlan{fault, skip, times, Faults().injected};
}

void ClearFaults() {
  Faults() = FaultPlan{};
}

int FaultsInjected() {
  return Faults().injected;
}

std::string UpCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace dos
