/*
 * Looks after the current job, a folder under data whose name is kept in Setup.JobName, and runs
 * the two dialogs that make a job or change to another. Each dialog fills its field and hands a
 * DirectoryWindow to RunDirectoryWindow, which loops over events, checks the name with
 * JobNameProblem and passes a good one to the dialog's accept function. MakeJob and ChangeJob are
 * the places here that set Setup.JobName, and they do so only once the folder is known to exist.
 * Windows, buffers and the list are static and shared between openings, so they are filled anew
 * each time.
 */
#include "modules/job_directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/notices.h"
#include "modules/screen_keeper.h"
#include "platform/dos.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr int kJobNameLength = 8;
constexpr int kMaxJobFolders = 200;
// Eight characters and a closing zero for each entry of the list.
constexpr int kListStride = kJobNameLength + 1;

constexpr int16_t kOkCommand = 101;
constexpr int16_t kCancelCommand = 102;
constexpr int16_t kListCommand = 103;

// What a DOS name may not hold besides control characters, blanks and DEL; the dot and the
// separators are left out too, since a job is one folder name with no extension.
constexpr const char* kRefused = "\"*+,/:;<=>?[\\]|.";

// The edit buffer without its padding, in upper case.
std::string FieldText(const char* buffer) {
  std::string text(buffer);
  // Only the blanks at the ends go: "  abc   " becomes "ABC", and a field of blanks becomes an
  // empty name. A blank inside stays and is refused by JobNameProblem.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return dos::UpCase(text.substr(first, last - first + 1));
}

void PutInField(char* buffer, const std::string& text) {
  BlankText(buffer, ' ', kJobNameLength + 1);
  // At most eight characters are copied, so a longer text is cut rather than written past the
  // field.
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), kJobNameLength));
}

bool FolderExists(const std::string& dosPath) {
  dos::SearchRec rec;
  // As in DOS, a search with the directory attribute finds ordinary files too, so the attribute
  // found is tested; a plain file of that name does not count as a job folder.
  return dos::FindFirst(dosPath.c_str(), dos::kAttrDirectory, rec) == 0 &&
         (rec.attr & dos::kAttrDirectory) != 0;
}

// One window of either dialog, run until Ok with an accepted name or Cancel.
struct DirectoryWindow {
  // References to the static records, so passing the struct by value still works on the dialog's
  // own window and field.
  WindowRecord& window;
  EditFieldData& field;
  ListBoxData* list;  // the folder list, when the dialog has one
  // True when the name was taken and the dialog may close.
  bool (*accept)(const std::string& name);
};

bool Leaves(const WindowRecord& w) {
  if (w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == platform::kKeyEsc)
    return true;
  if ((w.resultKind == LeftClick || w.resultKind == DoubleClick) && HitCloseIcon(w)) return true;
  return w.resultKind == Command && w.resultCode == kCancelCommand;
}

void ShowListedName(DirectoryWindow& d, const char* items) {
  // A dialog without a list returns before items is used, which is why MakeDirectoryDialog may
  // pass null for it.
  if (d.list == nullptr || d.list->count == 0) return;
  // top is the first entry in view and cursorRow counts from there: top 5 and row 3 mean entry 8,
  // at byte 72.
  const char* item = items + (d.list->top + d.list->cursorRow) * kListStride;
  if (item[0] == ' ') return;  // the blank entry of an empty data folder
  PutInField(d.field.buffer, item);
  RedrawControl(d.window, &d.field);
}

void RunDirectoryWindow(DirectoryWindow d, const char* listItems) {
  WindowRecord& w = d.window;
  // The frame is drawn on the window's outline: one pixel more each way.
  ScreenKeeper keep(w.left, w.top, w.left + w.width + 1, w.top + w.height + 1);
  ShowWindow(w);
  DrawFrameIcons(w, false, false);
  while (true) {
    EventStep(w);
    if (Leaves(w)) break;
    if (w.resultKind == ListMoved) ShowListedName(d, listItems);
    // A choice from the list fills the field and then turns into the Ok command, so a listed name
    // takes the same path as a typed one. This has to stay above the test for Ok.
    if (w.resultKind == Command && w.resultCode == kListCommand) {
      ShowListedName(d, listItems);
      SetCommand(w, kOkCommand);
    }
    if (w.resultKind == Command && w.resultCode == kOkCommand) {
      const std::string name = FieldText(d.field.buffer);
      // The name is checked before accept sees it, so MakeJob and ChangeJob can put it into a path
      // without testing it again. A refused name leaves the dialog open for another attempt.
      const std::string why = JobNameProblem(name);
      if (!why.empty()) {
        ErrorBeep();
        ShowWarning(name.empty() ? "No job folder name was typed:"
                                 : ("Not a job folder name: " + name).c_str(),
                    (why + "; a job name is 1 to 8 letters or digits").c_str());
      } else if (d.accept(name)) {
        break;
      }
    }
    FinishEventStep(w);
  }
  // Both ways out of the loop skip the call at its end, so the last event is finished here.
  FinishEventStep(w);
}

