/*
 * Gives each window canvas its own ImGui context, feeds SDL input into it and rasterises its
 * frames onto the canvas pixels. ui_route_input decides whether the UI takes an event and queues
 * what the coming frame cannot absorb; ui_draw runs one whole frame and then lets in the next
 * queued input. What the user did is recorded during the frame, and ui_after_frame turns it into
 * calls and messages, so it must run after ui_draw, with no frame open. Canvas state lives in
 * g_canvases and the one tracked pop-up in g_tracked. The contexts share one font atlas, which is
 * why ui_draw updates it before NewFrame.
 */
#include "platform/window/ui_layer.h"

#include <imgui.h>

#include <deque>
#include <map>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_view.h"
#include "platform/ui/tool_tip.h"
#include "platform/window/backend.h"
#include "platform/window/box_view.h"
#include "platform/window/compositor.h"
#include "platform/window/display_text.h"
#include "platform/window/imgui_raster.h"
#include "platform/window/menu_bar.h"
#include "platform/window/queue.h"
#include "platform/window/ui_fonts.h"

namespace pf::window {

namespace {

// The UI state of one window's canvas, created on first use by canvas_of and removed by ui_forget.
struct CanvasUi {
    ImGuiContext* context = nullptr;
    // Once one event waits here, later ones queue behind it, so a move cannot overtake the release
    // before it.
    std::deque<SDL_Event> held;   // input waiting for the next frame
    // Key presses and releases set this too: ImGui reads button and key states once per frame, so
    // a second change before the frame would hide the first.
    bool button_changed = false;  // a button went up or down since the last frame
    bool input_since_frame = false;  // held input went in after the last frame
    bool pressed_in_ui[3] = {false, false, false};  // its release goes to the UI too
    MenuTrack menu;
    HMENU bar = nullptr;
};

// A std::map keeps references to its entries valid while others are inserted, which the CanvasUi&
// returned by canvas_of relies on.
std::map<HWND, CanvasUi> g_canvases;
std::vector<std::function<void()>> g_actions;
// A deque, because growing it at the end leaves earlier elements in place: ImGui holds their
// addresses as texture ids until the frame is rendered.
std::deque<raster::Texture> g_frame_textures;
std::deque<Image> g_frame_images;  // pictures made for one frame only
bool g_in_menu_loop = false;
bool g_in_after_frame = false;

// The pop-up menu TrackPopupMenu shows; one at a time.
struct TrackedPopup {
    HWND owner = nullptr;
    HMENU menu = nullptr;
    bool open = false;
    // Stays 0 when the menu closes without a choice, and ui_track_popup returns that 0.
    UINT chosen = 0;
    PopupPlace place;
    MenuTrack track;
    // False until the first WM_MENUSELECT of this pop-up, so last_hilite is not compared before it
    // holds anything.
    bool have_last = false;
    WPARAM last_hilite = 0;
};
TrackedPopup g_tracked;

bool tracking_on(HWND hwnd) { return g_tracked.open && g_tracked.owner == hwnd; }

// Works on the current context, so canvas_of makes the new one current first. The vertical padding
// makes a menu bar row exactly kMenuBarHeight high, since ImGui adds it above and below the 13
// pixel font: 13 + 2 * (kMenuBarHeight - 13) / 2.
void style_context() {
    ImGuiStyle& s = ImGui::GetStyle();
    ImGui::StyleColorsLight(&s);
    s.WindowRounding = 0;
    s.FrameRounding = 0;
    s.PopupRounding = 0;
    s.ScrollbarRounding = 0;
    s.GrabRounding = 0;
    s.WindowBorderSize = 1;
    s.PopupBorderSize = 1;
    s.FramePadding = ImVec2(6, (float(kMenuBarHeight) - kUiFontPixels) / 2);
    s.ItemSpacing = ImVec2(8, 4);
    s.DisplaySafeAreaPadding = ImVec2(0, 0);
    s.AntiAliasedLines = false;
    s.AntiAliasedFill = false;
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.98f, 0.98f, 0.98f, 1.0f);
}

// KeyMap holds indexes into io.KeysDown, and apply sets KeysDown by SDL scancode, so both must
// keep using scancodes.
void map_keys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
}

