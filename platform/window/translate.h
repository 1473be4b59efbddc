#pragma once
// SDL events become window messages: where the pointer is on the composed canvas, which virtual
// key a key is, and the Alt rules of system keys.
#include <SDL_events.h>

#include <vector>

#include "platform/window/messages.h"

namespace pf::window {

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the canvas lands in the drawable area: scaled to fit, aspect kept, centred.
IntRect letterbox(int canvas_w, int canvas_h, int drawable_w, int drawable_h);

// The geometry of one window's canvas.
struct Layout {
    int canvas_w = 640;
    int canvas_h = 480;
    int drawable_w = 640;
    int drawable_h = 480;
    int client_top = 0;  // canvas row of client row 0
    int bar_h = 0;       // rows of the canvas covered by the menu bar (0: no bar)
    int client_w = 640;
    int client_h = 480;
};

enum class PointerArea { Outside, Bar, Client };

struct PointerPos {
    PointerArea area = PointerArea::Outside;
    int canvas_x = 0, canvas_y = 0;
    int client_x = 0, client_y = 0;  // clamped into the client area
};

PointerPos map_pointer(const Layout& layout, int window_x, int window_y);

// The virtual-key code of an SDL scancode; 0 when the key has none.
int vk_from_scancode(SDL_Scancode scancode);

struct KeyTracker {
    bool alt_down = false;
    bool alt_combined = false;  // another key went down while Alt was held
};

struct TranslateInput {
    HWND target = nullptr;
    Layout layout;
    bool double_clicks = false;  // the class has CS_DBLCLKS
    WORD mouse_keys = 0;         // MK_* state before the event
};

// The messages an input event (keys, pointer, wheel) gives the target window. Pointer events over
// the menu bar or outside the picture give none, except button releases, which are clamped.
std::vector<MSG> translate_input(const SDL_Event& event, const TranslateInput& in, KeyTracker& keys);

}  // namespace pf::window
