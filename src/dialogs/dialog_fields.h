#pragma once
// Numbers in the edit fields of the settings dialogs: written into the field's buffer with a
// fixed number of decimals, and read back from the first word the operator left there.

// Writes value with `decimals` into text (a 16-byte field buffer), padded with blanks so the
// operator has room to type a longer value than the one shown.
void WriteFieldValue(char* text, float value, int decimals);
// The first word of an edit text as a real; 0 for a text that is no number.
float EntryValue(const char* text);
