/*
 * Runs the modules' file windows, lists the job folder and checks typed names. The load and save
 * windows stand on static toolkit records, which their dialogs fill again before each showing.
 * Their loops share one pattern: EventStep sets the window's result, the code judges it, and
 * FinishEventStep ends the step, after a break as well. Names typed for saving or exporting pass
 * through PlainFileName, and a refused one beeps and keeps the dialog open.
 */
#include "modules/files/file_dialogs.h"

#include <algorithm>
#include <cstring>

#include "dialogs/notices.h"
#include "modules/job_directory.h"
#include "modules/screen_keeper.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// The base name of a DOS 8.3 file; buffers for it hold one byte more for the closing zero.
constexpr int kNameLength = 8;

// Three ways out count alike: Esc, a click on the close icon, and the cancel button's command
// code.
bool Leaves(const WindowRecord& w, int16_t cancelCode) {
  if (IsDialogKey(w, platform::kKeyEsc) || (IsDialogClick(w) && HitCloseIcon(w))) return true;
  return w.resultKind == Command && w.resultCode == cancelCode;
}

// ---- "LOAD FILE" ----

constexpr int kMaxListed = 500;
// An 8.3 name takes at most 12 characters (8, the dot, 3), so a row of 14 keeps at least two zeros
// behind it.
constexpr int kListStride = 14;
char ListItems[kMaxListed * kListStride];
ListBoxData FileList{130, 130, "FILES :", ListItems, kListStride, 12, 100, 0, 0, 0, 0, 0};
char kLoadLabel[] = "Lo&ad";
char kCancelLabel[] = "&Cancel";
ButtonData LoadButton{80, 18, kLoadLabel, 100, 0, 0};
ButtonData LoadCancelButton{80, 18, kCancelLabel, 101, 0, 0};
ControlRecord LoadControls[] = {
    {ListBox, 40, 10, TabStop | Enabled, &FileList, 0},
    {PushButton, 60, 180, TabStop | Default | Enabled, &LoadButton, 'A'},
    {PushButton, 120, 180, TabStop | Enabled, &LoadCancelButton, 'C'},
    EndOfControls(),
};
WindowRecord LoadWindow{130, 170, 220, 300, "LOAD FILE", 0, LoadControls, 0, 0, 0,
                        0,   0,   0,   0,   0,           0};

// Rows are copied in the order of files, so a row number is also an index into that vector;
// ChooseFileDialog relies on this. Names past the first 500 are left out, which keeps the copy
// inside ListItems.
void FillFileList(const std::vector<std::string>& files) {
  std::memset(ListItems, 0, sizeof ListItems);
  FileList.top = 0;
  FileList.cursorRow = 0;
  int n = 0;
  for (const std::string& f : files) {
    if (n == kMaxListed) break;
    std::memcpy(ListItems + n * kListStride, f.data(), std::min<size_t>(f.size(), 12));
    ++n;
  }
  if (n == 0) BlankText(ListItems, ' ', kListStride);
  // An empty list still shows one blank row, so the count cannot tell that there are no files;
  // ChooseFileDialog asks the vector instead.
  FileList.count = static_cast<int16_t>(std::max(n, 1));
}

// ---- "SAVE FILE" ----

char SaveNameLine[kNameLength + 1] = "        ";
char SaveFieldBuffer[kNameLength + 1] = "        ";
EditFieldData SaveField{SaveFieldBuffer, kEditFramed, 100, kNameLength, 0};
char kSaveLabel[] = "&Save";
ButtonData SaveButton{80, 18, kSaveLabel, 100, 0, 0};
ButtonData SaveCancelButton{80, 18, kCancelLabel, 101, 0, 0};
CheckBoxData OptionBox{"", 102, 0, 1, 0};
// Index of the check box in SaveControls, counted from 0. SaveNameDialog changes that entry on
// each call, so a control inserted before it moves this number.
constexpr int kOptionEntry = 5;
ControlRecord SaveControls[] = {
    {Label, 40, 20, 0, SaveNameLine, 0},
    {Label, 85, 20, 0, LabelText("FILENAME: "), 0},
    {EditField, 95, 100, TabStop | Enabled | Default, &SaveField, 0},
    {PushButton, 40, 200, TabStop | Default | Enabled, &SaveButton, 'S'},
    {PushButton, 80, 200, TabStop | Enabled, &SaveCancelButton, 'C'},
    {CheckBox, 120, 20, TabStop | Enabled, &OptionBox, 0},
    EndOfControls(),
};
WindowRecord SaveWindow{160, 170, 140, 300, "SAVE FILE", 0, SaveControls, 0, 0, 0,
                        0,   0,   0,   0,   0,           0};

