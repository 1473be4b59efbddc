#pragma once
// The engine's thread table: numbered slots, each holding one worker thread that is created
// suspended, resumed, and ended by clearing its running flag and joining it.
#include <atomic>
#include <memory>

#include "core/types.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

struct cThreadSlot {
    pf::HANDLE handle = nullptr;  // null while the slot has no thread
    u32 id = 0;
    u32 sleep_ms = 15;  // slept in Unlock after each pass
    // Written by the owner of the table, read by the slot's thread between passes.
    std::atomic<u8> running{0};
    u8 use_lock = 0;  // the pass is bracketed by the table's critical section
    // Set by Suspend, cleared by Resume; the thread parks at its next pass boundary while set.
    std::atomic<u8> suspended{1};
    // The thread has been let through its start gate.
    bool started = false;
};

class cHThread {
public:
    cHThread();
    ~cHThread();
    cHThread(const cHThread&) = delete;
    cHThread& operator=(const cHThread&) = delete;

    bool Init(i32 count);
    // Creates the slot's thread suspended, with the main window as its parameter.
    bool Create(u32 slot, pf::LPTHREAD_START_ROUTINE proc);
    // Asks the slot's thread to end and waits for it.
    bool End(u32 slot);
    void Lock(u32 slot);
    void Unlock(u32 slot);
    // -1 means every slot that holds a thread.
    bool Resume(i32 slot);
    // Cooperative: the thread parks in Unlock, at the end of its current pass.
    void Suspend(i32 slot);
    void SetSleep(u32 slot, u32 ms);
    void SetUseLock(u32 slot, u8 on);
    u8 IsRunning(u32 slot) const;

    i32 CreatedCount() const { return m_created; }
    i32 SlotCount() const { return m_count; }

private:
    cThreadSlot* slot_at(u32 slot) const;
    void resume_slot(cThreadSlot& s);
    void suspend_slot(cThreadSlot& s);
    void join_slot(cThreadSlot& s);

    pf::CRITICAL_SECTION m_section;
    std::unique_ptr<cThreadSlot[]> m_slots;
    i32 m_created = 0;
    i32 m_count = 0;
};
