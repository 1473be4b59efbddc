// The user's actions on dialogs and their controls, and the dialog keyboard: each action changes
// the control as the user would and then notifies the dialog as Windows does.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/ui/controls.h"
#include "platform/window/message_box.h"
#include "platform/ui/dialog.h"
#include "platform/window/window_table.h"

namespace pf::ui {

namespace {

// Kept per dialog and created on first use. The user actions store the focus under the outermost
// dialog, so a page shares one focus with the sheet around it.
struct InputState {
    HWND focus = nullptr;
    KeyHook key_hook = nullptr;
};

std::mutex g_mutex;
std::map<HWND, InputState> g_input;

// A handle that is gone yields a default record, so callers test r.handle or rely on the default
// fields.
window::WindowRecord record_of(HWND hwnd) {
    window::WindowRecord r;
    window::table_get(hwnd, &r);
    return r;
}

// The dialog (or page) a control sits in, and the outermost dialog that holds it.
HWND top_dialog_of(HWND hwnd) {
    for (int depth = 0; hwnd && depth < 8; ++depth) {
        const window::WindowRecord r = record_of(hwnd);
        if (!r.handle) return nullptr;
        // Child dialogs are climbed through, and the first dialog without WS_CHILD ends the walk,
        // before its owner is reached. The result is null when no such dialog is found within
        // eight levels.
        if (r.kind == window::Kind::Dialog && !(r.style & WS_CHILD)) return hwnd;
        hwnd = r.parent;
    }
    return nullptr;
}

// The gate for nearly every user action: the control and its direct parent must be visible and
// enabled, and no modal dialog may be blocking them.
bool usable(HWND control) {
    const window::WindowRecord r = record_of(control);
    if (!r.handle || r.kind != window::Kind::Control || !r.enabled || !r.visible) return false;
    const window::WindowRecord d = record_of(r.parent);
    if (!d.visible || !d.enabled) return false;
    return accepts_input(r.parent);
}

void command(HWND control, int id, WORD code) {
    // The notification goes to the direct parent, so for a control on a page it reaches the page's
    // procedure and not the sheet's.
    SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(WORD(id), code), reinterpret_cast<LPARAM>(control));
}

// The controls the keyboard visits, in order: those of visible child dialogs (a sheet's page)
// first, then the dialog's own.
void collect_controls(HWND dialog, std::vector<HWND>& out, int depth) {
    if (depth > 4) return;
    // The dialog's own controls are held back here so that those of its pages come first, whatever
    // the creation order. Hidden controls are included, and callers filter them.
    std::vector<HWND> own;
    for (HWND h : window::table_child_windows(dialog)) {
        const window::WindowRecord r = record_of(h);
        if (r.kind == window::Kind::Dialog && r.visible) collect_controls(h, out, depth + 1);
        if (r.kind == window::Kind::Control) own.push_back(h);
    }
    out.insert(out.end(), own.begin(), own.end());
}

ControlKind kind_of(HWND control) {
    ControlKind kind = ControlKind::Static;
    control_kind(control, &kind);
    return kind;
}

// A radio group: the run of radio buttons around `control`, in creation order, up to a control
// of another kind or one marked WS_GROUP.
std::vector<HWND> radio_group(HWND control) {
    // WS_GROUP marks the first button of a group, so the backward walk stops on a marked button
    // and the forward walk stops before one. With R1 (marked), R2, R3, R4 (marked), asking for R3
    // walks back to R1 and stops ahead of R4, giving R1, R2, R3.
    std::vector<HWND> all = window::table_child_windows(GetParent(control));
    auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end()) return {control};
    auto first = it;
    while (first != all.begin() && kind_of(*(first - 1)) == ControlKind::Radio && !(record_of(*first).style & WS_GROUP))
        --first;
    auto last = it + 1;
    while (last != all.end() && kind_of(*last) == ControlKind::Radio && !(record_of(*last).style & WS_GROUP)) ++last;
    return std::vector<HWND>(first, last);
}

