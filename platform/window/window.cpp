// Window classes, window creation and destruction, and the window state calls.
#include "platform/window/window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ui/dialog.h"
#include "platform/window/backend.h"
#include "platform/window/compositor.h"
#include "platform/window/display_text.h"
#include "platform/window/menu.h"
#include "platform/window/queue.h"
#include "platform/window/translate.h"
#include "platform/window/window_state.h"
#include "platform/window/window_table.h"

namespace pf {

namespace {

// Keeps the registered window classes and carries out the calls that create, change, query and
// destroy windows. A window's state is a record in the window table: queries take it with
// table_get, and changes edit it through table_with. Calls that affect the screen then hand a task
// to the UI thread, which pushes the record to the native window, marks the canvas and sends the
// resulting messages. A class has to be registered before a window of it can be created, and the
// window takes its procedure, icon and cursor from the class at that moment.
struct ClassInfo {
    WNDCLASSEXA wc;
    std::string menu_name;
    bool drawn_by_layer = false;  // a common control: no native window, even as a pop-up
};

// Guards g_classes. It is not recursive, so a function holding it must not call another that takes
// it.
std::mutex g_class_mutex;
std::map<std::string, ClassInfo> g_classes;
// Guards both g_main and g_foreground.
std::mutex g_main_mutex;
// The first top-level window that is not layer-drawn. Later windows do not replace it; once it is
// destroyed, the next one created takes its place.
HWND g_main = nullptr;
HWND g_foreground = nullptr;

// Lower-cases a class name for use as a map key, which makes class lookup case-insensitive. Null
// becomes the empty string.
std::string fold(const char* s) {
    std::string out = s ? s : "";
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Copies the entry out under the lock, so the caller can go on using it even if the class is
// unregistered meanwhile.
bool find_class(const char* name, ClassInfo* out) {
    std::lock_guard lock(g_class_mutex);
    auto it = g_classes.find(fold(name));
    if (it == g_classes.end()) return false;
    *out = it->second;
    return true;
}

HWND desktop_handle() {
    // Generation 1, index 0: a value the window table never hands out.
    return reinterpret_cast<HWND>(std::uintptr_t(1) << 16);
}

void set_main(HWND hwnd) {
    std::lock_guard lock(g_main_mutex);
    if (!g_main) g_main = hwnd;
}

// Each handle is compared before it is cleared, so destroying one window does not disturb the role
// of another.
void clear_main(HWND hwnd) {
    std::lock_guard lock(g_main_mutex);
    if (g_main == hwnd) g_main = nullptr;
    if (g_foreground == hwnd) g_foreground = nullptr;
}

SIZE client_size(HWND hwnd) {
    window::WindowRecord r;
    if (!window::table_get(hwnd, &r)) return {0, 0};
    const window::Layout l = window::layout_of(r);
    return {l.client_w, l.client_h};
}

// Measures the client area at the moment of sending, and packs the width in the low word and the
// height in the high word: 640 by 460 gives 0x01CC0280.
void send_size(HWND hwnd, WPARAM kind) {
    const SIZE s = client_size(hwnd);
    SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(s.cx), WORD(s.cy)));
}

// Runs `change` on the record now; then, on the UI thread, applies it to the screen and sends
// the messages it gives.
bool change_window(HWND hwnd, const std::function<void(window::WindowRecord&)>& change,
                   std::function<void()> after = nullptr) {
    // The edit is done before any task is queued, so a caller on another thread reads the new
    // value back at once. An unknown handle queues nothing.
    if (!window::table_with(hwnd, change)) return false;
    window::run_on_ui([hwnd, after = std::move(after)] {
        // The window may have been destroyed between posting and running.
        if (!window::table_alive(hwnd)) return;
        window::sync_native(hwnd);
        window::invalidate_canvas(hwnd);
        if (after) after();
    });
    return true;
}

}  // namespace

