/*
 * Keeps an array of pictures addressed by slot number and fills them from encoded data. Create
 * chooses a reader and then allocates the slots, and must succeed before LoadVisual can work.
 * Loading runs from the reader's decoded pixels into the slot's textures, after which the pixels
 * are freed. The editing calls check the slot number and forward to the cVisual in that slot.
 */
#include "graphics/visual_bank.h"

#include <new>

#include "core/trace.h"
#include "graphics/tim2_reader.h"

cVisualBank* g_visual_bank = nullptr;

cVisualBank::cVisualBank() = default;

// The slots go first: their textures are released before the reader.
cVisualBank::~cVisualBank() { m_slots.reset(); }

// Types 0 and 1 share one reader. Any other type fails before CreateBank, leaving the existing
// slots in place but no reader, so LoadVisual then refuses.
bool cVisualBank::Create(i32 type, i32 count) {
    m_type = type;
    m_reader.reset();
    if (type == 0 || type == 1) m_reader.reset(new (std::nothrow) cTim2Reader);
    if (!m_reader) {
        trace("cVisualBank : Set visual rutine error");
        return false;
    }
    if (!CreateBank(count)) {
        trace("cVisualBank : Create bank error");
        return false;
    }
    return true;
}

// Destroys all present pictures first, so pointers handed out by GetVisual become invalid. A count
// of zero succeeds with no slots; a negative count takes the same failure path as exhausted
// memory.
bool cVisualBank::CreateBank(i32 count) {
    m_slots.reset();
    m_count = 0;
    if (count >= 0) m_slots.reset(new (std::nothrow) cVisual[std::size_t(count)]);
    if (!m_slots) {
        trace("cVisualBank : バンクの作成に失敗しました(メモリが足りない可能性があり傑偡)");
        return false;
    }
    m_count = count;
    return true;
}

bool cVisualBank::CreateBankSpace(i32 slot, i32 width, i32 height, pf::gfx::D3DPOOL pool) {
    if (!HasSlot(slot)) {
        trace("cVisualBank::CreateBankSpace : Not bank");
        return false;
    }
    if (!m_slots[slot].Create(width, height, pool)) {
        trace("cVisualBank : Bank[%d]  Create error", slot);
        return false;
    }
    return true;
}

// Data that is rejected or fails to decode returns before the slot is touched, so its previous
// picture survives.
bool cVisualBank::LoadVisual(const u8* data, u32 size, i32 slot, pf::gfx::D3DPOOL pool) {
    if (!HasSlot(slot) || !m_reader) return false;
    if (!m_reader->CanDecode(data, size)) return false;
    if (!m_reader->Decode(data, size)) return false;
    const cPictureInfo* info = m_reader->GetInfo();
    cVisual& visual = m_slots[slot];
    // A picture of the slot's tile layout reuses its textures; the slot is emptied on any failure
    // so that no part of the previous picture remains.
    const bool set = visual.CreateForImage(i32(info->width), i32(info->height), pool) && visual.SetImage(info);
    // Must follow SetImage, which still reads the pixels through info. It runs on failure too, so
    // decoded pixels do not linger.
    m_reader->FreePixels();
    if (!set) {
        trace("cVisualBank : Bank[%d]  Create error", slot);
        ReleaseVisual(slot);
    }
    return set;
}

cVisual* cVisualBank::GetVisual(i32 slot) {
    if (!HasSlot(slot) || !m_slots[slot].IsCreated()) return nullptr;
    return &m_slots[slot];
}

bool cVisualBank::IsCreated(i32 slot) { return HasSlot(slot) && m_slots[slot].IsCreated(); }

// Reports only whether an address exists, since the address itself ends with Unlock. Coordinates
// are clamped here, so positions outside the picture also succeed.
bool cVisualBank::LocatePixel32(i32 slot, u32 x, u32 y) {
    cVisual* v = GetVisual(slot);
    if (v == nullptr || !v->Lock()) return false;
    const bool found = v->GetPixel32Clamped(x, y) != nullptr;
    v->Unlock();
    return found;
}

bool cVisualBank::LocatePixel16(i32 slot, u32 x, u32 y) {
    cVisual* v = GetVisual(slot);
    if (v == nullptr || !v->Lock()) return false;
    // Not clamped, so a position outside the picture gives false.
    const bool found = v->GetPixel16(x, y) != nullptr;
    v->Unlock();
    return found;
}

bool cVisualBank::CompVisual(i32 dest, u32 dx, u32 dy, u32 width, u32 height, i32 source, u32 sx, u32 sy) {
    if (!HasSlot(dest) || !HasSlot(source)) {
        trace("cVisualBank::CompVisual : param error");
        return false;
    }
    if (!m_slots[dest].Composite(&m_slots[source], dx, dy, sx, sy, width, height)) {
        trace("cVisualBank::CompVisual : Copy visual error");
        return false;
    }
    return true;
}

// An empty destination slot is created to match the source; an empty source slot makes the copy
// fail.
bool cVisualBank::CopyVisual(i32 dest, i32 source) {
    if (!HasSlot(dest) || !HasSlot(source)) {
        trace("cVisualBank::CopyVisual : param error");
        return false;
    }
    if (!m_slots[dest].Copy(&m_slots[source])) {
        trace("cVisualBank::CompVisual : Comp visual error");
        return false;
    }
    return true;
}

// The level comes last here but first in ToneColor; all four are plain i32, so a swapped argument
// would compile unnoticed.
void cVisualBank::Tone(i32 slot, i32 red, i32 green, i32 blue, i32 level) {
    if (HasSlot(slot)) m_slots[slot].ToneColor(level, red, green, blue);
}

void cVisualBank::Negate(i32 slot) {
    if (HasSlot(slot)) m_slots[slot].Negate();
}

void cVisualBank::Mosaic(i32 slot, u32 size) {
    if (HasSlot(slot)) m_slots[slot].Mosaic(size);
}

// Frees the slot's textures but keeps the slot, which can be loaded again; until then GetVisual
// returns null for it.
void cVisualBank::ReleaseVisual(i32 slot) {
    if (HasSlot(slot)) m_slots[slot].Release();
}
