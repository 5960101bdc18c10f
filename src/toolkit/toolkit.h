#pragma once
// Everything an owner of windows needs.
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/message_box.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/records.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"
