#pragma once
// The settings record: the user's settings as the game reads and changes them while it runs.
// Filled from the configuration table at start-up and copied back at exit.
#include <atomic>
#include <mutex>

#include "core/config_table.h"
#include "core/types.h"
#include "platform/types.h"

struct cFontList;

// One voice slot: switch and volume in hundredths of a decibel.
struct cEnvVoice {
    u8 on;
    i32 volume;
};

struct cEnvTexturePos {
    i32 x;
    i32 y;
};

struct cEnvColor {
    u8 red;
    u8 green;
    u8 blue;
};

inline constexpr i32 VOICE_SLOT_COUNT = 7;
inline constexpr i32 CHAR_TEXT_COLOR_COUNT = 11;

// The scalar fields: name, type, configuration entry, and how the entry is used:
//   Stored      copied in at start-up, back at exit, and reset to its default;
//   Kept        copied both ways, but a reset leaves it alone;
//   InOnly      copied in only (both availability bytes come from TRK_SNDON); a reset leaves it;
//   Runtime     no entry: lives only while the program runs;
//   SetterOnly  no entry and no getter.
// Byte fields receive (value != 0) from their entry and go back zero-extended.
#define TRK_ENV_FIELDS(X)                                        \
    X(MesSpeed, i32, TRK_MES_SPEED, Stored)                      \
    X(MesWait, i32, TRK_MES_WAIT, Stored)                        \
    X(MesAuto, u8, TRK_MES_AUTO, Stored)                         \
    X(AutoMode, u8, NONE, Runtime)                               \
    X(TextAntiAlias, u8, TRK_MES_FILTER, Stored)                 \
    X(BgmOn, u8, TRK_SBGM_FLAG, Stored)                          \
    X(SeOn, u8, TRK_TRK_SSE_FLAG, Stored)                        \
    X(BgmVolume, i32, TRK_SBGM_VOL, Stored)                      \
    X(SeVolume, i32, TRK_SSE_VOL, Stored)                        \
    X(ExtraValue1, i32, NONE, SetterOnly)                        \
    X(ExtraValue2, i32, NONE, SetterOnly)                        \
    X(LastSaveNo, i32, TRK_LASTSAVENO, Kept)                     \
    X(VoicePerCharacter, u8, CV_STG, Stored)                     \
    X(SoundAvailable, u8, TRK_SNDON, InOnly)                     \
    X(VoiceAvailable, u8, TRK_SNDON, InOnly)                     \
    X(TooltipsOn, u8, TRK_FUKIDASHI, Stored)                     \
    X(CommonTextColor, u8, CMCOL_FLAG, Kept)                     \
    X(FontList, cFontList*, NONE, Runtime)                       \
    X(FontIndex, i32, TRK_FONTPOS, Stored)                       \
    X(TextShadowOn, u8, TRK_MES_SHADOW, Stored)                  \
    X(ChunkedRead, i32, TRK_FPREAD, Stored)                      \
    X(EffectOn, u8, TRK_EFFECT, Stored)                          \
    X(AsyncRead, u8, TRK_FTREAD, Stored)                         \
    X(MovieOff, u8, TRK_MOVIE_FLAG, Stored)                      \
    X(ExtraValue3, i32, NONE, SetterOnly)                        \
    X(JoySpeed, i32, TRK_JOYSPEED, Stored)                       \
    X(JoyOn, u8, TRK_JOYFLAG, Stored)                            \
    X(JoyType, i32, TRK_JOYTYPE, Stored)                         \
    X(RightButtonMode, i32, TRK_MRB_STG, Stored)                 \
    X(WheelButtonMode, i32, TRK_MCB_STG, Stored)                 \
    X(WheelButtonOn, u8, TRK_MCB_FLAG, Stored)                   \
    X(MesCursor, i32, TRK_MES_CUR, Stored)                       \
    X(KeepChoiceColor, u8, TRK_SEL_COL, Stored)                  \
    X(KeepReadColor, u8, TRK_MES_COL, Stored)                    \
    X(TextureFilter, i32, TRK_TEXFILTER, Stored)                 \
    X(SkipMode, i32, TRK_SKIP_STG, Stored)                       \
    X(SkipAllowed, u8, TRK_SKIP_FLAG, Stored)                    \
    X(AutoSkip, u8, TRK_MES_ASKIP, Stored)                       \
    X(AutoSkipMode, i32, TRK_MES_ASKIP_STG, Stored)              \
    X(WindowAlpha, i32, TRK_WINALPHA, Stored)                    \
    X(ChoiceAutoSave, u8, TRK_SELECT_AS, Stored)                 \
    X(DayAutoSave, u8, TRK_DAY_AS, Stored)

#define TRK_ENV_GETTER_Stored(N, T) \
    T Get##N() const { return m_##N.load(std::memory_order_relaxed); }
#define TRK_ENV_GETTER_Kept TRK_ENV_GETTER_Stored
#define TRK_ENV_GETTER_InOnly TRK_ENV_GETTER_Stored
#define TRK_ENV_GETTER_Runtime TRK_ENV_GETTER_Stored
#define TRK_ENV_GETTER_SetterOnly(N, T)
#define TRK_ENV_ACCESSORS(N, T, E, M) \
    TRK_ENV_GETTER_##M(N, T) void Set##N(T v) { m_##N.store(v, std::memory_order_relaxed); }
#define TRK_ENV_MEMBER(N, T, E, M) std::atomic<T> m_##N{};

// Scalars are atomics (relaxed): every thread reads them, the UI thread mostly writes them. The
// composite fields are read and written whole under a small lock. Slot numbers outside their
// ranges read as a zero record and are ignored by the setters.
class cTRKEnvConfig {
public:
    TRK_ENV_FIELDS(TRK_ENV_ACCESSORS)

    cEnvVoice GetVoice(i32 slot) const;
    void SetVoice(i32 slot, cEnvVoice voice);
    cEnvTexturePos GetTexturePos() const;
    void SetTexturePos(i32 x, i32 y);
    cEnvColor GetWindowColor() const;
    void SetWindowColor(u8 red, u8 green, u8 blue);
    cEnvColor GetCharTextColor(i32 slot) const;
    void SetCharTextColor(i32 slot, u8 red, u8 green, u8 blue);

    // Every stored field back to its default (LastSaveNo, the availability bytes and
    // CommonTextColor keep theirs), then the music and sound-effect volumes and the message font
    // take effect at once. The window is not used.
    void ResetToDefaults(pf::HWND window);

private:
    TRK_ENV_FIELDS(TRK_ENV_MEMBER)

    mutable std::mutex m_composite_lock;
    cEnvVoice m_voice[VOICE_SLOT_COUNT] = {};
    cEnvTexturePos m_texture_pos = {};
    cEnvColor m_window_color = {};
    cEnvColor m_char_text_color[CHAR_TEXT_COLOR_COUNT] = {};
};

#undef TRK_ENV_MEMBER
#undef TRK_ENV_ACCESSORS
#undef TRK_ENV_GETTER_SetterOnly
#undef TRK_ENV_GETTER_Runtime
#undef TRK_ENV_GETTER_InOnly
#undef TRK_ENV_GETTER_Kept
#undef TRK_ENV_GETTER_Stored

// Zero until the configuration load fills it.
extern cTRKEnvConfig g_env_config;

// The entry mapping behind cTRKConfig::ApplySettings and cTRKConfig::CollectSettings.
void copy_entries_to_record(const cConfigEntry* table, cTRKEnvConfig& record);
void copy_record_to_entries(const cTRKEnvConfig& record, cConfigEntry* table);
