// Preloaded (LD_PRELOAD) into the whole program by scripts/kill_program.py; never linked into it.
//   VARO_FIXED_TIME=SECONDS  time() answers SECONDS, so that files stamped with the date are
//                            the same in every run of one session
//   VARO_SAVE_LOG=DIR        every save point is listed in DIR/points, and the bytes of every
//                            finished save are kept as DIR/<n> ("<n> <path>" in DIR/index) the
//                            moment before they take their name
//   VARO_KILL_AT=N           the program kills itself with SIGKILL at its N-th save point
// Save points: a temporary made (mkstemp), each fwrite into a temporary, before its fsync,
// before and after its rename. Together they are every stage a save can be cut at.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <set>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

long KillAt() {
  static const long at = getenv("VARO_KILL_AT") ? atol(getenv("VARO_KILL_AT")) : 0;
  return at;
}

const char* LogDir() {
  static const char* dir = getenv("VARO_SAVE_LOG");
  return dir;
}

std::set<int>& Temporaries() {
  static std::set<int> fds;
  return fds;
}

long Points = 0;
long Saves = 0;

void Note(const char* what, const char* path) {
  if (LogDir()) {
    char name[4096];
    snprintf(name, sizeof name, "%s/points", LogDir());
    if (FILE* f = fopen(name, "a")) {
      fprintf(f, "%ld %s %s\n", Points + 1, what, path ? path : "");
      fclose(f);
    }
  }
  if (++Points == KillAt()) kill(getpid(), SIGKILL);
}

// The bytes of a finished temporary, copied aside whole before it takes its name.
void Keep(const char* from, const char* to) {
  char kept[4096], part[4096], index[4096];
  ++Saves;
  snprintf(kept, sizeof kept, "%s/%ld", LogDir(), Saves);
  snprintf(part, sizeof part, "%s/%ld.part", LogDir(), Saves);
  snprintf(index, sizeof index, "%s/index", LogDir());
  auto realRename = Next<int (*)(const char*, const char*)>("rename");
  FILE* in = fopen(from, "rb");
  FILE* out = fopen(part, "wb");
  if (in && out) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  }
  if (in) fclose(in);
  if (out) fclose(out);
  realRename(part, kept);
  if (FILE* f = fopen(index, "a")) {
    fprintf(f, "%ld %s\n", Saves, to);
    fclose(f);
  }
}

}  // namespace

extern "C" {

time_t time(time_t* out) {
  static const char* fixed = getenv("VARO_FIXED_TIME");
  time_t now;
  if (fixed) {
    now = static_cast<time_t>(atoll(fixed));
  } else {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now = ts.tv_sec;
  }
  if (out) *out = now;
  return now;
}

int mkstemp(char* pattern) {
  const int fd = Next<int (*)(char*)>("mkstemp")(pattern);
  if (fd >= 0) {
    Temporaries().insert(fd);
    Note("made", pattern);
  }
  return fd;
}

int mkstemp64(char* pattern) {
  const int fd = Next<int (*)(char*)>("mkstemp64")(pattern);
  if (fd >= 0) {
    Temporaries().insert(fd);
    Note("made", pattern);
  }
  return fd;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
  const size_t put =
      Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size, count, file);
  if (Temporaries().count(fileno(file))) Note("wrote", nullptr);
  return put;
}

int fsync(int fd) {
  if (Temporaries().count(fd)) {
    Temporaries().erase(fd);
    Note("fsync", nullptr);
  }
  return Next<int (*)(int)>("fsync")(fd);
}

int rename(const char* from, const char* to) {
  Note("rename", to);
  if (LogDir()) Keep(from, to);
  const int result = Next<int (*)(const char*, const char*)>("rename")(from, to);
  Note("renamed", to);
  return result;
}

}  // extern "C"
