#include "platform/fault_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

FaultWriter Writer = nullptr;
volatile sig_atomic_t Handling = 0;
// A size of its own: SIGSTKSZ is not a compile-time constant in current C libraries.
constexpr size_t kAlternateStackBytes = 64 * 1024;
alignas(16) char AlternateStack[kAlternateStackBytes];

void OnFault(int signal) {
  // A second fault while writing (the files themselves hit a bad pointer) ends it there.
  if (!Handling) {
    Handling = 1;
    if (Writer != nullptr) Writer(signal);
  }
  // SA_RESETHAND put the default action back; the signal now ends the process as it would have
  // without us, core dump included.
  raise(signal);
}

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, data, count);
    if (put < 0) return false;
    data += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

bool PrepareFaultFile(const std::string& hostPath, FaultFile& file) {
  const std::filesystem::path path(hostPath);
  // Built by appends: GCC 12's Release build takes "." + name for an overlapping copy.
  std::string hidden = ".";
  hidden += path.filename().string();
  hidden += ".fault";
  const std::string temporary = (path.parent_path() / hidden).string();
  if (hostPath.size() >= sizeof file.path || temporary.size() >= sizeof file.temporary)
    return false;
  std::memcpy(file.path, hostPath.c_str(), hostPath.size() + 1);
  std::memcpy(file.temporary, temporary.c_str(), temporary.size() + 1);
  return true;
}

bool WriteFaultFile(const FaultFile& file, const void* data, size_t count) {
  if (file.path[0] == '\0') return false;
  const int fd = open(file.temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, static_cast<const char*>(data), count) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(file.temporary, file.path) == 0;
  if (!ok) unlink(file.temporary);
  return ok;
}

void InstallFaultHandler(FaultWriter writer) {
  Writer = writer;
  stack_t stack = {};
  stack.ss_sp = AlternateStack;
  stack.ss_size = sizeof AlternateStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_handler = OnFault;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
}

size_t FormatDecimal(long long value, char* out) {
  char digits[20];
  size_t n = 0;
  // Negated digit by digit, so the most negative value needs no special case.
  const bool negative = value < 0;
  do {
    const int digit = static_cast<int>(value % 10);
    digits[n++] = static_cast<char>('0' + (negative ? -digit : digit));
    value /= 10;
  } while (value != 0);
  size_t length = 0;
  if (negative) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

}  // namespace platform