// Finds or creates the window's entry. The context that was current is put back after the set-up,
// so a call made while another canvas is being handled does not switch contexts under it.
CanvasUi& canvas_of(HWND hwnd) {
    CanvasUi& c = g_canvases[hwnd];
    if (!c.context) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        c.context = ImGui::CreateContext(ui_fonts().atlas());
        ImGui::SetCurrentContext(c.context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        map_keys(io);
        style_context();
        ImGui::SetCurrentContext(previous);
    }
    return c;
}

// Makes a context current for one block and restores the previous one on every way out, so that
// scopes can nest.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* c) : m_previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
    ~ContextScope() { ImGui::SetCurrentContext(m_previous); }

private:
    ImGuiContext* m_previous;
};

// Applies one input event to the context; returns false when it must wait for the next frame.
bool apply(CanvasUi& c, const SDL_Event& e, const Layout& l) {
    ContextScope scope(c.context);
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        const PointerPos p = map_pointer(l, e.motion.x, e.motion.y);
        io.MousePos = ImVec2(float(p.canvas_x), float(p.canvas_y));
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // One press or release per frame: with a press and its release both applied before
        // NewFrame, ImGui would see no click at all.
        if (c.button_changed) return false;
        // Left is 0 and right is 1, as ImGui numbers them; the remaining buttons share index 2.
        const int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        const PointerPos p = map_pointer(l, e.button.x, e.button.y);
        io.MousePos = ImVec2(float(p.canvas_x), float(p.canvas_y));
        io.MouseDown[index] = e.type == SDL_MOUSEBUTTONDOWN;
        c.button_changed = true;
        return true;
    }
    case SDL_MOUSEWHEEL: io.MouseWheel += float(e.wheel.y); return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (c.button_changed) return false;
        const int sc = e.key.keysym.scancode;
        // The range check keeps a scancode beyond the array from writing past KeysDown; the
        // modifier flags below are still updated for such a key.
        if (sc >= 0 && sc < int(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[sc] = e.type == SDL_KEYDOWN;
        io.KeyAlt = (e.key.keysym.mod & KMOD_ALT) != 0;
        io.KeyShift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        io.KeyCtrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        c.button_changed = true;
        return true;
    }
    default: return true;
    }
}

// Tries the event at once when nothing is waiting, otherwise queues it. The canvas is invalidated
// in both cases, because it takes a frame to show the input or to release the queue.
void feed(HWND hwnd, CanvasUi& c, const SDL_Event& e, const Layout& l) {
    if (!c.held.empty() || !apply(c, e, l)) c.held.push_back(e);
    compositor_invalidate(hwnd);
}

// A pop-up dialog is drawn over the top-level window its chain of owners reaches: owned by the
// window itself, or by a dialog drawn there (a dialog opened from a dialog).
bool drawn_over(const WindowRecord& d, HWND top) {
    // A child dialog belongs to its parent's client area and is not a pop-up over the canvas.
    if (d.style & WS_CHILD) return false;
    HWND owner = d.parent;
    // Walks up the owners. For dialog B owned by dialog A owned by `top`, the first step finds A,
    // a non-native dialog, and moves on; the second finds `top`. The limit of 8 steps ends the
    // walk even if the owners form a ring.
    for (int depth = 0; depth < 8 && owner; ++depth) {
        if (owner == top) return true;
        WindowRecord o;
        // A native dialog in the chain ends it: what it owns is not drawn over this window.
        if (!table_get(owner, &o) || o.kind != Kind::Dialog || o.native || (o.style & WS_CHILD)) return false;
        owner = o.parent;
    }
    return false;
}

