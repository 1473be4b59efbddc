/*
 * Edits the sprite table through its free functions and reads the records back. Records 314 to 377
 * are the working layers, layer 0 being record 377; commit_sprites copies them 64 records up, to
 * the displayed ones at 378 to 441. The fixture's tests start from a zeroed and reset table on one
 * thread, while the last test sets a committing writer against a snapshotting reader and looks for
 * records of mixed generations.
 */
#include "scene/sprite_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "script/script_memory.h"

namespace {

class SpriteRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroing comes first because a reset leaves centre, parameters and tilt alone, as
        // ResetKeepsCentreParametersAndTilt checks, so values from an earlier test could otherwise
        // show through.
        std::memset(g_sprite_records, 0, sizeof(g_sprite_records));
        reset_all_sprites();
    }
    static bool same(const cSpriteRecord& a, const cSpriteRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(SpriteRecords, SetSpriteNeedsAPictureSlot) {
    const cSpriteRecord before = g_sprite_records[377];
    set_sprite(377, 10, 20, 30, 40, 0, 5, 6);
    EXPECT_TRUE(same(before, g_sprite_records[377]));

    set_sprite(377, 10, 20, 30, 40, 3, 5, 6);
    const cSpriteRecord& r = g_sprite_records[377];
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 40);
    EXPECT_EQ(r.slot, 3);
    EXPECT_EQ(r.src_x, 5);
    EXPECT_EQ(r.src_y, 6);
}

TEST_F(SpriteRecords, ResetKeepsCentreParametersAndTilt) {
    set_sprite(370, 1, 2, 3, 4, 5, 0, 0);
    set_sprite_rotation(370, 100, 200, 30, 40, 50);
    set_sprite_effect(370, 7, 11, 12, 13);
    set_sprite_colour(370, 10, 20, 30, 40);
    g_sprite_records[370].scale_x = 50;
    // The checks come after both this reset and a fresh set_sprite, so a kept value has outlived
    // the two calls. Effect, rot_z, scale and corner colours go back to their defaults.
    reset_sprite(370);
    set_sprite(370, 1, 2, 3, 4, 5, 0, 0);

    const cSpriteRecord& r = g_sprite_records[370];
    EXPECT_EQ(r.centre_x, 100);
    EXPECT_EQ(r.centre_y, 200);
    EXPECT_EQ(r.rot_x, 30);
    EXPECT_EQ(r.rot_y, 40);
    EXPECT_EQ(r.rot_z, 0);
    EXPECT_EQ(r.params[0], 11);
    EXPECT_EQ(r.params[2], 13);
    EXPECT_EQ(r.effect, 0);
    EXPECT_EQ(r.scale_x, 100);
    EXPECT_EQ(r.owner, 0xFF);
    for (const cCornerColour& c : r.corner) {
        EXPECT_EQ(c.a, 128);
        EXPECT_EQ(c.b, 128);
    }
}

TEST_F(SpriteRecords, MoveOnlyActiveRecordsWithSixteenBitWrap) {
    move_sprite(377, 5, 5);
    EXPECT_EQ(g_sprite_records[377].x, 0);
    // x goes to 32767 + 1 = 32768, which wraps to -32768 in 16 bits instead of stopping at the
    // limit; y goes to -5 + 10 = 5.
    set_sprite(377, 32767, -5, 1, 1, 1, 0, 0);
    move_sprite(377, 1, 10);
    EXPECT_EQ(g_sprite_records[377].x, -32768);
    EXPECT_EQ(g_sprite_records[377].y, 5);
}

TEST_F(SpriteRecords, RectanglesAndCorners) {
    // The colour is red, green, blue, alpha here, while set_sprite_corner_colour below takes alpha
    // first: its 1, 2, 3, 4 gives a = 1 and b = 4.
    set_sprite_colour_rect(360, 1, 2, 3, 4, 10, 20, 30, 40);
    const cSpriteRecord& r = g_sprite_records[360];
    EXPECT_EQ(r.effect, 1);
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.slot, 0);
    for (const cCornerColour& c : r.corner) {
        EXPECT_EQ(c.a, 40);
        EXPECT_EQ(c.r, 10);
        EXPECT_EQ(c.g, 20);
        EXPECT_EQ(c.b, 30);
    }
    set_sprite_corner_colour(360, 2, 1, 2, 3, 4);
    const cSpriteRecord before = r;
    // Corners run from 0 to 3. r refers to the live record and before is a copy, so comparing them
    // shows whether 4 or -1 wrote anything.
    set_sprite_corner_colour(360, 4, 9, 9, 9, 9);
    set_sprite_corner_colour(360, -1, 9, 9, 9, 9);
    EXPECT_TRUE(same(before, r));
    EXPECT_EQ(r.corner[2].a, 1);
    EXPECT_EQ(r.corner[2].b, 4);

    g_sprite_records[360].rot_z = 45;
    set_sprite_plain_rect(360, 5, 6, 7, 8);
    EXPECT_EQ(r.rot_z, 45);
    EXPECT_EQ(r.corner[2].a, 1);
    EXPECT_EQ(r.x, 5);
}

