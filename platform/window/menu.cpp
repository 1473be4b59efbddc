/*
 * Keeps a model of menus behind the Win32 menu calls. An HMENU here is not a pointer but a slot
 * number with a generation, which lookup checks, so the handle of a destroyed menu is refused. The
 * calls change items under g_mutex and raise g_revision; the compositor compares that number with
 * the one it drew last and redraws, while menu_items hands out copies for drawing. TrackPopupMenu
 * runs the choice on the UI thread and reports it as a return value or a posted WM_COMMAND.
 */
#include "platform/window/menu.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/window/backend.h"
#include "platform/window/display_text.h"
#include "platform/window/messages.h"
#include "platform/window/queue.h"
#include "platform/window/ui_layer.h"
#include "platform/window/window_state.h"

namespace pf {

namespace {

struct Item {
    UINT id = 0;
    std::string text;  // as given
    UINT type = MFT_STRING;
    UINT state = MFS_ENABLED;
    HMENU submenu = nullptr;
    DWORD_PTR data = 0;
};

struct Menu {
    bool popup = false;
    std::vector<Item> items;
};

// A slot stays in the vector when its menu goes, so that the generation outlives the menu and the
// next one there gets a different handle.
struct Slot {
    std::uint32_t generation = 1;
    std::optional<Menu> menu;
};

// The menu model is written from the script, render and UI threads.
std::recursive_mutex g_mutex;
std::vector<Slot> g_slots;
std::atomic<unsigned> g_revision{1};

constexpr std::uintptr_t kTag = std::uintptr_t(1) << 31;
// The size of the 32-bit record before hbmpItem was added; the smallest size Windows takes.
constexpr UINT kItemInfoSizeWithoutBitmap = 44;

// Call with g_mutex held. The pointer leads into g_slots, which create may grow and move, so it
// must not be kept past the lock.
Menu* lookup(HMENU h) {
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(h);
    if (!(v & kTag)) return nullptr;
    const std::uintptr_t index = v & 0xFFFF;
    const std::uintptr_t gen = (v >> 16) & 0x7FFF;
    if (index == 0 || index > g_slots.size()) return nullptr;
    Slot& s = g_slots[index - 1];
    if (!s.menu || (s.generation & 0x7FFF) != gen) return nullptr;
    return &*s.menu;
}

HMENU create(bool popup) {
    std::lock_guard lock(g_mutex);
    std::size_t i = 0;
    while (i < g_slots.size() && g_slots[i].menu) ++i;
    if (i == g_slots.size()) {
        // Keeps the slot number plus one within the 16 bits the handle has for it.
        if (g_slots.size() >= 0xFFFE) return nullptr;
        g_slots.emplace_back();
    }
    Slot& s = g_slots[i];
    s.menu = Menu{popup, {}};
    g_revision.fetch_add(1);
    // The first menu in slot 0 gets 0x80010001; once it is destroyed, the next one there gets
    // 0x80020001 and the old handle fails in lookup.
    return reinterpret_cast<HMENU>(kTag | (std::uintptr_t(s.generation & 0x7FFF) << 16) | (i + 1));
}

// The item an id names, searched through sub-menus as Windows does, or the item at a position.
Item* find(HMENU h, UINT item, bool by_position) {
    Menu* m = lookup(h);
    if (!m) return nullptr;
    if (by_position) return item < m->items.size() ? &m->items[item] : nullptr;
    // Depth first: a popup's contents are tried before its own id, and the first match wins.
    for (Item& it : m->items) {
        if (!it.submenu && it.type != MFT_SEPARATOR && it.id == item) return &it;
        if (it.submenu) {
            if (Item* inner = find(it.submenu, item, false)) return inner;
            if (it.id == item) return &it;
        }
    }
    return nullptr;
}

// Only the revision moves here: the compositor sees it and redraws, so no other lock is taken
// while the model's lock is held.
void changed() {
    g_revision.fetch_add(1);
    window::queue_wake();
}

// Fields not named in fMask keep the defaults of Item, so a record with MIIM_ID alone gives an
// enabled item with empty text. Of the type bits, just the separator bit is kept.
Item item_from_info(const MENUITEMINFOA& info) {
    Item it;
    if (info.fMask & (MIIM_TYPE | MIIM_FTYPE)) it.type = info.fType & MFT_SEPARATOR;
    if ((info.fMask & (MIIM_TYPE | MIIM_STRING)) && it.type != MFT_SEPARATOR && info.dwTypeData)
        it.text = info.dwTypeData;
    if (info.fMask & MIIM_STATE) it.state = info.fState;
    if (info.fMask & MIIM_ID) it.id = info.wID;
    if (info.fMask & MIIM_SUBMENU) it.submenu = info.hSubMenu;
    if (info.fMask & MIIM_DATA) it.data = info.dwItemData;
    return it;
}

// Fills a sub-menu before it is appended; from then on the parent's destruction takes the sub-menu
// with it.
void build(HMENU menu, const std::vector<MenuResourceItem>& items) {
    for (const MenuResourceItem& ri : items) {
        if (ri.separator) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (ri.is_popup) {
            HMENU sub = CreatePopupMenu();
            build(sub, ri.popup);
            AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), ri.text.c_str());
        } else {
            AppendMenuA(menu, MF_STRING, ri.id, ri.text.c_str());
        }
    }
}

}  // namespace