// Whether the top-level window's canvas shows UI that takes every input event.
bool ui_owns_input(HWND hwnd, const CanvasUi& c) {
    if (c.menu.loop || tracking_on(hwnd)) return true;
    if (box_on_canvas(hwnd)) return true;
    for (HWND h : table_all()) {
        WindowRecord d;
        if (table_get(h, &d) && d.kind == Kind::Dialog && d.visible && (d.parent == hwnd || drawn_over(d, hwnd))) return true;
    }
    return false;
}

// Every text the frame may draw, so the atlas holds its glyphs before the frame starts.
void note_menu_texts(HMENU menu, int depth) {
    // Menus nest at most five levels here, depth 0 to 4, which also bounds a menu that contains
    // itself.
    if (!menu || depth > 4) return;
    for (const MenuItemView& v : menu_items(menu)) {
        ui_fonts().note(menu_display_text(v.text));
        note_menu_texts(v.submenu, depth + 1);
    }
}

// Notes the window's title, then its children's titles, tips and list contents. Child dialogs
// recurse, with the same bound of five levels as the menus.
void note_window_texts(HWND hwnd, int depth) {
    WindowRecord r;
    if (!table_get(hwnd, &r) || depth > 4) return;
    ui_fonts().note(display_utf8(r.title));
    for (HWND c : table_child_windows(hwnd)) {
        WindowRecord cr;
        if (!table_get(c, &cr)) continue;
        if (cr.kind == Kind::Dialog) {
            note_window_texts(c, depth + 1);
            continue;
        }
        ui_fonts().note(display_utf8(cr.title));
        ui_fonts().note(display_utf8(ui::tool_tip_text(c)));
        if (const std::optional<ui::Control> s = ui::control_state(c)) {
            for (const std::string& item : s->items) ui_fonts().note(display_utf8(item));
            // An owner-drawn list's texts are painted by its parent, not by the UI font.
            if (s->style & LVS_OWNERDRAWFIXED) continue;
            for (const ui::ListColumn& col : s->list_view.columns) ui_fonts().note(display_utf8(col.text));
            for (const auto& row : s->list_view.rows)
                for (const std::string& text : row) ui_fonts().note(display_utf8(text));
        }
    }
}

// Gathers the texts of the menu bar, the tracked pop-up, the window, its dialogs and its boxes.
// Dialogs count even while hidden. Repeating this each frame does not rebuild the atlas, since
// only a code point not seen before marks it dirty.
void note_texts(HWND hwnd, const WindowRecord& r) {
    if (r.menu) note_menu_texts(r.menu, 0);
    if (tracking_on(hwnd)) note_menu_texts(g_tracked.menu, 0);
    note_window_texts(hwnd, 0);
    for (HWND h : table_all()) {
        WindowRecord d;
        if (table_get(h, &d) && d.kind == Kind::Dialog && (d.parent == hwnd || drawn_over(d, hwnd))) note_window_texts(h, 0);
    }
    note_box_texts(hwnd);
}

// Statics ask their dialogs for colours before the frame.
void prepare_dialogs(HWND hwnd, const WindowRecord& r) {
    if (r.kind == Kind::Dialog && ui::is_dialog(hwnd)) ui::prepare_dialog(hwnd);
    for (HWND h : table_all()) {
        WindowRecord d;
        if (table_get(h, &d) && d.kind == Kind::Dialog && d.visible && drawn_over(d, hwnd)) ui::prepare_dialog(h);
    }
}

// Native dialogs are left out here; ui_draw draws a dialog that has its own canvas in that
// canvas's frame.
void draw_owned_dialogs(HWND hwnd, const WindowRecord& r) {
    for (HWND h : table_all()) {
        WindowRecord d;
        if (table_get(h, &d) && d.kind == Kind::Dialog && d.visible && !d.native && drawn_over(d, hwnd))
            ui::draw_dialog(h, r.rect.left, r.rect.top, false);
    }
}

