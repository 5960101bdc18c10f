#pragma once
// Program start in its fixed order, and the single exit routine every termination after the
// memory step passes through.
#include <cstdint>

extern uint32_t StartFreeMemory;
extern uint32_t HeapMark;

constexpr int kDiagnosticLineCount = 11;
constexpr int kDiagnosticLineLength = 60;
extern char DiagnosticLines[kDiagnosticLineCount][kDiagnosticLineLength + 1];
constexpr const char* kDiagnosticFileName = "varo.deb";

constexpr uint32_t kMinimumFreeMemory = 260000;
// True when the memory measured at start is enough to run.
bool MemoryIsEnough(uint32_t freeBytes);

// The whole program: start-up, the main menu until the operator quits, the exit routine.
[[noreturn]] void RunProgram();

// Leaves the hardware safe, writes "varo.deb" and "varo.stp", then ends the program. Runs once;
// a second call (from a handler reached while exiting, e.g. the window closed under the fault
// notice) only finishes writing the files and ends.
[[noreturn]] void ExitRoutine(int exitCode);

// The steps of the exit routine before the program ends, for tests: everything but the end.
void RunExitSteps(int exitCode);
// A closed window ends the program through the exit routine; installed as the quit handler.
void QuitFromClosedWindow();
// Whether the graphics screen is open (the fault notice needs it).
extern bool GraphicsOpen;

// Detection, identification and initialisation of the board with the notices of a missing one,
// the driver's hooks installed first.
void StartBoardWithNotices();

// The sample buffers with the memory figures of diagnostic lines 2 to 5.
bool AllocateBuffersWithDiagnostics();

// The 11 lines, CR LF after each, as "varo.deb" holds them.
void WriteDiagnosticFile();
