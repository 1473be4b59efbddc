/*
 * Copies settings between the configuration table and the record, and guards the record's values
 * that have several parts. Single fields come from the list TRK_ENV_FIELDS, whose last column
 * picks the macro that copies a field, or skips it, in each direction. Voices, texture position
 * and colours are copied by hand after the list. The record guards these with one lock, so a
 * reader never gets half of an update.
 */
#include "core/env_config.h"

#include "core/config_hooks.h"

cTRKEnvConfig g_env_config;

namespace {

i32 entry(const cConfigEntry* table, i32 index) { return table[index].value.load(std::memory_order_relaxed); }

template <typename T>
T from_entry(i32 value);
template <>
u8 from_entry<u8>(i32 value) {
    // Any nonzero value becomes 1. A plain cast would turn 256 into 0.
    return value != 0;
}
template <>
i32 from_entry<i32>(i32 value) {
    return value;
}

// Keeps the low 8 bits without clamping: 256 gives 0 and -1 gives 255.
u8 low_byte(i32 value) { return static_cast<u8>(value & 0xFF); }

void store(cConfigEntry* table, i32 index, i32 value) { table[index].value.store(value, std::memory_order_relaxed); }

enum class Copy { Apply, Reset };

// The copy into the record. A reset takes only what a reset changes.
void copy_in(const cConfigEntry* t, cTRKEnvConfig& r, Copy mode) {
    bool apply = mode == Copy::Apply;
// Stored fields are copied by both apply and reset, Kept and InOnly fields by apply alone, Runtime
// and SetterOnly fields by neither. A new mode needs a macro here and another in
// copy_record_to_entries.
#define TRK_IN_Stored(N, T, E) r.Set##N(from_entry<T>(entry(t, cfg::E)));
#define TRK_IN_Kept(N, T, E) \
    if (apply) TRK_IN_Stored(N, T, E)
#define TRK_IN_InOnly TRK_IN_Kept
#define TRK_IN_Runtime(N, T, E)
#define TRK_IN_SetterOnly(N, T, E)
#define TRK_IN(N, T, E, M) TRK_IN_##M(N, T, E)
    TRK_ENV_FIELDS(TRK_IN)
#undef TRK_IN
#undef TRK_IN_SetterOnly
#undef TRK_IN_Runtime
#undef TRK_IN_InOnly
#undef TRK_IN_Kept
#undef TRK_IN_Stored

    for (i32 n = 0; n < VOICE_SLOT_COUNT; ++n)
        r.SetVoice(n, {from_entry<u8>(entry(t, cfg::CV1_FLAG + n)), entry(t, cfg::CV1_VOL + n)});
    // From here on, as for the voices above, the mode is not asked: a reset restores these values
    // too.
    r.SetTexturePos(entry(t, cfg::TRK_TEXPOSX), entry(t, cfg::TRK_TEXPOSY));
    r.SetWindowColor(low_byte(entry(t, cfg::TRK_WINRED)), low_byte(entry(t, cfg::TRK_WINGREEN)),
                     low_byte(entry(t, cfg::TRK_WINBLUE)));
    for (i32 n = 0; n < CHAR_TEXT_COLOR_COUNT; ++n) {
        // Relies on the red, green and blue entries of all slots following one another in the
        // table. Slot 1 starts at CMCOL1_R + 3, which is CMCOL2_R, with defaults 241, 205, 201.
        i32 base = cfg::CMCOL1_R + 3 * n;
        r.SetCharTextColor(n, low_byte(entry(t, base)), low_byte(entry(t, base + 1)), low_byte(entry(t, base + 2)));
    }
}

}  // namespace

cEnvVoice cTRKEnvConfig::GetVoice(i32 slot) const {
    // A slot out of range gives an empty value here and is ignored by the setter.
    if (slot < 0 || slot >= VOICE_SLOT_COUNT) return {};
    std::lock_guard lock(m_composite_lock);
    return m_voice[slot];
}

void cTRKEnvConfig::SetVoice(i32 slot, cEnvVoice voice) {
    if (slot < 0 || slot >= VOICE_SLOT_COUNT) return;
    std::lock_guard lock(m_composite_lock);
    m_voice[slot] = voice;
}