// The modal loop of an open menu bar: it serves the queue, pumps events, presents a frame and acts
// on it until the menu closes or the window is gone. g_in_menu_loop keeps the nested
// ui_after_frame calls from starting a second loop.
void run_menu_loop(HWND hwnd) {
    g_in_menu_loop = true;
    for (;;) {
        auto it = g_canvases.find(hwnd);
        if (it == g_canvases.end() || !it->second.menu.loop || !table_alive(hwnd)) break;
        queue_serve();
        pump_events();
        compositor_present_now(hwnd);
        ui_after_frame();
        // Looked up again because the procedures called above may have removed this canvas, which
        // would leave the old iterator invalid.
        it = g_canvases.find(hwnd);
        if (it == g_canvases.end() || !it->second.menu.loop) break;
        backend().wait_event(16);
    }
    g_in_menu_loop = false;
}

// Runs inside the frame, so it only records the choice and the closing; ui_track_popup's loop sees
// `open` go false and ends.
void draw_tracked(int width, int height) {
    TrackedPopup& p = g_tracked;
    const bool open = draw_tracked_popup(p.menu, p.track, p.place, width, height);
    if (p.track.chosen) p.chosen = p.track.chosen;
    if (!open) p.open = false;
}

// The highlight notifications of the tracked menu (after the frame, no ImGui frame open).
void notify_tracked() {
    TrackedPopup& p = g_tracked;
    if (!p.owner || !p.track.have_hilite) return;
    const WPARAM hilite = p.track.hilite;
    const HMENU menu = p.track.hilite_menu;
    // The record is consumed and the last highlight stored before the message goes out, because
    // the owner's procedure may run code that changes g_tracked. An unchanged highlight sends
    // nothing, so resting on one item gives one WM_MENUSELECT.
    p.track.have_hilite = false;
    if (p.have_last && p.last_hilite == hilite) return;
    p.have_last = true;
    p.last_hilite = hilite;
    SendMessageA(p.owner, WM_MENUSELECT, hilite, reinterpret_cast<LPARAM>(menu));
}

}  // namespace