HMENU CreateMenu() { return create(false); }
HMENU CreatePopupMenu() { return create(true); }

// Takes the sub-menus down as well. The slot is emptied before they are visited, so a menu that
// contains itself meets a dead handle and the recursion ends.
BOOL DestroyMenu(HMENU menu) {
    std::vector<HMENU> subs;
    {
        std::lock_guard lock(g_mutex);
        Menu* m = lookup(menu);
        if (!m) return FALSE;
        for (const Item& it : m->items)
            if (it.submenu) subs.push_back(it.submenu);
        const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(menu) & 0xFFFF;
        Slot& s = g_slots[index - 1];
        s.menu.reset();
        // The generation bits wrap from 0x7FFF to 1, leaving 0 unused.
        if ((++s.generation & 0x7FFF) == 0) s.generation = 1;
    }
    for (HMENU sub : subs) DestroyMenu(sub);
    changed();
    return TRUE;
}

// A null menu removes the bar. The menu set before is neither destroyed nor returned, so
// destroying it stays with the caller.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (menu && !window::menu_alive(menu)) return FALSE;
    if (!window::table_with(hwnd, [&](window::WindowRecord& r) { r.menu = menu; })) return FALSE;
    g_revision.fetch_add(1);
    window::run_on_ui([hwnd] {
        window::sync_native(hwnd);
        window::invalidate_canvas(hwnd);
    });
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    window::WindowRecord r;
    return window::table_get(hwnd, &r) ? r.menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    changed();
    return TRUE;
}

// Returns the earlier gray and disabled bits, or 0xFFFFFFFF where there is no such item. The check
// mark is left alone: state 0x9 with flags MF_ENABLED becomes 0x8 and returns 1.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_mutex);
    Item* it = find(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it) return 0xFFFFFFFFu;
    const DWORD old = it->state & (MF_GRAYED | MF_DISABLED);
    it->state = (it->state & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    changed();
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_mutex);
    Item* it = find(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it) return 0xFFFFFFFFu;
    const DWORD old = it->state & MF_CHECKED;
    it->state = (it->state & ~MF_CHECKED) | (flags & MF_CHECKED);
    changed();
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_mutex);
    Item* it = find(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it) return 0xFFFFFFFFu;
    UINT state = it->state | it->type;
    if (it->submenu) {
        Menu* sub = lookup(it->submenu);
        // The item count sits above the low byte: an enabled popup of three items reads 0x310.
        state |= MF_POPUP | (UINT(sub ? sub->items.size() : 0) << 8);
    }
    return state;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOA* info) {
    if (!info) return FALSE;
    std::lock_guard lock(g_mutex);
    Item* it = find(menu, item, by_position != FALSE);
    if (!it) return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->type;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
        const UINT length = UINT(it->text.size());
        // With room for 5 bytes, an 8-byte text is cut to 4 and a terminator, and cch returns 4.
        // Without a buffer cch returns the full 8, terminator not counted, so a caller can ask
        // first and allocate 9.
        if (info->dwTypeData && info->cch > 0) {
            const UINT n = std::min(length, info->cch - 1);
            std::memcpy(info->dwTypeData, it->text.data(), n);
            info->dwTypeData[n] = 0;
            info->cch = n;
        } else {
            info->cch = length;
        }
    }
    if (info->fMask & MIIM_STATE) info->fState = it->state;
    if (info->fMask & MIIM_ID) info->wID = it->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->submenu;
    if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
    if (info->fMask & MIIM_CHECKMARKS) info->hbmpChecked = info->hbmpUnchecked = nullptr;
    return TRUE;
}

