#include "platform/window/window_table.h"

#include <mutex>
#include <optional>

namespace pf::window {

namespace {

constexpr std::uintptr_t kIndexBits = 16;
constexpr std::uintptr_t kIndexMask = (std::uintptr_t(1) << kIndexBits) - 1;

struct Slot {
    std::uint32_t generation = 1;
    std::optional<WindowRecord> record;
};

std::mutex g_mutex;
std::vector<Slot> g_slots;

HWND make_handle(std::size_t index, std::uint32_t generation) {
    const std::uintptr_t v = (std::uintptr_t(generation & 0x7FFF) << kIndexBits) | std::uintptr_t(index + 1);
    return reinterpret_cast<HWND>(v);
}

// The live slot a handle names, or null.
Slot* lookup(HWND hwnd) {
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(hwnd);
    const std::uintptr_t index = (v & kIndexMask);
    if (index == 0 || index > g_slots.size() || (v >> kIndexBits) > 0x7FFF) return nullptr;
    Slot& slot = g_slots[index - 1];
    if (!slot.record || (slot.generation & 0x7FFF) != (v >> kIndexBits)) return nullptr;
    return &slot;
}

}  // namespace

HWND table_add(WindowRecord record) {
    std::lock_guard lock(g_mutex);
    std::size_t index = 0;
    while (index < g_slots.size() && g_slots[index].record) ++index;
    if (index == g_slots.size()) {
        if (g_slots.size() >= kIndexMask - 1) return nullptr;
        g_slots.emplace_back();
    }
    Slot& slot = g_slots[index];
    record.handle = make_handle(index, slot.generation);
    slot.record = std::move(record);
    return slot.record->handle;
}

void table_remove(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    if (Slot* slot = lookup(hwnd)) {
        slot->record.reset();
        ++slot->generation;
        if ((slot->generation & 0x7FFF) == 0) slot->generation = 1;
    }
}

bool table_alive(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    return lookup(hwnd) != nullptr;
}

bool table_with(HWND hwnd, const std::function<void(WindowRecord&)>& f) {
    std::lock_guard lock(g_mutex);
    Slot* slot = lookup(hwnd);
    if (!slot) return false;
    f(*slot->record);
    return true;
}

bool table_get(HWND hwnd, WindowRecord* out) {
    std::lock_guard lock(g_mutex);
    Slot* slot = lookup(hwnd);
    if (!slot) return false;
    *out = *slot->record;
    return true;
}

std::vector<HWND> table_all() {
    std::lock_guard lock(g_mutex);
    std::vector<HWND> all;
    for (const Slot& s : g_slots)
        if (s.record) all.push_back(s.record->handle);
    return all;
}

HWND table_find_native(std::uint32_t native) {
    if (native == 0) return nullptr;
    std::lock_guard lock(g_mutex);
    for (const Slot& s : g_slots)
        if (s.record && s.record->native == native) return s.record->handle;
    return nullptr;
}

std::vector<HWND> table_children(HWND parent) {
    std::lock_guard lock(g_mutex);
    std::vector<HWND> out;
    for (const Slot& s : g_slots)
        if (s.record && s.record->parent == parent && s.record->kind == Kind::Control) out.push_back(s.record->handle);
    return out;
}

void table_clear() {
    std::lock_guard lock(g_mutex);
    for (Slot& s : g_slots) {
        if (s.record) {
            s.record.reset();
            ++s.generation;
            if ((s.generation & 0x7FFF) == 0) s.generation = 1;
        }
    }
}

}  // namespace pf::window
