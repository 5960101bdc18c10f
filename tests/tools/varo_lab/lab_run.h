#pragma once
// varo-lab run as a user runs it, in a directory of its choosing: its exit status, standard output
// and standard error, the latter through a pipe or a file (never a terminal), or through a
// terminal of its own to see what a user at one sees.
#include <string>

struct LabRun {
  int status = -1;
  std::string out, err;
};

// In `directory` (its program directory), or where the test runs when empty.
LabRun RunLab(const std::string& arguments, const std::string& directory = "");

// The same with standard error on a pseudo-terminal (standard output still a pipe): err holds
// what the terminal showed.
LabRun RunLabOnTerminal(const std::string& arguments, const std::string& directory);