// Changes what fMask names. A text request with a null dwTypeData leaves the old text.
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA* info) {
    if (!info) return FALSE;
    std::lock_guard lock(g_mutex);
    Item* it = find(menu, item, by_position != FALSE);
    if (!it) return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) it->type = info->fType & MFT_SEPARATOR;
    if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) && info->dwTypeData) it->text = info->dwTypeData;
    if (info->fMask & MIIM_STATE) it->state = info->fState;
    if (info->fMask & MIIM_ID) it->id = info->wID;
    if (info->fMask & MIIM_SUBMENU) it->submenu = info->hSubMenu;
    if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
    changed();
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA* info) {
    // A record without its size (an empty slot) is refused, as Windows does.
    if (!info || info->cbSize < kItemInfoSizeWithoutBitmap) return FALSE;
    std::lock_guard lock(g_mutex);
    Menu* m = lookup(menu);
    if (!m) return FALSE;
    // Starts as the end, so an unknown id or a position past the last item appends. Unlike find,
    // the id search stays in this menu.
    std::size_t at = m->items.size();
    if (by_position) {
        at = std::min<std::size_t>(item, m->items.size());
    } else {
        for (std::size_t i = 0; i < m->items.size(); ++i)
            if (m->items[i].id == item) {
                at = i;
                break;
            }
    }
    m->items.insert(m->items.begin() + std::ptrdiff_t(at), item_from_info(*info));
    changed();
    return TRUE;
}

// With MF_POPUP the id parameter carries the sub-menu's handle, and the item's own id stays 0.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    std::lock_guard lock(g_mutex);
    Menu* m = lookup(menu);
    if (!m) return FALSE;
    Item it;
    it.type = flags & MF_SEPARATOR;
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_POPUP) it.submenu = reinterpret_cast<HMENU>(id);
    else it.id = UINT(id);
    if (text && it.type != MFT_SEPARATOR) it.text = text;
    m->items.push_back(std::move(it));
    changed();
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
    HMENU sub = nullptr;
    {
        std::lock_guard lock(g_mutex);
        Menu* m = lookup(menu);
        if (!m) return FALSE;
        std::size_t at = m->items.size();
        if (flags & MF_BYPOSITION) {
            at = item;
        } else {
            for (std::size_t i = 0; i < m->items.size(); ++i)
                if (m->items[i].id == item && !m->items[i].submenu) at = i;
        }
        if (at >= m->items.size()) return FALSE;
        sub = m->items[at].submenu;
        m->items.erase(m->items.begin() + std::ptrdiff_t(at));
    }
    if (sub) DestroyMenu(sub);
    changed();
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(g_mutex);
    Menu* m = lookup(menu);
    return m ? int(m->items.size()) : -1;
}

