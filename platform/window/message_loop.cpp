// The message calls and the UI thread's pump: sent messages, events from the windowing system,
// posted messages, WM_QUIT and WM_PAINT, in that order; modal activation.
#include <atomic>
#include <mutex>

#include "platform/input/cursor_file.h"
#include "platform/input/input_state.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/window/backend.h"
#include "platform/window/compositor.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"
#include "platform/window/window_state.h"

namespace pf {

namespace window {
namespace {

// Number of modal boxes now up, as they can nest; 0 means the main window may be active and take
// input.
std::atomic<int> g_modal_depth{0};
std::atomic<WORD> g_mouse_keys{0};
std::atomic<int> g_cursor_wait{-1};  // until the animated cursor's next step; -1 none
KeyTracker g_keys;  // UI thread only
// The main window that the outermost begin_modal deactivated, kept so that end_modal activates the
// same one again.
HWND g_modal_owner = nullptr;

void post(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wp;
    m.lParam = lp;
    queue_post(m);
}

// Keeps the held buttons for later messages. A button other than these three leaves bit at 0, so
// the state does not change.
void track_buttons(const SDL_Event& e) {
    if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP) return;
    WORD bit = 0;
    if (e.button.button == SDL_BUTTON_LEFT) bit = MK_LBUTTON;
    if (e.button.button == SDL_BUTTON_RIGHT) bit = MK_RBUTTON;
    if (e.button.button == SDL_BUTTON_MIDDLE) bit = MK_MBUTTON;
    const WORD now = g_mouse_keys.load(std::memory_order_relaxed);
    g_mouse_keys.store(e.type == SDL_MOUSEBUTTONDOWN ? WORD(now | bit) : WORD(now & ~bit), std::memory_order_relaxed);
}

// Focus moving between our own windows is not an application change; a loss is reported only
// when no window of ours gains the focus in the same batch of events.
bool g_app_loss_pending = false;

void on_window_event(HWND hwnd, const SDL_WindowEvent& we) {
    WindowRecord r;
    if (!table_get(hwnd, &r)) return;
    const bool is_main = hwnd == main_window();
    const bool modal = g_modal_depth.load() > 0;
    switch (we.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        const bool from_our_window = g_app_loss_pending;
        // Cleared before the main window check, because a gain by any of our windows cancels the
        // pending loss, not only one by the main window.
        g_app_loss_pending = false;
        if (!is_main) return;
        if (!from_our_window) post(hwnd, WM_ACTIVATEAPP, TRUE, 0);
        // Under a modal box the window stays inactive until the box closes.
        // A minimised window is activated with the minimised flag in the high word, as on Windows.
        if (!modal) post(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, r.minimized ? 1 : 0), 0);
        return;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Key releases after a focus loss go to another window, so tracking starts afresh rather
        // than keeping keys held.
        g_keys = KeyTracker{};
        if (!is_main) return;
        // The application change is still reported under a modal box (full screen gives way to a
        // window); the window itself is inactive already.
        if (!modal) post(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, r.minimized ? 1 : 0), 0);
        g_app_loss_pending = true;
        return;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (r.minimized) return;
        table_with(hwnd, [](WindowRecord& w) { w.minimized = true; });
        post(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        return;
    case SDL_WINDOWEVENT_RESTORED: {
        if (!r.minimized) return;
        table_with(hwnd, [](WindowRecord& w) { w.minimized = false; });
        // r is a copy taken before the flag was cleared, so it is read again to compute the layout
        // of the restored window.
        table_get(hwnd, &r);
        const Layout l = layout_of(r);
        post(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(l.client_w), WORD(l.client_h)));
        invalidate_canvas(hwnd);
        return;
    }
    case SDL_WINDOWEVENT_CLOSE:
        if (modal && is_main) return;
        // The compositor is asked first; WM_CLOSE is posted only when it does not take the request
        // itself.
        if (!compositor_close_request(hwnd)) post(hwnd, WM_CLOSE, 0, 0);
        return;
    case SDL_WINDOWEVENT_EXPOSED:
        table_with(hwnd, [](WindowRecord& w) { w.invalid = true; });
        invalidate_canvas(hwnd);
        return;
    default: return;
    }
}

