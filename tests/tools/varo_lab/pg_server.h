#pragma once
// A PostgreSQL server of the test's own: a temporary cluster (Debian's initdb under
// /usr/lib/postgresql/*/bin) that listens on a Unix socket in a scratch folder only, started
// with pg_ctl and stopped again when the test ends. As root the server runs as `nobody`, since
// PostgreSQL refuses to run as root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_dir.h"

namespace pg_test {

class PostgresServer {
 public:
  PostgresServer() {
    bin_ = FindBin();
    if (bin_.empty()) {
      ADD_FAILURE() << "no PostgreSQL server under /usr/lib/postgresql (scripts/packages.txt)";
      return;
    }
    const std::string root = dir_.Path().string();
    if (geteuid() == 0) {
      std::filesystem::permissions(root, std::filesystem::perms::all);
      as_ = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    if (!Run(bin_ + "/initdb -D " + root + "/data -A trust -U varo --no-sync -E UTF8")) return;
    // No TCP port: the socket in the scratch folder is the server's only door; no fsync, the
    // cluster is thrown away.
    started_ = Run(bin_ + "/pg_ctl -D " + root + "/data -l " + root + "/server.log -w -o \"-k " +
                   root + " -c listen_addresses= -F\" start");
    if (!started_) ADD_FAILURE() << "the PostgreSQL server did not start: " << root;
  }
  ~PostgresServer() {
    if (started_) Run(bin_ + "/pg_ctl -D " + dir_.Path().string() + "/data -m immediate -w stop");
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Started() const { return started_; }
  std::string SocketFolder() const { return dir_.Path().string(); }
  // A libpq connection string to the server's own database.
  std::string Connection() const {
    return "host=" + dir_.Path().string() + " dbname=postgres user=varo";
  }

 private:
  static std::string FindBin() {
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
      if (std::filesystem::exists(e.path() / "bin" / "pg_ctl")) return (e.path() / "bin").string();
    return "";
  }
  bool Run(const std::string& command) const {
    const std::string line = as_ + command + " > " + dir_.File("setup.log") + " 2>&1";
    const bool ok = std::system(line.c_str()) == 0;
    if (!ok) ADD_FAILURE() << command << " failed; see " << dir_.File("setup.log");
    return ok;
  }
  test_support::ScratchDir dir_;
  std::string bin_, as_;
  bool started_ = false;
};

}  // namespace pg_test