// Tab stops: every usable control that takes the keyboard; of a radio group only the checked
// button (the first usable one when none is checked).
std::vector<HWND> tab_stops(HWND dialog) {
    std::vector<HWND> all;
    collect_controls(dialog, all, 0);
    std::vector<HWND> out;
    for (HWND h : all) {
        if (!usable(h) || !is_tab_stop(kind_of(h))) continue;
        if (kind_of(h) == ControlKind::Radio) {
            // Each member of the group works out the same pick, and only the picked button passes
            // the test below, so the group adds one stop. If several are checked, the last usable
            // one is taken.
            std::vector<HWND> group = radio_group(h);
            HWND pick = nullptr;
            for (HWND g : group)
                if (usable(g) && control_state(g)->check) pick = g;
            if (!pick)
                for (HWND g : group)
                    if (usable(g)) {
                        pick = g;
                        break;
                    }
            if (pick != h) continue;
        }
        out.push_back(h);
    }
    return out;
}

void move_focus(HWND dialog, int step) {
    const std::vector<HWND> stops = tab_stops(dialog);
    if (stops.empty()) return;
    HWND now = focused_control(dialog);
    auto it = std::find(stops.begin(), stops.end(), now);
    std::size_t i = 0;
    // Without a current stop, forward starts at the first and backward at the last. Otherwise the
    // size is added before the step so that -1 wraps properly: from index 0 of 5, 0 + 5 - 1 = 4,
    // the last stop; from 4 forward, 10 % 5 = 0.
    if (it == stops.end()) i = step > 0 ? 0 : stops.size() - 1;
    else i = (std::size_t(it - stops.begin()) + stops.size() + std::size_t(step)) % stops.size();
    set_focused_control(dialog, stops[i]);
}

void move_in_radio_group(HWND dialog, HWND radio, int step) {
    std::vector<HWND> group = radio_group(radio);
    // Disabled and hidden buttons are dropped first, so the arrow steps over them.
    group.erase(std::remove_if(group.begin(), group.end(), [](HWND h) { return !usable(h); }), group.end());
    if (group.empty()) return;
    auto it = std::find(group.begin(), group.end(), radio);
    const std::size_t at = it == group.end() ? 0 : std::size_t(it - group.begin());
    HWND next = group[(at + group.size() + std::size_t(step)) % group.size()];
    set_focused_control(dialog, next);
    // Arrowing onto a radio button also checks it and sends BN_CLICKED, just as a click would.
    user_click(next);
}

// The caller must already know that the control is a track bar, since the state is used without a
// test for empty.
bool track_key(HWND control, int vk) {
    const std::optional<Control> c = control_state(control);
    const TrackState& t = c->track;
    int pos = t.pos;
    WORD code;
    switch (vk) {
    case VK_LEFT:
    case VK_UP: pos -= t.line; code = TB_LINEUP; break;
    case VK_RIGHT:
    case VK_DOWN: pos += t.line; code = TB_LINEDOWN; break;
    case VK_PRIOR: pos -= t.page; code = TB_PAGEUP; break;
    case VK_NEXT: pos += t.page; code = TB_PAGEDOWN; break;
    // Taking the smaller end as the top keeps Home and End right for a range given in reverse.
    case VK_HOME: pos = std::min(t.min, t.max); code = TB_TOP; break;
    case VK_END: pos = std::max(t.min, t.max); code = TB_BOTTOM; break;
    default: return false;
    }
    // The move is reported first, then TB_ENDTRACK tells the dialog that it is over. t is the
    // state from before the move, so both calls reach the same place: at 95 with a page of 20 and
    // a maximum of 100, Page Down asks for 115 and both give 100.
    user_track(control, pos, code);
    user_track(control, clamp_track(t, pos), TB_ENDTRACK);
    return true;
}

bool list_key(HWND control, int vk) {
    const std::optional<Control> c = control_state(control);
    const int n = int(c->items.size());
    int sel = c->selection;
    switch (vk) {
    case VK_LEFT:
    // With nothing selected, Up picks the first entry, as Down does by stepping from -1 to 0.
    case VK_UP: sel = sel < 0 ? 0 : sel - 1; break;
    case VK_RIGHT:
    case VK_DOWN: sel = sel + 1; break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    default: return false;
    }
    // At either end the clamped index equals the current one and no notification is sent. In an
    // empty list End gives -1, clamped to 0, and the n > 0 test stops it; the key still counts as
    // used.
    sel = std::clamp(sel, 0, std::max(0, n - 1));
    if (n > 0 && sel != c->selection) user_select(control, sel);
    return true;
}