namespace window {

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and only both together count as a caption. A
// pop-up with just WS_BORDER (0x80800000) masks to 0x00800000, which differs from 0x00C00000, so
// it is full screen.
bool is_fullscreen_style(DWORD style) { return (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION; }

// Derives the geometry afresh from the record on each call. A captioned 640 by 480 window with a
// live menu gets bar_h 20, client_top 20 and a 640 by 460 client area; the same window in the
// full-screen style keeps bar_h 20 but has client_top 0 and a 640 by 480 client area.
Layout layout_of(const WindowRecord& r) {
    Layout l;
    // An empty or inverted rectangle still yields a canvas of at least one pixel each way.
    l.canvas_w = std::max<int>(1, r.rect.right - r.rect.left);
    l.canvas_h = std::max<int>(1, r.rect.bottom - r.rect.top);
    const bool menu = r.menu != nullptr && menu_alive(r.menu) && r.kind == Kind::TopLevel;
    if (menu) l.bar_h = kMenuBarHeight;
    // In a window the bar sits above the client area; in full screen it covers the top rows.
    l.client_top = (menu && !is_fullscreen_style(r.style)) ? kMenuBarHeight : 0;
    l.client_w = l.canvas_w;
    l.client_h = std::max(0, l.canvas_h - l.client_top);
    // The canvas size stands in as the drawable size for windows without a native one; otherwise
    // the backend is asked for its own figures.
    l.drawable_w = l.canvas_w;
    l.drawable_h = l.canvas_h;
    if (r.native) backend().drawable_size(r.native, &l.drawable_w, &l.drawable_h);
    return l;
}

NativeState native_state_of(const WindowRecord& r) {
    NativeState s;
    s.title = display_utf8(r.title);
    s.x = r.rect.left;
    s.y = r.rect.top;
    s.width = std::max<int>(1, r.rect.right - r.rect.left);
    s.height = std::max<int>(1, r.rect.bottom - r.rect.top);
    // Hidden wins over minimized, so a window hidden while minimized is not shown as an icon.
    s.show = !r.visible ? ShowState::Hidden : (r.minimized ? ShowState::Minimized : ShowState::Normal);
    s.fullscreen = r.kind == Kind::TopLevel && is_fullscreen_style(r.style);
    s.topmost = r.topmost;
    return s;
}

// Controls and layer-drawn windows have no native window, so for them this does nothing.
void sync_native(HWND hwnd) {
    WindowRecord r;
    if (!table_get(hwnd, &r) || r.native == 0) return;
    backend().apply(r.native, native_state_of(r));
}

void invalidate_canvas(HWND hwnd) {
    compositor_invalidate(hwnd);
    queue_wake();
}

// On the UI thread the messages a task sends are handled before the calling function returns; from
// other threads they come later. A task must therefore own what it captures and check that its
// window still exists.
void run_on_ui(std::function<void()> task) {
    if (on_ui_thread()) {
        task();
        return;
    }
    queue_post_task(std::move(task));
}

HWND main_window() {
    std::lock_guard lock(g_main_mutex);
    return g_main;
}

// The order matters: the native windows are closed and the pending sends cancelled while the table
// can still list the handles and their native ids, and only then is the table cleared. The two
// mutexes are taken one after the other, never nested.
void reset() {
    compositor_reset();
    for (HWND h : table_all()) {
        WindowRecord r;
        if (table_get(h, &r) && r.native) backend().close_window(r.native);
    }
    for (HWND h : table_all()) queue_cancel_sends(h);
    table_clear();
    queue_reset();
    {
        std::lock_guard lock(g_main_mutex);
        g_main = nullptr;
        g_foreground = nullptr;
    }
    {
        std::lock_guard lock(g_class_mutex);
        g_classes.clear();
    }
    reset_modal_state();
    menu_reset();
}

}  // namespace window

WORD RegisterClassExA(const WNDCLASSEXA* wc) {
    // The structure size must match exactly, and a class without a name or a procedure is refused.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(g_class_mutex);
    const std::string key = fold(wc->lpszClassName);
    if (g_classes.count(key)) {
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    ClassInfo info{*wc, {}, false};
    // A menu name of 0xFFFF or less is an integer resource id carried in the pointer, not a string
    // to read: 101 is stored as "#101".
    const std::uintptr_t name = reinterpret_cast<std::uintptr_t>(wc->lpszMenuName);
    if (name > 0xFFFF) info.menu_name = wc->lpszMenuName;
    else if (name != 0) info.menu_name = "#" + std::to_string(name);
    // The menu name has been copied and the class name lives on as the map key. Clearing both
    // pointers keeps the stored structure from referring to the caller's strings.
    info.wc.lpszMenuName = nullptr;
    info.wc.lpszClassName = nullptr;
    g_classes[key] = info;
    return WORD(0xC000 + g_classes.size());
}

// Windows already created keep working, since their records hold their own procedure, icon and
// cursor.
BOOL UnregisterClassA(const char* class_name, HINSTANCE) {
    std::lock_guard lock(g_class_mutex);
    return g_classes.erase(fold(class_name)) ? TRUE : FALSE;
}

namespace window {

WORD register_layer_class(const WNDCLASSEXA* wc) {
    const WORD atom = RegisterClassExA(wc);
    if (!atom) return 0;
    // Locked only now, because RegisterClassExA takes the same mutex itself.
    std::lock_guard lock(g_class_mutex);
    g_classes[fold(wc->lpszClassName)].drawn_by_layer = true;
    return atom;
}

}  // namespace window

// Builds the record, adds it to the table, opens a native window if one is needed, then sends
// WM_CREATE and WM_SIZE and finally shows the window. The procedure can use the handle from its
// first message on, as the record is already in the table.
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    ClassInfo cls;
    if (!find_class(class_name, &cls)) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    window::claim_ui_thread();
    // A box shown before the first window may have made this the UI thread already.
    if (window::on_ui_thread()) window::install_wait_service();
    const window::DesktopInfo desk = window::backend().desktop();
    if (width == CW_USEDEFAULT) width = 640;
    if (height == CW_USEDEFAULT) height = 480;
    // Only x is tested: a default x centres the window both ways, whatever y says. A 640 by 480
    // window on a 1920 by 1080 desktop lands at 640, 300.
    if (x == CW_USEDEFAULT) {
        x = (desk.width - width) / 2;
        y = (desk.height - height) / 2;
    }
    window::WindowRecord r;
    r.kind = (style & WS_CHILD) ? window::Kind::Control : window::Kind::TopLevel;
    r.class_name = class_name;
    r.proc = cls.wc.lpfnWndProc;
    r.class_style = cls.wc.style;
    r.icon = cls.wc.hIcon;
    r.cursor = cls.wc.hCursor;
    r.title = title ? title : "";
    // Visibility is kept in the record's visible flag, not in the style. GetWindowLongPtrA puts
    // the bit back when asked.
    r.style = style & ~WS_VISIBLE;
    r.ex_style = ex_style;
    r.topmost = (ex_style & WS_EX_TOPMOST) != 0;
    r.rect = RECT{x, y, x + width, y + height};
    r.parent = parent == desktop_handle() ? nullptr : parent;
    r.menu = r.kind == window::Kind::TopLevel ? menu : nullptr;
    // For a child window the menu argument carries the control's id instead of a menu.
    if (r.kind == window::Kind::Control) r.control_id = int(reinterpret_cast<std::uintptr_t>(menu));
    r.thread = std::this_thread::get_id();
    const HWND hwnd = window::table_add(r);
    if (!hwnd) return nullptr;
    // Controls and layer-drawn classes get no native window and cannot become the main window.
    if (r.kind == window::Kind::TopLevel && !cls.drawn_by_layer) {
        set_main(hwnd);
        window::WindowRecord now;
        window::table_get(hwnd, &now);
        const std::uint32_t native = window::backend().open_window(window::native_state_of(now));
        window::table_with(hwnd, [&](window::WindowRecord& w) { w.native = native; });
        if (native && r.icon) window::apply_icon(native, r.icon);
    }
    // The structure lists height before width and y before x. It carries the resolved position and
    // size, not CW_USEDEFAULT, and the style as the caller gave it.
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, LONG(style), title, class_name, ex_style};
    // A procedure that answers -1 refuses the window, which is then destroyed, and the caller gets
    // null.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window itself.
    if (!IsWindow(hwnd)) return nullptr;
    send_size(hwnd, SIZE_RESTORED);
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// From another thread this returns TRUE as soon as the work is posted, so the window still exists
// until the UI thread gets to it.
BOOL DestroyWindow(HWND hwnd) {
    window::WindowRecord r;
    // The destroying flag stops a second pass, for instance when a WM_DESTROY handler calls
    // DestroyWindow again.
    if (!window::table_get(hwnd, &r) || r.destroying) return FALSE;
    if (!window::on_ui_thread()) {
        window::run_on_ui([hwnd] { DestroyWindow(hwnd); });
        return TRUE;
    }
    window::table_with(hwnd, [](window::WindowRecord& w) { w.destroying = true; });
    // Owned windows and children go first, as on Windows.
    for (HWND other : window::table_all()) {
        window::WindowRecord o;
        // Looked up again for each handle, since destroying one window can take others in the list
        // with it.
        if (other != hwnd && window::table_get(other, &o) && o.parent == hwnd) DestroyWindow(other);
    }
    // Sent while the record is still in the table, so the handler can still query the window.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    // The canvas it was drawn on shows what was under it again.
    window::compositor_invalidate(hwnd);
    window::compositor_forget(hwnd);
    window::table_remove(hwnd);
    window::queue_cancel_sends(hwnd);
    // Uses the copy taken at the start, because the record is already gone.
    if (r.native) window::backend().close_window(r.native);
    clear_main(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return window::table_alive(hwnd) ? TRUE : FALSE; }

// Reports the window's own flag only: a hidden parent is not considered, and a minimized window
// counts as visible.
BOOL IsWindowVisible(HWND hwnd) {
    window::WindowRecord r;
    return window::table_get(hwnd, &r) && r.visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    window::WindowRecord r;
    return window::table_get(hwnd, &r) && r.minimized ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command) {
    bool was_visible = false;
    bool was_min = false;
    bool now_min = false;
    const bool ok = window::table_with(hwnd, [&](window::WindowRecord& r) {
        was_visible = r.visible;
        was_min = r.minimized;
        switch (command) {
        // Hiding leaves the minimized flag alone.
        case SW_HIDE: r.visible = false; break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            r.visible = true;
            r.minimized = true;
            break;
        // Any other command, SW_SHOWMAXIMIZED included, shows the window at its normal size.
        default:
            r.visible = true;
            r.minimized = false;
            break;
        }
        now_min = r.minimized;
    });
    if (!ok) return FALSE;
    window::run_on_ui([hwnd, was_min, now_min, command] {
        if (!window::table_alive(hwnd)) return;
        window::sync_native(hwnd);
        window::invalidate_canvas(hwnd);
        // WM_SIZE goes out only when the minimized state changes; showing a hidden window of
        // normal size sends none.
        if (!was_min && now_min) send_size(hwnd, SIZE_MINIMIZED);
        if (was_min && !now_min) send_size(hwnd, SIZE_RESTORED);
        // Raising is left out for the commands that must not activate the window, and for a hidden
        // or minimized one.
        if (command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !now_min) {
            window::WindowRecord r;
            if (window::table_get(hwnd, &r) && r.native) window::backend().raise(r.native);
        }
    });
    return was_visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    window::WindowRecord r;
    if (!window::table_get(hwnd, &r)) return FALSE;
    // Sends WM_PAINT directly, without the queue, and only if the window is marked invalid. On
    // other threads nothing is sent, though the answer is still TRUE.
    if (r.invalid && window::on_ui_thread()) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    // Taken before the edit so the task can tell whether the client area changed.
    SIZE before = client_size(hwnd);
    bool shown_now = false;
    const bool ok = window::table_with(hwnd, [&](window::WindowRecord& r) {
        // The move comes first and keeps the size; the resize then works from the new corner. From
        // (0, 0, 640, 480), a call with 10, 20, 800, 600 gives (10, 20, 650, 500) and then (10,
        // 20, 810, 620).
        if (!(flags & SWP_NOMOVE)) {
            const LONG w = r.rect.right - r.rect.left, h = r.rect.bottom - r.rect.top;
            r.rect = RECT{x, y, x + w, y + h};
        }
        if (!(flags & SWP_NOSIZE)) {
            r.rect.right = r.rect.left + std::max(0, cx);
            r.rect.bottom = r.rect.top + std::max(0, cy);
        }
        // Only the two topmost values have an effect; HWND_TOP and HWND_BOTTOM change nothing in
        // the record.
        if (!(flags & SWP_NOZORDER)) {
            if (insert_after == HWND_TOPMOST) r.topmost = true;
            if (insert_after == HWND_NOTOPMOST) r.topmost = false;
        }
        if (flags & SWP_SHOWWINDOW) {
            shown_now = !r.visible;
            r.visible = true;
        }
        // Comes after the show flag, so hiding wins if both are given.
        if (flags & SWP_HIDEWINDOW) r.visible = false;
    });
    if (!ok) return FALSE;
    window::run_on_ui([hwnd, before] {
        if (!window::table_alive(hwnd)) return;
        window::sync_native(hwnd);
        window::invalidate_canvas(hwnd);
        const SIZE after = client_size(hwnd);
        window::WindowRecord r;
        // A pure move sends no WM_SIZE, and neither does resizing a minimized window, which gets
        // its message from ShowWindow when restored.
        if ((after.cx != before.cx || after.cy != before.cy) && window::table_get(hwnd, &r) && !r.minimized)
            send_size(hwnd, SIZE_RESTORED);
    });
    (void)shown_now;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

// LONG is narrower than a pointer on 64-bit systems, so pointers have to go through the Ptr forms.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtrA(hwnd, index, value)); }
LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR old = 0;
    bool screen = false;
    const bool ok = window::table_with(hwnd, [&](window::WindowRecord& r) {
        switch (index) {
        case GWL_STYLE:
            old = LONG_PTR(DWORD(r.style));
            r.style = DWORD(value) & ~WS_VISIBLE;
            // The bit can show the window, but a value without it does not hide one.
            if (DWORD(value) & WS_VISIBLE) r.visible = true;
            screen = true;
            break;
        case GWL_EXSTYLE:
            old = LONG_PTR(r.ex_style);
            r.ex_style = DWORD(value);
            break;
        case GWLP_USERDATA:
            old = r.user_data;
            r.user_data = value;
            break;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(r.proc);
            r.proc = reinterpret_cast<WNDPROC>(value);
            break;
        case DWLP_MSGRESULT:
            old = r.msg_result;
            r.msg_result = value;
            break;
        default: break;
        }
    });
    if (!ok) return 0;
    // The style decides between full screen and windowed, so the native window must follow. The
    // record is already edited, hence the empty change, which serves only to trigger the update.
    if (screen) change_window(hwnd, [](window::WindowRecord&) {});
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    window::WindowRecord r;
    if (!window::table_get(hwnd, &r)) return 0;
    switch (index) {
    case GWL_STYLE: return LONG_PTR(DWORD(r.style | (r.visible ? WS_VISIBLE : 0)));
    case GWL_EXSTYLE: return LONG_PTR(r.ex_style);
    case GWLP_USERDATA: return r.user_data;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(r.proc);
    case DWLP_MSGRESULT: return r.msg_result;
    default: return 0;
    }
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    const std::string t = text ? text : "";
    // The text can be captured by reference because the edit runs before this returns; the posted
    // task reads the title from the record.
    return change_window(hwnd, [&](window::WindowRecord& r) { r.title = t; }) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    window::WindowRecord r;
    if (!buffer || size <= 0) return 0;
    // Set first, so an unknown window leaves an empty string in the buffer.
    buffer[0] = 0;
    if (!window::table_get(hwnd, &r)) return 0;
    // Leaves room for the terminator: "Hello" into a buffer of 4 gives "Hel" and returns 3.
    const int n = std::min<int>(size - 1, int(r.title.size()));
    std::memcpy(buffer, r.title.data(), std::size_t(n));
    buffer[n] = 0;
    return n;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    window::WindowRecord r;
    if (!rect) return FALSE;
    // The desktop has no record in the table, so the backend answers for it.
    if (hwnd == desktop_handle()) {
        const window::DesktopInfo d = window::backend().desktop();
        *rect = RECT{0, 0, d.width, d.height};
        return TRUE;
    }
    if (!window::table_get(hwnd, &r)) return FALSE;
    *rect = r.rect;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    window::WindowRecord r;
    if (!rect) return FALSE;
    if (hwnd == desktop_handle()) return GetWindowRect(hwnd, rect);
    if (!window::table_get(hwnd, &r)) return FALSE;
    // A control has no menu bar, so its client area is its whole rectangle.
    if (r.kind == window::Kind::Control) {
        *rect = RECT{0, 0, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top};
        return TRUE;
    }
    const window::Layout l = window::layout_of(r);
    *rect = RECT{0, 0, l.client_w, l.client_h};
    return TRUE;
}

// Adds the window's corner and the menu bar's rows: client point 0, 0 of a window at 100, 50 with
// a 20 pixel bar becomes 100, 70.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    window::WindowRecord r;
    if (!point || !window::table_get(hwnd, &r)) return FALSE;
    const window::Layout l = window::layout_of(r);
    point->x += r.rect.left;
    point->y += r.rect.top + l.client_top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    window::WindowRecord r;
    if (!point || !window::table_get(hwnd, &r)) return FALSE;
    const window::Layout l = window::layout_of(r);
    // The point is made relative to the backend's window position, mapped to canvas pixels, and
    // then shifted up by the bar, because canvas rows count from the top of the bar.
    if (r.native) {
        int wx = 0, wy = 0;
        window::backend().window_position(r.native, &wx, &wy);
        const window::PointerPos p = window::map_pointer(l, point->x - wx, point->y - wy);
        point->x = p.canvas_x;
        point->y = p.canvas_y - l.client_top;
        return TRUE;
    }
    point->x -= r.rect.left;
    point->y -= r.rect.top + l.client_top;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// The style is ignored; with a menu, a top of 0 becomes -20 and the other sides stay.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL menu, DWORD) {
    if (!rect) return FALSE;
    // The window manager draws the frame outside the window; only the menu bar is ours.
    if (menu) rect->top -= kMenuBarHeight;
    return TRUE;
}

int GetSystemMetrics(int index) {
    const window::DesktopInfo d = window::backend().desktop();
    switch (index) {
    case SM_CXSCREEN: return d.width;
    case SM_CYSCREEN: return d.height;
    case SM_CYMENU: return kMenuBarHeight;
    case SM_CYCAPTION: return 20;  // the caption of a dialog drawn over the picture
    case SM_CXDOUBLECLK: return 4;
    // Unlisted indices, the frame sizes among them, answer 0.
    default: return 0;
    }
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    // A null handle marks all windows except controls, by calling this again for each. The
    // rectangle is ignored, so the whole window is marked.
    if (!hwnd) {
        for (HWND h : window::table_all()) {
            window::WindowRecord r;
            if (window::table_get(h, &r) && r.kind != window::Kind::Control) InvalidateRect(h, nullptr, FALSE);
        }
        return TRUE;
    }
    if (!window::table_with(hwnd, [](window::WindowRecord& r) { r.invalid = true; })) return FALSE;
    window::invalidate_canvas(hwnd);
    return TRUE;
}

// Clears the mark, so UpdateWindow sends no WM_PAINT until the window is invalidated again.
BOOL ValidateRect(HWND hwnd, const RECT*) {
    return window::table_with(hwnd, [](window::WindowRecord& r) { r.invalid = false; }) ? TRUE : FALSE;
}

// The foreground handle changes at once, on any thread, and the raise follows on the UI thread.
// The lock is released first, because on the UI thread the task runs inside this call.
BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    {
        std::lock_guard lock(g_main_mutex);
        g_foreground = hwnd;
    }
    window::run_on_ui([hwnd] {
        window::WindowRecord r;
        if (window::table_get(hwnd, &r) && r.native && r.visible) window::backend().raise(r.native);
    });
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(g_main_mutex);
    return g_foreground;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }
