/*
 * Checks the settings record that the program works with against the configuration table it is
 * filled from. copy_entries_to_record takes the table in, narrowing flags to 0 or 1 and colours to
 * a byte, and copy_record_to_entries gives the mirrored entries back. The tests fill tables with
 * values computed from the index, so a swapped or forgotten entry shows up as a wrong number. They
 * also cover slot bounds, the reset with its immediate calls to sound and font hooks, and reads
 * during writes from another thread.
 */
#include "core/env_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "core/config.h"
#include "core/config_hooks.h"

namespace {

// The entries that the settings record mirrors, in both directions.
bool mirrored(i32 index) {
    // Entries below TRK_FONTPOS and the five named here are not written back from the record. A
    // new entry in this range counts as mirrored unless it is excluded here, and the count of 87
    // in the round trip test changes with it.
    return index >= cfg::TRK_FONTPOS && index != cfg::TRK_FONTSIZE && index != cfg::TRK_FONTWEIGHT &&
           index != cfg::TRK_SNDERR && index != cfg::TRK_SNDON && index != cfg::TRK_TEXFORMAT;
}

bool is_color(i32 index) {
    // The second range needs no upper end, since the character colours run to the last entry of
    // the table.
    return (index >= cfg::TRK_WINRED && index <= cfg::TRK_WINBLUE) || index >= cfg::CMCOL1_R;
}

bool is_flag(i32 index) {
    // These entries come back from the record as 0 or 1 only, so a larger sample would fail the
    // round trip.
    switch (index) {
    case cfg::TRK_SBGM_FLAG: case cfg::TRK_TRK_SSE_FLAG: case cfg::TRK_MOVIE_FLAG: case cfg::TRK_EFFECT:
    case cfg::TRK_FTREAD: case cfg::TRK_JOYFLAG: case cfg::TRK_MCB_FLAG: case cfg::TRK_SELECT_AS:
    case cfg::TRK_DAY_AS: case cfg::TRK_SEL_COL: case cfg::TRK_MES_COL: case cfg::TRK_MES_AUTO:
    case cfg::TRK_MES_ASKIP: case cfg::TRK_MES_FILTER: case cfg::TRK_MES_SHADOW: case cfg::TRK_SKIP_FLAG:
    case cfg::TRK_FUKIDASHI: case cfg::CV_STG: case cfg::CMCOL_FLAG: return true;
    default: return index >= cfg::CV1_FLAG && index <= cfg::CV7_FLAG;
    }
}

// A value per entry that the record can hold and that differs from its neighbours.
i32 sample(i32 index) {
    // Flags alternate between 0 and 1, so a shift by one entry is noticed even here.
    if (is_flag(index)) return index & 1;
    // Stays within a byte, and neighbours differ since 37 is not a multiple of 256. Index 73 gives
    // 2701, whose low byte is 141.
    if (is_color(index)) return (index * 37) & 0xFF;
    // Covers both signs and goes beyond 16 bits: index 12 gives -38000, index 60 gives 10000.
    return index * 1000 - 50000;
}

void fill_table(cConfigEntry* table, i32 (*value)(i32)) {
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) table[i].value.store(value(i));
}

TEST(EnvConfig, ApplyThenCollectGivesBackTheTable) {
    static cConfigEntry in[CONFIG_ENTRY_COUNT], out[CONFIG_ENTRY_COUNT];
    fill_table(in, sample);
    // A marker that no sample can equal, as the largest is 52000 for index 102. An entry that
    // still holds it was not written.
    fill_table(out, [](i32) { return 999999; });
    cTRKEnvConfig record;
    copy_entries_to_record(in, record);
    copy_record_to_entries(record, out);
    int copied = 0;
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        SCOPED_TRACE(g_config_defaults[i].name);
        if (mirrored(i)) {
            EXPECT_EQ(out[i].value.load(), in[i].value.load());
            ++copied;
        } else {
            EXPECT_EQ(out[i].value.load(), 999999);  // entry 15 among them: copied in only
        }
    }
    // Guards the list in mirrored() itself. Of the 103 entries, 16 must keep the marker.
    EXPECT_EQ(copied, 87);
}

