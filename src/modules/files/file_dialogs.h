#pragma once
// The dialogs every measurement screen uses for its files in the job folder: "LOAD FILE" (a list
// of the folder's files of one kind), "SAVE FILE" (a name typed, with an optional check box),
// the question before a file is replaced, and the export name prompt; and the loop of a modal
// settings dialog. They know nothing of any module's records: the caller gives the names and
// extensions and does the reading and writing.
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/records.h"

// The text without its leading and trailing blanks.
std::string TrimBlanks(const char* text);
// A typed name: trimmed of blanks, upper case; empty when it is no plain DOS name of at most
// 8 characters. With an extension it is kept only when it is one of `extensions` (upper case,
// without the dot); an empty list allows none.
std::string PlainFileName(const char* typed, const std::vector<std::string>& extensions);

// The job folder's files with one of the extensions, sorted, each "NAME.EXT".
std::vector<std::string> ListJobFiles(const std::vector<std::string>& extensions);
// "data\<job>\" + fileName.
std::string JobFilePath(const std::string& fileName);

// "LOAD FILE" on the given list: the entry chosen, or empty for Cancel, Esc or the close icon.
// Choosing from an empty list only beeps.
std::string ChooseFileDialog(const std::vector<std::string>& files);

// "SAVE FILE": the top line shows `shownName` (the name the data carries now); the name typed
// comes back in `name` as a plain name without extension. `optionLabel`, when not null, is a
// check box under the field whose state comes back in `option`. False for Cancel.
bool SaveNameDialog(const char* shownName, const char* optionLabel, std::string& name,
                    bool& option);

// "<fileName> exists already." "Replace it ?", No by default; true for Yes.
bool ConfirmReplace(const std::string& fileName);

// The export name: name is 9 bytes (8 characters and the zero), kept between calls. It comes
// back as a plain DOS name in upper case without padding, or with cancelled set. The prompt
// names the extension the file will get ("txt" unless told otherwise).
void ExportNamePrompt(char* name, bool& cancelled);
void ExportNamePrompt(char* name, bool& cancelled, const char* extension);

// What a dialog's event step answered: that key, or a click (single or double).
bool IsDialogKey(const toolkit::WindowRecord& w, uint16_t key);
bool IsDialogClick(const toolkit::WindowRecord& w);

// A settings dialog's decoration, drawn into its window after the controls: group frames,
// the gaps their titles open in the frames' top edges, and the texts, in window coordinates.
struct DialogRect {
  int x1, y1, x2, y2;
};
struct DialogText {
  int x, y;
  const char* text;
};
struct DialogDecoration {
  std::vector<DialogRect> frames;
  std::vector<DialogRect> gaps;  // lines from (x1, y1) to (x2, y2) in the face colour
  std::vector<DialogText> texts;
};
void DrawDialogDecoration(const toolkit::WindowRecord& w, const DialogDecoration& d);

// A modal dialog: the window drawn with its help and close icons and the decoration, then
// event steps until `step` says the dialog ends; the screen under it comes back afterwards.
void RunDialogWindow(toolkit::WindowRecord& w, bool (*step)(const toolkit::WindowRecord&),
                     void (*decorate)());