HWND GetFocus() {
    // Inside a dialog the focus is on one of its controls.
    HWND top = window::on_ui_thread() ? ui::innermost_modal_dialog() : nullptr;
    // Without a modal dialog, or on another thread, the foreground window is tried, which may
    // itself be a dialog.
    if (!top) top = GetForegroundWindow();
    if (top && ui::is_dialog(top))
        if (HWND control = ui::focused_control(top)) return control;
    return GetForegroundWindow();
}

// Shares g_foreground with SetForegroundWindow, but raises nothing and sends no message. A handle
// that is not alive leaves the focus where it was.
HWND SetFocus(HWND hwnd) {
    std::lock_guard lock(g_main_mutex);
    HWND old = g_foreground;
    if (window::table_alive(hwnd)) g_foreground = hwnd;
    return old;
}

// Returns whether the window was disabled before, so FALSE can mean either already enabled or
// unknown.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool was_disabled = false;
    const bool ok = window::table_with(hwnd, [&](window::WindowRecord& r) {
        was_disabled = !r.enabled;
        r.enabled = enable != FALSE;
    });
    if (ok) window::invalidate_canvas(hwnd);
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    window::WindowRecord r;
    return window::table_get(hwnd, &r) && r.enabled ? TRUE : FALSE;
}