// Draws one complete frame. The order matters: dialogs are prepared before NewFrame because that
// may call procedures, and texts are noted and the atlas rebuilt there because ImGui uses the
// atlas throughout the frame.
void ui_draw(HWND hwnd, const WindowRecord& r, const Layout& l, std::uint32_t* pixels, int width, int height) {
    CanvasUi& c = canvas_of(hwnd);
    const bool bar = r.kind == Kind::TopLevel && l.bar_h > 0 && r.menu;
    prepare_dialogs(hwnd, r);
    note_texts(hwnd, r);
    ui_fonts().update();
    ContextScope scope(c.context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    // A fixed step, so ImGui's clock counts drawn frames: 60 frames are one second to it, however
    // long they took.
    io.DeltaTime = 1.0f / 60.0f;
    // Drops the previous frame's pictures, whichever window drew them. Render and render_draw_data
    // both finish inside this call, so nothing still needs them.
    g_frame_textures.clear();
    g_frame_images.clear();
    ImGui::NewFrame();
    c.bar = bar ? r.menu : nullptr;
    if (bar) draw_menu_bar(r.menu, c.menu, width);
    if (r.kind == Kind::TopLevel) draw_owned_dialogs(hwnd, r);
    if (tracking_on(hwnd)) draw_tracked(width, height);
    if (r.kind == Kind::Dialog && ui::is_dialog(hwnd)) ui::draw_dialog(hwnd, r.rect.left, r.rect.top, true);
    draw_boxes(hwnd, width, height);
    ImGui::Render();
    render_draw_data(ImGui::GetDrawData(), pixels, width, height);
    // The frame has seen the last press or release, so the next may go in. When press, release,
    // press, release arrive together, the first is applied at once and three are held; each frame
    // then lets in one more, and four frames show both clicks.
    c.button_changed = false;
    c.input_since_frame = false;
    // Input held back for this frame goes in now, up to the next press or release.
    while (!c.held.empty() && apply(c, c.held.front(), l)) {
        c.held.pop_front();
        // Keeps ui_animating true for one more frame even when the queue is now empty; otherwise a
        // release applied here might not be drawn until something else changed.
        c.input_since_frame = true;
    }
}

// Returns true when the UI took the event. A window that is not top-level gives all its input to
// the UI; a top-level one shares it with the program.
bool ui_route_input(HWND hwnd, const WindowRecord& r, const Layout& l, const SDL_Event& e) {
    CanvasUi& c = canvas_of(hwnd);
    if (r.kind != Kind::TopLevel) {
        feed(hwnd, c, e, l);
        return true;
    }
    const bool owns = ui_owns_input(hwnd, c);
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        // Moves reach ImGui even when the program gets them too, so a bar entry loses its
        // highlight when the pointer leaves it.
        feed(hwnd, c, e, l);
        return owns || map_pointer(l, e.motion.x, e.motion.y).area == PointerArea::Bar;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        const bool over_bar = map_pointer(l, e.button.x, e.button.y).area == PointerArea::Bar;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A press the UI took keeps its release, so a click that closes a menu reaches nobody else.
        const bool ui = down ? (owns || over_bar) : (owns || c.pressed_in_ui[index]);
        // Remembers the press and clears the mark on release. A press on the bar released over the
        // client area still goes to the UI; a press in the client area released over the bar does
        // not, unless the UI owns the input by then.
        c.pressed_in_ui[index] = down && ui;
        if (!ui) return false;
        feed(hwnd, c, e, l);
        return true;
    }
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!owns) return false;
        feed(hwnd, c, e, l);
        return true;
    default: return false;
    }
}

// An open box gets the request first. Closing a dialog is deferred to ui_after_frame, so its
// procedure does not run from here. False means the UI did not handle the request.
bool ui_close_request(HWND hwnd) {
    if (box_close_request(hwnd)) return true;
    if (ui::is_dialog(hwnd)) {
        ui_defer([hwnd] { ui::user_close(hwnd); });
        return true;
    }
    return false;
}

bool ui_wants_frame_now() {
    for (const auto& [hwnd, c] : g_canvases)
        if (!c.held.empty()) return true;
    return false;
}

// Also true while input waits for a frame or has gone in since the last one.
bool ui_animating(HWND hwnd) {
    auto it = g_canvases.find(hwnd);
    if (it != g_canvases.end() &&
        (it->second.menu.loop || !it->second.held.empty() || it->second.input_since_frame))
        return true;
    if (tracking_on(hwnd)) return true;
    return box_on_canvas(hwnd);
}

void ui_after_frame() {
    // An action or message below may lead back here; the inner call returns at once instead of
    // running the steps twice.
    if (g_in_after_frame) return;
    g_in_after_frame = true;
    std::vector<std::function<void()>> actions;
    // Swapped out before running, so an action that calls ui_defer adds to a fresh list and does
    // not disturb this loop; the addition runs on the next call.
    actions.swap(g_actions);
    for (auto& a : actions) a();
    ui::run_dialog_actions();
    notify_tracked();
    // The windows are copied first and looked up one by one, because menu_notify may lead to
    // canvases being added or removed.
    std::vector<HWND> hwnds;
    for (const auto& entry : g_canvases) hwnds.push_back(entry.first);
    std::vector<HWND> opened;
    for (HWND hwnd : hwnds) {
        auto it = g_canvases.find(hwnd);
        if (it == g_canvases.end()) continue;
        CanvasUi& c = it->second;
        const bool was = c.menu.loop;
        menu_notify(hwnd, c.bar, c.menu);
        if (!was && c.menu.loop) opened.push_back(hwnd);
    }
    g_in_after_frame = false;
    // Menu loops start only after the guard is cleared: each loop relies on its own ui_after_frame
    // calls to notice that the menu closed. Inside a running loop, no further one is started.
    if (!g_in_menu_loop)
        for (HWND h : opened) run_menu_loop(h);
}

