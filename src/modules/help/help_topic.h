#pragma once
// The help window: a scrollable page of text about one screen, opened with Ctrl+F1 or the
// title bar's help icon. It leaves the screen as it found it.

// Topics: "MENU", "DiskSetup", "IMPSET", "IMPMODE", "IMP", "PRM", and one for each measurement
// screen and settings dialog of the modules (such as "FRS", "FRSET"). A topic without a text only
// beeps.
void HelpTopic(const char* topic);

// The texts, one table for all topics (help_texts.cpp).
struct HelpText {
  const char* topic;
  const char* title;         // the window's title
  const char* const* lines;  // code page 437, at most kHelpLineWidth characters each
  int lineCount;
};
constexpr int kHelpLineWidth = 64;
// Null for a topic without a text; topics are compared without regard to case.
const HelpText* FindHelpText(const char* topic);
// Every topic there is, for tests and the tools.
int HelpTextCount();
const HelpText& HelpTextAt(int index);