// ---- " &Mkdir " ----

char MakeJobLine[40];
char MakeFieldBuffer[kJobNameLength + 1];
// The field carries the same command as the Ok button, so both lead to the same branch in
// RunDirectoryWindow.
EditFieldData MakeField{MakeFieldBuffer, kEditFramed, kOkCommand, kJobNameLength, 0};
char kMakeOk[] = "O&k";
char kMakeCancel[] = "&Cancel";
ButtonData MakeOkButton{80, 15, kMakeOk, kOkCommand, 0, 0};
ButtonData MakeCancelButton{80, 15, kMakeCancel, kCancelCommand, 0, 0};
ControlRecord MakeControls[] = {
    {Label, 34, 20, 0, MakeJobLine, 0},
    {Label, 58, 20, 0, LabelText("New job folder:"), 0},
    {EditField, 68, 150, TabStop | Enabled | Default, &MakeField, 0},
    {Label, 84, 20, 0, LabelText("It is made under DATA\\ and"), 0},
    {Label, 96, 20, 0, LabelText("becomes the current job."), 0},
    {PushButton, 115, 40, TabStop | Enabled, &MakeOkButton, 'K'},
    {PushButton, 115, 180, TabStop | Enabled, &MakeCancelButton, 'C'},
    EndOfControls(),
};
WindowRecord MakeWindow{170, 170, 142, 300, "MAKE DIRECTORY", 0, MakeControls, 0, 0, 0, 0, 0,
                        0,   0,   0,   0};

bool MakeJob(const std::string& name) {
  // The result is not looked at, as the folder is often there already. If it could not be made,
  // making the job folder below fails too and is reported there.
  dos::MakeDirectory("data");
  const std::string path = "data\\" + name;
  if (FolderExists(path)) {
    ShowWarning("This job folder exists already:", "use Chdir (F5) to change to it");
    return false;
  }
  if (dos::MakeDirectory(path.c_str()) != 0) {
    ShowWarning(("The job folder DATA\\" + name + " could not be made:").c_str(),
                "the disk refused it (full, or not writable)");
    return false;
  }
  // Set only after the folder was made, so after a failure the previous job stays current.
  SetCountedText(Setup.JobName, name.c_str());
  return true;
}

// ---- " C&hdir " ----

char ChangeJobLine[40];
char ChangeFieldBuffer[kJobNameLength + 1];
char FolderItems[kMaxJobFolders * kListStride];
EditFieldData ChangeField{ChangeFieldBuffer, kEditFramed, kOkCommand, kJobNameLength, 0};
ListBoxData FolderList{140,          110, "JOBS :", FolderItems, kListStride, 10,
                       kListCommand, 0,   0,        0,           0,           0};
char kChangeOk[] = "O&k";
char kChangeCancel[] = "&Cancel";
ButtonData ChangeOkButton{80, 15, kChangeOk, kOkCommand, 0, 0};
ButtonData ChangeCancelButton{80, 15, kChangeCancel, kCancelCommand, 0, 0};
ControlRecord ChangeControls[] = {
    {Label, 34, 20, 0, ChangeJobLine, 0},
    {ListBox, 66, 20, TabStop | Enabled, &FolderList, 0},
    {Label, 80, 170, 0, LabelText("Job folder:"), 0},
    {EditField, 110, 170, TabStop | Enabled | Default, &ChangeField, 0},
    {PushButton, 160, 170, TabStop | Enabled, &ChangeOkButton, 'K'},
    {PushButton, 190, 170, TabStop | Enabled, &ChangeCancelButton, 'C'},
    EndOfControls(),
};
WindowRecord ChangeWindow{130, 180, 226, 280, "CHANGE DIRECTORY", 0, ChangeControls, 0, 0, 0, 0, 0,
                          0,   0,   0,   0};

