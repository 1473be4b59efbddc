#pragma once
// The shortcut (right-click) menu: a table of item slots kept in step with the main menu while
// the game runs, from which the layer's pop-up menu is built when it is shown. The slots may be
// changed from the script, render and UI threads; a lock guards them.
#include <memory>
#include <mutex>

#include "core/types.h"
#include "platform/window/menu.h"

class cPopupMenu {
public:
    cPopupMenu();
    ~cPopupMenu();
    cPopupMenu(const cPopupMenu&) = delete;
    cPopupMenu& operator=(const cPopupMenu&) = delete;

    // `count` empty slots in place of the earlier ones; false for a count below 1.
    bool Init(int count);
    // The text is the caller's and must outlive the menu. With a child the item opens its menu.
    bool SetItem(u32 id, int index, const char* text, cPopupMenu* child);
    bool SetSeparator(int index);
    // A disabled item stays disabled and unmarked.
    void SetCheck(int index, bool on);
    // Enabling clears the check mark.
    void Enable(int index, bool on);
    void SetText(int index, const char* text);
    void SetEnabled(bool on);
    bool IsTracking() const;
    // Shows the menu at screen point (x, y), or at the centre of the main window for (-1, -1),
    // and waits until it closes; the chosen command arrives as WM_COMMAND at the main window.
    bool Track(int x, int y);
    void EndTrack();
    // A new menu of the layer built from the slots (the earlier one is destroyed).
    pf::HMENU BuildMenu();

    int Count() const;
    // A copy of slot `index` (false outside the table), for tests and the shortcut menu's owner.
    bool Slot(int index, pf::MENUITEMINFOA* info, cPopupMenu** child) const;

private:
    struct cSlot {
        pf::MENUITEMINFOA info{};
        cPopupMenu* child = nullptr;
    };

    bool valid(int index) const { return m_slots && index >= 0 && index < m_count; }
    static bool disabled(const cSlot& s) { return (s.info.fState & (pf::MFS_GRAYED | pf::MFS_DISABLED)) != 0; }
    pf::HMENU build_locked();
    void insert_slots(pf::HMENU menu);

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<cSlot[]> m_slots;
    pf::HMENU m_menu = nullptr;
    i32 m_count = 0;
    u8 m_tracking = 0;
    u8 m_enabled = 1;
};

extern cPopupMenu* g_shortcut_menu;
extern cPopupMenu* g_quick_load_menu;