TEST(EnvConfig, EntryMapping) {
    static cConfigEntry table[CONFIG_ENTRY_COUNT];
    // With its own index as value, an entry can be recognised by its constant in the checks below.
    fill_table(table, [](i32 i) { return i; });
    table[cfg::CV7_FLAG].value = 0;
    table[cfg::CV7_VOL].value = -5000;
    // Any nonzero number counts as on: the sound and voice availability flags are expected as 1,
    // not 2.
    table[cfg::TRK_SNDON].value = 2;
    table[cfg::TRK_MES_AUTO].value = 256;     // a flag is (value != 0), not the low byte
    table[cfg::CMCOL11_R].value = 0x1FE;     // a colour is the low byte
    table[cfg::TRK_TEXPOSX].value = -1000;
    cTRKEnvConfig r;
    copy_entries_to_record(table, r);

    // Slots count from 0 and the entry names from 1, so CV7 is slot 6 and, below, CMCOL11 is
    // colour 10.
    cEnvVoice v6 = r.GetVoice(6);
    EXPECT_EQ(v6.on, 0);
    EXPECT_EQ(v6.volume, -5000);
    EXPECT_EQ(r.GetVoice(0).on, 1);
    EXPECT_EQ(r.GetVoice(0).volume, cfg::CV1_VOL);
    EXPECT_EQ(r.GetSoundAvailable(), 1);
    EXPECT_EQ(r.GetVoiceAvailable(), 1);
    EXPECT_EQ(r.GetMesAuto(), 1);
    EXPECT_EQ(r.GetCharTextColor(10).red, 0xFE);
    EXPECT_EQ(r.GetCharTextColor(10).blue, cfg::CMCOL11_B);
    EXPECT_EQ(r.GetCharTextColor(0).green, cfg::CMCOL1_G);
    EXPECT_EQ(r.GetTexturePos().x, -1000);
    EXPECT_EQ(r.GetTexturePos().y, cfg::TRK_TEXPOSY);
    EXPECT_EQ(r.GetWindowColor().green, cfg::TRK_WINGREEN);
    EXPECT_EQ(r.GetMesSpeed(), cfg::TRK_MES_SPEED);
    EXPECT_EQ(r.GetFontIndex(), cfg::TRK_FONTPOS);
    EXPECT_EQ(r.GetSeOn(), 1);
}

TEST(EnvConfig, SlotsOutsideTheirRangesAreZeroAndIgnored) {
    cTRKEnvConfig r;
    // A different volume in each slot, so a bad index that wrapped round into a real slot would be
    // seen.
    for (i32 n = 0; n < VOICE_SLOT_COUNT; ++n) r.SetVoice(n, {1, -n});
    for (i32 n = 0; n < CHAR_TEXT_COLOR_COUNT; ++n) r.SetCharTextColor(n, 1, 2, 3);
    // 7 and 11 are the slot counts, so each is the first index past the end.
    for (i32 bad : {-1, 7, 1 << 20}) {
        r.SetVoice(bad, {1, 42});
        EXPECT_EQ(r.GetVoice(bad).on, 0);
        EXPECT_EQ(r.GetVoice(bad).volume, 0);
    }
    for (i32 bad : {-1, 11, 1 << 20}) {
        r.SetCharTextColor(bad, 9, 9, 9);
        EXPECT_EQ(r.GetCharTextColor(bad).red, 0);
    }
    for (i32 n = 0; n < VOICE_SLOT_COUNT; ++n) EXPECT_EQ(r.GetVoice(n).volume, -n);
    for (i32 n = 0; n < CHAR_TEXT_COLOR_COUNT; ++n) EXPECT_EQ(r.GetCharTextColor(n).red, 1);
}

std::vector<std::tuple<char, i32, i32, i32>>& reset_calls() {
    // The hooks below capture nothing, so they record into this static list.
    static std::vector<std::tuple<char, i32, i32, i32>> calls;
    return calls;
}

