#include "shell/launch.h"

bool LaunchMode = false;
uint8_t LaunchKind = 0;
char LaunchJob[256] = {};
char LaunchFile[256] = {};