// The hot key of a label: the letter after '&', upper case; 0 without one.
int16_t HotKeyOf(const char* label) {
  const char* amp = std::strchr(label, '&');
  if (amp == nullptr || amp[1] == '\0') return 0;
  const char c = amp[1];
  return static_cast<int16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

}  // namespace

std::string TrimBlanks(const char* text) {
  std::string s(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Both positions are inclusive, hence the + 1: for "  AB " first is 2 and last is 3, which gives
  // 2 characters.
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Gives the name in upper case, or an empty string when it is refused. With "TXT" allowed,
// "test.txt" becomes "TEST.TXT", while "test" stays a bare "TEST". The extensions have to be upper
// case and without the dot, since they are compared with the raised text.
std::string PlainFileName(const char* typed, const std::vector<std::string>& extensions) {
  const std::string text = dos::UpCase(TrimBlanks(typed));
  const std::string base = text.substr(0, text.find('.'));
  if (!IsValidJobName(base)) return {};
  if (base.size() == text.size()) return base;
  const std::string ext = text.substr(base.size() + 1);
  // Everything after the first dot is the extension, so "A.B.TXT" is looked up as "B.TXT". With an
  // empty list any dot leads to a refusal.
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end() ? text
                                                                                  : std::string();
}

std::string JobFilePath(const std::string& fileName) {
  return JobFolder() + "\\" + fileName;
}

std::vector<std::string> ListJobFiles(const std::vector<std::string>& extensions) {
  std::vector<std::string> files;
  for (const std::string& ext : extensions) {
    const std::string pattern = JobFilePath("*." + ext);
    dos::SearchRec rec;
    for (int r = dos::FindFirst(pattern.c_str(), 0, rec); r == 0; r = dos::FindNext(rec))
      if ((rec.attr & dos::kAttrDirectory) == 0) files.push_back(dos::UpCase(rec.name));
  }
  std::sort(files.begin(), files.end());
  // unique drops only neighbours, so it needs the sort before it. A name can come twice when an
  // extension is listed twice.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::string ChooseFileDialog(const std::vector<std::string>& files) {
  FillFileList(files);
  WindowRecord& w = LoadWindow;
  ScreenKeeper keep(w.left, w.top, w.left + w.width + 1, w.top + w.height + 1);
  ShowWindow(w);
  DrawFrameIcons(w, false, false);
  std::string chosen;
  while (true) {
    EventStep(w);
    if (Leaves(w, 101)) break;
    if (w.resultKind == Command && w.resultCode == 100) {
      if (files.empty()) {
        ErrorBeep();
      } else {
        // The cursor row counts from the first visible row: with top 12 and row 3 this takes
        // files[15].
        chosen = files[static_cast<size_t>(FileList.top + FileList.cursorRow)];
        break;
      }
    }
    FinishEventStep(w);
  }
  // The breaks skip the call at the loop's end, so the last step is finished here.
  FinishEventStep(w);
  return chosen;
}

bool SaveNameDialog(const char* shownName, const char* optionLabel, std::string& name,
                    bool& option) {
  BlankText(SaveNameLine, ' ', kNameLength + 1);
  std::memcpy(SaveNameLine, shownName, std::min<size_t>(std::strlen(shownName), kNameLength));
  BlankText(SaveFieldBuffer, ' ', kNameLength + 1);
  ControlRecord& box = SaveControls[kOptionEntry];
  // The same static record serves calls with and without an option, so flags, label and hot key
  // are set both ways each time. Without a label the box is hidden and its hot key is 0.
  box.flags = optionLabel ? (TabStop | Enabled) : Hidden;
  OptionBox.label = optionLabel ? optionLabel : "";
  box.hotKey = optionLabel ? HotKeyOf(optionLabel) : 0;
  WindowRecord& w = SaveWindow;
  ScreenKeeper keep(w.left, w.top, w.left + w.width + 1, w.top + w.height + 1);
  ShowWindow(w);
  DrawFrameIcons(w, false, false);
  bool saved = false;
  while (true) {
    EventStep(w);
    if (Leaves(w, 101)) break;
    if (w.resultKind == Command && w.resultCode == 100) {
      // The empty extension list makes this a bare base name. A refused try empties name as well,
      // so the caller may use it only when the result is true.
      name = PlainFileName(SaveFieldBuffer, {});
      if (name.empty()) {
        ErrorBeep();
      } else {
        // A hidden box reads as false, whatever tick it still holds.
        option = optionLabel != nullptr && OptionBox.checked != 0;
        saved = true;
        break;
      }
    }
    FinishEventStep(w);
  }
  FinishEventStep(w);
  return saved;
}

bool ConfirmReplace(const std::string& fileName) {
  const std::string line = fileName + " exists already.";
  // Any answer other than Yes keeps the existing file, and No is the default button.
  return MessageBox(kBoxYes | kBoxNo | kBoxDefaultNo, kConfirmationTitle, line.c_str(),
                    "Replace it ?", true, -1, -1) == kYesCode;
}

void ExportNamePrompt(char* name, bool& cancelled) {
  ExportNamePrompt(name, cancelled, "txt");
}

// name is both the proposal and the result, and must have room for 9 bytes. On cancel it keeps
// what it held.
void ExportNamePrompt(char* name, bool& cancelled, const char* extension) {
  char field[kNameLength + 1];
  BlankText(field, ' ', kNameLength + 1);
  std::memcpy(field, name, std::min<size_t>(std::strlen(name), kNameLength));
  const std::string line = std::string("File name (.") + extension + "):";
  // field lives outside the loop, so after a refusal the prompt is given the same buffer again
  // instead of the first proposal.
  while (true) {
    const int16_t answer = MessageBox(kBoxOk | kBoxCancel | kBoxDefaultOk | kBoxPrompt,
                                      "EXPORT TEXT", line.c_str(), field, true, -1, -1);
    if (answer != kOkCode) {
      cancelled = true;
      return;
    }
    const std::string plain = PlainFileName(field, {});
    if (!plain.empty()) {
      // Clearing all 9 bytes first ends a shorter name with a zero and leaves nothing of the old
      // one behind it.
      std::memset(name, 0, kNameLength + 1);
      std::memcpy(name, plain.data(), plain.size());
      cancelled = false;
      return;
    }
    ErrorBeep();
  }
}

void DrawDialogDecoration(const WindowRecord& w, const DialogDecoration& d) {
  HidePointer();
  // Coordinates in the decoration count from the window's top left corner, and clipping is off.
  // The full-screen viewport with clipping is put back at the end.
  gfx::SetViewPort(w.left, w.top, w.left + w.width, w.top + w.height, false);
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  gfx::SetColor(FrameColour);
  for (const DialogRect& r : d.frames) gfx::Rectangle(r.x1, r.y1, r.x2, r.y2);
  gfx::SetColor(FaceColour);
  // Gaps are lines in the face colour that cut openings into the frames, so they must follow the
  // frames and precede the texts.
  for (const DialogRect& r : d.gaps) gfx::Line(r.x1, r.y1, r.x2, r.y2);
  gfx::SetColor(FrameColour);
  for (const DialogText& t : d.texts) gfx::OutTextXY(t.x, t.y, t.text);
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  ShowPointer();
}

void RunDialogWindow(WindowRecord& w, bool (*step)(const WindowRecord&), void (*decorate)()) {
  // A settings window can be taller than the toolkit's save area holds.
  ScreenKeeper keep(w.left, w.top, w.left + w.width + 1, w.top + w.height + 1);
  ShowWindow(w);
  DrawFrameIcons(w, true, false);
  // Runs once, after ShowWindow, so the window does not paint over it; it may be null.
  if (decorate) decorate();
  bool done = false;
  while (!done) {
    EventStep(w);
    // step sees the result EventStep has just set and returns true to close. The step is finished
    // either way before the loop ends.
    done = step(w);
    FinishEventStep(w);
  }
}

bool IsDialogKey(const WindowRecord& w, uint16_t key) {
  // The cast compares all 16 bits unsigned, so a key word with its top bit set is not missed
  // through its sign.
  return w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == key;
}

// A double click counts too, so a fast second press on an icon still acts as a click.
bool IsDialogClick(const WindowRecord& w) {
  return w.resultKind == LeftClick || w.resultKind == DoubleClick;
}
