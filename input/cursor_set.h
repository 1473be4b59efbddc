#pragma once
// cCursorSet: a table of mouse cursors for the game window, one of them current. Start-up creates
// it with five empty entries; the game loads none.
#include "core/types.h"
#include "platform/types.h"

class cCursorSet {
public:
    cCursorSet() = default;
    ~cCursorSet();
    cCursorSet(const cCursorSet&) = delete;
    cCursorSet& operator=(const cCursorSet&) = delete;

    bool Init(pf::HWND window, i32 count);
    // A cursor of the program's resources, else a .cur or .ani file; false when none loaded.
    bool Load(i32 index, const char* name);
    void Select(i32 index);
    // Shows the current cursor while the pointer is inside the 640 x 480 client area.
    void Update();

    i32 GetCount() const { return m_count; }
    i32 GetCurrent() const { return m_current; }
    pf::HCURSOR GetCursor(i32 index) const;

private:
    void Free();

    pf::HWND m_window = nullptr;
    pf::HCURSOR* m_table = nullptr;
    i32 m_count = 0;
    i32 m_previous = 0;
    i32 m_current = 0;
    u8 m_shown = 0;
};

extern cCursorSet* g_cursor_set;
