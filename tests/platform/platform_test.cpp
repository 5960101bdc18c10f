// The platform's start: the "--" options it takes before the program sees its command line,
// and what the start sets from them (display, pacing, script, program directory, heap).
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/memory.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "scratch_dir.h"

namespace platform {
namespace {

TEST(PlatformOptions, DoubleDashOptionsAreTakenAndTheRestIsTheProgramsCommandLine) {
  // Both spellings of a value are mixed with plain parameters here. The count passed to the parser
  // below is written by hand and must match this array.
  const char* argv[] = {"varo",  "--headless",  "IMP",     "--script=demo.txt",
                        "JOB1",  "--scale",     "3",       "--hardware-speed",
                        "paced", "--bench=box", "--board", "FILE1"};
  PlatformOptions options;
  std::string error;
  // The last argument names the caller's options that take a value. "bench" is listed and "board"
  // is not, so FILE1 after --board stays a parameter.
  ASSERT_TRUE(ParsePlatformOptions(12, argv, options, &error, {"bench"})) << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.script, "demo.txt");
  EXPECT_EQ(options.scale, 3);
  EXPECT_EQ(options.hardwareMode, machine::ClockMode::Paced);
  EXPECT_EQ(options.other.at("bench"), "box");
  // An option without a value is still recorded, with empty text, so its presence shows in the key
  // and not in the value.
  EXPECT_EQ(options.other.at("board"), "");
  // The program name in argv[0] is not among the parameters, and the rest keep their order.
  EXPECT_EQ(options.parameters, (std::vector<std::string>{"IMP", "JOB1", "FILE1"}));

