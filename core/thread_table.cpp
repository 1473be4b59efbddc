/*
 * Runs a table of worker threads that are paused and ended through atomic flags, at points the
 * threads reach themselves. Init sizes the table, Create puts a suspended thread into an empty
 * slot, and the first Resume lets it run. Lock and Unlock bracket one pass, and a pause takes
 * effect in Unlock. Init, End and the destructor finish threads through join_slot, which blocks
 * until the thread has exited.
 */
#include "core/thread_table.h"

#include <new>

#include "core/main_window.h"
#include "core/trace.h"
#include "platform/os/clock.h"

cHThread::cHThread() { pf::InitializeCriticalSection(&m_section); }

cHThread::~cHThread() {
    // Every slot that still holds a thread is ended, not only the first created ones: after an
    // End of slot 0 the thread of slot 1 must still be joined before the table goes.
    for (i32 i = 0; i < m_count; ++i) {
        if (m_slots[i].handle != nullptr) join_slot(m_slots[i]);
    }
    pf::DeleteCriticalSection(&m_section);
}

bool cHThread::Init(i32 count) {
    if (count <= 0) {
        trace("cHThread : create thread error!(not memory)");
        return false;
    }
    // The old threads are joined before the array is freed, because Unlock reads flags stored in
    // it.
    for (i32 i = 0; i < m_count; ++i) {
        if (m_slots[i].handle != nullptr) join_slot(m_slots[i]);
    }
    m_slots.reset();
    m_count = 0;
    m_created = 0;
    m_slots.reset(new (std::nothrow) cThreadSlot[static_cast<std::size_t>(count)]);
    if (!m_slots) {
        trace("cHThread : create thread error!(not memory)");
        return false;
    }
    m_count = count;
    return true;
}

cThreadSlot* cHThread::slot_at(u32 slot) const {
    // The unsigned compare also turns away negative slots: -2 arrives as 4294967294, above any
    // count.
    if (!m_slots || slot >= static_cast<u32>(m_count)) return nullptr;
    return &m_slots[slot];
}

bool cHThread::Create(u32 slot, pf::LPTHREAD_START_ROUTINE proc) {
    cThreadSlot* s = slot_at(slot);
    // Refuse an index outside the table and a slot that already holds a thread.
    if (m_count == 0 || m_created >= m_count || s == nullptr || s->handle != nullptr) {
        trace("cHThread : thread number is error");
        return false;
    }
    pf::DWORD id = 0;
    pf::HANDLE h = pf::CreateThread(nullptr, 0, proc, g_main_hwnd, pf::CREATE_SUSPENDED, &id);
    if (h == nullptr) {
        trace("cHThread : create thread memba error!");
        s->handle = nullptr;
        return false;
    }
    // The new thread has not run yet, so it finds these fields set when it starts. sleep_ms and
    // use_lock keep what the slot held before.
    s->handle = h;
    s->id = id;
    s->started = false;
    s->suspended.store(1);
    s->running.store(1, std::memory_order_release);
    ++m_created;
    return true;
}

// Needs a slot with a live handle, and must not be called from that slot's own thread, which would
// wait for itself forever.
void cHThread::join_slot(cThreadSlot& s) {
    // Clear running before the gate opens: a thread that never ran then ends at its first test.
    s.running.store(0, std::memory_order_release);
    s.suspended.store(0);
    // A thread that was never resumed could not exit, and the wait below would not return.
    if (!s.started) {
        s.started = true;
        pf::ResumeThread(s.handle);
    }
    pf::WaitForSingleObject(s.handle, pf::INFINITE);
    pf::CloseHandle(s.handle);
    s.handle = nullptr;
    --m_created;
}

bool cHThread::End(u32 slot) {
    cThreadSlot* s = slot_at(slot);
    if (m_created == 0 || s == nullptr || s->handle == nullptr || !s->running.load(std::memory_order_acquire)) {
        return false;
    }
    join_slot(*s);
    return true;
}

void cHThread::Lock(u32 slot) {
    cThreadSlot* s = slot_at(slot);
    if (s != nullptr && s->use_lock) pf::EnterCriticalSection(&m_section);
}

void cHThread::Unlock(u32 slot) {
    cThreadSlot* s = slot_at(slot);
    if (s == nullptr) return;
    if (s->sleep_ms != 0) pf::Sleep(s->sleep_ms);
    // Released before the parking loop, so a suspended thread does not keep the section from other
    // slots.
    if (s->use_lock) pf::LeaveCriticalSection(&m_section);
    // A suspended thread parks here, between two passes, until it is resumed or ended.
    while (s->suspended.load() && s->running.load(std::memory_order_acquire)) pf::Sleep(1);
}

// Only the first resume needs the OS call; later ones clear the flag, which ends the loop in
// Unlock.
void cHThread::resume_slot(cThreadSlot& s) {
    if (s.handle == nullptr || !s.running.load(std::memory_order_acquire) || !s.suspended.load()) return;
    s.suspended.store(0);
    if (!s.started) {
        s.started = true;
        pf::ResumeThread(s.handle);
    }
}

// Does not wait for the thread to park, so its current pass may still be running on return.
void cHThread::suspend_slot(cThreadSlot& s) {
    if (s.handle == nullptr || !s.running.load(std::memory_order_acquire) || s.suspended.load()) return;
    s.suspended.store(1);
}

bool cHThread::Resume(i32 slot) {
    if (slot == -1) {
        for (i32 i = 0; i < m_count; ++i) resume_slot(m_slots[i]);
    } else if (cThreadSlot* s = slot_at(static_cast<u32>(slot)); s != nullptr && slot >= 0) {
        resume_slot(*s);
    }
    return true;
}

void cHThread::Suspend(i32 slot) {
    if (slot == -1) {
        for (i32 i = 0; i < m_count; ++i) suspend_slot(m_slots[i]);
    } else if (cThreadSlot* s = slot_at(static_cast<u32>(slot)); s != nullptr && slot >= 0) {
        suspend_slot(*s);
    }
}

void cHThread::SetSleep(u32 slot, u32 ms) {
    if (cThreadSlot* s = slot_at(slot)) s->sleep_ms = ms;
}

void cHThread::SetUseLock(u32 slot, u8 on) {
    if (cThreadSlot* s = slot_at(slot)) s->use_lock = on;
}

u8 cHThread::IsRunning(u32 slot) const {
    const cThreadSlot* s = slot_at(slot);
    return s != nullptr ? s->running.load(std::memory_order_acquire) : 0;
}