HWND GetDesktopWindow() { return desktop_handle(); }

HWND GetParent(HWND hwnd) {
    window::WindowRecord r;
    return window::table_get(hwnd, &r) ? r.parent : nullptr;
}

// A null class or title matches anything. The class is compared without regard to case, the title
// exactly, and the first match in table order wins.
HWND FindWindowA(const char* class_name, const char* title) {
    for (HWND h : window::table_all()) {
        window::WindowRecord r;
        if (!window::table_get(h, &r) || r.kind != window::Kind::TopLevel) continue;
        if (class_name && fold(class_name) != fold(r.class_name.c_str())) continue;
        if (title && r.title != title) continue;
        return h;
    }
    return nullptr;
}

BOOL WINNLSEnableIME(HWND, BOOL) { return TRUE; }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    int x = 0, y = 0;
    window::backend().cursor_position(&x, &y);
    point->x = x;
    point->y = y;
    return TRUE;
}

// Knows only the three mouse buttons; for other keys the bit stays 0 and so does the answer. A
// pressed button sets the top bit, which makes the result negative.
SHORT GetKeyState(int virtual_key) {
    const WORD keys = window::mouse_key_state();
    WORD bit = 0;
    if (virtual_key == VK_LBUTTON) bit = MK_LBUTTON;
    if (virtual_key == VK_RBUTTON) bit = MK_RBUTTON;
    if (virtual_key == VK_MBUTTON) bit = MK_MBUTTON;
    return (keys & bit) ? SHORT(0x8000) : SHORT(0);
}

BOOL KillTimer(HWND, UINT_PTR) { return TRUE; }

// Gives the current procedure, including one put in place through GWLP_WNDPROC, or null for an
// unknown window.
WNDPROC window_procedure(HWND hwnd) {
    window::WindowRecord r;
    return window::table_get(hwnd, &r) ? r.proc : nullptr;
}

}  // namespace pf