bool arrow_key(HWND dialog, HWND focus, int vk) {
    const ControlKind kind = kind_of(focus);
    if (kind == ControlKind::TrackBar) return track_key(focus, vk);
    if (kind == ControlKind::ComboBox || kind == ControlKind::ListBox) return list_key(focus, vk);
    // Track bars and lists have answered by now, with Home and End among their keys. For other
    // controls only the four arrows count, and they act like Tab outside a radio group.
    if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_UP && vk != VK_DOWN) return false;
    const int step = vk == VK_LEFT || vk == VK_UP ? -1 : 1;
    if (kind == ControlKind::Radio) move_in_radio_group(dialog, focus, step);
    else move_focus(dialog, step);
    return true;
}

// The letter a text marks with '&' ("&&" is a plain ampersand); 0 for none.
char mnemonic_of(const std::string& text) {
    // The bound leaves out a trailing '&', which marks nothing. In "A && &Bc" the doubled pair is
    // skipped as a whole and the result is 'B'.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast is needed because toupper is undefined for negative values, which bytes above
        // 127 become where char is signed. Upper case matches the virtual-key codes of letters.
        return char(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

bool mnemonic_key(HWND dialog, int vk) {
    // Virtual-key codes of digits and letters equal their ASCII characters, which lets vk be
    // compared with the marked letter.
    if (vk < '0' || vk > 'Z') return false;
    std::vector<HWND> all;
    collect_controls(dialog, all, 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const window::WindowRecord r = record_of(all[i]);
        // The first visible control with the letter decides: if it cannot be used, the search ends
        // and later controls with the same letter are not tried.
        if (mnemonic_of(r.title) != char(vk) || !r.visible) continue;
        const ControlKind kind = kind_of(all[i]);
        if (kind == ControlKind::Static || kind == ControlKind::GroupBox) {
            // A label gives the focus to the next control that takes it.
            for (std::size_t k = i + 1; k < all.size(); ++k)
                if (usable(all[k]) && is_tab_stop(kind_of(all[k]))) {
                    set_focused_control(dialog, all[k]);
                    return true;
                }
            return false;
        }
        if (!usable(all[i])) return false;
        set_focused_control(dialog, all[i]);
        // Buttons act at once, while other kinds, such as edits and lists, only receive the focus.
        if (kind == ControlKind::Button || kind == ControlKind::CheckBox || kind == ControlKind::Radio) user_click(all[i]);
        return true;
    }
    return false;
}

void dialog_command(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    // Only a disabled button blocks the command. Without a button it is still sent, with a null
    // lParam, so Escape works in a dialog that has no Cancel button.
    if (button && !IsWindowEnabled(button)) return;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

void user_click(HWND control) {
    if (!usable(control)) return;
    // A copy from before the click: the new check state is derived from the old one, and the
    // identifier stays at hand whatever the messages below do.
    const std::optional<Control> c = control_state(control);
    if (!c) return;
    if (c->kind == ControlKind::CheckBox) SendMessageA(control, BM_SETCHECK, c->check ? BST_UNCHECKED : BST_CHECKED, 0);
    if (c->kind == ControlKind::Radio) {
        // The whole group is updated before the command goes out, so the dialog procedure already
        // reads the new choice.
        for (HWND g : radio_group(control)) SendMessageA(g, BM_SETCHECK, g == control ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    set_focused_control(top_dialog_of(control), control);
    command(control, c->id, BN_CLICKED);
}

void user_close(HWND dialog) {
    if (is_dialog(dialog) && accepts_input(dialog)) SendMessageA(dialog, WM_CLOSE, 0, 0);
}

// Choosing the entry already selected still notifies; an index outside the list does nothing.
void user_select(HWND control, int index) {
    if (!usable(control)) return;
    const std::optional<Control> c = control_state(control);
    if (!c || index < 0 || index >= int(c->items.size())) return;
    set_selection(control, index);
    set_focused_control(top_dialog_of(control), control);
    if (c->kind == ControlKind::ComboBox) command(control, c->id, CBN_SELCHANGE);
    if (c->kind == ControlKind::ListBox && (c->style & LBS_NOTIFY)) command(control, c->id, LBN_SELCHANGE);
    if (c->kind == ControlKind::TabStrip) {
        // This header lives on the stack and is valid only during the SendMessageA call, so the
        // receiver must not keep the pointer.
        NMHDR n{control, UINT_PTR(c->id), TCN_SELCHANGE};
        SendMessageA(GetParent(control), WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&n));
    }
}

// Moves the focus and notifies; the combo's own state is not changed here.
void user_drop_down(HWND combo) {
    if (!usable(combo) || kind_of(combo) != ControlKind::ComboBox) return;
    set_focused_control(top_dialog_of(combo), combo);
    command(combo, GetDlgCtrlID(combo), CBN_DROPDOWN);
}

void user_close_up(HWND combo) {
    if (!usable(combo) || kind_of(combo) != ControlKind::ComboBox) return;
    command(combo, GetDlgCtrlID(combo), CBN_CLOSEUP);
}

// Nothing is selected here, so the entry has to be selected beforehand. Lists without LBS_NOTIFY
// stay silent.
void user_double_click(HWND list) {
    const std::optional<Control> c = control_state(list);
    if (!usable(list) || !c || c->kind != ControlKind::ListBox || !(c->style & LBS_NOTIFY)) return;
    command(list, c->id, LBN_DBLCLK);
}

void user_press_at(HWND control, int x, int y, bool twice) {
    if (!usable(control) || kind_of(control) != ControlKind::Custom) return;
    set_focused_control(top_dialog_of(control), control);
    // The message goes to the control's own procedure, not to the dialog. Coordinates are packed
    // into 16 bits each.
    SendMessageA(control, twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(x), WORD(y)));
}

// Plays a press on a row in a fixed order: focus notifications, the selection, LVN_ITEMCHANGED if
// the row is new, the click notification, and last the button message to the list itself.
void user_pick_row(HWND list, int row, bool twice) {
    if (!usable(list) || kind_of(list) != ControlKind::ListView) return;
    const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    if (row < 0 || row >= count) return;
    HWND dialog = GetParent(list);
    const int id = GetDlgCtrlID(list);
    auto notify = [&](UINT code, int item) {
        // NMLISTVIEW begins with an NMHDR, so a receiver that reads only the header works for each
        // of these codes.
        NMLISTVIEW n{};
        n.hdr = NMHDR{list, UINT_PTR(id), code};
        n.iItem = item;
        n.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
        n.uChanged = LVIF_STATE;
        SendMessageA(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&n));
    };
    HWND top = top_dialog_of(list);
    // The focus is kept per outermost dialog, so the previous list may sit on another page; its
    // NM_KILLFOCUS therefore goes to its own parent.
    HWND before = focused_control(top);
    if (before != list) {
        set_focused_control(top, list);
        // Both lists show the focus change on their focused rows.
        InvalidateRect(list, nullptr, FALSE);
        if (before && kind_of(before) == ControlKind::ListView) {
            InvalidateRect(before, nullptr, FALSE);
            NMHDR lost{before, UINT_PTR(GetDlgCtrlID(before)), NM_KILLFOCUS};
            SendMessageA(GetParent(before), WM_NOTIFY, WPARAM(lost.idFrom), reinterpret_cast<LPARAM>(&lost));
        }
        notify(NM_SETFOCUS, -1);
    }
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = item.stateMask;
    // Asked before the state is set, since afterwards the answer would be the new row. Pressing
    // the row already selected sends the click but no LVN_ITEMCHANGED.
    const bool moved = SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED) != row;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    if (moved) notify(LVN_ITEMCHANGED, row);
    notify(twice ? NM_DBLCLK : NM_CLICK, row);
    // LVM_GETITEMRECT reads from left which rectangle is wanted and then overwrites it with the
    // answer.
    RECT at{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&at));
    const int y = (at.top + at.bottom) / 2;
    // The press lands at mid-height and 4 pixels into the row, but never left of 4: scrolled so
    // that left is -30, x is max(4, -26) = 4.
    SendMessageA(list, twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(std::max<LONG>(4, at.left + 4)), WORD(y)));
}

