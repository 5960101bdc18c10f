#pragma once
// Text helpers on NUL-terminated code page 437 texts (at most 255 characters) and the small
// drawing routines every control uses.
#include <cstdint>

namespace toolkit {

constexpr int kNotFound = -1;

int TextLength(const char* text);
void CopyText(char* destination, const char* source);
int FindChar(const char* text, char character);  // position, or kNotFound
char UpperLetter(char character);
void FillChars(char* destination, char character, int count);  // no NUL
void BlankText(char* text, char character, int count);         // count - 1 characters + NUL
bool IsBlank(const char* text);
void TrimTrailingBlanks(char* text);
enum ShiftDirection : int { ShiftLeft = 0, ShiftRight = 1 };
void ShiftText(char* text, int direction);

int TextWidth(const char* text);
void DrawText(int x, int y, const char* text);
void FillBox(int colour, int x1, int y1, int x2, int y2);
void SetTextStyle(int font, int direction, int size, int horizontal, int vertical);
void DrawLine(int x1, int y1, int x2, int y2, int colour);
// A one-pixel rectangle in the every-other-pixel pattern.
void DottedRectangle(int x1, int y1, int x2, int y2, int colour);

// `text` is a counted string: a length byte, then up to 255 characters.
void CutAfterFirstWord(uint8_t* text);
// Parses the first blank-delimited token of a field of up to 26 characters as a real.
// error is 0 for a clean number, else the 1-based position of the first character that is
// not part of one (the value is then 0).
void ParseNumberField(const char* text, float& value, int16_t& error);

}  // namespace toolkit
