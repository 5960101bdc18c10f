#pragma once
// The host's print queue, which stands in for the printer port the program was made for: CUPS's
// lp on the PATH and a default destination (LPDEST or PRINTER, else what lpstat -d names).
// Programs are run with an argument vector, never through a shell.
#include <string>

namespace platform {

struct PrintQueue {
  bool present = false;
  std::string destination;
};
// Looks again each time: the PATH and the queue's setup may change while the program runs.
PrintQueue FindPrintQueue();

// Hands a file to the queue as one job; false when lp could not be run, failed or took more
// than a few seconds (it is then stopped).
bool SubmitPrintJob(const PrintQueue& queue, const std::string& hostPath, const std::string& title);

}  // namespace platform
