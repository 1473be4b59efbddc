#pragma once
// The program's own pictures, drawn in code so that they need no files.
#include "platform/window/resources.h"

// Icon 163: a crescent moon over a harbour light, 32 x 32.
pf::Image draw_main_icon();
// Bitmap 204: the start-up picture, a night harbour under the moon, 352 x 232 (the picture
// control's size at 1.5 pixels per dialog unit).
pf::Image draw_init_picture();
