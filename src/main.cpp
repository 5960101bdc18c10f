// varo: builds the emulated PC and its bench from the options, then runs the program in it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "hardware/analog/audio_analog.h"
#include "impedance/impedance_modes.h"
#include "machine/operator_action.h"
#include "modules/help/help_topic.h"
#include "modules/printing.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "program_directory.h"
#include "shell/main_menu.h"
#include "shell/setup.h"
#include "shell/startup.h"
#include "sound_card_hooks.h"
#include "toolkit/window_drawing.h"

namespace {

constexpr const char* kUsage =
    "usage: varo [--headless] [--script FILE] [--scale N] [--hardware-speed paced|fast] [--mute]\n"
    "            [--bench FILE|WORDS] [--workspace DIR] [--memory BYTES] [--open-help TOPIC]\n"
    "            [--print-at-menu] [--list-audio] [--help]\n"
    "            [KIND [JOB [FILE]]]\n";

constexpr const char* kOptionHelp =
    "\n"
    "  --headless          no window; with no --script the start-up notices are answered\n"
    "                      with Enter, the main menu comes up and the program waits for\n"
    "                      SIGINT, SIGTERM or SIGHUP, which end it through its exit routine\n"
    "  --script FILE       keys, mouse, waits and screenshots to drive the program with\n"
    "  --scale N           window pixels per screen pixel, 1 to 8 (default 2)\n"
    "  --hardware-speed paced|fast\n"
    "                      hardware waits take their real time or none (default fast)\n"
    "  --mute              no sound from the speaker in the window\n"
    "  --bench FILE|WORDS  the bench file, or its settings as key=value words; without it\n"
    "                      bench.ini in the program directory, if there is one\n"
    "  --workspace DIR     the program directory, which holds VARO.EXE (default: here;\n"
    "                      an installed varo started elsewhere uses $XDG_DATA_HOME/varo,\n"
    "                      which it prepares on its first start)\n"
    "  --memory BYTES      the memory the program finds free at start (up to 983040)\n"
    "  --open-help TOPIC   a help page over the main menu once it is up (for tests and\n"
    "                      demos of the pages no screen of this system opens yet)\n"
    "  --print-at-menu     prints the main menu once it is up, on the setup's printer\n"
    "  --list-audio        the audio devices a bench with analog=audio can name, then end\n"
    "  --help              this text\n"
    "  KIND [JOB [FILE]]   the program's own parameters: start a measurement at once\n";

// The options of this start-up code that take a value; the platform takes the others.
const std::vector<std::string> kValuedOptions = {"bench", "open-help"};

int Fail(const std::string& message) {
  std::fprintf(stderr, "varo: %s\n", message.c_str());
  return 2;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "varo: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Headless without a script nobody is at the keyboard: the start-up notices (the about box,
// those of a missing board) get the Enter an operator would give them, then the run waits,
// without using the processor, until it is told to end.
namespace unattended {

// Start-up shows at most a few notices; a screen that still waits after this many Enters is
// not going to be answered by more.
constexpr int kMaxAcknowledgements = 8;
int Acknowledgements = 0;

void Hold(const char* where) {
  std::fprintf(stderr,
               "varo: headless without a script: %s; SIGINT, SIGTERM or SIGHUP ends the program\n",
               where);
  std::fflush(stderr);
  platform::SetScriptStep([] { platform::WaitForQuitSignal(); });
}

void Acknowledge() {
  if (platform::PendingInputEvents() != 0 || platform::BiosPeekKey(nullptr)) return;
  if (Acknowledgements == kMaxAcknowledgements) {
    Hold("start-up still waits for the operator");
    return;
  }
  ++Acknowledgements;
  platform::InputEvent enter;
  enter.keyWord = platform::kKeyEnter;
  platform::PostInputEvent(enter);
}

void MenuReady() {
  // Only our own Enters can be in the ring; none of them is meant for the menu.
  while (platform::BiosPopKey(nullptr)) {
  }
  Hold("the main menu is up");
}

void Start() {
  platform::SetScriptStep(Acknowledge);
  MenuReadyHook = MenuReady;
}

}  // namespace unattended

int ListAudio() {
  std::vector<hardware::AudioDevice> devices;
  uint32_t rate = 0;
  std::string error;
  if (!hardware::ListAudioDevices(devices, rate, error)) return Fail(error);
  std::printf("audio devices at %u Hz (board.device=NAME):\n", rate);
  for (const hardware::AudioDevice& d : devices)
    std::printf("  %-24s %d playback, %d capture\n", d.name.c_str(), d.playbackPorts,
                d.capturePorts);
  return 0;
}

// What --open-help and --print-at-menu ask for once the menu is up.
std::string HelpAtMenu;
bool PrintAtMenu = false;

void AtMenu() {
  if (!HelpAtMenu.empty()) HelpTopic(HelpAtMenu.c_str());
  if (PrintAtMenu) {
    PrintScreen(0, 0, gfx::kMaxX, gfx::kMaxY, toolkit::FaceColour, 0, "Printed from the main menu",
                "MENU", "");
    if (Setup.FormFeed) PrintFollowUp();
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::PlatformOptions options;
  std::string error;
  if (!platform::ParsePlatformOptions(argc, argv, options, &error, kValuedOptions))
    return UsageError(error);

  if (options.other.contains("help")) {
    std::printf("%s%s", kUsage, kOptionHelp);
    return 0;
  }
  if (options.other.contains("list-audio")) return ListAudio();
  std::string benchOption;
  for (const auto& [name, value] : options.other) {
    if (name == "bench")
      benchOption = value;
    else if (name == "open-help")
      HelpAtMenu = value;
    else if (name == "print-at-menu")
      PrintAtMenu = true;
    else
      return UsageError("unknown option --" + name);
  }

  if (!options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return Fail("no display to open a window on; run with --headless (and --script FILE)");
  if (options.programRoot.empty()) {
    std::optional<std::filesystem::path> own;
    if (!startup::ChooseProgramDirectory(own, &error)) return Fail(error);
    if (own) options.programRoot = own->string();
  }
  if (!platform::StartPlatform(options, &error)) return Fail(error);
  // A script's "report" lines tell a long run watching from outside how many sweeps are done.
  platform::SetScriptReport([] { return "sweeps " + std::to_string(ImpedanceSweepsDone); });
  if (options.headless && options.script.empty())
    unattended::Start();
  else if (!HelpAtMenu.empty() || PrintAtMenu)
    MenuReadyHook = AtMenu;

  const std::filesystem::path root = dos::ProgramRoot();
  bench::BenchConfig config;
  std::vector<std::string> problems;
  if (!benchOption.empty()) {
    problems = bench::ApplyBenchOption(benchOption, config);
  } else if (std::filesystem::exists(root / bench::kDefaultBenchFileName)) {
    problems = bench::LoadBenchFile((root / bench::kDefaultBenchFileName).string(), config);
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo: %s\n", p.c_str());
    return 2;
  }
  // A sound card in place of the bench: opened before anything is built, so that a missing
  // server or device ends the start with its reason.
  static std::unique_ptr<hardware::ExternalAnalog> card;
  if (config.machine.audioAnalog) {
    card = hardware::OpenAudioAnalog(config.machine.audioDevice, error);
    if (!card)
      return Fail(error +
                  "; not started. Start the audio server and name a device that --list-audio "
                  "shows (device=NAME), or measure on the emulated bench with analog=bench");
  }
  // Lives until the program ends through its exit routine, which does not return here.
  static bench::Bench bench(config);
  if (card) {
    if (hardware::MeasurementBoard* board = bench.Machine().Board())
      board->SetExternalAnalog(card.get());
    ConnectSoundCard(card.get());
    // On a card the operator does by hand what the program asks for.
    machine::SetOperatorActionHandler(nullptr);
  } else {
    machine::DescribeBench(bench.Description());
  }

  RunProgram();
}
