// The layers of src/, kept by the build: the program reaches the emulated machine and the bench
// only through ports, memory and the clock, so no folder of the program may include them, and
// the layers below the program never reach up. Every #include line of src/ and every library the
// build links by name is an arrow from one folder to another; each rule names arrows that must
// not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kProgram = {"shell",     "state",   "toolkit", "board",       "dsp",
                                        "impedance", "dialogs", "modules", "measurements"};
const std::set<std::string> kDevices = {"hardware", "bench"};

std::set<std::string> Union(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Every folder of src/ that has a place in the layers.
const std::set<std::string>& Layers() {
  static const std::set<std::string> layers =
      Union(Union(kProgram, kDevices), {"machine", "platform"});
  return layers;
}

// One arrow: an #include line, or a library that links another.
struct Arrow {
  std::string from;   // the folder it leaves; "" for a file directly in src/
  std::string to;     // the folder it points at
  std::string where;  // "src/board/dma.cpp:4", or "varo_board"
  std::string what;   // the include line as written, or the library linked
  // For an include: the including file and the header, below src/ ("impedance/zma.cpp");
  // toFile is empty when the header is not found there.
  std::string fromFile;
  std::string toFile;
};

struct Rule {
  const char* name;
  std::set<std::string> from;
  std::set<std::string> to;  // the folders it forbids, or with `onlyTo` the only ones allowed
  bool onlyTo;
  const char* says;
};

const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {"ProgramStaysOffHardwareAndBench", kProgram, kDevices, false,
       "the program (shell, toolkit, board, dsp, impedance, dialogs, modules) never reaches "
       "hardware/ or bench/: it talks to them through ports, memory and the clock"},
      {"BoardStaysOffModules",
       {"board"},
       {"modules"},
       false,
       "board/ never reaches modules/: the modules stand on the board driver, not the other way"},
      {"HardwareAndBenchStayOffPlatformAndProgram", kDevices, Union(kProgram, {"platform"}), false,
       "hardware/ and bench/ never reach platform/ or the program: they stand on machine/ alone"},
      {"PlatformStaysOffHardwareAndBench",
       {"platform"},
       kDevices,
       false,
       "platform/ never reaches hardware/ or bench/: main hands it its devices through machine/"},
      {"PlatformStaysOffTheProgram",
       {"platform"},
       kProgram,
       false,
       "platform/ never reaches the program: the program stands on it, as on DOS and the BIOS"},
      // The program's floors, top down: shell, measurements, impedance, modules, dialogs, state,
      // then toolkit, board and dsp side by side.
      {"MeasurementsStayUnderTheShell",
       {"measurements"},
       {"shell"},
       false,
       "measurements/ never reaches shell/: the menu opens the measurements"},
      {"ImpedanceStaysUnderTheMeasurements",
       {"impedance"},
       {"measurements", "shell"},
       false,
       "impedance/ never reaches measurements/ or shell/: the screens stand on it"},
      {"ModulesStayUnderImpedanceAndMeasurements",
       {"modules"},
       {"impedance", "measurements", "shell"},
       false,
       "modules/ never reaches impedance/, measurements/ or shell/: it holds the services they "
       "call"},
      {"DialogsStayUnderTheModules",
       {"dialogs"},
       {"modules", "impedance", "measurements", "shell"},
       false,
       "dialogs/ never reaches modules/ or anything above: the common dialogs serve them all"},
      {"RunStateStaysUnderTheScreens",
       {"state"},
       {"shell", "dialogs", "modules", "impedance", "measurements", "toolkit"},
       false,
       "state/ (the setup record, the kind and the launch) is read by every screen and so "
       "reaches none of them"},
      {"MachineStandsOnNothing",
       {"machine"},
       {"machine"},
       true,
       "machine/ is the ground: it reaches nothing of ours outside machine/"},
  };
  return rules;
}

// Names the rule in test names and failures instead of its bytes.
void PrintTo(const Rule& rule, std::ostream* out) {
  *out << rule.name;
}

bool Breaks(const Rule& rule, const Arrow& arrow) {
  if (arrow.from == arrow.to || !rule.from.count(arrow.from)) return false;
  return rule.onlyTo ? !rule.to.count(arrow.to) : rule.to.count(arrow.to) > 0;
}

