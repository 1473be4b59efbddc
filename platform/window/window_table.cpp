/*
 * Keeps window records in a vector of reusable slots and hands out handles that pack a slot number
 * with the slot's generation. The public functions work under g_mutex and resolve a handle through
 * lookup, which rejects one whose generation no longer matches. Removing a record leaves its slot
 * in place with an advanced generation, ready for a later add. Because reuse breaks creation
 * order, each add also stamps a serial by which child lists are sorted.
 */
#include "platform/window/window_table.h"

#include <algorithm>

#include <mutex>
#include <optional>

namespace pf::window {

namespace {

constexpr std::uintptr_t kIndexBits = 16;
constexpr std::uintptr_t kIndexMask = (std::uintptr_t(1) << kIndexBits) - 1;

struct Slot {
    std::uint32_t generation = 1;
    std::uint64_t serial = 0;  // creation order: slots are reused, children keep their order
    std::optional<WindowRecord> record;
};

std::uint64_t g_next_serial = 1;

std::mutex g_mutex;
std::vector<Slot> g_slots;

// Index + 1 goes in the low 16 bits and 15 generation bits above them: index 2 at generation 3
// gives 0x30003. A zero low half thus names no slot.
HWND make_handle(std::size_t index, std::uint32_t generation) {
    const std::uintptr_t v = (std::uintptr_t(generation & 0x7FFF) << kIndexBits) | std::uintptr_t(index + 1);
    return reinterpret_cast<HWND>(v);
}

// The live slot a handle names, or null.
Slot* lookup(HWND hwnd) {
    // The caller must hold g_mutex and drop the returned pointer before releasing it, since a
    // later add may move the slots.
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
    slot.serial = g_next_serial++;
    slot.record = std::move(record);
    return slot.record->handle;
}

void table_remove(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    if (Slot* slot = lookup(hwnd)) {
        slot->record.reset();
        ++slot->generation;
        // After 0x7FFF the low 15 bits become zero, so the count restarts at 1.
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
    // The mutex is not recursive, so f must not call back into the table.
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
    // Records without a backend window hold 0, so searching for 0 would match one of them.
    if (native == 0) return nullptr;
    std::lock_guard lock(g_mutex);
    for (const Slot& s : g_slots)
        if (s.record && s.record->native == native) return s.record->handle;
    return nullptr;
}

namespace {

std::vector<HWND> children_where(HWND parent, bool with_child_dialogs) {
    std::lock_guard lock(g_mutex);
    std::vector<std::pair<std::uint64_t, HWND>> found;
    for (const Slot& s : g_slots) {
        if (!s.record || s.record->parent != parent) continue;
        const bool child_dialog = s.record->kind == Kind::Dialog && (s.record->style & WS_CHILD);
        if (s.record->kind == Kind::Control || (with_child_dialogs && child_dialog))
            found.push_back({s.serial, s.record->handle});
    }
    // If slot 0 was refilled last, slots 0, 1, 2 may hold serials 4, 2, 3, and the result lists
    // slots 1, 2, 0.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

}  // namespace

std::vector<HWND> table_children(HWND parent) { return children_where(parent, false); }
std::vector<HWND> table_child_windows(HWND parent) { return children_where(parent, true); }

void table_clear() {
    std::lock_guard lock(g_mutex);
    // Slots are kept rather than erased, so handles from before the clear stay dead once the slots
    // are refilled.
    for (Slot& s : g_slots) {
        if (s.record) {
            s.record.reset();
            ++s.generation;
            if ((s.generation & 0x7FFF) == 0) s.generation = 1;
        }
    }
}

}  // namespace pf::window