void user_wheel(HWND dialog, int delta) {
    if (!is_dialog(dialog) || !accepts_input(dialog) || delta == 0) return;
    // The turn travels as a signed 16-bit value in the high word, so it is limited to that range
    // first; -120 is sent as 0xFF88.
    delta = std::clamp(delta, -32768, 32767);
    SendMessageA(dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(delta))), 0);
}

void user_track(HWND trackbar, int pos, WORD code) {
    if (!usable(trackbar) || kind_of(trackbar) != ControlKind::TrackBar) return;
    set_track_pos(trackbar, pos);
    set_focused_control(top_dialog_of(trackbar), trackbar);
    // Read back because the bar may have clamped the requested position.
    const int now = int(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
    // Only the two thumb codes carry the position, and just its low 16 bits: 70000 arrives as
    // 4464. For other codes, or for large ranges, the receiver has to ask with TBM_GETPOS.
    const bool thumb = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    SendMessageA(GetParent(trackbar), WM_HSCROLL, MAKEWPARAM(code, thumb ? WORD(now) : 0),
                 reinterpret_cast<LPARAM>(trackbar));
}

// EN_CHANGE follows even when the text is the same as before or was cut to the limit.
void user_type(HWND edit, const std::string& text) {
    if (!usable(edit) || kind_of(edit) != ControlKind::Edit) return;
    set_edit_text(edit, text);
    set_focused_control(top_dialog_of(edit), edit);
    command(edit, GetDlgCtrlID(edit), EN_CHANGE);
}

bool user_key(HWND dialog, int vk, KeyMods mods) {
    if (!is_dialog(dialog) || !accepts_input(dialog)) return false;
    KeyHook hook = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_input.find(dialog);
        if (it != g_input.end()) hook = it->second.key_hook;
    }
    // The hook comes before the standard keys and runs without the lock, since it may move the
    // focus, which takes the same mutex.
    if (hook && hook(dialog, vk, mods)) return true;
    HWND focus = focused_control(dialog);
    // A control disabled or hidden since it got the focus counts as no focus, so Enter falls back
    // to OK.
    if (focus && !usable(focus)) focus = nullptr;
    if (mods.alt) return mnemonic_key(dialog, vk);
    switch (vk) {
    case VK_TAB: move_focus(dialog, mods.shift ? -1 : 1); return true;
    case VK_ESCAPE: dialog_command(dialog, IDCANCEL); return true;
    case VK_RETURN: {
        // A focused push button is pressed; otherwise Enter is the dialog's OK.
        const std::optional<Control> c = focus ? control_state(focus) : std::nullopt;
        if (c && c->kind == ControlKind::Button) user_click(focus);
        else dialog_command(dialog, IDOK);
        return true;
    }
    case VK_SPACE: {
        const ControlKind kind = focus ? kind_of(focus) : ControlKind::Static;
        if (kind == ControlKind::Button || kind == ControlKind::CheckBox || kind == ControlKind::Radio) {
            user_click(focus);
            return true;
        }
        return false;
    }
    default:
        if (focus && arrow_key(dialog, focus, vk)) return true;
        if (!focus && (vk == VK_DOWN || vk == VK_RIGHT || vk == VK_UP || vk == VK_LEFT)) {
            move_focus(dialog, vk == VK_UP || vk == VK_LEFT ? -1 : 1);
            return true;
        }
        // In a dialog a letter alone also reaches a control marked with it, unless an edit has the focus.
        if (focus && kind_of(focus) == ControlKind::Edit) return false;
        return mnemonic_key(dialog, vk);
    }
}