cEnvTexturePos cTRKEnvConfig::GetTexturePos() const {
    // Returned as a copy made under the lock, so x and y come from the same SetTexturePos call.
    std::lock_guard lock(m_composite_lock);
    return m_texture_pos;
}

void cTRKEnvConfig::SetTexturePos(i32 x, i32 y) {
    std::lock_guard lock(m_composite_lock);
    m_texture_pos = {x, y};
}

cEnvColor cTRKEnvConfig::GetWindowColor() const {
    std::lock_guard lock(m_composite_lock);
    return m_window_color;
}

void cTRKEnvConfig::SetWindowColor(u8 red, u8 green, u8 blue) {
    std::lock_guard lock(m_composite_lock);
    m_window_color = {red, green, blue};
}

cEnvColor cTRKEnvConfig::GetCharTextColor(i32 slot) const {
    if (slot < 0 || slot >= CHAR_TEXT_COLOR_COUNT) return {};
    std::lock_guard lock(m_composite_lock);
    return m_char_text_color[slot];
}

void cTRKEnvConfig::SetCharTextColor(i32 slot, u8 red, u8 green, u8 blue) {
    if (slot < 0 || slot >= CHAR_TEXT_COLOR_COUNT) return;
    std::lock_guard lock(m_composite_lock);
    m_char_text_color[slot] = {red, green, blue};
}

void cTRKEnvConfig::ResetToDefaults(pf::HWND) {
    // Changes only the record; the table follows at the next copy_record_to_entries.
    copy_in(g_config_defaults, *this, Copy::Reset);
    // The default volumes, -500 and 0, and the font go straight to their subsystems. A hook that
    // is not installed is skipped, and the record is reset all the same.
    call_script_bgm_volume(entry(g_config_defaults, cfg::TRK_SBGM_VOL));
    call_set_se_volume(entry(g_config_defaults, cfg::TRK_SSE_VOL));
    call_set_glyph_font(static_cast<u32>(entry(g_config_defaults, cfg::TRK_FONTPOS)), 26, 400);
}

void copy_entries_to_record(const cConfigEntry* table, cTRKEnvConfig& record) {
    copy_in(table, record, Copy::Apply);
}

void copy_record_to_entries(const cTRKEnvConfig& r, cConfigEntry* t) {
#define TRK_OUT_Stored(N, T, E) store(t, cfg::E, static_cast<i32>(r.Get##N()));
#define TRK_OUT_Kept TRK_OUT_Stored
// These three modes expand to nothing, so their table entries keep the values they had.
#define TRK_OUT_InOnly(N, T, E)
#define TRK_OUT_Runtime(N, T, E)
#define TRK_OUT_SetterOnly(N, T, E)
#define TRK_OUT(N, T, E, M) TRK_OUT_##M(N, T, E)
    TRK_ENV_FIELDS(TRK_OUT)
#undef TRK_OUT
#undef TRK_OUT_SetterOnly
#undef TRK_OUT_Runtime
#undef TRK_OUT_InOnly
#undef TRK_OUT_Kept
#undef TRK_OUT_Stored

    for (i32 n = 0; n < VOICE_SLOT_COUNT; ++n) {
        // Fetched once, so that flag and volume belong together. The entries are found by adding
        // n, which needs the CV flags and the CV volumes each to stay consecutive in the table.
        cEnvVoice v = r.GetVoice(n);
        store(t, cfg::CV1_FLAG + n, v.on);
        store(t, cfg::CV1_VOL + n, v.volume);
    }
    cEnvTexturePos pos = r.GetTexturePos();
    store(t, cfg::TRK_TEXPOSX, pos.x);
    store(t, cfg::TRK_TEXPOSY, pos.y);
    cEnvColor w = r.GetWindowColor();
    store(t, cfg::TRK_WINRED, w.red);
    store(t, cfg::TRK_WINGREEN, w.green);
    store(t, cfg::TRK_WINBLUE, w.blue);
    for (i32 n = 0; n < CHAR_TEXT_COLOR_COUNT; ++n) {
        cEnvColor c = r.GetCharTextColor(n);
        store(t, cfg::CMCOL1_R + 3 * n, c.red);
        store(t, cfg::CMCOL1_R + 3 * n + 1, c.green);
        store(t, cfg::CMCOL1_R + 3 * n + 2, c.blue);
    }
}
