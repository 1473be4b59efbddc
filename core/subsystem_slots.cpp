/*
 * Keeps an engine pointer and an installed pointer for each of two interfaces, and looks both up
 * again on every access, so storing null in the installed slot brings the engine's own back.
 */
#include "core/subsystem_slots.h"

#include <atomic>

namespace {

std::atomic<cSubsystems*> g_engine_subsystems{nullptr};
std::atomic<cSubsystems*> g_installed_subsystems{nullptr};
std::atomic<cWindowHooks*> g_engine_hooks{nullptr};
std::atomic<cWindowHooks*> g_installed_hooks{nullptr};

// The engine slot is dereferenced without a test, so it must be filled before the first access
// unless something is installed.
template <typename T>
T& in_use(const std::atomic<T*>& installed, const std::atomic<T*>& engine) {
    T* t = installed.load(std::memory_order_acquire);
    return t != nullptr ? *t : *engine.load(std::memory_order_acquire);
}

}  // namespace

cSubsystems& subsystems() { return in_use(g_installed_subsystems, g_engine_subsystems); }
void set_subsystems(cSubsystems* s) { g_installed_subsystems.store(s, std::memory_order_release); }
void set_engine_subsystems(cSubsystems* s) { g_engine_subsystems.store(s, std::memory_order_release); }

cWindowHooks& window_hooks() { return in_use(g_installed_hooks, g_engine_hooks); }
void set_window_hooks(cWindowHooks* hooks) { g_installed_hooks.store(hooks, std::memory_order_release); }
void set_engine_window_hooks(cWindowHooks* hooks) { g_engine_hooks.store(hooks, std::memory_order_release); }