TEST_F(SpriteRecords, RecordNumbersOutsideTheTableDoNothing) {
    cSpriteSnapshot before;
    snapshot_sprites(&before);
    // The table holds records 0 to 441, so -1 and 442 are the nearest misses. layer_record(378)
    // gives 377 - 378 = -1, and 65535 lands far below zero.
    for (i32 record : {-1, 442, 1000, layer_record(378), layer_record(65535)}) {
        SCOPED_TRACE(record);
        set_sprite(record, 1, 1, 1, 1, 1, 1, 1);
        set_sprite_colour_rect(record, 1, 1, 1, 1, 1, 1, 1, 1);
        set_sprite_colour(record, 1, 1, 1, 1);
        set_sprite_effect(record, 1, 1, 1, 1);
        set_sprite_rotation(record, 1, 1, 1, 1, 1);
        move_sprite(record, 1, 1);
        reset_sprite(record);
        hide_sprite(record);
    }
    cSpriteSnapshot after;
    snapshot_sprites(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // High layer numbers still reach the front records.
    set_sprite(layer_record(377), 1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(g_sprite_records[0].active, 1);
}

TEST_F(SpriteRecords, CommitCopiesTheWorkingLayersWhole) {
    // Layer 0 is record 377, shown at 441, and layer 63 is record 314, shown at 378, so the two
    // calls mark both ends of the copied range.
    set_sprite(layer_record(0), 1, 2, 3, 4, 5, 6, 7);
    set_sprite(layer_record(63), 9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(g_sprite_records[441].active, 0);
    commit_sprites();
    for (i32 i = 0; i < SPRITE_LAYER_COUNT; ++i)
        EXPECT_TRUE(same(g_sprite_records[314 + i], g_sprite_records[378 + i])) << i;
    EXPECT_EQ(g_sprite_records[441].slot, 5);
    EXPECT_EQ(g_sprite_records[378].slot, 9);
}

TEST_F(SpriteRecords, SceneLayersShareSavedEffect) {
    ASSERT_TRUE(script_alloc());
    set_scene_layers_effect_saved(3, 100, 200, 300);
    // Effect 3 is stored as 20 + 3 = 23, in the records and in variable 68 alike. Layers 0, 2 and
    // 4 take it; layer 1, record 376, does not.
    for (i32 r : {377, 375, 373}) {
        EXPECT_EQ(g_sprite_records[r].effect, 23) << r;
        EXPECT_EQ(g_sprite_records[r].params[1], 200) << r;
    }
    EXPECT_EQ(g_sprite_records[376].effect, 0);
    EXPECT_EQ(script_var(68), 23);
    EXPECT_EQ(script_var(69), 100);
    EXPECT_EQ(script_var(70), 200);
    EXPECT_EQ(script_var(71), 300);
    script_free();
}

// A commit running beside the render thread's copy: every snapshot holds one commit whole. The
// writer stamps the working layers with a generation under the table's lock, then commits after a
// pause that varies from round to round, so that commits meet the copy at every point of it. The
// reader goes on until it has seen many generations, so the two always overlap.
TEST(ThreadSpriteRecords, SnapshotNeverSeesAHalfCommit) {
    std::memset(g_sprite_records, 0, sizeof(g_sprite_records));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (i32 generation = 1; !stop.load(); ++generation) {
            {
                cSpriteTableLock lock;
                for (i32 i = SPRITE_WORK_FIRST; i <= SPRITE_WORK_LAST; ++i) {
                    // Both fields get the same stamp and wrap alike at 16 bits, so the reader can
                    // compare them with each other whatever the generation is.
                    g_sprite_records[i].x = i16(generation);
                    g_sprite_records[i].effect = i16(generation);
                }
            }
            // A pause that takes no lock: the copy runs on meanwhile.
            volatile u32 pause = 0;
            // Runs 0 to 480 turns depending on the generation; volatile keeps the compiler from
            // dropping the loop.
            for (i32 n = 0; n < (generation % 61) * 8; ++n) pause = pause + 1;
            commit_sprites();
        }
    });
    auto snap = std::make_unique<cSpriteSnapshot>();
    int seen = 0, torn = 0;
    i16 last = 0;
    for (int n = 0; n < 2000000 && seen < 500 && torn == 0; ++n) {
        snapshot_sprites(snap.get());
        const i16 first = snap->records[SPRITE_SHOWN_FIRST].x;
        for (i32 i = SPRITE_SHOWN_FIRST; i <= SPRITE_SHOWN_LAST; ++i)
            torn += snap->records[i].x != first || snap->records[i].effect != first;
        // Counts changes of generation, not snapshots. last starts at 0 like the zeroed table, so
        // snapshots taken before the first commit do not count.
        if (first != last) ++seen;
        last = first;
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GE(seen, 500) << "the writer hardly ran";
}

}  // namespace
