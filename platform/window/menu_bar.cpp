/*
 * Draws menus from snapshots of the menu model and turns what the user does into window messages.
 * Both draw functions clear the per-frame fields of a MenuTrack and then fill them, sharing one
 * recursive item drawer for pop-ups and their submenus. menu_notify runs after the bar's frame is
 * finished, compares those fields with the ones kept across frames and sends only the changes. A
 * chosen command waits in the track until the bar's pop-up has closed, so it follows the closing
 * notifications.
 */
#include "platform/window/menu_bar.h"

#include <imgui.h>

#include <string>

#include "platform/window/ui_fonts.h"

namespace pf::window {

namespace {

// Added to a bar entry's position to form its key in rects, which keeps it apart from pop-up item
// ids that fit in 16 bits: entry 2 is stored under 0x10002.
constexpr UINT kTopKey = 0x10000;

void keep_rect(MenuTrack& t, UINT key) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    t.rects[key] = IntRect{int(a.x), int(a.y), int(b.x - a.x), int(b.y - a.y)};
}

void hilite(MenuTrack& t, WPARAM wp, HMENU menu) {
    t.have_hilite = true;
    t.hilite = wp;
    t.hilite_menu = menu;
}

bool hovered() { return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled); }

WORD item_flags(const MenuItemView& v) {
    WORD f = WORD(MF_HILITE);
    if (v.grayed) f |= WORD(MF_GRAYED | MF_DISABLED);
    if (v.checked) f |= WORD(MF_CHECKED);
    return f;
}

void draw_popup_items(HMENU popup, MenuTrack& t) {
    const std::vector<MenuItemView> items = menu_items(popup);
    for (std::size_t j = 0; j < items.size(); ++j) {
        const MenuItemView& v = items[j];
        if (v.separator) {
            ImGui::Separator();
            continue;
        }
        // ImGui takes its widget id from the whole label but shows only the part before "##", so
        // the position keeps two items with the same text apart.
        const std::string label = menu_display_text(v.text) + "##" + std::to_string(j);
        if (v.submenu) {
            const bool open = ImGui::BeginMenu(label.c_str(), !v.grayed);
            // An entry with a submenu is reported by its position and MF_POPUP, while a plain item
            // below is reported by its id, as WM_MENUSELECT expects.
            if (hovered()) hilite(t, MAKEWPARAM(WORD(j), WORD(item_flags(v) | MF_POPUP)), popup);
            if (open) {
                draw_popup_items(v.submenu, t);
                ImGui::EndMenu();
            }
            continue;
        }
        if (ImGui::MenuItem(label.c_str(), nullptr, v.checked, !v.grayed)) t.chosen = v.id;
        if (hovered()) hilite(t, MAKEWPARAM(WORD(v.id), item_flags(v)), popup);
        keep_rect(t, v.id);
    }
}

// The start of a menu `size` long at `at` inside `limit`: after the point, or before it where it
// would not fit, or else as far as it fits.
float place_in(int at, int size, int limit) {
    // With limit 800, a menu of 200 at 700 would end at 900, so it starts at 500. One of 750 at
    // 100 fits on neither side and starts at 50. One larger than the limit starts at 0. Size 0,
    // before the first measurement, leaves a point inside the limit unchanged.
    int start = at;
    if (size > 0 && start + size > limit) start = at - size;
    if (start < 0) start = limit - size;
    return float(start < 0 ? 0 : start);
}

}  // namespace

bool draw_tracked_popup(HMENU menu, MenuTrack& t, PopupPlace& place, int width, int height) {
    t.have_hilite = false;
    t.chosen = 0;
    t.rects.clear();
    const char* id = "##tracked";
    // The pop-up is opened once only; asking again each frame would bring it back after the user
    // had closed it.
    if (!place.opened) {
        ImGui::OpenPopup(id);
        place.opened = true;
    }
    ImGui::SetNextWindowPos(ImVec2(place_in(place.x, place.w, width), place_in(place.y, place.h, height)));
    // ImGui reports a closed pop-up, for example after a click outside, by returning false here,
    // and EndPopup must then not be called.
    if (!ImGui::BeginPopup(id, ImGuiWindowFlags_NoMove)) return false;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    draw_popup_items(menu, t);
    // The first frames measure the menu (ImGui fits its size first); until the size it was placed
    // by holds, nothing counts as drawn where it stands.
    const ImVec2 size = ImGui::GetWindowSize();
    if (int(size.x) != place.w || int(size.y) != place.h) t.rects.clear();
    place.w = int(size.x);
    place.h = int(size.y);
    ImGui::EndPopup();
    return t.chosen == 0;
}