// An answer of 0xFFFFFFFF stands for a bad menu, a bad position or an item that opens a sub-menu.
UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard lock(g_mutex);
    Menu* m = lookup(menu);
    if (!m || position < 0 || std::size_t(position) >= m->items.size()) return 0xFFFFFFFFu;
    const Item& it = m->items[std::size_t(position)];
    return it.submenu ? 0xFFFFFFFFu : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard lock(g_mutex);
    Menu* m = lookup(menu);
    if (!m || position < 0 || std::size_t(position) >= m->items.size()) return nullptr;
    return m->items[std::size_t(position)].submenu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* rect) {
    // Called from another thread, the function queues itself to the UI thread, where this test
    // fails and the menu runs, and passes the answer back.
    if (!window::on_ui_thread() && window::ui_thread_known())
        return BOOL(window::queue_call_on_ui([=] { return LRESULT(TrackPopupMenu(menu, flags, x, y, reserved, hwnd, rect)); }));
    if (!window::menu_alive(menu) || !IsWindow(hwnd)) return FALSE;
    // Nobody could choose from a menu nobody sees.
    if (!window::backend().interactive() || window::session_ui_ended()) return FALSE;
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before the menu is shown, so the window can update its items first.
    SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    // The position is made relative to the window: x 300 with the frame's left edge at 100 gives
    // 200.
    const int chosen = window::ui_track_popup(hwnd, menu, x - frame.left, y - frame.top);
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
    if (chosen < 0) return FALSE;
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    // The window is tested again, as it may have been destroyed while the menu was open. The high
    // word of 0 marks the command as coming from a menu.
    if (chosen > 0 && IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
    return TRUE;
}

// Takes a resource number in the name pointer, not a string. A successful call builds a new menu,
// which the caller has to destroy.
HMENU LoadMenuA(HINSTANCE, const char* name) {
    const ResourceModule* module = resource_module();
    if (!module || !IS_INTRESOURCE(name)) return nullptr;
    const MenuResource* res = module->menu(int(reinterpret_cast<std::uintptr_t>(name)));
    if (!res) return nullptr;
    HMENU bar = CreateMenu();
    build(bar, res->items);
    return bar;
}

namespace window {

bool menu_alive(HMENU menu) {
    std::lock_guard lock(g_mutex);
    return lookup(menu) != nullptr;
}

// Returns copies, so the caller can draw without the lock. Texts are converted to UTF-8 here,
// while the model keeps the bytes as given. A sub-menu that has been destroyed comes back as null.
std::vector<MenuItemView> menu_items(HMENU menu) {
    std::lock_guard lock(g_mutex);
    std::vector<MenuItemView> out;
    Menu* m = lookup(menu);
    if (!m) return out;
    for (const Item& it : m->items) {
        MenuItemView v;
        v.id = it.id;
        v.text = display_utf8(it.text);
        v.separator = it.type == MFT_SEPARATOR;
        v.grayed = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
        v.checked = (it.state & MF_CHECKED) != 0;
        v.submenu = it.submenu && lookup(it.submenu) ? it.submenu : nullptr;
        out.push_back(std::move(v));
    }
    return out;
}

// Strips the & marks and shows the first marked key in parentheses: "&File" becomes "File(F)".
// "File(&F)" also becomes "File(F)", without a second key, and "Save && Exit" becomes "Save &
// Exit".
std::string menu_display_text(const std::string& text) {
    std::string out;
    std::string key;
    bool key_in_parens = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
            continue;
        }
        if (i + 1 < text.size() && key.empty()) {
            key = text.substr(i + 1, 1);
            key_in_parens = i > 0 && text[i - 1] == '(';
        }
    }
    if (!key.empty() && !key_in_parens) out += "(" + key + ")";
    return out;
}

unsigned menu_revision() { return g_revision.load(); }

// Slots are emptied but kept: clearing the vector would restart the generations at 1, and old
// handles could match new menus.
void menu_reset() {
    std::lock_guard lock(g_mutex);
    for (Slot& s : g_slots) {
        if (s.menu) {
            s.menu.reset();
            if ((++s.generation & 0x7FFF) == 0) s.generation = 1;
        }
    }
    g_revision.fetch_add(1);
}

}  // namespace window
}  // namespace pf
