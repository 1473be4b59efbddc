/*
 * Owns a table of cursor handles and shows the current one over the game window. Init sizes the
 * table, Load fills its entries and Select only records a choice. Update must run afterwards for
 * the choice to appear: it compares the current index with the previous one and applies the
 * difference.
 */
#include "input/cursor_set.h"

#include <new>

#include "core/main_window.h"
#include "core/trace.h"
#include "platform/input/cursor_file.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"

cCursorSet* g_cursor_set = nullptr;

namespace {

void destroy(pf::HCURSOR cursor) {
    if (!cursor) return;
    if (!pf::DestroyFileCursor(cursor)) pf::DestroyCursor(cursor);
}

}  // namespace

cCursorSet::~cCursorSet() { Free(); }

void cCursorSet::Free() {
    for (i32 i = 0; m_table && i < m_count; ++i) destroy(m_table[i]);
    delete[] m_table;
    m_table = nullptr;
    m_count = 0;
}

bool cCursorSet::Init(pf::HWND window, i32 count) {
    if (count < 1) return false;
    Free();
    m_table = new (std::nothrow) pf::HCURSOR[count]();
    if (!m_table) return false;
    m_window = window;
    m_count = count;
    m_previous = m_current = 0;
    m_shown = 0;
    return true;
}

// The new cursor is loaded before the old one is destroyed, so a failed load leaves the entry as
// it was.
bool cCursorSet::Load(i32 index, const char* name) {
    if (index < 0 || index >= m_count || !name) return false;
    pf::HCURSOR cursor = pf::LoadCursorA(g_instance, name);
    if (!cursor) cursor = pf::LoadCursorFromFileA(name);
    if (!cursor) {
        trace("cCursorSet::Load : cannot load [%s]", name);
        return false;
    }
    destroy(m_table[index]);
    m_table[index] = cursor;
    return true;
}

// Ignoring the current index keeps a pending change: a repeated Select(2) would otherwise make
// m_previous 2 as well, and Update would see nothing to do.
void cCursorSet::Select(i32 index) {
    if (index < 0 || index >= m_count || index == m_current) return;
    m_previous = m_current;
    m_current = index;
}

pf::HCURSOR cCursorSet::GetCursor(i32 index) const {
    return m_table && index >= 0 && index < m_count ? m_table[index] : nullptr;
}

void cCursorSet::Update() {
    pf::HCURSOR cursor = GetCursor(m_current);
    if (!cursor) return;
    pf::POINT p{};
    pf::GetCursorPos(&p);
    pf::ScreenToClient(m_window, &p);
    // A coordinate of 0 counts as outside; the pointer is inside from 1 to 639 and from 1 to 479.
    if (p.x <= 0 || p.y <= 0 || p.x >= 640 || p.y >= 480) {
        m_shown = 0;
        return;
    }
    if (!m_shown) {
        pf::SetCursor(cursor);
        pf::ShowCursor(pf::TRUE);
        m_shown = 1;
    }
    if (m_current != m_previous) {
        pf::ShowCursor(pf::FALSE);
        pf::SetCursor(cursor);
        pf::ShowCursor(pf::TRUE);
        m_previous = m_current;
    }
}
