#pragma once
// Input bindings: each turns one device's state into the engine's button masks. A binding holds a
// table of masks by button code and one edge latch per table entry.
#include "core/types.h"

class cDInput;

// Engine buttons (bits of the input words).
inline constexpr u32 BUTTON_UP = 0x1;
inline constexpr u32 BUTTON_DOWN = 0x2;
inline constexpr u32 BUTTON_LEFT = 0x4;
inline constexpr u32 BUTTON_RIGHT = 0x8;
inline constexpr u32 BUTTON_LEFT_AGAIN = 0x40;
inline constexpr u32 BUTTON_SKIP = 0x80;
inline constexpr u32 BUTTON_RIGHT_AGAIN = 0x100;
inline constexpr u32 BUTTON_F2 = 0x400;
inline constexpr u32 BUTTON_F3 = 0x800;
inline constexpr u32 BUTTON_CANCEL = 0x2000;
inline constexpr u32 BUTTON_F8 = 0x4000;
inline constexpr u32 BUTTON_CONFIRM = 0x8000;
inline constexpr u32 BUTTON_F6 = 0x80000;
inline constexpr u32 BUTTON_F7 = 0x100000;
inline constexpr u32 BUTTON_F4 = 0x200000;
inline constexpr u32 BUTTON_MENU_KEY = 0x800000;
inline constexpr u32 BUTTON_PAGE_UP = 0x1000000;
inline constexpr u32 BUTTON_PAGE_DOWN = 0x2000000;

inline constexpr i32 BIND_MASK_COUNT = 15;
// The keyboard table's rows use latches 0..24.
inline constexpr i32 BIND_LATCH_COUNT = 25;

class cInputBind {
public:
    virtual ~cInputBind() = default;
    // True once when the code becomes active, then false until it has been seen inactive.
    virtual bool IsTrigger(i32 index, i32 code);
    virtual bool IsPress(i32 index, i32 code);
    // The latch is set and the code is inactive.
    virtual bool IsRelease(i32 index, i32 code);
    virtual u32 GetPressMask() = 0;
    virtual u32 GetTriggerMask() = 0;
    virtual u32 GetExtraMask() { return 0; }

    // Set by the input interface before each poll.
    void SetDevice(cDInput* device) { m_device = device; }
    // A new mask for a button code; the code's latch is cleared. Codes outside the table are ignored.
    void SetMask(i32 code, u32 mask);
    u32 GetMask(i32 code) const { return code >= 0 && code < BIND_MASK_COUNT ? m_mask[code] : 0; }

protected:
    virtual bool IsActive(i32 code) = 0;

    cDInput* m_device = nullptr;
    u32 m_mask[BIND_MASK_COUNT] = {};
    u8 m_latch[BIND_LATCH_COUNT] = {};
};

class cInputBindKeyboard final : public cInputBind {
public:
    u32 GetPressMask() override;
    u32 GetTriggerMask() override;

protected:
    bool IsActive(i32 code) override;
};

class cInputBindMouse final : public cInputBind {
public:
    cInputBindMouse();
    u32 GetPressMask() override;
    u32 GetTriggerMask() override;

protected:
    bool IsActive(i32 code) override;
};

class cInputBindPad final : public cInputBind {
public:
    u32 GetPressMask() override;
    u32 GetTriggerMask() override;

protected:
    bool IsActive(i32 code) override;
};