std::string FirstPart(const fs::path& path) {
  return path.begin()->string();
}

// The folder of src/ that `relative` (a path below src/) lies in; "" for src/ itself.
std::string FolderOf(const fs::path& relative) {
  return relative.has_parent_path() ? FirstPart(relative) : "";
}

// Where an included header lies below src/, as the compiler finds it: a quoted name next to the
// including file first, then on the src/ include path. A header that is not there (yet) is
// still placed by the folder its name starts with.
std::optional<std::string> TargetFolder(const fs::path& src, const fs::path& file,
                                        const std::string& name, bool quoted) {
  auto below = [&](const fs::path& path) -> std::optional<std::string> {
    fs::path relative = path.lexically_normal().lexically_relative(src);
    if (relative.empty() || FirstPart(relative) == "..") return std::nullopt;
    return FolderOf(relative);
  };
  std::vector<fs::path> places;
  if (quoted) places.push_back(file.parent_path() / name);
  places.push_back(src / name);
  for (const fs::path& place : places) {
    std::error_code error;
    if (fs::is_regular_file(place, error)) return below(place);
  }
  fs::path named = fs::path(name).lexically_normal();
  if (named.has_parent_path() && Layers().count(FirstPart(named))) return FirstPart(named);
  if (quoted && FirstPart(named) == "..") return below(file.parent_path() / name);
  return std::nullopt;
}

// The header below src/ that an include names, as the compiler finds it; "" when none is there.
std::string TargetFile(const fs::path& src, const fs::path& file, const std::string& name,
                       bool quoted) {
  std::vector<fs::path> places;
  if (quoted) places.push_back(file.parent_path() / name);
  places.push_back(src / name);
  for (const fs::path& place : places) {
    std::error_code error;
    if (!fs::is_regular_file(place, error)) continue;
    fs::path relative = place.lexically_normal().lexically_relative(src);
    if (relative.empty() || FirstPart(relative) == "..") return "";
    return relative.generic_string();
  }
  return "";
}

// The header an #include line names, and whether in quotes; nothing for any other line.
std::optional<std::pair<std::string, bool>> IncludedName(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
  const bool quoted = line[at] == '"';
  const size_t end = line.find(quoted ? '"' : '>', at + 1);
  if (end == std::string::npos || end == at + 1) return std::nullopt;
  return std::make_pair(line.substr(at + 1, end - at - 1), quoted);
}

struct Scan {
  int files = 0;
  std::vector<Arrow> arrows;  // only the arrows that land in src/
};

Scan ScanIncludes(const fs::path& srcDir) {
  const fs::path src = fs::absolute(srcDir).lexically_normal();
  static const std::set<std::string> kSourceEndings = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
  Scan scan;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(src, error)) {
    if (!entry.is_regular_file() || !kSourceEndings.count(entry.path().extension().string()))
      continue;
    ++scan.files;
    const fs::path relative = entry.path().lexically_relative(src);
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::optional<std::pair<std::string, bool>> included = IncludedName(line);
      if (!included) continue;
      std::optional<std::string> to =
          TargetFolder(src, entry.path(), included->first, included->second);
      if (!to) continue;
      scan.arrows.push_back({FolderOf(relative), *to,
                             "src/" + relative.generic_string() + ":" + std::to_string(number),
                             line.substr(line.find('#')), relative.generic_string(),
                             TargetFile(src, entry.path(), included->first, included->second)});
    }
  }
  return scan;
}

// The build writes one line per library of src/: its name, then the libraries it links.
std::vector<Arrow> ReadLinks(const std::string& path, int& libraries) {
  std::vector<Arrow> arrows;
  libraries = 0;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string library, linked;
    if (!(words >> library) || library.rfind("varo_", 0) != 0) continue;
    ++libraries;
    while (words >> linked)
      if (linked.rfind("varo_", 0) == 0)
        arrows.push_back({library.substr(5), linked.substr(5), library, "links " + linked, "", ""});
  }
  return arrows;
}

