#include "shell/startup.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/dma.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "dialogs/switch_box.h"
#include "dsp/complex.h"
#include "dsp/numeric.h"
#include "machine/memory.h"
#include "measurements/qc_further_tests.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/fault_signals.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/text_screen.h"
#include "shell/launch.h"
#include "shell/main_menu.h"
#include "shell/palette.h"
#include "shell/setup.h"
#include "state/mic_calibration.h"
#include "toolkit/toolkit.h"

uint32_t StartFreeMemory = 0;
uint32_t HeapMark = 0;
char DiagnosticLines[kDiagnosticLineCount][kDiagnosticLineLength + 1] = {};
bool GraphicsOpen = false;

namespace {

// The exit code a fault nobody caught leaves in "varo.deb".
constexpr int kUncaughtFaultCode = 255;

std::terminate_handler PreviousExitRoutine = nullptr;
bool ExitInstalled = false;
bool Exiting = false;
bool ExitFilesWritten = false;

void SetLine(int line, const char* label, long long value) {
  std::snprintf(DiagnosticLines[line - 1], sizeof DiagnosticLines[0], "%s%lld", label, value);
}

void UncaughtFault() {
  ExitRoutine(kUncaughtFaultCode);
}

// The exit codes a crash leaves in "varo.deb", as the run time numbers those faults.
struct FaultCode {
  int signal;
  int code;
};
constexpr FaultCode kFaultCodes[] = {
    {SIGFPE, 200},   // division by zero
    {SIGSEGV, 216},  // general protection fault
    {SIGBUS, 216},
    {SIGABRT, kUncaughtFaultCode},
};

platform::FaultFile DiagnosticFaultFile;
platform::FaultFile SetupFaultFile;

void Append(char*& at, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(at, text, n);
  at += n;
}

// A crash leaves no room for the exit routine: the hardware stays as it is and the fault notice
// is not shown, but the diagnostics and the setup are written, as the exit routine would write
// them, with system calls alone.
void WriteFilesAfterFault(int signal) {
  if (ExitFilesWritten) return;
  ExitFilesWritten = true;
  int code = kUncaughtFaultCode;
  for (const FaultCode& f : kFaultCodes)
    if (f.signal == signal) code = f.code;

  static char text[kDiagnosticLineCount * (kDiagnosticLineLength + 2) + 64];
  char* at = text;
  char number[24];
  for (int line = 1; line <= kDiagnosticLineCount; ++line) {
    if (line == 6) {
      Append(at, "DOS VERSION: ");
      number[platform::FormatDecimal(dos::DosVersion(), number)] = '\0';
      Append(at, number);
    } else if (line == 7) {
      Append(at, "ERROR : ");
      number[platform::FormatDecimal(code, number)] = '\0';
      Append(at, number);
    } else if (line == 8) {
      Append(at, "VARO REL : ");
      Append(at, ReleaseText);
    } else {
      Append(at, DiagnosticLines[line - 1]);
    }
    Append(at, "\r\n");
  }
  // A fault handler may show nothing: a file that fails here is lost with the crash.
  static_cast<void>(
      platform::WriteFaultFile(DiagnosticFaultFile, text, static_cast<size_t>(at - text)));

  static SetupRecord saved;
  std::memcpy(&saved, &Setup, sizeof saved);
  saved.BoardBase = BoardBase();
  static_cast<void>(platform::WriteFaultFile(SetupFaultFile, &saved, sizeof saved));
}

// Named now, while the current directory is the program directory and nothing has failed.
void InstallFaultFiles() {
  std::string path;
  if (dos::HostPath(kDiagnosticFileName, path))
    platform::PrepareFaultFile(path, DiagnosticFaultFile);
  if (dos::HostPath(kSetupFileName, path)) platform::PrepareFaultFile(path, SetupFaultFile);
  platform::InstallFaultHandler(WriteFilesAfterFault);
}

void ShowAboutBox() {
  toolkit::ShowWindow(MainWindow);
  toolkit::MessageBox(toolkit::kBoxOk, "VARO", "Electro-acoustic measurement workstation",
                      ReleaseText, true, -1, -1);
}

}  // namespace

// A closed window ends the program from wherever it waits, as Exit would.
void QuitFromClosedWindow() {
  ExitRoutine(0);
}

bool MemoryIsEnough(uint32_t freeBytes) {
  return freeBytes >= kMinimumFreeMemory;
}

bool AllocateBuffersWithDiagnostics() {
  uint32_t freeWithPad = 0;
  if (!AllocateSampleBuffers(&freeWithPad)) return false;
  SetLine(2, "Memory Max : ", freeWithPad);
  SetLine(3, "Memory Use : ", machine::TheMemory().FreeBytes());
  SetLine(4, "PageRec : ", RecordPage);
  SetLine(5, "PagePlay : ", PlayPage);
  return true;
}

