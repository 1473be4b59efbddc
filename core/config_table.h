#pragma once
// The configuration table: 103 entries, each a registry value name under the TTRK_CONFIG key
// with its current value and a value pending for the next start.
#include <atomic>

#include "core/types.h"

// Index order is the table order and the registry order. Entries 54 and on carry no TRK_ prefix,
// and entry 19 carries it twice: these are the value names as stored.
#define TRK_CONFIG_COLOR(X, n, r, g, b) X(CMCOL##n##_R, r) X(CMCOL##n##_G, g) X(CMCOL##n##_B, b)
#define TRK_CONFIG_ENTRIES(X)                                                                            \
    X(TRK_NORM, 1) X(TRK_D3DDEVTYPE, 0) X(TRK_D3DVPROC, 0) X(TRK_D3DSTENCIL, 0) X(TRK_VERTEXVR, 1)       \
    X(TRK_VSYNC, 0) X(TRK_DISPMODE, 1) X(TRK_MOVIEP, 0) X(TRK_DSSAMPLE, 44100) X(TRK_DSSSTMSIZE, 262144) \
    X(TRK_FRON, 0) X(TRK_FONTPOS, 0) X(TRK_FONTSIZE, 1) X(TRK_FONTWEIGHT, 5) X(TRK_SNDERR, 0)            \
    X(TRK_SNDON, 1) X(TRK_SBGM_VOL, -500) X(TRK_SSE_VOL, 0) X(TRK_SBGM_FLAG, 1) X(TRK_TRK_SSE_FLAG, 1)   \
    X(TRK_MOVIE_FLAG, 0) X(TRK_FPREAD, 0) X(TRK_EFFECT, 1) X(TRK_FTREAD, 0) X(TRK_JOYTYPE, 0)            \
    X(TRK_JOYSPEED, 1) X(TRK_JOYFLAG, 0) X(TRK_TEXFORMAT, 0) X(TRK_TEXFILTER, 0) X(TRK_TEXPOSX, 0)       \
    X(TRK_TEXPOSY, 0) X(TRK_MRB_STG, 1) X(TRK_MCB_STG, 0) X(TRK_MCB_FLAG, 0) X(TRK_MES_CUR, 0)           \
    X(TRK_SELECT_AS, 0) X(TRK_DAY_AS, 0) X(TRK_LASTSAVENO, -1) X(TRK_SEL_COL, 1) X(TRK_MES_COL, 1)       \
    X(TRK_MES_SPEED, 2) X(TRK_MES_WAIT, 1500) X(TRK_MES_AUTO, 0) X(TRK_MES_ASKIP, 0)                     \
    X(TRK_MES_ASKIP_STG, 0) X(TRK_MES_FILTER, 1) X(TRK_MES_SHADOW, 1) X(TRK_SKIP_FLAG, 1)                \
    X(TRK_SKIP_STG, 0) X(TRK_FUKIDASHI, 1) X(TRK_WINALPHA, 128) X(TRK_WINRED, 1) X(TRK_WINGREEN, 1)      \
    X(TRK_WINBLUE, 1) X(CV_STG, 0) X(CV1_VOL, 0) X(CV2_VOL, 0) X(CV3_VOL, 0) X(CV4_VOL, 0)               \
    X(CV5_VOL, 0) X(CV6_VOL, 0) X(CV7_VOL, 0) X(CV1_FLAG, 1) X(CV2_FLAG, 1) X(CV3_FLAG, 1)               \
    X(CV4_FLAG, 1) X(CV5_FLAG, 1) X(CV6_FLAG, 1) X(CV7_FLAG, 1) X(CMCOL_FLAG, 0)                         \
    TRK_CONFIG_COLOR(X, 1, 255, 255, 255) TRK_CONFIG_COLOR(X, 2, 241, 205, 201)                          \
    TRK_CONFIG_COLOR(X, 3, 255, 230, 240) TRK_CONFIG_COLOR(X, 4, 240, 193, 253)                          \
    TRK_CONFIG_COLOR(X, 5, 254, 232, 161) TRK_CONFIG_COLOR(X, 6, 239, 233, 251)                          \
    TRK_CONFIG_COLOR(X, 7, 255, 255, 255) TRK_CONFIG_COLOR(X, 8, 255, 255, 255)                          \
    TRK_CONFIG_COLOR(X, 9, 255, 255, 255) TRK_CONFIG_COLOR(X, 10, 255, 255, 255)                         \
    TRK_CONFIG_COLOR(X, 11, 255, 255, 255)

// Entry indices by value name: cfg::TRK_DISPMODE is 6.
namespace cfg {
#define TRK_CONFIG_INDEX(name, value) name,
enum eConfigIndex : i32 { TRK_CONFIG_ENTRIES(TRK_CONFIG_INDEX) CONFIG_ENTRY_COUNT };
#undef TRK_CONFIG_INDEX
}  // namespace cfg

inline constexpr i32 CONFIG_ENTRY_COUNT = cfg::CONFIG_ENTRY_COUNT;
static_assert(CONFIG_ENTRY_COUNT == 103);

// Values are read by every thread and written by the UI and render threads: atomics, relaxed.
struct cConfigEntry {
    char name[64];
    std::atomic<i32> value;
    std::atomic<i32> pending;
    std::atomic<u8> pending_flag;
};

extern cConfigEntry g_config_table[CONFIG_ENTRY_COUNT];
// The same names and defaults, never changed.
extern const cConfigEntry g_config_defaults[CONFIG_ENTRY_COUNT];

// Restores every entry of the table to its default with no pending value (for tests and tools).
void reset_config_table();
