/*
 * Holds the parameter window's shared state at its starting values.
 */
#include "impedance/parameter_state.h"

bool ParamsValid = false;
char ParamName[kParamNameLength + 1] = "NONAME";
char ParamComment[kParamCommentLength + 1] = "                                                ";
