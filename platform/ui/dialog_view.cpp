#include "platform/ui/dialog_view.h"

#include "platform/window/compositor.h"
#include "platform/window/window_table.h"

namespace pf::ui {

void draw_dialog(HWND, int, int, bool) {}
void run_dialog_actions() {}

void redraw_dialog_now(HWND dialog) {
    window::WindowRecord r;
    if (!window::table_get(dialog, &r)) return;
    window::compositor_present_now(r.native ? dialog : r.parent);
}

}  // namespace pf::ui
