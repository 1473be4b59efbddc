/*
 * Keeps the state of every dialog control in one table keyed by window handle and answers the
 * messages sent to them. create_control registers the window and its record; control_proc then
 * finds the control's kind and passes the message to the matching handler, which edits the record
 * under the table's mutex. Redrawing, sending messages and calling the program's callbacks are
 * left until the lock is released, because they can lead back into the same table. Code that needs
 * a longer look works on a copy from control_state.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/font/gdi.h"
#include "platform/text/codepage.h"
#include "platform/ui/dialog_view.h"
#include "platform/window/display_text.h"
#include "platform/window/window_state.h"
#include "platform/window/window_table.h"

namespace pf::ui {

namespace {

// Guards g_controls and is not recursive: code running under it must not call control_state,
// control_kind or with_control, or the thread would wait for itself.
std::mutex g_mutex;
std::map<HWND, Control> g_controls;

// Runs f on the live record with the lock held. For an unknown handle f does not run and the
// answer is 0, so variables that f fills in need a sensible value beforehand.
template <typename F>
LRESULT with_control(HWND hwnd, F f) {
    std::lock_guard lock(g_mutex);
    auto it = g_controls.find(hwnd);
    if (it == g_controls.end()) return 0;
    return f(it->second);
}

// Every change of range or position goes through clamp_progress, so the position stays within the
// range. The setters answer with the value they replaced.
LRESULT progress_message(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    ProgressState& p = c.progress;
    const int old_pos = p.pos;
    switch (message) {
    case PBM_SETRANGE: {
        // The old range is packed as two 16-bit halves, low end in the low word; ends set through
        // PBM_SETRANGE32 that need more bits are cut here.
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
        // A non-zero wParam asks for the low end, zero for the high end; the record above receives
        // both.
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
        // With a range of 0 to 100, position 95 and step 10, next is 105 and becomes 0 + 5 = 5.
        if (next > p.high) next = p.low + (next - p.high);
        // The mirror case for a negative step: from 5 by -10, next is -5 and becomes 100 - 5 = 95.
        if (next < p.low) next = p.high - (p.low - next);
        // A step longer than the whole range is still outside after one wrap, and the clamp stops
        // it at the end.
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

// Copies the text with its terminator, so the buffer needs one byte more than the returned length.
// There is no size to check against; the sender is expected to have asked for the length first. A
// null buffer just gets the length.
LRESULT text_to(const std::string& text, LPARAM buffer) {
    if (buffer) std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return LRESULT(text.size());
}

// Compares whole items byte for byte, so case matters.
LRESULT find_exact(const Control& c, WPARAM start, LPARAM text) {
    if (!text) return CB_ERR;
    const std::string wanted = reinterpret_cast<const char*>(text);
    const int n = int(c.items.size());
    // The search starts after `start` and wraps; -1 searches from the top.
    const int first = int(start) < 0 || int(start) >= n ? 0 : int(start) + 1;
    // With three items and start 1 the order is 2, 0, 1: the start item itself is tried last. An
    // empty list skips the loop, so the modulo never sees zero.
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (c.items[std::size_t(i)] == wanted) return i;
    }
    return CB_ERR;
}

// Combo and list boxes answer the same requests under different numbers.
LRESULT list_message(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool combo = c.kind != ControlKind::ListBox;  // tab strips answer as combo boxes
    const int n = int(c.items.size());
    const int index = int(wParam);
    // Matches a message only against the number that belongs to this control's kind.
    auto is = [&](UINT cb, UINT lb) { return message == (combo ? cb : lb); };
    if (is(CB_ADDSTRING, LB_ADDSTRING)) {
        // Items stay in the order they were added, so the new index is always the last one. A null
        // text adds an empty item.
        c.items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return LRESULT(c.items.size() - 1);
    }
    if (is(CB_DELETESTRING, LB_DELETESTRING)) {
        // CB_ERR serves list boxes as well, LB_ERR being the same -1.
        if (index < 0 || index >= n) return CB_ERR;
        c.items.erase(c.items.begin() + index);
        // The selection follows its item: with item 4 selected, deleting item 1 makes it 3, and
        // deleting item 4 leaves nothing selected.
        if (c.selection == index) c.selection = -1;
        else if (c.selection > index) --c.selection;
        return LRESULT(c.items.size());
    }
    if (is(CB_RESETCONTENT, LB_RESETCONTENT)) {
        c.items.clear();
        c.selection = -1;
        return 0;
    }
    if (is(CB_GETCOUNT, LB_GETCOUNT)) return n;
    if (is(CB_GETCURSEL, LB_GETCURSEL)) return c.selection;
    if (is(CB_SETCURSEL, LB_SETCURSEL)) {
        // Out of range clears the selection; a combo box answers CB_ERR then.
        c.selection = index >= 0 && index < n ? index : -1;
        return c.selection < 0 && combo ? CB_ERR : c.selection;
    }
    if (is(CB_GETLBTEXT, LB_GETTEXT)) return index >= 0 && index < n ? text_to(c.items[std::size_t(index)], lParam) : CB_ERR;
    if (is(CB_GETLBTEXTLEN, LB_GETTEXTLEN)) return index >= 0 && index < n ? LRESULT(c.items[std::size_t(index)].size()) : CB_ERR;
    if (is(CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT)) return find_exact(c, wParam, lParam);
    return 0;
}

// Changing either end of the range clamps the position again, so a narrower range can move the
// thumb. No notification is sent from here.
LRESULT track_message(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    TrackState& t = c.track;
    switch (message) {
    case TBM_GETPOS: return t.pos;
    case TBM_GETRANGEMIN: return t.min;
    case TBM_GETRANGEMAX: return t.max;
    case TBM_SETRANGE:
        // Both ends are 16-bit values, read back signed.
        t.min = SHORT(LOWORD(DWORD_PTR(lParam)));
        t.max = SHORT(HIWORD(DWORD_PTR(lParam)));
        t.pos = clamp_track(t, t.pos);
        return 0;
    case TBM_SETRANGEMIN: t.min = int(lParam); t.pos = clamp_track(t, t.pos); return 0;
    case TBM_SETRANGEMAX: t.max = int(lParam); t.pos = clamp_track(t, t.pos); return 0;
    case TBM_SETPOS: t.pos = clamp_track(t, int(lParam)); return 0;
    // Zero or a negative frequency becomes 1, so the spacing of the ticks stays positive.
    case TBM_SETTICFREQ: t.freq = std::max(1, int(wParam)); return 0;
    case TBM_SETTIC:
        if (int(lParam) < t.min || int(lParam) > t.max) return FALSE;
        t.tics.push_back(int(lParam));
        return TRUE;
    case TBM_CLEARTICS: t.tics.clear(); return 0;
    // The list holds only ticks added by TBM_SETTIC; the two end marks are counted on top, so an
    // empty list answers 2.
    case TBM_GETNUMTICS: return LRESULT(t.tics.size() + 2);
    case TBM_SETPAGESIZE: { const int old = t.page; t.page = int(lParam); return old; }
    case TBM_GETPAGESIZE: return t.page;
    case TBM_SETLINESIZE: { const int old = t.line; t.line = int(lParam); return old; }
    case TBM_GETLINESIZE: return t.line;
    default: return 0;
    }
}

// Cuts `text` to at most `limit` bytes without splitting a character (GBK or UTF-8).
std::string cut_text(const std::string& text, UINT limit) {
    // A limit of 0 means no limit.
    if (limit == 0 || text.size() <= limit) return text;
    const bool utf8 = window::is_valid_utf8(text);
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t step = 1;
        // The text has been checked as UTF-8, so a byte at this position is always a lead byte and
        // its value gives the length.
        if (utf8) step = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        else if (b >= 0x81 && i + 1 < text.size()) step = 2;
        // With limit 4 and two three-byte characters, the second would end at 6, so only the first
        // 3 bytes are kept.
        if (i + step > limit) break;
        i += step;
    }
    return text.substr(0, i);
}

// Names the messages after which control_proc redraws the dialog at once. PBM_SETSTEP is left out
// because it alters nothing on screen.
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

// The header of a report list: a hidden child of the list that answers for its columns.
LRESULT header_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == HDM_GETITEMCOUNT) {
        // The header has no record in g_controls; its column count comes from the list that is its
        // parent, or -1 when that list has no record.
        const std::optional<Control> list = control_state(GetParent(hwnd));
        return list ? LRESULT(list->list_view.columns.size()) : -1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Adds only a window record. The header has zero width and no WS_VISIBLE, and exists to be asked
// about columns.
HWND create_list_header(HWND list) {
    window::WindowRecord r;
    r.kind = window::Kind::Control;
    r.class_name = "SysHeader32";
    r.proc = header_proc;
    r.style = WS_CHILD;
    r.rect = RECT{0, 0, 0, kListHeaderHeight};
    r.parent = list;
    r.thread = std::this_thread::get_id();
    return window::table_add(r);
}

// Sorts in three steps: copy the state, compute the order with the caller's compare function, then
// apply it under the lock. The compare function thus runs unlocked and may itself send messages to
// the list.
LRESULT sort_list(HWND hwnd, WPARAM data, LPARAM compare) {
    const std::optional<Control> c = control_state(hwnd);
    if (!c || !compare) return FALSE;
    const std::vector<int> order =
        list_sort_order(c->list_view.params, reinterpret_cast<PFNLVCOMPARE>(compare), LPARAM(data));
    return with_control(hwnd, [&](Control& s) { return LRESULT(apply_list_order(s.list_view, order)); });
}

// These lists are painted by their own WM_PAINT; see control_proc.
bool owner_drawn_list(const Control& c) { return c.kind == ControlKind::ListView && (c.style & LVS_OWNERDRAWFIXED); }

}  // namespace

void set_list_view_scroll(HWND list, int top, int scroll_x) {
    const SIZE client = list_client_size(list);
    bool moved = false;
    with_control(list, [&](Control& c) {
        const ListLayout l = list_layout(c.list_view, client.cx, client.cy);
        const int old_top = c.list_view.top, old_x = c.list_view.scroll_x;
        set_list_scroll(c.list_view, top, scroll_x, l.view_w, l.view_h);
        // Compares the stored values after set_list_scroll has had its say, so a request that ends
        // at the old position causes no repaint.
        moved = old_top != c.list_view.top || old_x != c.list_view.scroll_x;
        return 0;
    });
    if (moved) InvalidateRect(list, nullptr, FALSE);
}

int clamp_progress(const ProgressState& p, int pos) {
    // The ends may be given the wrong way round, and std::clamp requires lo <= hi. With low 100
    // and high 0, a position of 120 becomes 100.
    const int lo = std::min(p.low, p.high), hi = std::max(p.low, p.high);
    return std::clamp(pos, lo, hi);
}

int clamp_track(const TrackState& t, int pos) {
    // Ordered for the same reason as in clamp_progress: min and max are set separately and may
    // cross for a while.
    const int lo = std::min(t.min, t.max), hi = std::max(t.min, t.max);
    return std::clamp(pos, lo, hi);
}

// An index outside the items clears the selection. No notification goes to the dialog from here;
// the redraw waits until the lock is free.
void set_selection(HWND control, int index) {
    with_control(control, [&](Control& c) {
        c.selection = index >= 0 && index < int(c.items.size()) ? index : -1;
        return 0;
    });
    redraw_dialog_now(GetParent(control));
}

void set_track_pos(HWND control, int pos) {
    with_control(control, [&](Control& c) {
        c.track.pos = clamp_track(c.track, pos);
        return 0;
    });
    redraw_dialog_now(GetParent(control));
}

// Applies the limit set by EM_LIMITTEXT, which by itself does not shorten text already present.
// Only the limit is read under the lock, because SetWindowTextA sends a message that comes back to
// control_proc.
void set_edit_text(HWND control, const std::string& text) {
    UINT limit = 0;
    with_control(control, [&](Control& c) {
        limit = c.text_limit;
        return 0;
    });
    SetWindowTextA(control, cut_text(text, limit).c_str());
}

// Decided by kind alone; the WS_TABSTOP style is not consulted.
bool is_tab_stop(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::Radio:
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::TrackBar:
    case ControlKind::ListView: return true;
    default: return false;
    }
}

// Asks the dialog, through WM_CTLCOLORSTATIC, how each static should look, and stores the answer
// and an image of its text in the record. Must be called without the lock, since the dialog
// procedure may send messages to its controls.
void prepare_statics(HWND dialog) {
    for (HWND control : window::table_children(dialog)) {
        ControlKind kind;
        if (!control_kind(control, &kind) || kind != ControlKind::Static) continue;
        const std::optional<Control> c = control_state(control);
        if (!c) continue;
        window::WindowRecord r;
        if (!window::table_get(control, &r)) continue;
        StaticLook look;
        // A fresh device context for each control keeps colours set for one static from reaching
        // the next.
        HDC dc = CreateCompatibleDC(nullptr);
        // Read before the message goes out, so that a text colour set by the dialog can be told
        // from the default.
        const COLORREF default_text = GetTextColor(dc);
        const LRESULT brush = SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(control));
        look.text = GetTextColor(dc);
        look.transparent = GetBkMode(dc) == TRANSPARENT;
        look.background = GetBkColor(dc);
        look.has_brush = brush_colour(reinterpret_cast<HBRUSH>(brush), &look.brush);
        // A brush or a changed text colour makes the look custom; a changed background colour or
        // mode alone does not.
        look.custom = look.has_brush || look.text != default_text;
        DeleteDC(dc);
        Image sample;
        if (c->font) {
            // The text is rendered from GBK bytes. A title that is valid UTF-8 is converted first;
            // one that is not is taken to be GBK already.
            const std::string gbk = window::is_valid_utf8(r.title) ? text::utf8_to_gbk(r.title) : r.title;
            sample = render_text_image(c->font, gbk, look.custom ? look.text : RGB(0, 0, 0));
        }
        // Look and image are stored together. If the control was destroyed while the dialog was
        // answering, nothing is stored. Without a font the image is empty and replaces any earlier
        // one.
        with_control(control, [&](Control& s) {
            s.look = look;
            s.sample = std::move(sample);
            return 0;
        });
    }
}

// Adds the window first, because the canvas and header of a list view need its handle, and enters
// the control record last. Returns null, with nothing recorded, when the window table gives no
// handle.
HWND create_control(HWND dialog, const ControlTemplate& t) {
    window::WindowRecord r;
    r.kind = window::Kind::Control;
    r.class_name = "control";
    r.proc = control_proc;
    r.title = t.text;
    r.style = WS_CHILD | (t.hidden ? 0 : WS_VISIBLE) | t.style;
    const int x = dialog_units_to_pixels(t.x), y = dialog_units_to_pixels(t.y);
    // Position and size are converted separately, so controls of equal size in the template get
    // equal pixel sizes wherever they stand.
    r.rect = RECT{x, y, x + dialog_units_to_pixels(t.w), y + dialog_units_to_pixels(t.h)};
    r.parent = dialog;
    r.visible = !t.hidden;
    r.enabled = !(t.style & WS_DISABLED);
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
    if (t.kind == ControlKind::ListView) {
        // Held through a shared pointer, so the copies made by control_state refer to the same
        // canvas.
        c.list_view.canvas = std::make_shared<ListCanvas>();
        // Pixels from the start, so that GetDC of a list always draws on its own.
        const SIZE client = list_client_size(hwnd);
        c.list_view.canvas->Pixels(hwnd, client.cx, client.cy);
        c.list_view.header = create_list_header(hwnd);
        // The first frame paints it.
        window::table_with(hwnd, [](window::WindowRecord& w) { w.invalid = true; });
    }
    // Locked only for the insertion; until then control_kind answers false for this handle.
    std::lock_guard lock(g_mutex);
    g_controls[hwnd] = c;
    return hwnd;
}

// The copy stays usable after the lock is released, but changes made to it do not reach the
// control.
std::optional<Control> control_state(HWND control) {
    std::lock_guard lock(g_mutex);
    auto it = g_controls.find(control);
    if (it == g_controls.end()) return std::nullopt;
    return it->second;
}

// Either output may be null, and both are left untouched when the handle is unknown. Spares the
// copy of the whole record that control_state makes.
bool control_kind(HWND control, ControlKind* kind, DWORD* style) {
    std::lock_guard lock(g_mutex);
    auto it = g_controls.find(control);
    if (it == g_controls.end()) return false;
    if (kind) *kind = it->second.kind;
    if (style) *style = it->second.style;
    return true;
}

// Does nothing for an unknown handle. A list's canvas lives on until the last copy of its record
// is gone.
void forget_control(HWND control) {
    std::lock_guard lock(g_mutex);
    g_controls.erase(control);
}

// Cases that break reach the redraw check at the end; cases that return directly skip it and
// arrange for any repaint themselves.
LRESULT control_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case STM_SETIMAGE:
        result = with_control(hwnd, [&](Control& c) {
            // The previous bitmap is handed back, not deleted, so it remains the sender's to
            // release. An image type other than IMAGE_BITMAP changes nothing.
            HBITMAP old = c.image;
            if (wParam == IMAGE_BITMAP) c.image = reinterpret_cast<HBITMAP>(lParam);
            return reinterpret_cast<LRESULT>(old);
        });
        break;
    case STM_SETICON:
        result = with_control(hwnd, [&](Control& c) {
            HICON old = c.icon;
            c.icon = reinterpret_cast<HICON>(wParam);
            return reinterpret_cast<LRESULT>(old);
        });
        // STM_SETICON is not among the messages of changes_picture, so it redraws here.
        redraw_dialog_now(GetParent(hwnd));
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
    case WM_PAINT: {
        const std::optional<Control> c = control_state(hwnd);
        // Painting works on the copy, so the program's drawing code runs without the lock.
        if (c && owner_drawn_list(*c)) paint_owner_drawn_list(hwnd, c->list_view, c->id);
        // Marks the window as painted; otherwise it would stay invalid and be asked to paint
        // again.
        ValidateRect(hwnd, nullptr);
        return 0;
    }
    case WM_SETFONT:
        with_control(hwnd, [&](Control& c) {
            c.font = reinterpret_cast<HFONT>(wParam);
            // The stored text image was drawn in the old font; prepare_statics makes a new one.
            c.sample = Image{};
            return 0;
        });
        if (lParam) InvalidateRect(GetParent(hwnd), nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        // A list view draws in a font of its own unless it was given one.
        return with_control(hwnd, [&](Control& c) {
            HFONT f = c.font;
            if (!f && c.list_view.canvas) f = c.list_view.canvas->Font();
            return reinterpret_cast<LRESULT>(f);
        });
    case EM_LIMITTEXT:
        with_control(hwnd, [&](Control& c) {
            c.text_limit = UINT(wParam);
            return 0;
        });
        return 0;
    case SBM_SETPOS:
        return with_control(hwnd, [&](Control& c) {
            const int old = c.scroll_pos;
            // Stored as given, since no range is kept for a scroll bar here.
            c.scroll_pos = int(wParam);
            return LRESULT(old);
        });
    case SBM_GETPOS: return with_control(hwnd, [&](Control& c) { return LRESULT(c.scroll_pos); });
    default: {
        // Numbers from WM_USER up mean different things to different kinds, so the kind is settled
        // before the message is read. An unknown handle stays Static and ends in DefWindowProcA.
        ControlKind kind = ControlKind::Static;
        // In the chain below, LVM_SORTITEMS must be tested before the general list view range,
        // whose handler holds the lock and would call the compare function under it.
        control_kind(hwnd, &kind);
        if (kind == ControlKind::Progress && ((message >= PBM_SETRANGE && message <= PBM_SETBARCOLOR) || message == PBM_SETBKCOLOR))
            result = with_control(hwnd, [&](Control& s) { return progress_message(s, message, wParam, lParam); });
        else if (((kind == ControlKind::ComboBox || kind == ControlKind::TabStrip) && message >= CB_ADDSTRING && message <= CB_FINDSTRINGEXACT) ||
                 (kind == ControlKind::ListBox && message >= LB_ADDSTRING && message <= LB_FINDSTRINGEXACT))
            result = with_control(hwnd, [&](Control& s) { return list_message(s, message, wParam, lParam); });
        else if (kind == ControlKind::ListView && message == LVM_SORTITEMS)
            result = sort_list(hwnd, wParam, lParam);
        else if (kind == ControlKind::ListView && message >= LVM_FIRST && message <= LVM_LAST)
            result = with_control(hwnd, [&](Control& s) { return list_view_message(s.list_view, message, wParam, lParam); });
        else if (kind == ControlKind::TrackBar && message >= WM_USER && message <= TBM_GETLINESIZE)
            result = with_control(hwnd, [&](Control& s) { return track_message(s, message, wParam, lParam); });
        else
            result = DefWindowProcA(hwnd, message, wParam, lParam);
        // A list filled row by row shows at the next frame, not once a row.
        if (kind == ControlKind::ListView) {
            if (list_view_changes(message)) InvalidateRect(hwnd, nullptr, FALSE);
        } else if (kind != ControlKind::Progress && message >= WM_USER) redraw_dialog_now(GetParent(hwnd));
        break;
    }
    }
    // Runs after the change is stored and the lock released. Progress bars rely on this check
    // alone, so merely reading a position with PBM_GETPOS causes no redraw.
    if (changes_picture(message)) redraw_dialog_now(GetParent(hwnd));
    return result;
}

}  // namespace pf::ui

namespace pf {

// Handles only SB_CTL, where hwnd is itself the scroll bar; for a window's own bars it answers 0.
// The redraw flag is ignored.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
    return bar == SB_CTL ? int(SendMessageA(hwnd, SBM_SETPOS, WPARAM(pos), 0)) : 0;
}

int GetScrollPos(HWND hwnd, int bar) { return bar == SB_CTL ? int(SendMessageA(hwnd, SBM_GETPOS, 0, 0)) : 0; }

}  // namespace pf
