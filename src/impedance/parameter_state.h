#pragma once
// What the loudspeaker-parameter window keeps for the whole run besides its curve
// (speaker_parameters.h) and its record (speaker_record.h): whether a free-air evaluation stands,
// and the name and comment its files carry.
#include <cstdint>

extern bool ParamsValid;
constexpr int kParamNameLength = 8;
constexpr int kParamCommentLength = 50;
extern char ParamName[kParamNameLength + 1];        // "NONAME" at start and after a new curve
extern char ParamComment[kParamCommentLength + 1];  // 48 blanks at start
