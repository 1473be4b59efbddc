#include "platform/ui/controls.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/dialog_view.h"
#include "platform/window/window_table.h"

namespace pf::ui {

namespace {

std::mutex g_mutex;
std::map<HWND, Control> g_controls;

template <typename F>
LRESULT with_control(HWND hwnd, F f) {
    std::lock_guard lock(g_mutex);
    auto it = g_controls.find(hwnd);
    if (it == g_controls.end()) return 0;
    return f(it->second);
}

LRESULT progress_message(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    ProgressState& p = c.progress;
    const int old_pos = p.pos;
    switch (message) {
    case PBM_SETRANGE: {
        const LRESULT old = LRESULT(MAKELONG(WORD(p.low), WORD(p.high)));
        p.low = LOWORD(DWORD_PTR(lParam));
        p.high = HIWORD(DWORD_PTR(lParam));
        p.pos = clamp_progress(p, p.pos);
        return old;
    }
    case PBM_SETRANGE32: {
        const LRESULT old = LRESULT(MAKELONG(WORD(p.low), WORD(p.high)));
        p.low = int(wParam);
        p.high = int(lParam);
        p.pos = clamp_progress(p, p.pos);
        return old;
    }
    case PBM_GETRANGE:
        if (lParam) {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = p.low;
            range->iHigh = p.high;
        }
        return wParam ? p.low : p.high;
    case PBM_SETPOS: p.pos = clamp_progress(p, int(wParam)); return old_pos;
    case PBM_DELTAPOS: p.pos = clamp_progress(p, p.pos + int(wParam)); return old_pos;
    case PBM_SETSTEP: {
        const int old = p.step;
        p.step = int(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Past the maximum the bar starts over from the minimum, carrying the excess.
        int next = p.pos + p.step;
        if (next > p.high) next = p.low + (next - p.high);
        if (next < p.low) next = p.high - (p.low - next);
        p.pos = clamp_progress(p, next);
        return old_pos;
    }
    case PBM_GETPOS: return p.pos;
    case PBM_SETBARCOLOR: {
        const COLORREF old = p.bar;
        p.bar = COLORREF(lParam);
        return LRESULT(old);
    }
    case PBM_SETBKCOLOR: {
        const COLORREF old = p.background;
        p.background = COLORREF(lParam);
        return LRESULT(old);
    }
    default: return 0;
    }
}

bool changes_picture(UINT message) {
    switch (message) {
    case WM_SETTEXT:
    case STM_SETIMAGE:
    case BM_SETCHECK:
    case PBM_SETRANGE:
    case PBM_SETRANGE32:
    case PBM_SETPOS:
    case PBM_DELTAPOS:
    case PBM_STEPIT:
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: return true;
    default: return false;
    }
}

}  // namespace

int clamp_progress(const ProgressState& p, int pos) {
    const int lo = std::min(p.low, p.high), hi = std::max(p.low, p.high);
    return std::clamp(pos, lo, hi);
}

HWND create_control(HWND dialog, const ControlTemplate& t) {
    window::WindowRecord r;
    r.kind = window::Kind::Control;
    r.class_name = "control";
    r.proc = control_proc;
    r.title = t.text;
    r.style = WS_CHILD | WS_VISIBLE | t.style;
    const int x = dialog_units_to_pixels(t.x), y = dialog_units_to_pixels(t.y);
    r.rect = RECT{x, y, x + dialog_units_to_pixels(t.w), y + dialog_units_to_pixels(t.h)};
    r.parent = dialog;
    r.visible = true;
    r.control_id = t.id;
    r.thread = std::this_thread::get_id();
    HWND hwnd = window::table_add(r);
    if (!hwnd) return nullptr;
    Control c;
    c.hwnd = hwnd;
    c.dialog = dialog;
    c.id = t.id;
    c.kind = t.kind;
    c.style = t.style;
    std::lock_guard lock(g_mutex);
    g_controls[hwnd] = c;
    return hwnd;
}

std::optional<Control> control_state(HWND control) {
    std::lock_guard lock(g_mutex);
    auto it = g_controls.find(control);
    if (it == g_controls.end()) return std::nullopt;
    return it->second;
}

void forget_control(HWND control) {
    std::lock_guard lock(g_mutex);
    g_controls.erase(control);
}

LRESULT control_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case STM_SETIMAGE:
        result = with_control(hwnd, [&](Control& c) {
            HBITMAP old = c.image;
            if (wParam == IMAGE_BITMAP) c.image = reinterpret_cast<HBITMAP>(lParam);
            return reinterpret_cast<LRESULT>(old);
        });
        break;
    case STM_GETIMAGE:
        result = with_control(hwnd, [&](Control& c) { return reinterpret_cast<LRESULT>(c.image); });
        break;
    case BM_GETCHECK: result = with_control(hwnd, [&](Control& c) { return LRESULT(c.check); }); break;
    case BM_SETCHECK:
        with_control(hwnd, [&](Control& c) {
            c.check = int(wParam);
            return 0;
        });
        break;
    case BM_CLICK: user_click(hwnd); return 0;
    case WM_DESTROY: forget_control(hwnd); return 0;
    default:
        if ((message >= PBM_SETRANGE && message <= PBM_SETBARCOLOR) || message == PBM_SETBKCOLOR)
            result = with_control(hwnd, [&](Control& c) { return progress_message(c, message, wParam, lParam); });
        else
            result = DefWindowProcA(hwnd, message, wParam, lParam);
        break;
    }
    if (changes_picture(message)) redraw_dialog_now(GetParent(hwnd));
    return result;
}

}  // namespace pf::ui
