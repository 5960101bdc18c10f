#pragma once
// Turning a WindowRecord into pixels: frame, band, title bar, menu bar, the first drawing of
// every control, the title-bar icons and scroll bar of the measurement screens, the label-box
// primitive, and the single off-screen save area behind pull-downs and message boxes.
#include <cstdint>

#include "toolkit/records.h"

namespace toolkit {

// Colour roles (palette indices).
constexpr int FaceColour = 15;
constexpr int TitleBarColour = 3;
constexpr int TitleTextColour = 11;
constexpr int FrameColour = 0;
constexpr int FrameBandColour = 8;
constexpr int MenuBarColour = 15;
constexpr int TextColour = 0;
constexpr int DisabledTextColour = 7;
constexpr int DropFrameColour = 0;
constexpr int ItemColour = 15;
constexpr int HighlightColour = 0;
constexpr int ButtonFrameColour = 0;
constexpr int ButtonTextColour = 0;
constexpr int ButtonDisabledTextColour = 15;
constexpr int ButtonFaceColour = 7;
constexpr int ButtonPressedColour = 7;
constexpr int ButtonLatchedColour = 14;
constexpr int ShadowColour = 8;
constexpr int BevelLightColour = 15;
constexpr int ListDisabledColour = 7;

// Icon glyphs.
constexpr int kGlyphUp = 30;
constexpr int kGlyphDown = 31;
constexpr int kGlyphThumb = 32;
constexpr int kGlyphHelp = '?';
constexpr int kGlyphLoad = 'L';
constexpr int kGlyphSave = 'S';
constexpr int kGlyphPrint = 'P';
constexpr int kGlyphClose = 'X';

// Where the save area starts in display memory: the cells after the visible picture.
constexpr uint16_t kSaveAreaCell = 40768;

void ShowWindow(WindowRecord& window);
void DrawWindow(WindowRecord& window);
void DrawTitleBar(const WindowRecord& window);
void DrawIconButton(int x, int y, int glyph);
void DrawFrameIcons(const WindowRecord& window, bool withHelp, bool withFileIcons);
void DrawScrollBar(const WindowRecord& window, int percent);
int ScrollThumbTop(const WindowRecord& window);  // from the percent of the last DrawScrollBar

bool HitLoadIcon(const WindowRecord& window);
bool HitSaveIcon(const WindowRecord& window);
bool HitPrintIcon(const WindowRecord& window);
bool HitHelpIcon(const WindowRecord& window);
bool HitCloseIcon(const WindowRecord& window);
bool HitScrollUp(const WindowRecord& window);
bool HitScrollDown(const WindowRecord& window);
bool HitPageUp(const WindowRecord& window);
bool HitPageDown(const WindowRecord& window);

void DrawLabelBox(int y1, int x1, int y2, int x2, int dy, int dx, const char* text, int background,
                  int foreground);

// One slot: a second save overwrites the first.
void SaveScreenArea(int y, int x, int height, int width);
void RestoreScreenArea(int y, int x, int height, int width);
void ScrollAreaUp(int x, int y, int width, int rows, int distance);
void ScrollAreaDown(int x, int y, int width, int rows, int distance);

// Sends a message to an entry through its kind's handler; -1 for kinds without one.
int16_t SendMessage(WindowRecord& window, int index, int message);

}  // namespace toolkit
