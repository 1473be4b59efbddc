/*
 * Merges up to three device bindings into the four global input words. `Poll` zeroes the words,
 * asks the active slots in index order and stores the result, so lower slots take precedence. The
 * interface owns its bindings, and disabling it or a slot leaves them in place.
 */
#include "input/input_if.h"

#include "core/message_boxes.h"
#include "input/dinput_manager.h"

std::atomic<u32> g_input_devices{0};
std::atomic<u32> g_input_held{0};
std::atomic<u32> g_input_pressed{0};
std::atomic<u32> g_input_extra{0};

cTRKInputIF* g_input_if = nullptr;

cTRKInputIF::~cTRKInputIF() {
    for (cSlot& s : m_slots) {
        delete s.binding;
        s.binding = nullptr;
    }
}

bool cTRKInputIF::add(i32 slot, u32 device_bit, cInputBind* binding) {
    if (!binding) {
        error_box("cTRKInputIF::add :  无法获取输入接口");
        return false;
    }
    if (slot < 0 || slot >= INPUT_SLOT_COUNT) {
        // Ownership has already passed to this call, so a refused binding is freed here.
        delete binding;
        return false;
    }
    cSlot& s = m_slots[slot];
    delete s.binding;
    s.binding = binding;
    s.device_bit = device_bit;
    s.active = 1;
    return true;
}

void cTRKInputIF::Poll(u8 on) {
    // Clearing first means that the early return below leaves no stale input.
    Clear();
    if (!g_dinput || !on || !m_enabled.load()) return;
    g_dinput->Poll();
    u32 held = 0, pressed = 0, extra = 0, devices = 0;
    for (cSlot& s : m_slots) {
        if (!s.active.load() || !s.binding) continue;
        s.binding->SetDevice(g_dinput);
        bool gave = false;
        // Each word is settled on its own: if slot 0 holds 0x1 with nothing pressed and slot 2
        // reports 0x8000 pressed, both values stand and the device word combines both slots' bits.
        if (held == 0) gave = (held = s.binding->GetPressMask()) != 0 || gave;
        if (pressed == 0) gave = (pressed = s.binding->GetTriggerMask()) != 0 || gave;
        if (extra == 0) gave = (extra = s.binding->GetExtraMask()) != 0 || gave;
        if (gave) devices |= s.device_bit;
    }
    g_input_held = held;
    g_input_pressed = pressed;
    g_input_extra = extra;
    g_input_devices = devices;
}

void clear_input_words() {
    g_input_devices = 0;
    g_input_held = 0;
    g_input_pressed = 0;
    g_input_extra = 0;
}

void cTRKInputIF::Clear() { clear_input_words(); }

void cTRKInputIF::SetDeviceMask(i32 slot, i32 code, u32 mask) {
    if (slot < 0 || slot >= INPUT_SLOT_COUNT || !m_slots[slot].binding) return;
    m_slots[slot].binding->SetMask(code, mask);
}

void cTRKInputIF::SetEnabled(u8 on) {
    // Held keys drop at once instead of lingering until the next poll.
    Clear();
    m_enabled = on;
}

void cTRKInputIF::SetSlotActive(i32 slot, bool on) {
    if (slot >= 0 && slot < INPUT_SLOT_COUNT) m_slots[slot].active = on ? 1 : 0;
}

bool cTRKInputIF::IsSlotActive(i32 slot) const {
    return slot >= 0 && slot < INPUT_SLOT_COUNT && m_slots[slot].active.load() != 0;
}

// The slot keeps ownership; a later `add` to it deletes the returned object.
cInputBind* cTRKInputIF::GetBinding(i32 slot) const {
    return slot >= 0 && slot < INPUT_SLOT_COUNT ? m_slots[slot].binding : nullptr;
}
