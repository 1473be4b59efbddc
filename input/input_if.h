#pragma once
// cTRKInputIF: the input interface polled once per frame. Three device slots (keyboard, mouse,
// game pad), each with a binding; the first slot that reports a mask decides each input word.
#include <atomic>

#include "core/types.h"
#include "input/input_bind.h"

inline constexpr i32 INPUT_SLOT_COUNT = 3;
inline constexpr u32 INPUT_DEVICE_KEYBOARD = 1;
inline constexpr u32 INPUT_DEVICE_MOUSE = 2;
inline constexpr u32 INPUT_DEVICE_PAD = 4;

// The input words: written by the polling thread (the script thread) and cleared by the UI thread
// when a menu opens.
extern std::atomic<u32> g_input_devices;
extern std::atomic<u32> g_input_held;
extern std::atomic<u32> g_input_pressed;
extern std::atomic<u32> g_input_extra;

// The four input words to 0, with or without an interface (what cTRKInputIF::Clear does).
void clear_input_words();

class cTRKInputIF {
public:
    cTRKInputIF() = default;
    ~cTRKInputIF();
    cTRKInputIF(const cTRKInputIF&) = delete;
    cTRKInputIF& operator=(const cTRKInputIF&) = delete;

    // Takes ownership of `binding`; a null binding is reported to the user and refused.
    bool add(i32 slot, u32 device_bit, cInputBind* binding);
    void Poll(u8 on);
    void Clear();
    void SetDeviceMask(i32 slot, i32 code, u32 mask);
    void SetEnabled(u8 on);
    void SetSlotActive(i32 slot, bool on);
    bool IsSlotActive(i32 slot) const;
    cInputBind* GetBinding(i32 slot) const;

private:
    struct cSlot {
        std::atomic<u8> active{0};
        u32 device_bit = 0;
        cInputBind* binding = nullptr;
    };

    std::atomic<u8> m_enabled{1};
    cSlot m_slots[INPUT_SLOT_COUNT];
};

extern cTRKInputIF* g_input_if;
