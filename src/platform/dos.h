#pragma once
// Files by DOS name: backslashes, case-insensitive lookup, 8.3 names, relative to a current
// directory inside the program's directory tree on the host. A name that would leave that tree
// is refused.
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// The host directory that is the program directory ("C:\VARO" to the program).
void SetProgramRoot(const std::string& hostPath);
std::string ProgramRoot();

// Removes, in the whole program directory tree, the hidden temporaries of saves that a killed
// program left (a save that is running holds its own and keeps it); the number removed. The
// next save of a file removes its own left temporaries as well.
int RemoveLeftTemporaries();

// Failed writes. What the operator asked for (a save, an export, a log row, a print) tells of its
// failure, with a notice in the window, or where no window is (varo-lab, the exit after the
// window closed, a script) with a message, and from varo-lab with a non-zero exit; it is never
// shown as done (no file name on the status line, no saved name in a result). What the program
// keeps for itself (scratch curves, the display state, the diagnostics, the line's counter) may
// fail without a word, and the call says so where it is made (a comment, a result cast to void).
//
// Write creates or replaces the file, atomically: the bytes go to a hidden temporary file beside
// it, which takes the name at Close (or at Terminate). Until then the old file stays as it was,
// and it also stays when a write failed. ReadWrite changes a file in place.
enum class OpenMode { Read, Write, ReadWrite };
int Open(const char* name, OpenMode mode);           // handle >= 0, or -1
int Read(int handle, void* buffer, uint32_t count);  // bytes read, -1 on error
int Write(int handle, const void* buffer, uint32_t count);
bool Seek(int handle, uint32_t position);
// The size, or -1 when the handle is not open or the host file is larger than a DOS file can
// be (2 GiB - 1): a size that does not fit is never passed on cut to 32 bits.
int32_t FileSize(int handle);
// False when what was written through the handle did not all reach the disk (a file opened
// for Write then keeps its old contents) or the handle was not open.
bool Close(int handle);

// The most ReadFile takes unless its caller says less: far more than any file the program
// reads, far less than would strain the host's memory.
constexpr uint64_t kReadFileLimit = uint64_t{64} << 20;
// The whole file; false, with `contents` empty, when it cannot be read or is larger than
// `limit` bytes (refused by its size, before a byte of it is read).
bool ReadFile(const char* name, std::vector<uint8_t>& contents, uint64_t limit = kReadFileLimit);
// The whole file at once, atomically (as OpenMode::Write); false, with the old file kept, when
// it could not be written.
bool WriteFile(const char* name, const void* data, uint32_t count);
// The same by a host path, for the command-line tools, whose users name their files as on any
// host (absolute or relative, any case and length).
bool WriteHostFile(const std::string& hostPath, const void* data, size_t count);
// The hidden temporary a whole-file write of `hostPath` goes through, beside it: its name with
// "." before and ".varo-XXXXXX" after, the X to be made six letters or digits that no other
// file there has (as mkstemp makes them). RemoveLeftTemporaries knows such files by that name.
std::string TemporaryPattern(const std::string& hostPath);
bool FileExists(const char* name);
bool DeleteFile(const char* name);
// Cuts a closed file back to `size` bytes (what an append that failed halfway left after them).
bool TruncateFile(const char* name, uint32_t size);

// The whole-file lock of DOS's file sharing, held across the host's processes: Lock opens `name`
// (creating it when need be) and locks it, waiting while another holds it; the lock for Unlock, or
// -1 when the file cannot be opened. A process that ends loses its locks, killed or not.
int Lock(const char* name);
void Unlock(int lock);

// Directories; results 0 ok, else a DOS error code (3 path not found, 5 access denied).
int ChangeDirectory(const char* name);
int MakeDirectory(const char* name);
std::string GetCurrentDirectory();  // "C:\VARO\DATA\JOB1" style

// Directory search with wildcards (* and ?) and attributes.
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrVolume = 0x08,
                  kAttrDirectory = 0x10, kAttrArchive = 0x20, kAttrAnyFile = 0x3F;
struct SearchRec {
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS date and time
  uint32_t size = 0;
  char name[13] = {};  // 8.3, upper case
  // search state
  std::vector<std::string> pending;
  std::string hostDir;
  uint8_t wantedAttr = 0;
};
int FindFirst(const char* pattern, uint8_t attr, SearchRec& rec);  // 0 ok, 18 no more files
int FindNext(SearchRec& rec);

uint16_t DosVersion();  // major in the low byte, minor in the high byte

// The host path a DOS name stands for (the file need not exist); false when the name is not a
// valid DOS name or would leave the program's tree.
bool HostPath(const char* name, std::string& hostPath);

// The program's parameters after the platform took its own "--" options; ParamStr(0) is the
// program's DOS path.
void SetCommandLine(const std::vector<std::string>& parameters);
int ParamCount();
std::string ParamStr(int index);

// Ends the program with an exit code, as DOS function 0x4C does: open files are closed first,
// so nothing written through a handle is lost.
[[noreturn]] void Terminate(int exitCode);

// Back to the root directory, all handles closed (for a fresh machine).
void ResetDos();

// For tests only: the next operations of a kind fail as a faulty disk makes them. `skip`
// operations of that kind pass first; then the fault strikes `times` times (-1: until cleared).
// WriteOpen: the folder refuses new files (read-only or full). ReadOpen: the file vanishes
// between a listing and its opening (it is removed from the host). WriteHalfway: a write stores
// half its bytes and fails (disk full). Rename: the finished file cannot take its name.
// ModifyOpen: a file refuses to be opened for ReadWrite, as a read-only one does.
enum class Fault { None, WriteOpen, ReadOpen, WriteHalfway, Rename, ModifyOpen };
void InjectFault(Fault fault, int skip = 0, int times = 1);
void ClearFaults();
int FaultsInjected();  // since the last ClearFaults

// One file or directory name as DOS takes it, no path: characters DOS allows in names, a base
// before an optional single point and extension; "." and ".." are no names. A longer base or
// extension is allowed (DOS cuts it).
bool IsPlainName(const std::string& name);

// Only a to z change, as DOS does with file names and the run time's UpCase with text; the
// accented letters of code page 437 stay as they are.
std::string UpCase(std::string text);

}  // namespace dos
