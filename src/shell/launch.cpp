/*
 * Turns up to three program parameters into the launch globals: a keyword becomes a kind number,
 * then a job directory and a data file below DATA are tried on disk. Each parameter is checked
 * only after the one before it has passed. The paths are relative, so this has to run while the
 * current directory is the one that holds DATA.
 */
#include "shell/launch.h"

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/text_screen.h"

namespace {

struct KindKeyword {
  const char* keyword;
  uint8_t kind;
};
// Each keyword except QC is also the extension its data file must carry. The kind numbers are
// looked up again in kLaunches of the main menu, so both tables must agree.
constexpr KindKeyword kKeywords[] = {{"FFT", 1},  {"T60", 2},  {"MLS", 3}, {"FRS", 4}, {"IMP", 5},
                                     {"SML", 6},  {"DST", 7},  {"RTA", 8}, {"WTF", 9}, {"SPE", 12},
                                     {"LEQ", 13}, {"POL", 14}, {"QC", 15}};

// The destination needs limit + 1 bytes, because the terminator follows the last copied character.
void CopyCut(char* destination, const std::string& text, size_t limit) {
  const size_t n = std::min(text.size(), limit);
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
}

}  // namespace

bool AcceptCommandLine() {
  LaunchMode = false;
  LaunchKind = 0;
  LaunchJob[0] = '\0';
  LaunchFile[0] = '\0';
  const int n = dos::ParamCount();
  if (n == 0) return true;
  if (n > 3) return false;
  LaunchMode = true;

  const std::string keyword = dos::UpCase(dos::ParamStr(1));
  const KindKeyword* found = nullptr;
  for (const KindKeyword& k : kKeywords)
    if (keyword == k.keyword) found = &k;
  if (found == nullptr) return false;
  LaunchKind = found->kind;
  const std::string extension = "." + (keyword == "QC" ? std::string("STP") : keyword);
  if (n == 1) return true;

  // The job is entered and left again with two "..": anything but one plain directory name
  // ("..", "A\B", "JOB1\..\JOB2") would leave the program elsewhere or reach outside DATA.
  const std::string job = dos::ParamStr(2);
  if (!dos::IsPlainName(job)) return false;
  CopyCut(LaunchJob, dos::UpCase(job), 8);
  const std::string jobDirectory = std::string("DATA\\") + LaunchJob;
  if (dos::ChangeDirectory(jobDirectory.c_str()) != 0) return false;
  dos::ChangeDirectory("..");
  dos::ChangeDirectory("..");
  if (n == 2) return true;

  const std::string file = dos::UpCase(dos::ParamStr(3));
  // The file is opened under its full name, but its extension is judged on the cut one:
  // LONGNAME1.FFT is kept as LONGNAME1.FF and refused, since .FF is not .FFT.
  CopyCut(LaunchFile, file, 12);
  const int handle = dos::Open((jobDirectory + "\\" + file).c_str(), dos::OpenMode::Read);
  if (handle < 0) return false;
  dos::Close(handle);

  const std::string cut = LaunchFile;
  const size_t slash = cut.find_last_of("\\:");
  const std::string name = slash == std::string::npos ? cut : cut.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string fileExtension = dot == std::string::npos ? "" : name.substr(dot);
  return fileExtension == extension;
}

void ParseCommandLine() {
  if (AcceptCommandLine()) return;
  platform::TextScreenWriteLine("Wrong Parameters.....");
  platform::TextScreenWaitKey();
  dos::Terminate(0);
}
