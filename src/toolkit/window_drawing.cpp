/*
 * Paints windows with their frame decorations and moves blocks of video memory. ShowWindow picks
 * the first focus and calls DrawWindow, which draws the frame, resolves each control's position
 * and sends the draw messages. Title bar, frame icons and scroll bar are separate calls made on
 * top of a drawn window; the Hit tests repeat their pixel offsets, so both sides must change
 * together. The scroll position is one file-wide value that DrawScrollBar sets and the page tests
 * read. Saving, restoring and scrolling copy whole bytes of 8 pixels through the VGA latches.
 */
#include "toolkit/window_drawing.h"

#include <cmath>

#include "machine/ports.h"
#include "platform/graphics.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"

namespace toolkit {

namespace {

// Set by DrawScrollBar and read by ScrollThumbTop. All windows share it, so the page hit tests fit
// the scroll bar drawn last.
int ScrollPercent = 0;

// A filled box outlined one pixel outside it in the icons' frame colour, which stays set for the
// strokes that follow.
void FramedBox(int fill, int x1, int y1, int x2, int y2) {
  FillBox(fill, x1, y1, x2, y2);
  gfx::SetColor(ButtonFrameColour);
  gfx::Rectangle(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
}

void DrawWindowTitle(const WindowRecord& window) {
  if (window.title == nullptr) return;
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::CenterText, 1);
  gfx::SetColor(TitleTextColour);
  gfx::OutTextXY(window.left + window.width / 2, window.top + 13, window.title);
}

// An open folder: the dark back with its tab, the yellow front flap tilted toward the viewer.
void DrawFolderGlyph(int x, int y) {
  FramedBox(ShadowColour, x + 3, y + 5, x + 11, y + 12);
  gfx::Line(x + 3, y + 3, x + 6, y + 3);
  gfx::PutPixel(x + 7, y + 4, ButtonFrameColour);
  for (int r = 0; r <= 5; ++r) {
    // The shift runs 0, 0, 1, 1, 2, 3, so the rows follow the slanted outline drawn below, which
    // moves 3 pixels left over 5 rows.
    int shift = r * 3 / 5;
    DrawLine(x + 6 - shift, y + 8 + r, x + 14 - shift, y + 8 + r, ButtonLatchedColour);
  }
  gfx::SetColor(ButtonFrameColour);
  gfx::Line(x + 6, y + 8, x + 14, y + 8);
  gfx::Line(x + 3, y + 13, x + 11, y + 13);
  gfx::Line(x + 6, y + 8, x + 3, y + 13);
  gfx::Line(x + 14, y + 8, x + 11, y + 13);
}

// A diskette: body, metal shutter with its slot, paper label, the clipped corner.
void DrawDisketteGlyph(int x, int y) {
  FramedBox(ShadowColour, x + 3, y + 3, x + 13, y + 13);
  FramedBox(ButtonPressedColour, x + 6, y + 3, x + 10, y + 5);
  gfx::Rectangle(x + 8, y + 3, x + 9, y + 5);
  FramedBox(BevelLightColour, x + 5, y + 10, x + 11, y + 13);
  // The body's outline has its corner on this pixel; painting it in the button's face colour clips
  // the corner.
  gfx::PutPixel(x + 2, y + 2, ButtonPressedColour);
  gfx::PutPixel(x + 13, y + 13, BevelLightColour);
  gfx::PutPixel(x + 6, y + 11, ShadowColour);
  gfx::PutPixel(x + 7, y + 11, ShadowColour);
}

// A printer: paper going in at the top, the dark body, the printed sheet coming out in front.
void DrawPrinterGlyph(int x, int y) {
  FillBox(BevelLightColour, x + 5, y + 2, x + 11, y + 6);
  gfx::SetColor(ButtonFrameColour);
  gfx::Line(x + 4, y + 1, x + 12, y + 1);
  gfx::Line(x + 4, y + 1, x + 4, y + 6);
  gfx::Line(x + 12, y + 1, x + 12, y + 6);
  // The outline of the body runs along y + 6 and closes the open bottom of the sheet, so the body
  // has to be drawn after it.
  FramedBox(ShadowColour, x + 2, y + 7, x + 14, y + 11);
  gfx::PutPixel(x + 13, y + 8, BevelLightColour);
  gfx::PutPixel(x + 11, y + 8, ButtonLatchedColour);
  // Starts on the body's lower outline and breaks it, so that the sheet seems to come out of the
  // printer.
  FillBox(BevelLightColour, x + 5, y + 12, x + 11, y + 14);
  gfx::SetColor(ButtonFrameColour);
  gfx::Line(x + 4, y + 12, x + 4, y + 15);
  gfx::Line(x + 12, y + 12, x + 12, y + 15);
  gfx::Line(x + 4, y + 15, x + 12, y + 15);
  DrawLine(x + 6, y + 13, x + 10, y + 13, ShadowColour);
}

int Left(const WindowRecord& w) {
  return w.left;
}
int Top(const WindowRecord& w) {
  return w.top;
}
int Right(const WindowRecord& w) {
  return w.left + w.width;
}
int Bottom(const WindowRecord& w) {
  return w.top + w.height;
}

bool Between(int value, int low, int high) {
  // Both ends are excluded, so a click on the line shared by two neighbouring boxes hits neither.
  return low < value && value < high;
}

bool HitBox(const WindowRecord& w, int x1, int x2, int y1, int y2) {
  // The click comes from the window's result fields, resultExtra as x and resultCode as y, in
  // screen coordinates. resultKind is not looked at, so the caller must know that they hold a
  // mouse position.
  return Between(w.resultExtra, x1, x2) && Between(w.resultCode, y1, y2);
}

}  // namespace

void ShowWindow(WindowRecord& window) {
  // DrawWindow does not set the focus itself, so a repaint that should keep the current one calls
  // it directly.
  window.focus = InitialFocus(window);
  window.newFocus = window.focus;
  DrawWindow(window);
}

void DrawWindow(WindowRecord& window) {
  const int L = window.left, T = window.top, W = window.width, H = window.height;
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetWriteMode(gfx::CopyPut);
  if (window.noFrame == 0) {
    FillBox(FaceColour, L, T, L + W, T + H);
    gfx::SetColor(FrameColour);
    gfx::Rectangle(L, T, L + W, T + H);
    gfx::Rectangle(L + 3, T + 3, L + W - 3, T + H - 3);
    gfx::Line(L + 3, T + 21, L + W - 3, T + 21);
    gfx::SetFillStyle(gfx::SolidFill, FrameBandColour);
    // Flood fills stop at FrameColour, so the border lines must already be closed. The first seed
    // lies between the two rectangles, the second inside the title bar. The title is drawn last,
    // or the fill would cover it.
    gfx::FloodFill(L + 1, T + 1, FrameColour);
    gfx::SetFillStyle(gfx::SolidFill, TitleBarColour);
    gfx::FloodFill(L + 5, T + 4, FrameColour);
    DrawWindowTitle(window);
  }

  int16_t count = CountControls(window);
  bool hasMenu = false;
  for (int i = 0; i < count; ++i) {
    if (window.controls[i].kind == MenuTitle) hasMenu = true;
  }
  // Becomes -1 when the window has no controls.
  window.lastIndex = static_cast<int16_t>(count - 1);

  if (hasMenu) {
    gfx::SetColor(FrameColour);
    gfx::Line(L + 3, T + 35, L + W - 3, T + 35);
    gfx::SetFillStyle(gfx::SolidFill, MenuBarColour);
    // Fills the strip between the title line at T + 21 and the line just drawn at T + 35, before
    // the controls are drawn over it.
    gfx::FloodFill(L + 5, T + 34, FrameColour);
  }

  for (int i = 0; i < count; ++i) {
    ControlRecord& control = window.controls[i];
    // Comes before the draw message, which needs the final row and column, and is done for hidden
    // controls too.
    ResolvePlacement(window, control);
    if ((control.flags & Hidden) == 0) SendMessage(window, i, Draw);
    if (control.flags & Default) SendMessage(window, i, ShowDefault);
  }
  // Each full draw puts the window back to the first event-loop phase.
  window.phase = PhaseStart;
  ShowPointer();
}

void DrawTitleBar(const WindowRecord& window) {
  if (window.noFrame != 0) return;
  HidePointer();
  // Stays inside the inner rectangle and above the line at 21, so the borders survive. Frame icons
  // occupy the same rows and are wiped, so they need drawing again afterwards.
  FillBox(TitleBarColour, window.left + 4, window.top + 4, window.left + window.width - 4,
          window.top + 20);
  DrawWindowTitle(window);
  ShowPointer();
}

void DrawIconButton(int x, int y, int glyph) {
  HidePointer();
  // Makes x and y screen coordinates whatever viewport was set. HidePointer has to come first,
  // because the outermost pair keeps the caller's viewport.
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  FillBox(ButtonPressedColour, x + 1, y + 1, x + 15, y + 15);
  DrawLine(x + 16, y, x + 16, y + 16, ButtonFrameColour);
  DrawLine(x, y + 16, x + 16, y + 16, ButtonFrameColour);
  DrawLine(x + 15, y + 1, x + 15, y + 15, ShadowColour);
  DrawLine(x + 1, y + 15, x + 15, y + 15, ShadowColour);
  DrawLine(x, y, x, y + 15, BevelLightColour);
  DrawLine(x, y, x + 15, y, BevelLightColour);

  gfx::SetColor(ButtonFrameColour);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  switch (glyph) {
    case kGlyphUp:
    case kGlyphDown: {
      // For these two the glyph value is itself the character to draw.
      char text[2] = {static_cast<char>(glyph), '\0'};
      gfx::OutTextXY(x + 4, y + 5, text);
      break;
    }
    case kGlyphHelp:
      gfx::OutTextXY(x + 5, y + 5, "?");
      break;
    case kGlyphLoad:
      DrawFolderGlyph(x, y);
      break;
    case kGlyphSave:
      DrawDisketteGlyph(x, y);
      break;
    case kGlyphPrint:
      DrawPrinterGlyph(x, y);
      break;
    case kGlyphClose:
      // Each diagonal is drawn twice, one pixel apart, which makes the strokes two pixels wide.
      gfx::Line(x + 4, y + 5, x + 10, y + 11);
      gfx::Line(x + 5, y + 5, x + 11, y + 11);
      gfx::Line(x + 10, y + 5, x + 4, y + 11);
      gfx::Line(x + 11, y + 5, x + 5, y + 11);
      break;
    default:
      break;  // the blank face is the scroll thumb
  }
  ShowPointer();
}

void DrawFrameIcons(const WindowRecord& window, bool withHelp, bool withFileIcons) {
  const int L = window.left, T = window.top, W = window.width;
  if (withFileIcons) {
    // An icon covers 17 pixels each way, hence the steps from 4 to 21 to 38.
    DrawIconButton(L + 4, T + 4, kGlyphLoad);
    DrawIconButton(L + 21, T + 4, kGlyphSave);
    DrawIconButton(L + 38, T + 4, kGlyphPrint);
  }
  if (withHelp) DrawIconButton(L + W - 37, T + 4, kGlyphHelp);
  DrawIconButton(L + W - 20, T + 4, kGlyphClose);
}

int ScrollThumbTop(const WindowRecord& window) {
  // At 100 percent the thumb starts 37 above the window's bottom, so its 17 rows end just above
  // the down arrow. Height 276 at 50 percent gives an offset of 100. In the default rounding mode
  // halves go to the even number, so 12.5 becomes 12.
  long double offset = static_cast<long double>(ScrollPercent) / 100.0L * (window.height - 76);
  return window.top + 39 + static_cast<int>(std::nearbyint(offset));
}

void DrawScrollBar(const WindowRecord& window, int percent) {
  const int L = window.left, T = window.top, W = window.width, H = window.height;
  // Stored before the thumb is drawn, since ScrollThumbTop reads it. It is not clamped: a value
  // outside 0 to 100 would put the thumb off its track.
  ScrollPercent = percent;
  HidePointer();
  DrawIconButton(L + W - 20, T + 22, kGlyphUp);
  DrawIconButton(L + W - 20, T + H - 20, kGlyphDown);
  // FillBox would make the fill solid, so the patterned track calls Bar directly. The thumb
  // follows, on top of it.
  gfx::SetFillStyle(gfx::InterleaveFill, FaceColour);
  gfx::Bar(L + W - 20, T + 39, L + W - 4, T + H - 22);
  DrawIconButton(L + W - 20, ScrollThumbTop(window), kGlyphThumb);
  ShowPointer();
}

bool HitLoadIcon(const WindowRecord& w) {
  return HitBox(w, Left(w) + 4, Left(w) + 21, Top(w) + 4, Top(w) + 21);
}
bool HitSaveIcon(const WindowRecord& w) {
  return HitBox(w, Left(w) + 21, Left(w) + 38, Top(w) + 4, Top(w) + 21);
}
bool HitPrintIcon(const WindowRecord& w) {
  return HitBox(w, Left(w) + 38, Left(w) + 55, Top(w) + 4, Top(w) + 21);
}
bool HitHelpIcon(const WindowRecord& w) {
  return HitBox(w, Right(w) - 37, Right(w) - 20, Top(w) + 4, Top(w) + 21);
}
bool HitCloseIcon(const WindowRecord& w) {
  return HitBox(w, Right(w) - 20, Right(w) - 4, Top(w) + 4, Top(w) + 21);
}
bool HitScrollUp(const WindowRecord& w) {
  return HitBox(w, Right(w) - 20, Right(w) - 4, Top(w) + 22, Top(w) + 39);
}
bool HitScrollDown(const WindowRecord& w) {
  return HitBox(w, Right(w) - 20, Right(w) - 4, Bottom(w) - 20, Bottom(w) - 4);
}
bool HitPageUp(const WindowRecord& w) {
  // Covers the track above the thumb; at 0 percent both limits are equal and nothing can hit.
  return HitBox(w, Right(w) - 20, Right(w) - 4, Top(w) + 39, ScrollThumbTop(w));
}
bool HitPageDown(const WindowRecord& w) {
  // 17 is the height of the thumb. A click on the thumb hits neither page test, and at 100 percent
  // this area is empty.
  return HitBox(w, Right(w) - 20, Right(w) - 4, ScrollThumbTop(w) + 17, Bottom(w) - 20);
}

void DrawLabelBox(int y1, int x1, int y2, int x2, int dy, int dx, const char* text, int background,
                  int foreground) {
  char work[256];
  CopyText(work, text);
  int hot = FindChar(work, '&');
  // Drops the marker and closes the gap, leaving a blank at the end: "E&xit" becomes "Exit " with
  // hot at 1. Only the first ampersand is treated this way.
  if (hot != kNotFound) ShiftText(work + hot, ShiftLeft);
  HidePointer();
  gfx::SetTextJustify(gfx::LeftText, gfx::BottomText);
  FillBox(background, x1, y1, x2, y2);
  gfx::SetColor(foreground);
  gfx::OutTextXY(x1 + dx, y2 - dy, work);
  if (hot != kNotFound) {
    // Counts 8 pixels per character, so the underline fits only while the current font is that
    // wide; the font is not set here.
    int ux = x1 + dx + 8 * hot;
    int uy = y2 - dy / 2 - 1;
    gfx::Line(ux, uy, ux + 7, uy);
  }
  ShowPointer();
}

namespace {

// The bit mask at 0 makes every write store the latches the last read loaded: one byte
// copy moves the same 8 pixels of all four planes.
void LatchAllPlanes() {
  machine::Out(0x3CE, 8);
  machine::Out(0x3CF, 0);
}

struct SaveGeometry {
  int firstColumn, bytesPerRow, rows;
};

// Whole bytes, one spare byte at the right and 8 spare rows below for frames and shadows.
SaveGeometry Widen(int x, int height, int width) {
  // x 20 with width 100 gives 14 bytes from column 2, which covers pixels 16 to 127.
  return SaveGeometry{x / 8, width / 8 + 2, height + 8};
}

// Saving and restoring move the same cells, only the direction differs.
void CopySaveArea(int y, int x, int height, int width, bool toSaveArea) {
  SaveGeometry g = Widen(x, height, width);
  HidePointer();
  LatchAllPlanes();
  for (int n = 0; n < g.rows; ++n) {
    for (int c = 0; c < g.bytesPerRow; ++c) {
      // The saved copy starts at the same cell each time and keeps the screen's 80 bytes per row,
      // so only one area can be held and a new save overwrites the last.
      const auto saved = static_cast<uint16_t>(kSaveAreaCell + 80 * n + c);
      const auto screen = static_cast<uint16_t>(80 * (y + n) + g.firstColumn + c);
      if (toSaveArea) {
        gfx::LatchCopyCell(saved, screen);
      } else {
        gfx::LatchCopyCell(screen, saved);
      }
    }
  }
  ShowPointer();
}

}  // namespace

void SaveScreenArea(int y, int x, int height, int width) {
  CopySaveArea(y, x, height, width, true);
}

// Needs the same arguments as the save, because the saved cells carry no position or size. The
// copy itself is left unchanged and can be restored again until the next save.
void RestoreScreenArea(int y, int x, int height, int width) {
  CopySaveArea(y, x, height, width, false);
}

namespace {

struct ScrollColumns {
  int first, last;
};

ScrollColumns BandColumns(int x, int width) {
  // Scrolling moves whole 8-pixel columns. x is rounded up to a column and the range starts one
  // before it, with last included: x 16 and width 64 give columns 1 to 9.
  int c0 = (x + 7) / 8;
  int n = (x % 8 == 0 && width % 8 == 0) ? width / 8 : width / 8 - 1;
  return ScrollColumns{c0 - 1, c0 + n - 1};
}

uint8_t EnterLatchedCopyMode() {
  machine::Out(0x3CE, 5);
  uint8_t mode = machine::In(0x3CF);
  // Selects write mode 1, in which a write stores the latches, and keeps the other mode bits. The
  // old value goes back to the caller for LeaveLatchedCopyMode; ordinary drawing must wait until
  // then.
  machine::Out(0x3CF, static_cast<uint8_t>((mode & 0xFC) | 1));
  machine::Out(0x3CE, 8);
  return mode;
}

void LeaveLatchedCopyMode(uint8_t mode) {
  machine::Out(0x3CE, 5);
  machine::Out(0x3CF, mode);
}

void CopyRow(int destinationRow, int sourceRow, ScrollColumns columns) {
  for (int c = columns.first; c <= columns.last; ++c) {
    gfx::LatchCopyCell(static_cast<uint16_t>(80 * destinationRow + c),
                       static_cast<uint16_t>(80 * sourceRow + c));
  }
}

}  // namespace

void ScrollAreaUp(int x, int y, int width, int rows, int distance) {
  ScrollColumns columns = BandColumns(x, width);
  HidePointer();
  uint8_t mode = EnterLatchedCopyMode();
  // Goes from the top down so that overlapping rows are read before they are overwritten: with y
  // 50, 10 rows and distance 8, row 50 goes to 42 first and row 59 to 51 last. The rows left free
  // at the bottom keep their old pixels, so the caller has to repaint them.
  for (int row = y; row <= y + rows - 1; ++row) CopyRow(row - distance, row, columns);
  LeaveLatchedCopyMode(mode);
  ShowPointer();
}

void ScrollAreaDown(int x, int y, int width, int rows, int distance) {
  ScrollColumns columns = BandColumns(x, width);
  HidePointer();
  uint8_t mode = EnterLatchedCopyMode();
  // Goes from the bottom up for the same reason. The rows moved are y + 1 to y + rows: with y 50,
  // 10 rows and distance 8, row 60 goes to 68 first and row 51 to 59 last.
  for (int row = y + rows; row >= y + 1; --row) CopyRow(row + distance, row, columns);
  LeaveLatchedCopyMode(mode);
  ShowPointer();
}

}  // namespace toolkit
