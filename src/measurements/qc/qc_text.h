#pragma once
// The plain text of the line's files (the job, its tolerance table, the log): lines without
// their ends, blanks and `;` comments taken off, keywords in capitals, numbers that must fill
// their whole text.
#include <string>
#include <vector>

namespace qc {

std::string Trim(const std::string& s);
std::string Upper(std::string s);
// The text before a `;` that is not inside double quotes.
std::string StripComment(const std::string& line);
// Split at LF; CR is dropped, and a last line without its end still counts.
std::vector<std::string> Lines(const std::string& text);

// False unless the whole text is the number.
bool ParseReal(const std::string& text, double& value);
bool ParseWhole(const std::string& text, long& value);
// YES, ON, TRUE, 1 and NO, OFF, FALSE, 0, in any case.
bool ParseYesNo(const std::string& text, bool& value);

}  // namespace qc
