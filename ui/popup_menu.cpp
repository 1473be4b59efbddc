/*
 * Keeps a menu as a table of item slots and turns the table into a native pop-up menu when one is
 * needed. The setters change slots and leave the native menu alone, so a change shows at the next
 * build. Track builds a menu from the slots, shows it until it closes and has EndTrack destroy it.
 * The mutex guards the slots, the handle and the flags, but is not held while Track shows the
 * menu, so other threads can go on changing slots.
 */
#include "ui/popup_menu.h"

#include <cstring>
#include <new>

#include "core/main_window.h"
#include "core/trace.h"
#include "platform/window/window.h"

cPopupMenu* g_shortcut_menu = nullptr;
cPopupMenu* g_quick_load_menu = nullptr;

namespace {

constexpr pf::UINT ITEM_INFO_SIZE = 44;

}  // namespace

cPopupMenu::cPopupMenu() : m_menu(pf::CreatePopupMenu()) {}

cPopupMenu::~cPopupMenu() {
    if (m_menu) pf::DestroyMenu(m_menu);
}

// The table is replaced after the new one has been allocated, so a failed allocation leaves the
// earlier slots and count in use.
bool cPopupMenu::Init(int count) {
    if (count < 1) return false;
    std::lock_guard lock(m_mutex);
    std::unique_ptr<cSlot[]> slots(new (std::nothrow) cSlot[std::size_t(count)]);
    if (!slots) {
        trace("cPopupMenu::Init : ショートカットメニュー情報の作成に失敗しました");
        return false;
    }
    m_count = count;
    m_slots = std::move(slots);
    return true;
}

bool cPopupMenu::SetItem(u32 id, int index, const char* text, cPopupMenu* child) {
    std::lock_guard lock(m_mutex);
    if (!valid(index) || !m_menu) return false;
    cSlot& s = m_slots[index];
    s.info = pf::MENUITEMINFOA{};
    s.info.cbSize = ITEM_INFO_SIZE;
    s.info.fType = pf::MFT_STRING;
    s.info.wID = id;
    s.info.dwTypeData = const_cast<char*>(text);
    s.info.cch = text ? pf::UINT(std::strlen(text)) : 0;
    // An item with a child is inserted without MIIM_ID, so its id stays in the slot and does not
    // reach the native menu.
    s.info.fMask = child ? pf::MIIM_STATE | pf::MIIM_SUBMENU | pf::MIIM_TYPE
                         : pf::MIIM_STATE | pf::MIIM_ID | pf::MIIM_CHECKMARKS | pf::MIIM_TYPE;
    s.child = child;
    return true;
}

bool cPopupMenu::SetSeparator(int index) {
    std::lock_guard lock(m_mutex);
    if (!valid(index)) return false;
    cSlot& s = m_slots[index];
    s.info = pf::MENUITEMINFOA{};
    s.info.cbSize = ITEM_INFO_SIZE;
    s.info.fMask = pf::MIIM_TYPE;
    s.info.fType = pf::MFT_SEPARATOR;
    s.child = nullptr;
    return true;
}

void cPopupMenu::SetCheck(int index, bool on) {
    std::lock_guard lock(m_mutex);
    if (!valid(index) || disabled(m_slots[index])) return;
    m_slots[index].info.fState = on ? pf::MFS_CHECKED : 0;
}

void cPopupMenu::Enable(int index, bool on) {
    std::lock_guard lock(m_mutex);
    if (!valid(index)) return;
    m_slots[index].info.fState = on ? 0 : pf::MFS_GRAYED | pf::MFS_DISABLED;
}

void cPopupMenu::SetText(int index, const char* text) {
    std::lock_guard lock(m_mutex);
    if (!valid(index)) return;
    m_slots[index].info.dwTypeData = const_cast<char*>(text);
    m_slots[index].info.cch = text ? pf::UINT(std::strlen(text)) : 0;
}

void cPopupMenu::SetEnabled(bool on) {
    std::lock_guard lock(m_mutex);
    m_enabled = on ? 1 : 0;
}

bool cPopupMenu::IsTracking() const {
    std::lock_guard lock(m_mutex);
    return m_tracking != 0;
}

int cPopupMenu::Count() const {
    std::lock_guard lock(m_mutex);
    return m_slots ? m_count : 0;
}

bool cPopupMenu::Slot(int index, pf::MENUITEMINFOA* info, cPopupMenu** child) const {
    std::lock_guard lock(m_mutex);
    if (!valid(index)) return false;
    if (info) *info = m_slots[index].info;
    if (child) *child = m_slots[index].child;
    return true;
}

// A sub-menu item is always given a freshly built child menu; a disabled one shows greyed and
// opens nothing.
void cPopupMenu::insert_slots(pf::HMENU menu) {
    // BuildMenu takes the child's lock while the parent's is held and recurses through its
    // children, so a menu must never be reachable from itself: the recursion would not end.
    for (int i = 0; i < m_count; ++i) {
        cSlot& s = m_slots[i];
        if (s.child) s.info.hSubMenu = s.child->BuildMenu();
        pf::InsertMenuItemA(menu, pf::UINT(i), pf::TRUE, &s.info);
    }
}

pf::HMENU cPopupMenu::build_locked() {
    if (m_menu) pf::DestroyMenu(m_menu);
    m_menu = pf::CreatePopupMenu();
    if (m_menu && m_slots) insert_slots(m_menu);
    return m_menu;
}

pf::HMENU cPopupMenu::BuildMenu() {
    std::lock_guard lock(m_mutex);
    return build_locked();
}

bool cPopupMenu::Track(int x, int y) {
    pf::HMENU menu = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_enabled) return false;
        // A call while the menu is already up, or before Init, opens nothing and still returns
        // true; false means switched off or not built.
        if (m_tracking || !m_slots) return true;
        menu = build_locked();
        if (!menu) return false;
        m_tracking = 1;
    }
    if (x == -1 && y == -1) {
        pf::RECT r{};
        pf::GetWindowRect(g_main_hwnd, &r);
        x = (r.left + r.right) / 2;
        y = (r.top + r.bottom) / 2;
    }
    // This returns after the menu has closed, so holding the lock here would stall the setters
    // until then. m_tracking, set above, keeps a second Track from rebuilding and destroying the
    // handle in use.
    pf::TrackPopupMenu(menu, 0, x, y, 0, g_main_hwnd, nullptr);
    EndTrack();
    return true;
}

void cPopupMenu::EndTrack() {
    std::lock_guard lock(m_mutex);
    if (!m_tracking || !m_slots || !m_menu) return;
    m_tracking = 0;
    pf::DestroyMenu(m_menu);
    m_menu = nullptr;
}