bool ui_active() {
    for (const auto& [hwnd, c] : g_canvases)
        if (c.menu.loop) return true;
    return g_tracked.open || any_box_open();
}

// Destroys the context and drops any held input. The font atlas survives, since it belongs to
// ui_fonts and the contexts only share it. Does nothing for a window without a canvas entry.
void ui_forget(HWND hwnd) {
    auto it = g_canvases.find(hwnd);
    if (it == g_canvases.end()) return;
    if (it->second.context) {
        if (ImGui::GetCurrentContext() == it->second.context) ImGui::SetCurrentContext(nullptr);
        ImGui::DestroyContext(it->second.context);
    }
    g_canvases.erase(it);
}

void ui_reset() {
    while (!g_canvases.empty()) ui_forget(g_canvases.begin()->first);
    g_actions.clear();
    g_tracked = TrackedPopup{};
    g_in_menu_loop = false;
    g_in_after_frame = false;
}

// Describes the picture without copying it, so `image` must keep its pixels until the frame is
// rendered. The pitch is in bytes: a picture 100 pixels wide has rows of 400. A null or empty
// picture gives null.
void* ui_image_texture(const Image* image) {
    if (!image || image->pixels.empty()) return nullptr;
    raster::Texture t;
    t.texels = image->pixels.data();
    t.width = image->width;
    t.height = image->height;
    t.pitch = image->width * 4;
    t.format = raster::TexelFormat::A8R8G8B8;
    g_frame_textures.push_back(t);
    return &g_frame_textures.back();
}

void* ui_frame_image(Image image) {
    // Moved into the deque first, so that the texture points at pixels which live until the next
    // ui_draw and not at the parameter.
    g_frame_images.push_back(std::move(image));
    return ui_image_texture(&g_frame_images.back());
}

int ui_track_popup(HWND owner, HMENU menu, int x, int y) {
    if (g_tracked.open) return -1;
    // Clears the earlier pop-up's choice, highlight and item rectangles.
    g_tracked = TrackedPopup{};
    g_tracked.owner = owner;
    g_tracked.menu = menu;
    g_tracked.place.x = x;
    g_tracked.place.y = y;
    g_tracked.open = true;
    compositor_invalidate(owner);
    // The loop also ends when the owner or the menu is destroyed. `open` is still true then, and
    // the next line turns that into 0, no choice.
    run_modal_loop([] { return !g_tracked.open || !table_alive(g_tracked.owner) || !menu_alive(g_tracked.menu); });
    const UINT chosen = g_tracked.open ? 0 : g_tracked.chosen;
    g_tracked = TrackedPopup{};
    // Another frame is needed to remove the closed menu from the picture.
    compositor_invalidate(owner);
    return int(chosen);
}

// Actions run in the order they were added.
void ui_defer(std::function<void()> action) { g_actions.push_back(std::move(action)); }

// On false, `*rect` is left unchanged.
bool ui_menu_item_rect(HWND hwnd, UINT key, IntRect* rect) {
    if (tracking_on(hwnd)) {
        auto r = g_tracked.track.rects.find(key);
        if (r != g_tracked.track.rects.end()) {
            *rect = r->second;
            return true;
        }
    }
    auto it = g_canvases.find(hwnd);
    if (it == g_canvases.end()) return false;
    auto r = it->second.menu.rects.find(key);
    if (r == it->second.menu.rects.end()) return false;
    *rect = r->second;
    return true;
}

bool ui_menu_open(HWND hwnd) {
    auto it = g_canvases.find(hwnd);
    return it != g_canvases.end() && it->second.menu.loop;
}

}  // namespace pf::window