void on_input_event(const SDL_Event& e, Uint32 window_id) {
    track_buttons(e);
    HWND hwnd = table_find_native(window_id);
    // An event whose window is not in the table, including one with id 0, goes to the main window.
    if (!hwnd) hwnd = main_window();
    if (!hwnd) return;
    // The compositor sees input before the enabled and modal checks below, so a box drawn over the
    // main window can be answered while that window itself gets nothing.
    if (compositor_route_input(hwnd, e)) return;
    WindowRecord r;
    if (!table_get(hwnd, &r) || r.kind != Kind::TopLevel || !r.enabled) return;
    if (g_modal_depth.load() > 0 && hwnd == main_window()) return;
    TranslateInput in;
    in.target = hwnd;
    in.layout = layout_of(r);
    in.double_clicks = (r.class_style & CS_DBLCLKS) != 0;
    in.mouse_keys = g_mouse_keys.load(std::memory_order_relaxed);
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        // The state before this event; translate_input adds or removes the button itself.
        WORD bit = e.button.button == SDL_BUTTON_LEFT ? MK_LBUTTON
                   : e.button.button == SDL_BUTTON_RIGHT ? MK_RBUTTON
                   : e.button.button == SDL_BUTTON_MIDDLE ? MK_MBUTTON : 0;
        // track_buttons has already applied this event. Pressing left while right is held has
        // stored MK_LBUTTON and MK_RBUTTON; taking left out again leaves MK_RBUTTON, the state
        // before the press. A release puts its bit back in the same way.
        in.mouse_keys = e.type == SDL_MOUSEBUTTONDOWN ? WORD(in.mouse_keys & ~bit) : WORD(in.mouse_keys | bit);
    }
    for (const MSG& m : translate_input(e, in, g_keys)) queue_post(m);
}

Uint32 event_window_id(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    default: return 0;
    }
}

// Every top-level window and dialog hears of a new desktop mode, as on Windows: the depth in
// wParam, the size in lParam.
void broadcast_display_change() {
    const DesktopInfo d = backend().desktop();
    for (HWND h : table_all()) {
        WindowRecord r;
        if (table_get(h, &r) && r.kind != Kind::Control)
            post(h, WM_DISPLAYCHANGE, WPARAM(d.bits_per_pixel), MAKELPARAM(WORD(d.width), WORD(d.height)));
    }
}

// A display added, removed or turned always counts; a window that moved to another display or
// was resized (a full-screen window follows the desktop's mode) counts when the figures changed.
void on_display_event(const SDL_Event& e) {
    const bool changed = backend().refresh_desktop();
    if (!changed && e.type != SDL_DISPLAYEVENT) return;
    broadcast_display_change();
    // The next picture is scaled into the new size.
    if (HWND main = main_window()) invalidate_canvas(main);
}

bool is_display_event(const SDL_Event& e) {
    if (e.type == SDL_DISPLAYEVENT) return true;
    return e.type == SDL_WINDOWEVENT &&
           (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
}

void handle_event(const SDL_Event& e) {
    // DirectInput's devices see every key, focus and pad event, whichever window it is for.
    input::feed_event(e);
    if (is_display_event(e)) on_display_event(e);
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (HWND hwnd = table_find_native(e.window.windowID)) on_window_event(hwnd, e.window);
        return;
    case SDL_QUIT:
        // A request to quit the program becomes a WM_CLOSE to the main window, whose procedure
        // decides; under a modal box it is dropped.
        if (HWND main = main_window(); main && g_modal_depth.load() == 0) post(main, WM_CLOSE, 0, 0);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT: on_input_event(e, event_window_id(e)); return;
    default: return;
    }
}

