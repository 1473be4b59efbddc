/*
 * Builds dialogs from templates and keeps each one's procedure, modal flag and result in a table
 * beside the general window table. Creation adds the window, registers that state, makes the
 * controls and then sends WM_INITDIALOG; the order matters because dialog_window_proc finds the
 * caller's procedure through the registered state. EndDialog only records the result: for a modal
 * dialog the loop in run_modal_dialog notices it, destroys the window and returns the value.
 * WM_DESTROY drops the state again. g_mutex guards the dialog table, while the modal stack has no
 * lock.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_view.h"
#include "platform/window/backend.h"
#include "platform/window/compositor.h"
#include "platform/window/message_box.h"
#include "platform/window/queue.h"
#include "platform/window/resources.h"
#include "platform/window/window_state.h"

namespace pf {

namespace ui {
namespace {

struct DialogState {
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
};

std::mutex g_mutex;
std::map<HWND, DialogState> g_dialogs;
std::vector<HWND> g_modal_stack;  // UI thread: the open modal dialogs, innermost last

// Also false for a dialog already destroyed, whose entry is gone; create_dialog tests IsWindow as
// well for that case.
bool dialog_ended(HWND dialog) {
    std::lock_guard lock(g_mutex);
    auto it = g_dialogs.find(dialog);
    return it != g_dialogs.end() && it->second.ended;
}

DLGPROC proc_of(HWND dialog) {
    std::lock_guard lock(g_mutex);
    auto it = g_dialogs.find(dialog);
    return it == g_dialogs.end() ? nullptr : it->second.proc;
}

// The window procedure of every dialog: the dialog procedure first, then the default handling.
LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is copied out and the lock released before the call, because the procedure may
    // itself call EndDialog or open another dialog, and both take this non-recursive mutex.
    DLGPROC proc = proc_of(hwnd);
    const INT_PTR handled = proc ? proc(hwnd, message, wParam, lParam) : FALSE;
    switch (message) {
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
    case WM_CLOSE:
        // An unhandled close becomes a Cancel command, so one IDCANCEL branch in the procedure
        // serves both closing and Escape.
        if (!handled) SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), BN_CLICKED), 0);
        return 0;
    case WM_DESTROY: {
        // The procedure has already seen WM_DESTROY above. Messages that arrive after the erase
        // find no procedure and get the default handling.
        forget_dialog_input(hwnd);
        std::lock_guard lock(g_mutex);
        g_dialogs.erase(hwnd);
        return 0;
    }
    case WM_INITDIALOG:
    case WM_CTLCOLORSTATIC: return handled;  // answered directly, not through DWLP_MSGRESULT
    default: return handled ? GetWindowLongPtrA(hwnd, DWLP_MSGRESULT) : 0;
    }
}

// A popup's owner is always a top-level window or dialog: a child (a sheet's page) gives its
// top-level ancestor.
HWND top_level_of(HWND hwnd) {
    // The limit of eight steps ends the walk even if the parent chain were to loop.
    for (int depth = 0; hwnd && depth < 8; ++depth) {
        window::WindowRecord r;
        if (!window::table_get(hwnd, &r) || !(r.style & WS_CHILD)) return hwnd;
        hwnd = r.parent;
    }
    return hwnd;
}

void create_controls(HWND dialog, const DialogTemplate& tmpl, HWND* first) {
    for (const ControlTemplate& c : tmpl.controls) {
        HWND control = create_control(dialog, c);
        // A control that failed to be created leaves this null, so the next one that succeeds
        // becomes the first.
        if (!*first) *first = control;
    }
}

RECT place(const DialogTemplate& t, HWND owner) {
    // A dialog drawn over its owner's picture draws its caption bar inside its own rectangle,
    // above the client area, as a window's rectangle holds its frame on Windows.
    const bool caption = owner && (t.style & WS_CAPTION) == WS_CAPTION;
    const int w = dialog_units_to_pixels(t.w), h = dialog_units_to_pixels(t.h) + (caption ? kDialogCaptionHeight : 0);
    RECT area{0, 0, 0, 0};
    if (!owner || !GetWindowRect(owner, &area)) {
        const window::DesktopInfo d = window::backend().desktop();
        area = RECT{0, 0, d.width, d.height};
        // With no usable owner the desktop is the area, and clearing owner makes the template's
        // offset below count from the desktop's corner.
        owner = nullptr;
    }
    int x, y;
    if (t.style & DS_CENTER) {
        // For an owner spanning 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 =
        // 350. A dialog wider than the area gets a negative offset and sticks out on both sides.
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
    } else {
        POINT origin{0, 0};
        if (owner) ClientToScreen(owner, &origin);
        x = origin.x + dialog_units_to_pixels(t.x);
        y = origin.y + dialog_units_to_pixels(t.y);
    }
    return RECT{x, y, x + w, y + h};
}

}  // namespace

HWND create_dialog(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    window::claim_ui_thread();
    // A box shown before the first window may have made this the UI thread already.
    if (window::on_ui_thread()) window::install_wait_service();
    // An owner that has gone away is replaced by the main window.
    if (owner && !IsWindow(owner)) owner = window::main_window();
    owner = top_level_of(owner);
    window::WindowRecord r;
    r.kind = window::Kind::Dialog;
    r.class_name = "#32770";
    r.proc = dialog_window_proc;
    r.title = tmpl.caption;
    // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run; the template's
    // own flag is consulted again at the end.
    r.style = (tmpl.style | WS_POPUP) & ~WS_VISIBLE;
    r.parent = IsWindow(owner) ? owner : nullptr;
    r.rect = place(tmpl, r.parent);
    r.thread = std::this_thread::get_id();
    HWND dialog = window::table_add(r);
    if (!dialog) return nullptr;
    {
        std::lock_guard lock(g_mutex);
        g_dialogs[dialog] = DialogState{proc, false, false, 0};
    }
    if (!r.parent) {
        // A dialog without an owner is a window of its own.
        const std::uint32_t native = window::backend().open_window(window::native_state_of(r));
        // The table holds its own record by now, so the native window's number has to be written
        // there and not into r.
        window::table_with(dialog, [&](window::WindowRecord& w) { w.native = native; });
    }
    HWND first = nullptr;
    create_controls(dialog, tmpl, &first);
    // The procedure receives the first control as wParam, but its answer is not used, so returning
    // TRUE sets no focus here.
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // A dialog ended while it initialised is never shown.
    if (IsWindow(dialog) && (tmpl.style & WS_VISIBLE) && !dialog_ended(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    // The procedure may have destroyed the dialog during WM_INITDIALOG, so the handle is tested
    // again before it is handed out.
    return IsWindow(dialog) ? dialog : nullptr;
}

HWND create_child_dialog(const DialogTemplate& tmpl, HWND parent, int x, int y, DLGPROC proc, LPARAM param) {
    if (!IsWindow(parent)) return nullptr;
    window::WindowRecord r;
    r.kind = window::Kind::Dialog;
    r.class_name = "#32770";
    r.proc = dialog_window_proc;
    r.title = tmpl.caption;
    // The child stays hidden even when its template asks to be visible, and it has no caption, so
    // its rectangle needs no extra height.
    r.style = (tmpl.style | WS_CHILD) & ~(WS_VISIBLE | WS_POPUP | WS_CAPTION);
    r.rect = RECT{x, y, x + dialog_units_to_pixels(tmpl.w), y + dialog_units_to_pixels(tmpl.h)};
    r.parent = parent;
    r.thread = std::this_thread::get_id();
    HWND dialog = window::table_add(r);
    if (!dialog) return nullptr;
    {
        std::lock_guard lock(g_mutex);
        g_dialogs[dialog] = DialogState{proc, false, false, 0};
    }
    HWND first = nullptr;
    create_controls(dialog, tmpl, &first);
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    return IsWindow(dialog) ? dialog : nullptr;
}

INT_PTR run_modal_dialog(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    // This comes before creation and end_modal runs on both paths, which keeps the pair balanced
    // when creation fails.
    window::begin_modal(owner);
    HWND dialog = create_dialog(tmpl, owner, proc, param);
    // Stays -1 when the dialog cannot be created, or when it is destroyed without EndDialog.
    INT_PTR result = -1;
    if (dialog) {
        {
            std::lock_guard lock(g_mutex);
            // An EndDialog made during WM_INITDIALOG came before this flag was set, but its ended
            // mark is kept and still stops the loop.
            g_dialogs[dialog].modal = true;
        }
        if (!dialog_ended(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
        g_modal_stack.push_back(dialog);
        auto ended = [&] {
            std::lock_guard lock(g_mutex);
            auto it = g_dialogs.find(dialog);
            if (it == g_dialogs.end()) return true;
            // The result is copied here because DestroyWindow below leads to WM_DESTROY, which
            // erases the entry.
            if (it->second.ended) result = it->second.result;
            return it->second.ended;
        };
        window::run_modal_loop(ended);
        g_modal_stack.erase(std::remove(g_modal_stack.begin(), g_modal_stack.end(), dialog), g_modal_stack.end());
        DestroyWindow(dialog);
    }
    window::end_modal();
    return result;
}

HWND innermost_modal_dialog() { return g_modal_stack.empty() ? nullptr : g_modal_stack.back(); }

bool is_dialog(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    return g_dialogs.count(hwnd) != 0;
}

}  // namespace ui

HWND CreateDialogParamA(HINSTANCE, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    const ResourceModule* m = resource_module();
    const ui::DialogTemplate* t = m ? m->dialog(resource_key(name)) : nullptr;
    if (!t) {
        SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
        return nullptr;
    }
    return ui::create_dialog(*t, owner, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    const ResourceModule* m = resource_module();
    const ui::DialogTemplate* t = m ? m->dialog(resource_key(name)) : nullptr;
    if (!t) return -1;
    return ui::run_modal_dialog(*t, owner, proc, param);
}

// A modeless dialog is only hidden and keeps its table entry until someone destroys it. A second
// call replaces the first result, and an unknown handle gives FALSE.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    std::lock_guard lock(ui::g_mutex);
    auto it = ui::g_dialogs.find(dialog);
    if (it == ui::g_dialogs.end()) return FALSE;
    it->second.ended = true;
    it->second.result = result;
    const bool modal = it->second.modal;
    if (!modal) ShowWindow(dialog, SW_HIDE);
    // A modal loop may be waiting for messages; waking it makes it test the ended mark again.
    window::queue_wake();
    return TRUE;
}

// The first child with the identifier wins, so a later control sharing it cannot be reached this
// way.
HWND GetDlgItem(HWND dialog, int id) {
    for (HWND c : window::table_children(dialog)) {
        window::WindowRecord r;
        if (window::table_get(c, &r) && r.control_id == id) return c;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    window::WindowRecord r;
    return window::table_get(control, &r) ? r.control_id : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // The caller's buffer becomes an empty string instead of keeping its old contents.
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextA(control, buffer, size));
}

// Claims no message, so a caller's loop goes on to dispatch each one itself; dialog keys are
// handled by user_key.
BOOL IsDialogMessageA(HWND, MSG*) { return FALSE; }

}  // namespace pf
