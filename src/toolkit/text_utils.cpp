/*
 * Edits and searches short texts, wraps the graphics calls that controls share, and parses a typed
 * number. Searching, copying, trimming and shifting take their length from TextLength, so they
 * handle at most 255 characters even if no NUL turns up. Editing happens in place, in the caller's
 * buffer. The routines that draw hide the pointer around their work and may be called inside a
 * caller's own hide and show pair; a colour or fill style they set stays in force.
 */
#include "toolkit/text_utils.h"

#include <cstdlib>
#include <cstring>

#include "platform/graphics.h"
#include "toolkit/mouse_keyboard.h"

namespace toolkit {

int TextLength(const char* text) {
  int length = 0;
  while (length < 255 && text[length] != '\0') ++length;
  return length;
}

void CopyText(char* destination, const char* source) {
  int length = TextLength(source);
  // memmove allows the two texts to overlap. The destination needs room for the length plus the
  // NUL, 256 bytes at worst.
  std::memmove(destination, source, static_cast<std::size_t>(length));
  destination[length] = '\0';
}

int FindChar(const char* text, char character) {
  int length = TextLength(text);
  for (int i = 0; i < length; ++i) {
    if (text[i] == character) return i;
  }
  return kNotFound;
}

char UpperLetter(char character) {
  // Only a to z change; accented code page 437 letters come back as they are.
  if (character >= 'a' && character <= 'z') return static_cast<char>(character - 'a' + 'A');
  return character;
}

void FillChars(char* destination, char character, int count) {
  for (int i = 0; i < count; ++i) destination[i] = character;
}

void BlankText(char* text, char character, int count) {
  // count is the whole buffer size, so 1 leaves just the NUL and 0 writes nothing.
  if (count <= 0) return;
  FillChars(text, character, count - 1);
  text[count - 1] = '\0';
}

bool IsBlank(const char* text) {
  int length = TextLength(text);
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

void TrimTrailingBlanks(char* text) {
  for (int i = TextLength(text) - 1; i >= 0 && text[i] == ' '; --i) text[i] = '\0';
}

void ShiftText(char* text, int direction) {
  int length = TextLength(text);
  if (length == 0) return;
  // The length stays the same either way: "abc" becomes "bc " to the left and "aab" to the right.
  if (direction == ShiftLeft) {
    for (int i = 0; i + 1 < length; ++i) text[i] = text[i + 1];
    text[length - 1] = ' ';
  } else {
    // Runs from the end so that each character is read before it is overwritten.
    for (int i = length - 1; i >= 1; --i) text[i] = text[i - 1];
  }
}

int TextWidth(const char* text) {
  return gfx::TextWidth(text);
}

void DrawText(int x, int y, const char* text) {
  HidePointer();
  gfx::OutTextXY(x, y, text);
  ShowPointer();
}

void FillBox(int colour, int x1, int y1, int x2, int y2) {
  HidePointer();
  gfx::SetFillStyle(gfx::SolidFill, colour);
  gfx::Bar(x1, y1, x2, y2);
  ShowPointer();
}

void SetTextStyle(int font, int direction, int size, int horizontal, int vertical) {
  gfx::SetTextStyle(font, direction, size);
  gfx::SetTextJustify(horizontal, vertical);
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  HidePointer();
  gfx::SetColor(colour);
  gfx::Line(x1, y1, x2, y2);
  ShowPointer();
}

void DottedRectangle(int x1, int y1, int x2, int y2, int colour) {
  HidePointer();
  gfx::SetLineStyle(gfx::UserBitLn, 0xAAAA, 1);
  gfx::SetColor(colour);
  gfx::Rectangle(x1, y1, x2, y2);
  // Line drawing goes back to solid, whatever style the caller had.
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  ShowPointer();
}

void CutAfterFirstWord(uint8_t* text) {
  int length = text[0];
  int i = 1;
  while (i < length && text[i] == ' ') ++i;
  // The bound comes first so a full 255-character text is never read past its end.
  while (i < length + 1 && text[i] != ' ') ++i;
  // Leading blanks stay and count towards the new length: two blanks, AB, a blank and CD shrink
  // from 7 to 4.
  text[0] = static_cast<uint8_t>(i - 1);
}

namespace {

int SkipDigits(const char* text, int i) {
  while (text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

}  // namespace

void ParseNumberField(const char* text, float& value, int16_t& error) {
  char work[27];
  int length = 0;
  while (length < 26 && text[length] != '\0') ++length;
  std::memcpy(work, text, static_cast<std::size_t>(length));
  work[length] = '\0';

  int start = 0;
  while (work[start] == ' ') ++start;
  int end = start;
  while (work[end] != ' ' && work[end] != '\0') ++end;
  int tokenLength = end - start;
  // The token moves to the front of work, so error positions count from its first character, not
  // from the start of the field.
  std::memmove(work, work + start, static_cast<std::size_t>(tokenLength));
  work[tokenLength] = '\0';

  // sign, digits, optional fraction, optional exponent; a mantissa needs one digit.
  int i = 0;
  if (work[i] == '+' || work[i] == '-') ++i;
  int digitsStart = i;
  i = SkipDigits(work, i);
  int mantissaDigits = i - digitsStart;
  int bad = -1;
  if (work[i] == '.') {
    int fractionStart = i + 1;
    int fractionEnd = SkipDigits(work, fractionStart);
    mantissaDigits += fractionEnd - fractionStart;
    i = fractionEnd;
  }
  if (mantissaDigits == 0) {
    // Points at the place where a digit was due: a blank field gives error 1, a lone sign or a
    // lone point gives 2.
    bad = (work[digitsStart] == '.') ? digitsStart + 1 : digitsStart;
  } else if (work[i] == 'e' || work[i] == 'E') {
    int j = i + 1;
    if (work[j] == '+' || work[j] == '-') ++j;
    int exponentEnd = SkipDigits(work, j);
    // An exponent needs digits: "1.5e" reports position 5, one past its last character.
    if (exponentEnd == j) {
      bad = j;
    } else {
      i = exponentEnd;
    }
  }
  // Anything left after a valid number is the error: "12x4" reports 3.
  if (bad < 0 && work[i] != '\0') bad = i;
  if (bad >= 0) {
    value = 0.0f;
    error = static_cast<int16_t>(bad + 1);
    return;
  }
  // The token has been checked in full by now; strtold alone would also accept inf, nan and
  // hexadecimal, and would stop quietly at trailing characters.
  value = static_cast<float>(std::strtold(work, nullptr));
  error = 0;
}

}  // namespace toolkit