void process_events() {
    SDL_Event e;
    // Events left behind by the early break stay with the backend and are read by the next pump.
    while (backend().poll_event(&e)) {
        handle_event(e);
        // The UI needs a frame between a press and its release to see a click.
        if (compositor_wants_frame_now()) break;
    }
    // Only now is it known that no window of ours gained the focus in this batch, so the loss is a
    // real application change. It is posted after the WM_ACTIVATE that on_window_event queued.
    if (g_app_loss_pending) {
        g_app_loss_pending = false;
        if (HWND main = main_window()) post(main, WM_ACTIVATEAPP, FALSE, 0);
    }
}

// Hidden and minimised windows are passed over but keep their invalid flag, so they are painted
// once they show again.
HWND first_invalid() {
    for (HWND h : table_all()) {
        WindowRecord r;
        if (table_get(h, &r) && r.invalid && r.visible && !r.minimized && r.kind != Kind::Control) return h;
    }
    return nullptr;
}

void wait_service() { serve_sent(); }

}  // namespace

void pump_events() { process_events(); }

bool serve_sent() {
    if (!on_ui_thread()) return false;
    return queue_serve();
}

// Sent messages are served first because their senders are blocked, and again after the frame for
// those that came in meanwhile. Posted messages are left in the queue for the caller. Off the UI
// thread this does nothing.
void pump() {
    if (!on_ui_thread() || !ui_thread_known()) return;
    queue_serve();
    process_events();
    g_cursor_wait.store(animate_cursor(timeGetTime()), std::memory_order_relaxed);
    compositor_frame();
    queue_serve();
}

// The cursor's next step shortens the wait only when it comes sooner: a frame wait of 16 with a
// cursor wait of 5 gives 5, with 40 or -1 it gives 16.
int wait_ms() {
    const int frame = compositor_wait_ms();
    const int cursor = g_cursor_wait.load(std::memory_order_relaxed);
    return cursor >= 0 && cursor < frame ? cursor : frame;
}

namespace {
std::atomic<bool> g_session_ended{false};
}  // namespace

void end_session_ui() {
    // The flag is set before the wake, so a modal loop that wakes up finds it and ends.
    g_session_ended.store(true);
    queue_wake();
}

bool session_ui_ended() { return g_session_ended.load(); }

// Runs a box until done_here says so or the session ends. Any step that runs a window procedure
// can finish the box, so done is asked again after each; otherwise the loop could go to sleep with
// the answer already given. A quit request is not taken here and waits for the program's own loop.
void run_modal_loop(const std::function<bool()>& done_here) {
    auto done = [&] { return g_session_ended.load() || done_here(); };
    while (!done()) {
        pump();
        // Bounded, so a thread that posts without pause cannot starve the box's own frames.
        for (int n = 0; n < 100 && !done(); ++n) {
            std::optional<MSG> m = queue_take(true);
            if (!m) break;
            DispatchMessageA(&*m);
        }
        if (done()) break;
        if (HWND h = first_invalid()) {
            SendMessageA(h, WM_PAINT, 0, 0);
            // Validated here even if the procedure did not do so, or the same window would be
            // painted again on every pass.
            ValidateRect(h, nullptr);
        }
        if (done()) break;
        backend().wait_event(wait_ms());
    }
}

int modal_depth() { return g_modal_depth.load(); }

void begin_modal(HWND) {
    // Only the outermost box deactivates the main window. The owner passed in is not used: it is
    // the main window that goes inactive, whichever window asked.
    if (g_modal_depth.fetch_add(1) != 0) return;
    HWND main = main_window();
    g_modal_owner = main;
    g_keys = KeyTracker{};
    // Sent rather than posted, so the window has handled its deactivation before the box appears.
    if (main) SendMessageA(main, WM_ACTIVATE, WA_INACTIVE, 0);
}

void end_modal() {
    const int before = g_modal_depth.fetch_sub(1);
    // A call without a matching begin_modal, such as after reset_modal_state, took the depth below
    // 0; it is put back so that the next box counts from 0.
    if (before <= 0) {
        g_modal_depth.store(0);
        return;
    }
    // Closing an inner box takes the depth from 2 to 1, and the main window stays inactive under
    // the outer one.
    if (before != 1) return;
    HWND owner = g_modal_owner;
    g_modal_owner = nullptr;
    // The window may have been destroyed while the box was up.
    if (owner && IsWindow(owner)) SendMessageA(owner, WM_ACTIVATE, WA_ACTIVE, 0);
}

