#pragma once
// What is left to do when the program crashes (a bad pointer, a division by zero, an abort):
// write its last files with plain system calls, which is all a signal handler may safely do,
// then let the signal end the process as it would have.
#include <climits>
#include <cstddef>
#include <string>

namespace platform {

// A file the fault handler writes, named in advance: nothing may be looked up or allocated
// once the program is crashing.
struct FaultFile {
  char path[PATH_MAX] = {};
  // Beside it and hidden from DOS, renamed over it when whole: a save's temporary name with a
  // tail drawn at random, or the next free one when that is taken.
  char temporary[PATH_MAX] = {};
};
// False when the path is too long to keep.
bool PrepareFaultFile(const std::string& hostPath, FaultFile& file);
// The bytes into the file, replacing it only when all were written. Safe in a signal handler.
bool WriteFaultFile(const FaultFile& file, const void* data, size_t count);

// SIGSEGV, SIGBUS, SIGFPE and SIGABRT: `writer` runs once, with the signal's number, on a stack
// of its own (a stack overflow is a fault too); then the signal takes its default course.
using FaultWriter = void (*)(int signal);
void InstallFaultHandler(FaultWriter writer);

// A decimal number into `out` without the C library's formatting (not safe in a handler);
// returns the characters written. `out` needs room for 21.
size_t FormatDecimal(long long value, char* out);

}  // namespace platform
