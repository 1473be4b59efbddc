#pragma once
// The visual bank: numbered visual slots and the one picture reader. Slot 0 is the glyph bank.
#include <memory>

#include "graphics/picture_reader.h"
#include "graphics/visual.h"

class cVisualBank {
public:
    cVisualBank();
    ~cVisualBank();
    cVisualBank(const cVisualBank&) = delete;
    cVisualBank& operator=(const cVisualBank&) = delete;

    // Types 0 and 1 both read TIM2 pictures.
    bool Create(i32 type, i32 count);
    bool CreateBank(i32 count);
    bool CreateBankSpace(i32 slot, i32 width, i32 height, pf::gfx::D3DPOOL pool);
    // Decodes a picture file of `size` bytes into the slot. A file that does not decode leaves the
    // slot as it was.
    bool LoadVisual(const u8* data, u32 size, i32 slot, pf::gfx::D3DPOOL pool);
    // Null when the slot does not exist or holds no picture.
    cVisual* GetVisual(i32 slot);
    bool IsCreated(i32 slot);
    bool CompVisual(i32 dest, u32 dx, u32 dy, u32 width, u32 height, i32 source, u32 sx, u32 sy);
    bool CopyVisual(i32 dest, i32 source);
    // Slot operations; a slot number outside the bank does nothing.
    void Tone(i32 slot, i32 red, i32 green, i32 blue, i32 level);
    void Negate(i32 slot);
    void Mosaic(i32 slot, u32 size);
    void ReleaseVisual(i32 slot);
    // Lock the slot, find the address of one texel (a 32-bit texel clamped into the picture, or a
    // 16-bit one) and unlock again without reading it. True when the address was had.
    bool LocatePixel32(i32 slot, u32 x, u32 y);
    bool LocatePixel16(i32 slot, u32 x, u32 y);

    i32 Count() const { return m_count; }
    cPictureReader* Reader() { return m_reader.get(); }

private:
    bool HasSlot(i32 slot) const { return m_slots && slot >= 0 && slot < m_count; }

    std::unique_ptr<cPictureReader> m_reader;
    i32 m_type = 0;
    std::unique_ptr<cVisual[]> m_slots;
    i32 m_count = 0;
};

// Created and deleted by graphics start-up and shutdown.
extern cVisualBank* g_visual_bank;