std::vector<std::string> Broken(const Rule& rule, const std::vector<Arrow>& arrows) {
  std::vector<std::string> found;
  for (const Arrow& arrow : arrows)
    if (Breaks(rule, arrow)) found.push_back(arrow.where + ": " + arrow.what);
  return found;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

class LayerRule : public ::testing::TestWithParam<Rule> {};

TEST_P(LayerRule, HoldsForEveryIncludeOfSrc) {
  Scan scan = ScanIncludes(VARO_SOURCE_DIR);
  ASSERT_GT(scan.files, 0) << "no source file found below " << VARO_SOURCE_DIR;
  ASSERT_FALSE(scan.arrows.empty()) << "no include of ours found below " << VARO_SOURCE_DIR;
  std::vector<std::string> broken = Broken(GetParam(), scan.arrows);
  EXPECT_TRUE(broken.empty()) << GetParam().says << "; these lines break it:\n" << Listed(broken);
}

TEST_P(LayerRule, HoldsForEveryLibraryTheBuildLinks) {
  int libraries = 0;
  std::vector<Arrow> arrows = ReadLinks(VARO_LINKS_FILE, libraries);
  ASSERT_GT(libraries, 0) << "no library listed in " << VARO_LINKS_FILE;
  std::vector<std::string> broken = Broken(GetParam(), arrows);
  EXPECT_TRUE(broken.empty()) << GetParam().says << "; these libraries break it:\n"
                              << Listed(broken);
}

INSTANTIATE_TEST_SUITE_P(Layers, LayerRule, ::testing::ValuesIn(Rules()),
                         [](const ::testing::TestParamInfo<Rule>& info) {
                           return std::string(info.param.name);
                         });

// The measurement a file of measurements/ belongs to ("fft" for measurements/fft/fft_screen.cpp);
// "" for the frame and the entries, which every measurement may use.
std::string MeasurementOf(const std::string& file) {
  fs::path path(file);
  auto part = path.begin();
  if (part == path.end() || *part != "measurements") return "";
  if (++part == path.end() || std::next(part) == path.end()) return "";
  return *part == "screen" ? "" : part->string();
}

// Includes from one measurement's folder into another's: what two measurements share belongs in
// the frame (measurements/screen/) or in modules/.
std::vector<std::string> CrossMeasurementIncludes(const std::vector<Arrow>& arrows) {
  std::vector<std::string> found;
  for (const Arrow& arrow : arrows) {
    const std::string from = MeasurementOf(arrow.fromFile), to = MeasurementOf(arrow.toFile);
    const bool fromFrame = arrow.fromFile.rfind("measurements/screen/", 0) == 0;
    if ((!from.empty() && !to.empty() && from != to) || (fromFrame && !to.empty()))
      found.push_back(arrow.where + ": " + arrow.what);
  }
  return found;
}

TEST(MeasurementFolders, NoMeasurementIncludesAnotherAndTheFrameIncludesNone) {
  Scan scan = ScanIncludes(VARO_SOURCE_DIR);
  std::vector<std::string> found = CrossMeasurementIncludes(scan.arrows);
  EXPECT_TRUE(found.empty()) << "a measurement includes another, or the frame one of them:\n"
                             << Listed(found);
}

// A unit is a header with its source ("impedance/zma" for zma.h and zma.cpp). A circle of units
// that include each other is one idea split in two, or two ideas tied together: either way a
// reader cannot take one without the other.
using Graph = std::map<std::string, std::set<std::string>>;

std::string UnitOf(const std::string& file) {
  return fs::path(file).replace_extension().generic_string();
}

// A header without a source of its own (a record, a private state block) only declares: what it
// includes ties no unit to it, so only the units with a source give arrows.
Graph UnitGraph(const std::vector<Arrow>& arrows) {
  std::set<std::string> withSource;
  for (const Arrow& arrow : arrows)
    if (fs::path(arrow.fromFile).extension() != ".h") withSource.insert(UnitOf(arrow.fromFile));
  Graph graph;
  for (const Arrow& arrow : arrows) {
    if (arrow.toFile.empty() || !withSource.count(UnitOf(arrow.fromFile))) continue;
    const std::string from = UnitOf(arrow.fromFile), to = UnitOf(arrow.toFile);
    if (from != to) graph[from].insert(to);
  }
  return graph;
}

// Every circle once, as "a -> b -> a", found by a depth-first walk.
std::vector<std::string> Circles(const Graph& graph) {
  std::vector<std::string> circles;
  std::map<std::string, int> state;  // 1 on the walk's path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> walk = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    auto edges = graph.find(node);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (state[next] == 1) {
          std::string circle;
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
            circle += *at + " -> ";
          circles.push_back(circle + next);
        } else if (state[next] == 0) {
          walk(next);
        }
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  for (const auto& [node, edges] : graph)
    if (state[node] == 0) walk(node);
  return circles;
}