bool ChangeJob(const std::string& name) {
  if (!FolderExists("data\\" + name)) {
    ShowWarning("There is no such job folder:", "use Mkdir (F6) to make it");
    return false;
  }
  SetCountedText(Setup.JobName, name.c_str());
  return true;
}

void FillFolderList() {
  const std::vector<std::string> folders = ListJobFolders();
  // The names are copied without a closing zero; clearing the whole array first supplies it.
  std::memset(FolderItems, 0, sizeof FolderItems);
  FolderList.top = 0;
  FolderList.cursorRow = 0;
  if (folders.empty()) {
    // An empty data folder still shows one entry, made of blanks. ShowListedName knows it by its
    // leading blank and leaves the field alone.
    BlankText(FolderItems, ' ', kListStride);
    FolderList.count = 1;
    return;
  }
  const std::string current = JobName();
  int at = 0;
  for (const std::string& f : folders) {
    std::memcpy(FolderItems + at * kListStride, f.data(), f.size());
    if (f == current) {
      // The current job under the cursor, scrolled into view.
      FolderList.top = static_cast<int16_t>(std::max(0, at - (FolderList.visibleRows - 1)));
      FolderList.cursorRow = static_cast<int16_t>(at - FolderList.top);
    }
    ++at;
  }
  FolderList.count = static_cast<int16_t>(folders.size());
}

}  // namespace

// Returns the first problem found as half a sentence that the dialog's warning completes, or an
// empty string for a good name.
std::string JobNameProblem(const std::string& name) {
  if (name.empty()) return "it is empty";
  if (name.size() > kJobNameLength) return "it has " + std::to_string(name.size()) + " characters";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') return "it holds a blank";
    // Beyond ASCII a DOS name would be code page 437 and the host folder's name something else.
    if (c < ' ' || c >= 0x7F) return "it holds a character DOS refuses";
    // strchr would also match a zero character against the end of kRefused, but control characters
    // have already been refused above.
    if (std::strchr(kRefused, ch) != nullptr) return std::string("it holds a '") + ch + "'";
  }
  return "";
}

bool IsValidJobName(const std::string& name) {
  return JobNameProblem(name).empty();
}

std::string JobName() {
  const int n = CountedTextLength(Setup.JobName);
  // Setup.JobName is a counted text: its characters start one byte in.
  return std::string(reinterpret_cast<const char*>(Setup.JobName + 1), static_cast<size_t>(n));
}

std::string JobFolder() {
  return "data\\" + JobName();
}

std::vector<std::string> ListJobFolders() {
  std::vector<std::string> folders;
  dos::SearchRec rec;
  // A missing data folder fails the first search, and the list comes back empty.
  for (int r = dos::FindFirst("data\\*.*", dos::kAttrDirectory, rec); r == 0;
       r = dos::FindNext(rec)) {
    if ((rec.attr & dos::kAttrDirectory) == 0) continue;
    const std::string name = rec.name;
    // Folders a job could not be named after are left out, such as one with an extension, since
    // the dot is refused. This also keeps each name within the eight characters FillFolderList
    // copies.
    if (name == "." || name == ".." || !IsValidJobName(name)) continue;
    // FolderItems has room for this many entries, and FillFolderList copies all it is given.
    if (static_cast<int>(folders.size()) == kMaxJobFolders) break;
    folders.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// True when the current job's folder exists on return, whether it was there before or has just
// been made.
bool EnsureJobFolder() {
  dos::MakeDirectory("data");
  const std::string folder = JobFolder();
  if (FolderExists(folder)) return true;
  return dos::MakeDirectory(folder.c_str()) == 0;
}

void MakeDirectoryDialog() {
  std::snprintf(MakeJobLine, sizeof MakeJobLine, "Current job: %s", JobName().c_str());
  BlankText(MakeFieldBuffer, ' ', kJobNameLength + 1);
  RunDirectoryWindow({MakeWindow, MakeField, nullptr, MakeJob}, nullptr);
}

void ChangeDirectoryDialog() {
  std::snprintf(ChangeJobLine, sizeof ChangeJobLine, "Current job: %s", JobName().c_str());
  // The list puts its cursor on the current job and the field below gets the same name, so the two
  // agree when the dialog opens.
  FillFolderList();
  PutInField(ChangeFieldBuffer, JobName());
  RunDirectoryWindow({ChangeWindow, ChangeField, &FolderList, ChangeJob}, FolderItems);
}
