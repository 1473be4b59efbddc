#include "platform/window/ui_layer.h"

namespace pf::window {

void ui_draw(HWND, const WindowRecord&, const Layout&, std::uint32_t*, int, int) {}
bool ui_route_input(HWND, const WindowRecord&, const Layout& l, const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) return map_pointer(l, event.motion.x, event.motion.y).area == PointerArea::Bar;
    return false;
}
bool ui_close_request(HWND) { return false; }
bool ui_wants_frame_now() { return false; }
bool ui_animating(HWND) { return false; }
void ui_after_frame() {}
bool ui_active() { return false; }
void ui_forget(HWND) {}
void ui_reset() {}

}  // namespace pf::window