TEST(IncludeCircles, NoUnitsIncludeEachOther) {
  Scan scan = ScanIncludes(VARO_SOURCE_DIR);
  std::vector<std::string> circles = Circles(UnitGraph(scan.arrows));
  EXPECT_TRUE(circles.empty()) << "these units include each other:\n" << Listed(circles);
}

// The folders (with the subfolders of measurements/, modules/ and hardware/ told apart) as a
// graph: a circle there is a floor that stands on itself.
std::string NodeOf(const std::string& file) {
  fs::path path(file);
  std::string node = FirstPart(path);
  static const std::set<std::string> kSplit = {"measurements", "modules", "hardware"};
  auto part = path.begin();
  if (kSplit.count(node) && ++part != path.end() && std::next(part) != path.end())
    node += "/" + part->string();
  return node;
}

TEST(IncludeCircles, NoFoldersIncludeEachOther) {
  Scan scan = ScanIncludes(VARO_SOURCE_DIR);
  Graph graph;
  for (const Arrow& arrow : scan.arrows) {
    if (arrow.toFile.empty() || !fs::path(arrow.fromFile).has_parent_path() ||
        !fs::path(arrow.toFile).has_parent_path())
      continue;
    const std::string from = NodeOf(arrow.fromFile), to = NodeOf(arrow.toFile);
    if (from != to) graph[from].insert(to);
  }
  std::vector<std::string> circles = Circles(graph);
  EXPECT_TRUE(circles.empty()) << "these folders include each other:\n" << Listed(circles);
}