void draw_menu_bar(HMENU bar, MenuTrack& t, int width) {
    t.frame_open = false;
    t.open_top = -1;
    t.have_hilite = false;
    t.chosen = 0;
    t.rects.clear();
    const std::vector<MenuItemView> items = menu_items(bar);
    ImGui::SetNextWindowSize(ImVec2(float(width), 0));
    if (!ImGui::BeginMainMenuBar()) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItemView& v = items[i];
        if (v.separator) continue;
        const std::string label = menu_display_text(v.text) + "##top" + std::to_string(i);
        if (v.submenu) {
            const bool open = ImGui::BeginMenu(label.c_str(), !v.grayed);
            keep_rect(t, kTopKey + UINT(i));
            // Moving the mouse over a closed bar is no highlight; it counts only once an entry is
            // open or the menu loop is running.
            if (hovered() && (open || t.loop)) hilite(t, MAKEWPARAM(WORD(i), WORD(item_flags(v) | MF_POPUP)), bar);
            if (open) {
                t.frame_open = true;
                t.open_top = int(i);
                t.open_flags = WORD(item_flags(v) | MF_POPUP);
                draw_popup_items(v.submenu, t);
                ImGui::EndMenu();
            }
        } else {
            if (ImGui::MenuItem(label.c_str(), nullptr, false, !v.grayed)) {
                t.chosen = v.id;
                hilite(t, MAKEWPARAM(WORD(v.id), item_flags(v)), bar);
            }
            keep_rect(t, kTopKey + UINT(i));
        }
    }
    ImGui::EndMainMenuBar();
}

void menu_notify(HWND hwnd, HMENU bar, MenuTrack& t) {
    // A plain entry on the bar opens no pop-up, so its whole sequence, from WM_INITMENU to the
    // posted WM_COMMAND, is run within this one call.
    const bool command_on_bar = t.chosen != 0 && !t.frame_open && !t.loop;
    if (!t.loop && !t.frame_open && !command_on_bar) {
        t.have_hilite = false;
        return;
    }
    if (!t.loop && (t.frame_open || command_on_bar)) {
        t.loop = true;
        t.have_last = false;
        t.last_open_top = -1;
        SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    }
    if (!t.loop) return;
    // Each frame is reported once: what it saw is consumed here.
    const bool have_hilite = t.have_hilite;
    const UINT chosen = t.chosen;
    t.have_hilite = false;
    t.chosen = 0;
    if (t.frame_open && t.open_top != t.last_open_top) {
        t.last_open_top = t.open_top;
        const WPARAM top = MAKEWPARAM(WORD(t.open_top), t.open_flags);
        // If the recorded highlight is the opened entry itself, the block below reports it;
        // sending it here too would give the same WM_MENUSELECT twice.
        if (!have_hilite || t.hilite != top) {
            t.have_last = true;
            t.last_hilite = top;
            SendMessageA(hwnd, WM_MENUSELECT, top, reinterpret_cast<LPARAM>(bar));
        }
    }
    if (have_hilite && (!t.have_last || t.hilite != t.last_hilite)) {
        t.have_last = true;
        t.last_hilite = t.hilite;
        SendMessageA(hwnd, WM_MENUSELECT, t.hilite, reinterpret_cast<LPARAM>(t.hilite_menu));
    }
    // The pop-up may still count as open in the frame of the choice, so the id is kept until a
    // frame finds the bar closed.
    if (chosen) t.pending_command = chosen;
    if (t.frame_open) return;
    t.loop = false;
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, 0, 0);
    if (t.pending_command) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(t.pending_command), 0), 0);
    t.pending_command = 0;
}

}  // namespace pf::window