TEST(EnvConfig, ResetToDefaultsKeepsItsFourFieldsAndAppliesAtOnce) {
    static cConfigEntry odd[CONFIG_ENTRY_COUNT];
    // Moves the record away from the defaults, so that a field the reset forgets is noticed.
    fill_table(odd, sample);
    cTRKEnvConfig r;
    copy_entries_to_record(odd, r);
    // From here to SetAutoMode come the values that must outlive the reset.
    r.SetLastSaveNo(17);
    r.SetSoundAvailable(0);
    r.SetVoiceAvailable(0);
    r.SetCommonTextColor(1);
    r.SetAutoMode(1);

    reset_calls().clear();
    install_script_bgm_volume([](i32 v) { reset_calls().emplace_back('b', v, 0, 0); });
    install_set_se_volume([](i32 v) { reset_calls().emplace_back('s', v, 0, 0); });
    install_set_glyph_font([](u32 face, i32 h, i32 w) {
        reset_calls().emplace_back('f', static_cast<i32>(face), h, w);
        return true;
    });
    r.ResetToDefaults(nullptr);
    // The hooks are global and would go on recording in later tests.
    install_script_bgm_volume(nullptr);
    install_set_se_volume(nullptr);
    install_set_glyph_font(nullptr);

    EXPECT_EQ(r.GetMesSpeed(), 2);
    EXPECT_EQ(r.GetMesWait(), 1500);
    EXPECT_EQ(r.GetWindowAlpha(), 128);
    EXPECT_EQ(r.GetBgmVolume(), -500);
    EXPECT_EQ(r.GetVoice(6).on, 1);
    EXPECT_EQ(r.GetCharTextColor(1).red, 241);
    EXPECT_EQ(r.GetLastSaveNo(), 17);
    EXPECT_EQ(r.GetSoundAvailable(), 0);
    EXPECT_EQ(r.GetVoiceAvailable(), 0);
    EXPECT_EQ(r.GetCommonTextColor(), 1);
    EXPECT_EQ(r.GetAutoMode(), 1);
    using Call = std::tuple<char, i32, i32, i32>;
    // The list is compared in order: music volume, then effect volume, then the font. All three
    // come from inside ResetToDefaults, without a separate apply step.
    EXPECT_EQ(reset_calls(), (std::vector<Call>{{'b', -500, 0, 0}, {'s', 0, 0, 0}, {'f', 0, 26, 400}}));

    // Everything else equals what a load of the defaults gives.
    cTRKEnvConfig fresh;
    copy_entries_to_record(g_config_defaults, fresh);
    // Entries that the record does not give back stay untouched in both tables and compare equal.
    static cConfigEntry a[CONFIG_ENTRY_COUNT], b[CONFIG_ENTRY_COUNT];
    copy_record_to_entries(r, a);
    copy_record_to_entries(fresh, b);
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        // The reset keeps these: r still has save number 17 where the defaults give -1.
        if (i == cfg::TRK_LASTSAVENO || i == cfg::CMCOL_FLAG) continue;
        EXPECT_EQ(a[i].value.load(), b[i].value.load()) << g_config_defaults[i].name;
    }
}

TEST(ThreadEnvConfig, CompositesAreNeverSeenHalfWritten) {
    cTRKEnvConfig r;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Each composite is written with parts tied to each other: three equal colours, on equal
        // to volume, y equal to -x. A read that mixed two writes would break the tie.
        for (int i = 0; !stop.load(); ++i) {
            u8 v = static_cast<u8>(i);
            r.SetWindowColor(v, v, v);
            r.SetCharTextColor(3, v, v, v);
            r.SetVoice(2, {static_cast<u8>(i & 1), i & 1});
            r.SetTexturePos(i, -i);
            r.SetMesSpeed(i);
        }
    });
    // The loop does not wait for the writer, so the ties must also hold for a record that nobody
    // has set yet.
    for (int i = 0; i < 20000; ++i) {
        cEnvColor c = r.GetWindowColor();
        EXPECT_TRUE(c.red == c.green && c.green == c.blue);
        cEnvColor t = r.GetCharTextColor(3);
        EXPECT_TRUE(t.red == t.green && t.green == t.blue);
        cEnvVoice v = r.GetVoice(2);
        EXPECT_EQ(v.on, v.volume);
        cEnvTexturePos p = r.GetTexturePos();
        EXPECT_EQ(p.x, -p.y);
        (void)r.GetMesSpeed();
    }
    stop = true;
    writer.join();
}

}  // namespace