HWND focused_control(HWND dialog) {
    std::lock_guard lock(g_mutex);
    auto it = g_input.find(dialog);
    // The stored handle can outlive its control, so it is checked on each read.
    if (it == g_input.end() || !window::table_alive(it->second.focus)) return nullptr;
    return it->second.focus;
}

void set_focused_control(HWND dialog, HWND control) {
    // top_dialog_of gives null for a control outside any dialog, and then nothing is stored. No
    // message is sent about the change; a null control clears the focus.
    if (!dialog) return;
    std::lock_guard lock(g_mutex);
    g_input[dialog].focus = control;
}

// While a modal dialog is open, only it and the pages inside it pass. If A opens B, and B opens C,
// both A and B are refused until C ends.
bool accepts_input(HWND dialog) {
    HWND modal = innermost_modal_dialog();
    if (!modal) return true;
    return top_dialog_of(dialog) == modal;
}

// The hook is looked up under the exact handle passed to user_key, and null removes it.
void set_key_hook(HWND dialog, KeyHook hook) {
    std::lock_guard lock(g_mutex);
    g_input[dialog].key_hook = hook;
}

// Without this, a later dialog given the same handle value would inherit the old focus and hook.
void forget_dialog_input(HWND dialog) {
    std::lock_guard lock(g_mutex);
    g_input.erase(dialog);
}

}  // namespace pf::ui