WORD mouse_key_state() { return g_mouse_keys.load(std::memory_order_relaxed); }

// Besides the modal state this clears the ended-session flag and removes the wait service, so
// install_wait_service must be called again afterwards.
void reset_modal_state() {
    g_modal_depth.store(0);
    g_modal_owner = nullptr;
    g_keys = KeyTracker{};
    g_mouse_keys.store(0);
    g_app_loss_pending = false;
    g_session_ended.store(false);
    set_wait_service(nullptr);
}

void install_wait_service() { set_wait_service(&wait_service); }

}  // namespace window

// The window and message range filters are ignored: any message may be returned. Posted messages
// come first, then the quit request, and WM_PAINT only when nothing else waits.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
    if (!msg) return FALSE;
    window::pump();
    const bool take = (remove & PM_REMOVE) != 0;
    if (auto m = window::queue_take(take)) {
        *msg = *m;
        return TRUE;
    }
    if (auto code = window::queue_take_quit(take)) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = WPARAM(*code);
        return TRUE;
    }
    // WM_PAINT is made up from the invalid flag and not queued, so it is returned again on each
    // call until the window is validated, whatever the remove flag says.
    if (HWND h = window::first_invalid()) {
        *msg = MSG{};
        msg->hwnd = h;
        msg->message = WM_PAINT;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) {
    if (!msg) return -1;
    for (;;) {
        // Each pass pumps before it sleeps, so sent messages and frames are handled even while no
        // message arrives for the caller.
        if (PeekMessageA(msg, hwnd, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        window::backend().wait_event(window::wait_ms());
    }
}

BOOL WaitMessage() {
    window::backend().wait_event(window::wait_ms());
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    // Waiting on handles is not supported; only the message queue and the timeout count.
    if (count != 0) return WAIT_FAILED;
    window::serve_sent();
    if (window::queue_has_posted()) return WAIT_OBJECT_0;
    if (milliseconds != 0) {
        const int due = window::wait_ms();
        // The wait ends early when a frame or cursor step is due: with 16 due and 100 asked for,
        // it lasts at most 16 and may return WAIT_TIMEOUT then, so the caller can pump. INFINITE
        // does not fit an int and becomes the largest one.
        const DWORD limit = due >= 0 && DWORD(due) < milliseconds ? DWORD(due) : milliseconds;
        window::backend().wait_event(int(limit == INFINITE ? 0x7FFFFFFF : limit));
    }
    return window::queue_has_posted() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// Makes no character messages from keys; typed text arrives as SDL_TEXTINPUT and goes through
// translate_input.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WNDPROC proc = window_procedure(msg->hwnd);
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 sends WM_CLOSE through the window's own procedure, which can refuse it; only if
        // it comes back here is the window destroyed.
        if (wParam == WPARAM(VK_F4) && (lParam & KF_ALTDOWN_BIT)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETTEXT: return SetWindowTextA(hwnd, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: return GetWindowTextA(hwnd, reinterpret_cast<char*>(lParam), int(wParam));
    default: return 0;
    }
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted and queued, though DispatchMessageA later ignores such a message;
    // a dead window is refused.
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    window::queue_post(m);
    return TRUE;
}

void PostQuitMessage(int exit_code) { window::queue_post_quit(exit_code); }

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = window_procedure(hwnd);
    if (!proc) return 0;
    // On the UI thread the procedure is called directly, ahead of anything posted. Another thread
    // blocks until the UI thread serves the queue, so it must not hold a lock that the procedure
    // needs.
    if (window::on_ui_thread()) return proc(hwnd, message, wParam, lParam);
    return window::queue_send_and_wait(hwnd, message, wParam, lParam);
}

}  // namespace pf
