#pragma once
// The layer's windows. A handle carries a generation count, so a handle of a destroyed window never
// reaches a newer one that reuses its slot. Guarded by one mutex; procedures are never called while
// it is held.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"

namespace pf::window {

enum class Kind { TopLevel, Dialog, Control };

struct WindowRecord {
    HWND handle = nullptr;
    Kind kind = Kind::TopLevel;
    std::string class_name;
    WNDPROC proc = nullptr;
    UINT class_style = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    RECT rect{0, 0, 0, 0};  // window rectangle in desktop coordinates (client origin for controls)
    HWND parent = nullptr;  // owner of a top-level window or dialog, parent of a control
    HMENU menu = nullptr;
    bool visible = false;
    bool minimized = false;
    bool enabled = true;
    bool topmost = false;
    bool invalid = false;  // the update region is not empty
    bool destroying = false;
    LONG_PTR user_data = 0;
    LONG_PTR msg_result = 0;
    int control_id = 0;
    std::uint32_t native = 0;  // the backend window, 0 for none
    std::thread::id thread;
    void* extra = nullptr;  // the dialog layer's object for dialogs and controls
};

// Adds a record and returns its handle (null when the table is full).
HWND table_add(WindowRecord record);
void table_remove(HWND hwnd);
bool table_alive(HWND hwnd);
// Runs `f` on the record under the table lock; false when the handle is dead.
bool table_with(HWND hwnd, const std::function<void(WindowRecord&)>& f);
// A copy of the record; false when the handle is dead.
bool table_get(HWND hwnd, WindowRecord* out);
std::vector<HWND> table_all();
HWND table_find_native(std::uint32_t native);
// Controls of `parent`, in the order they were made.
std::vector<HWND> table_children(HWND parent);
// Its controls and child dialogs (a property sheet's pages), in the order they were made.
std::vector<HWND> table_child_windows(HWND parent);
void table_clear();

}  // namespace pf::window
