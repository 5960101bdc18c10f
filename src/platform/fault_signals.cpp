#include "platform/fault_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/dos.h"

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

constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kNameCharacterCount = sizeof kNameCharacters - 1;
constexpr size_t kUniqueTail = 6;  // the characters after ".varo-"
// Other names tried when a file (a planted one, or one a killed handler left) holds the first.
constexpr int kNameAttempts = 64;

// The next name of the unique tail: its last character counts up through kNameCharacters.
void NextName(char* tail) {
  for (size_t i = kUniqueTail; i-- > 0;) {
    const char* at =
        static_cast<const char*>(std::memchr(kNameCharacters, tail[i], kNameCharacterCount));
    const size_t next = at == nullptr ? 0 : static_cast<size_t>(at - kNameCharacters) + 1;
    tail[i] = kNameCharacters[next % kNameCharacterCount];
    if (next < kNameCharacterCount) return;
  }
}

// A new file under `temporary` or the next free name after it, made by this call: a name that
// is taken, by a link above all, is never opened (O_EXCL, O_NOFOLLOW), so nothing outside is
// written and no link takes the file's name. -1 when none could be made.
int CreateTemporary(char* temporary) {
  char* tail = temporary + std::strlen(temporary) - kUniqueTail;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    NextName(tail);
  }
  return -1;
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
  // The name every save's temporary has, so the next start removes one a kill left; its tail
  // drawn now, so that nobody can know it in advance.
  std::string temporary = dos::TemporaryPattern(hostPath);
  std::random_device random;
  for (size_t i = temporary.size() - kUniqueTail; i < temporary.size(); ++i)
    temporary[i] = kNameCharacters[random() % kNameCharacterCount];
  if (hostPath.size() >= sizeof file.path || temporary.size() >= sizeof file.temporary)
    return false;
  std::memcpy(file.path, hostPath.c_str(), hostPath.size() + 1);
  std::memcpy(file.temporary, temporary.c_str(), temporary.size() + 1);
  return true;
}

bool WriteFaultFile(const FaultFile& file, const void* data, size_t count) {
  if (file.path[0] == '\0') return false;
  // The name may move on from the prepared one; the handler's stack has room for the copy.
  char temporary[sizeof file.temporary];
  std::memcpy(temporary, file.temporary, sizeof temporary);
  const int fd = CreateTemporary(temporary);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, static_cast<const char*>(data), count) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary, file.path) == 0;
  if (!ok) unlink(temporary);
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