  struct Bad {
    std::vector<const char*> argv;
    // The whole message is compared, including the rejected value as it was typed. 983041 is one
    // above the limit, and 64k shows that digits followed by other text are refused, not cut to
    // 64.
    const char* message;
  } bad[] = {
      {{"varo", "--scale", "9"}, "--scale takes 1 to 8, not 9"},
      {{"varo", "--scale=x"}, "--scale takes 1 to 8, not x"},
      {{"varo", "--hardware-speed", "slow"}, "--hardware-speed takes paced or fast, not slow"},
      {{"varo", "--script"}, "--script needs a value"},
      {{"varo", "--memory", "0"}, "--memory takes a number of bytes up to 983040, not 0"},
      {{"varo", "--memory=983041"}, "--memory takes a number of bytes up to 983040, not 983041"},
      {{"varo", "--memory", "-5"}, "--memory takes a number of bytes up to 983040, not -5"},
      {{"varo", "--memory", "64k"}, "--memory takes a number of bytes up to 983040, not 64k"},
      {{"varo", "--workspace="}, "--workspace needs a directory"},
  };
  for (const Bad& b : bad) {
    // `options` still holds the values of the good parse above, so only the result and the message
    // are checked. Each failure has to write its own message, since `error` is reused too.
    EXPECT_FALSE(
        ParsePlatformOptions(static_cast<int>(b.argv.size()), b.argv.data(), options, &error));
    EXPECT_EQ(error, b.message);
  }
}

// The platform's own valued options land in their fields, the caller's in `other`; both read
// their value after "=" or from the next argument.
TEST(PlatformOptions, OptionsWithAValueTakeItAfterTheSignOrAsTheNextArgument) {
  struct Case {
    const char* name;
    const char* value;
    // Reads the field back as text, so that one comparison serves every row; the heap size 300000
    // comes back as "300000".
    std::function<std::string(const PlatformOptions&)> taken;
  } cases[] = {
      {"bench", "rig.ini", [](const PlatformOptions& o) { return o.other.at("bench"); }},
      {"workspace", "/tmp/w", [](const PlatformOptions& o) { return o.programRoot; }},
      {"memory", "300000", [](const PlatformOptions& o) { return std::to_string(o.heapBytes); }},
      {"script", "s.txt", [](const PlatformOptions& o) { return o.script; }},
  };
  for (const Case& c : cases) {
    // `forms` keeps bare pointers into these two strings, so they must outlive it.
    const std::string option = std::string("--") + c.name;
    const std::string joined = option + "=" + c.value;
    // JOB1 follows the value in both forms: a parser that took one argument too many would swallow
    // it, and one that took too few would leave the value among the parameters.
    const std::vector<std::vector<const char*>> forms = {{"varo", option.c_str(), c.value, "JOB1"},
                                                         {"varo", joined.c_str(), "JOB1"}};
    for (const std::vector<const char*>& argv : forms) {
      // Fresh options for each form, or a value left by the first form could make the second pass.
      PlatformOptions options;
      std::string error;
      ASSERT_TRUE(ParsePlatformOptions(static_cast<int>(argv.size()), argv.data(), options, &error,
                                       {"bench"}))
          << error;
      EXPECT_EQ(c.taken(options), c.value) << argv[1];
      EXPECT_EQ(options.parameters, (std::vector<std::string>{"JOB1"})) << argv[1];
    }
    // With nothing after it, the option has no next argument to take and the parse must fail, for
    // example with "--bench needs a value".
    const char* alone[] = {"varo", option.c_str()};
    PlatformOptions options;
    std::string error;
    EXPECT_FALSE(ParsePlatformOptions(2, alone, options, &error, {"bench"}));
    EXPECT_EQ(error, option + " needs a value");
  }
  // An option of the caller's that it did not name as valued takes no value: the next argument
  // stays a parameter.
  const char* argv[] = {"varo", "--bench", "rig.ini"};
  PlatformOptions options;
  // The error pointer and the list of valued names can both be left out.
  ASSERT_TRUE(ParsePlatformOptions(3, argv, options));
  EXPECT_EQ(options.other.at("bench"), "");
  EXPECT_EQ(options.parameters, (std::vector<std::string>{"rig.ini"}));
}

TEST(PlatformOptions, HeadlessStartRunsFastWithTheScriptAndParameters) {
  const test_support::ScratchDir scratch;
  std::string script = scratch.File("varo_start_script.txt");
  std::FILE* file = std::fopen(script.c_str(), "w");
  std::fputs("key F1\n", file);
  // Closing flushes the line to disk, which must happen before the start reads the script.
  std::fclose(file);
  PlatformOptions options;
  options.headless = true;
  options.script = script;
  options.parameters = {"IMP"};
  std::string error;
  ASSERT_TRUE(StartPlatform(options, &error)) << error;
  EXPECT_FALSE(DisplayIsWindow());
  EXPECT_EQ(machine::TheClock().UiMode(), machine::ClockMode::Fast);
  // ParamStr counts from 1, so it gives element 0 of `parameters`.
  EXPECT_EQ(dos::ParamStr(1), "IMP");
  // The F1 comes from the script file, which shows that the start itself loaded it.
  EXPECT_EQ(BiosReadKey(), 0x3B00);
  // Only the script path changes, so the refusal can come from nothing else in the options.
  options.script = script + ".missing";
  EXPECT_FALSE(StartPlatform(options, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// The program directory and the heap come from the options and are set once, by the start.
TEST(PlatformOptions, StartSetsTheProgramDirectoryAndTheHeap) {
  const test_support::ScratchDir scratch;
  const std::filesystem::path workspace = scratch.File("varo_workspace");
  // The directory has to exist before the start, which refuses a missing one, as the end of this
  // test shows.
  std::filesystem::create_directories(workspace);
  PlatformOptions options;
  options.headless = true;
  options.programRoot = workspace.string();
  options.heapBytes = 300000;
  std::string error;
  ASSERT_TRUE(StartPlatform(options, &error)) << error;
  // Both sides are resolved paths, so a symbolic link on the way to the scratch directory makes no
  // difference.
  EXPECT_EQ(std::filesystem::path(dos::ProgramRoot()),
            std::filesystem::weakly_canonical(workspace));
  // Right after the start nothing has been allocated, so the free bytes are the whole heap.
  EXPECT_EQ(machine::TheMemory().FreeBytes(), 300000u);
  // A bare file name must land in the workspace: the directory is used for file access and not
  // just reported.
  ASSERT_TRUE(dos::WriteFile("VARO.STP", "x", 1));
  EXPECT_TRUE(std::filesystem::exists(workspace / "VARO.STP"));

  // Without them: the current directory and the default heap.
  options.programRoot.clear();
  // Zero means that no size was given. It cannot be mistaken for a request, because the parser
  // refuses --memory 0.
  options.heapBytes = 0;
  ASSERT_TRUE(StartPlatform(options, &error)) << error;
  EXPECT_EQ(std::filesystem::path(dos::ProgramRoot()),
            std::filesystem::weakly_canonical(std::filesystem::current_path()));
  // The second start replaces the heap of the first; otherwise 300000 would still be free here.
  // The expected size is read from the default configuration, so a changed default needs no edit
  // here.
  EXPECT_EQ(machine::TheMemory().FreeBytes(), PlatformConfig().heapBytes);

  // This subdirectory is never created. The message repeats the path as it was given in the
  // options.
  options.programRoot = (workspace / "missing").string();
  EXPECT_FALSE(StartPlatform(options, &error));
  EXPECT_EQ(error, "the program directory " + options.programRoot + " does not exist");
}

}  // namespace
}  // namespace platform