TEST(IncludeCircles, TheWalkFindsACircleAndOnlyThat) {
  const Graph graph = {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a", "d"}}, {"d", {}}, {"e", {"d"}}};
  EXPECT_EQ(Circles(graph), (std::vector<std::string>{"a -> b -> c -> a"}));
  EXPECT_TRUE(Circles({{"a", {"b"}}, {"b", {}}, {"c", {"a", "b"}}}).empty());
}

TEST(MeasurementFolders, TheScanTellsTheFrameFromTheMeasurements) {
  const std::vector<Arrow> arrows = {
      {"measurements", "measurements", "x:1", "fft->mls", "measurements/fft/fft_screen.cpp",
       "measurements/mls/mls_export.h"},
      {"measurements", "measurements", "x:2", "fft->frame", "measurements/fft/fft_screen.cpp",
       "measurements/screen/measurement_screen.h"},
      {"measurements", "measurements", "x:3", "frame->fft",
       "measurements/screen/measurement_screen.cpp", "measurements/fft/fft_analysis.h"},
      {"measurements", "measurements", "x:4", "entries->fft",
       "measurements/measurement_entries.cpp", "measurements/fft/fft_analysis.h"},
      {"measurements", "modules", "x:5", "fft->modules", "measurements/fft/fft_screen.cpp",
       "modules/printing.h"},
  };
  EXPECT_EQ(CrossMeasurementIncludes(arrows),
            (std::vector<std::string>{"x:1: fft->mls", "x:3: frame->fft"}));
}

// The scan on small trees, one crossing (or none) planted in each: the rules above are only as
// good as the arrows it finds.
TEST(LayerScan, FindsEachKindOfCrossingAndNothingElse) {
  struct Case {
    const char* file;    // below src/
    const char* line;    // the one line it holds
    const char* header;  // a header to put below src/ too, or nullptr
    const char* breaks;  // the rule it breaks, or nullptr
  };
  const Case cases[] = {
      {"shell/menu.cpp", "#include \"hardware/pic.h\"", nullptr, "ProgramStaysOffHardwareAndBench"},
      {"dsp/fft.cpp", "#include <bench/devices.h>", nullptr, "ProgramStaysOffHardwareAndBench"},
      {"impedance/modes.cpp", "#\tinclude<hardware/pic.h>", nullptr,
       "ProgramStaysOffHardwareAndBench"},
      {"toolkit/list.h", "  #  include \"bench/bench.h\"  // spaced", nullptr,
       "ProgramStaysOffHardwareAndBench"},
      {"dialogs/open.cpp", "#include \"hardware/dma.h\"", "hardware/dma.h",
       "ProgramStaysOffHardwareAndBench"},
      {"board/dma.cpp", "#include \"modules/sine.h\"", nullptr, "BoardStaysOffModules"},
      {"board/dma.cpp", "#include \"../modules/sine.h\"", "modules/sine.h", "BoardStaysOffModules"},
      {"board/dma.cpp", "#include \"../modules/sine.h\"", nullptr, "BoardStaysOffModules"},
      {"hardware/pic.cpp", "#include \"platform/bios.h\"", nullptr,
       "HardwareAndBenchStayOffPlatformAndProgram"},
      {"bench/bench.cpp", "#include \"toolkit/toolkit.h\"", nullptr,
       "HardwareAndBenchStayOffPlatformAndProgram"},
      {"platform/dos.cpp", "#include \"bench/bench.h\"", nullptr,
       "PlatformStaysOffHardwareAndBench"},
      {"machine/clock.cpp", "#include \"platform/bios.h\"", nullptr, "MachineStandsOnNothing"},
      {"machine/clock.cpp", "#include \"dsp/numeric.h\"", nullptr, "MachineStandsOnNothing"},
      {"machine/ports.cpp", "#include \"main_options.h\"", "main_options.h",
       "MachineStandsOnNothing"},
      // Arrows that are allowed, or are no arrows at all.
      {"machine/clock.cpp", "#include \"clock.h\"", "machine/clock.h", nullptr},
      {"machine/clock.cpp", "#include \"machine/ports.h\"", nullptr, nullptr},
      {"machine/clock.cpp", "#include <vector>", nullptr, nullptr},
      {"bench/bench.cpp", "#include \"hardware/analog_load.h\"", nullptr, nullptr},
      {"modules/sine.cpp", "#include \"board/dma.h\"", nullptr, nullptr},
      {"platform/bios.cpp", "#include \"machine/memory.h\"", nullptr, nullptr},
      {"shell/menu.cpp", "// #include \"hardware/pic.h\"", nullptr, nullptr},
      {"main.cpp", "#include \"hardware/machine.h\"", nullptr, nullptr},
  };
  test_support::ScratchDir scratch;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.line);
    const fs::path src = scratch.Path() / std::to_string(number++) / "src";
    fs::create_directories((src / c.file).parent_path());
    std::ofstream(src / c.file) << "// planted\n" << c.line << "\n";
    if (c.header) {
      fs::create_directories((src / c.header).parent_path());
      std::ofstream(src / c.header) << "#pragma once\n";
    }
    Scan scan = ScanIncludes(src);
    std::vector<std::string> breaks;
    for (const Rule& rule : Rules())
      for (const std::string& line : Broken(rule, scan.arrows))
        breaks.push_back(std::string(rule.name) + " at " + line);
    if (c.breaks) {
      ASSERT_EQ(breaks.size(), 1u) << Listed(breaks);
      EXPECT_EQ(breaks[0], std::string(c.breaks) + " at src/" + c.file +
                               ":2: " + std::string(c.line).substr(std::string(c.line).find('#')));
    } else {
      EXPECT_TRUE(breaks.empty()) << Listed(breaks);
    }
  }
}

TEST(LayerScan, ReadsTheLinksTheBuildWrites) {
  test_support::ScratchDir scratch;
  std::ofstream(scratch.File("links.txt")) << "varo_machine \n"
                                           << "varo_platform varo_machine SDL2::SDL2 PNG::PNG\n"
                                           << "varo_shell varo_modules varo_bench\n"
                                           << "varo_board varo_platform varo_modules\n";
  int libraries = 0;
  std::vector<Arrow> arrows = ReadLinks(scratch.File("links.txt"), libraries);
  EXPECT_EQ(libraries, 4);
  std::vector<std::string> breaks;
  for (const Rule& rule : Rules())
    for (const std::string& line : Broken(rule, arrows))
      breaks.push_back(std::string(rule.name) + " at " + line);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "ProgramStaysOffHardwareAndBench at varo_shell: links varo_bench",
                        "BoardStaysOffModules at varo_board: links varo_modules"}));
}

}  // namespace
