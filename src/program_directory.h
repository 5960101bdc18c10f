#pragma once
// Where the program runs when it is installed: the program must be started from its own
// directory, which holds VARO.EXE, its setup, its calibration files and data\. An installed
// varo (…/bin/varo beside …/share/varo) started from anywhere else uses a directory of the
// user's own, made ready on the first start.
#include <filesystem>
#include <optional>
#include <string>

namespace startup {

// $XDG_DATA_HOME/varo, or ~/.local/share/varo; none without a home.
std::optional<std::filesystem::path> UserProgramDirectory();

// True when `executable` lies in the bin/ of an installation prefix with share/varo/.
bool IsInstalled(const std::filesystem::path& executable);

// True when `dir` holds VARO.EXE in any case of the letters.
bool IsProgramDirectory(const std::filesystem::path& dir);

// Makes `dir` a program directory: the directory, VARO.EXE (a copy of `executable`, so that
// the location check finds the program where it runs) and DATA\ with the default job's
// JOB1\. What is there already stays. False with a message when it cannot.
bool PrepareProgramDirectory(const std::filesystem::path& dir,
                             const std::filesystem::path& executable, std::string* error);

// The program directory for a start without --workspace: none when the current one will do
// (it is a program directory, or the program is not installed and so says "Wrong Path....."
// there), else the user's own, prepared. False with a message when that fails.
bool ChooseProgramDirectory(std::optional<std::filesystem::path>& chosen, std::string* error);

}  // namespace startup