void WriteDiagnosticFile() {
  std::string text;
  for (const char* line : DiagnosticLines) {
    text += line;
    text += "\r\n";
  }
  // The program's own record of the run, for whoever looks into a fault: a disk that refuses it
  // goes without a word.
  static_cast<void>(
      dos::WriteFile(kDiagnosticFileName, text.data(), static_cast<uint32_t>(text.size())));
}

// The steps after the fault notice; they run once, whichever way the exit gets there.
static void FinishExitSteps() {
  if (ExitFilesWritten) return;
  ExitFilesWritten = true;
  if (GraphicsOpen) gfx::CloseGraph();
  GraphicsOpen = false;
  machine::TheMemory().Release(HeapMark);

  WriteDiagnosticFile();
  // The graphics are closed by now: the text screen is left to tell the operator.
  if (!SaveSetup())
    platform::TextScreenWriteLine(std::string(kSetupFileName) +
                                  " could not be written: the setup changes of this run are lost");
}

void RunExitSteps(int exitCode) {
  ExitFilesWritten = false;
  // The box is left on its impedance path, while the setup keeps the operator's last choice for
  // the next start.
  const uint8_t switchOutput = Setup.SwitchOutput;
  SelectSwitchImpedance();
  Setup.SwitchOutput = switchOutput;
  toolkit::SetIdleHook(nullptr);
  DmaMask(3);
  DmaSetMode(3, 0);
  DmaMask(1);
  DmaSetMode(1, 0);
  UnmaskTimerInterrupt();

  SetLine(6, "DOS VERSION: ", dos::DosVersion());
  SetLine(7, "ERROR : ", exitCode);
  std::snprintf(DiagnosticLines[7], sizeof DiagnosticLines[7], "VARO REL : %s", ReleaseText);

  // After the window was closed nobody is left to answer the notice.
  if (exitCode != 0 && GraphicsOpen && !platform::QuitRequested()) {
    toolkit::ShowPointer();
    WarnSoftwareFault();
  }
  FinishExitSteps();
}

void ExitRoutine(int exitCode) {
  if (!Exiting) {
    Exiting = true;
    RunExitSteps(exitCode);
  }
  // Re-entered while the fault notice waited (the window was closed under it): the files still
  // have to be written, or the diagnostics of the fault are lost.
  FinishExitSteps();
  if (ExitInstalled) std::set_terminate(PreviousExitRoutine);
  platform::CloseDisplay();
  dos::Terminate(0);
}

void StartBoardWithNotices() {
  WarnNoHardwareHook = WarnNoHardware;
  ShowOverloadHook = ShowOverload;
  InstallSineServices();
  InitialSampleRate = Setup.Acquisition.SampleRate;
  StartBoard(ModuleSettings[kStartupCaptureSettings].InputChannel);
  // Without a board the initialisation and the settling capture that StartBoard ends with do
  // nothing, so the notice may follow them.
  if (NoBoard) WarnNoBoard();
}

void RunProgram() {
  InitNumeric();
  ClearComplexResults();
  InitPortTable();
  InstallQcFurtherTests();

  ParseCommandLine();

  const int self = dos::Open("VARO.EXE", dos::OpenMode::Read);
  if (self < 0) {
    platform::TextScreenWriteLine("Wrong Path.....");
    platform::TextScreenWaitKey();
    dos::Terminate(0);
  }
  dos::Close(self);

  machine::Memory& memory = machine::TheMemory();
  StartFreeMemory = memory.FreeBytes();
  SetLine(1, "Memory Start : ", StartFreeMemory);
  HeapMark = memory.Mark();
  DisableNmi();
  // No check here: a heap too small for the buffers is also too small for the memory check.
  AllocateBuffersWithDiagnostics();
  PreviousExitRoutine = std::set_terminate(UncaughtFault);
  ExitInstalled = true;
  InstallFaultFiles();
  platform::SetQuitHandler(QuitFromClosedWindow);

  InitStartupDefaults();
  LoadMicCalibration();
  // After "lev.cal": the response was measured through those tables and is refused otherwise.
  LoadSineCalibration();

  gfx::InitGraph();
  GraphicsOpen = true;
  ApplyPalette(Setup.PaletteNumber);
  toolkit::MouseReset();

  if (!LaunchMode) ShowAboutBox();

  if (!MemoryIsEnough(StartFreeMemory)) {
    WarnLowMemory();
    ExitRoutine(0);
  }

  StartBoardWithNotices();

  RunMainLoop();
  ExitRoutine(0);
}
