#pragma once
// The workspace of a whole-program session: a folder of its own per test with the program in it
// as VARO.EXE, the folder the program takes for its program directory. It is removed after a
// passing test and kept after a failing one (or with VARO_E2E_KEEP set) for its screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace e2e {

class SessionWorkspace : public ::testing::Test {
 protected:
  // The prefix names the folder in the temporary directory, with the process and the test.
  explicit SessionWorkspace(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + "-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(VARO_BINARY, dir_ / "VARO.EXE");
  }
  void TearDown() override {
    if (!HasFailure() && std::getenv("VARO_E2E_KEEP") == nullptr) std::filesystem::remove_all(dir_);
  }

  // A shell command in the workspace, stopped after two minutes; what it prints (both streams,
  // unless the command sends them elsewhere itself) is added to output_. Returns its exit code,
  // -1 where it did not exit.
  int Shell(const std::string& command) {
    const std::string line = "cd '" + dir_.string() + "' && { timeout 120 " + command + "; } 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output_ += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The program headless on a script; output_ holds what this run printed.
  int Run(const std::string& script, const std::string& options = "") {
    std::ofstream(dir_ / "session.txt") << script;
    output_.clear();
    return Shell("./VARO.EXE --headless --script session.txt " + options);
  }

  // A file of the workspace, whole; empty where it is missing.
  std::string Bytes(const std::filesystem::path& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::string output_;

 private:
  std::string prefix_;
};

}  // namespace e2e
