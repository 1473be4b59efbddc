// The layer commands on the real sprite records: record = 377 - layer, slot 0 changes nothing,
// the saved effect is kept in variables 68 to 71, and numbers outside the table are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/script_scene.h"
#include "scene/sprite_records.h"
#include "script/script_memory.h"
#include "script/services.h"

namespace {

class ScriptLayers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script_alloc());
        script_scene_install();
        std::memcpy(before, g_sprite_records, sizeof before);
    }
    void TearDown() override {
        std::memcpy(g_sprite_records, before, sizeof before);
        script_reset_services();
        script_free();
    }
    cSpriteRecord before[SPRITE_RECORD_COUNT];
};

TEST_F(ScriptLayers, CommandTable) {
    g_script_scene->Layer(2, 10, 20, 30, 40, 5, 0, 0);
    EXPECT_EQ(g_sprite_records[375].slot, 5);
    EXPECT_EQ(g_sprite_records[375].x, 10);
    cSpriteRecord kept = g_sprite_records[375];
    g_script_scene->Layer(2, 99, 99, 99, 99, 0, 0, 0);
    EXPECT_EQ(0, std::memcmp(&kept, &g_sprite_records[375], sizeof kept));

    g_script_scene->LayerEffectSave(0, 7, 1, 2, 3);
    EXPECT_EQ(g_sprite_records[377].effect, 27);
    EXPECT_EQ(script_var(68), 27);
    EXPECT_EQ(script_var(69), 1);
    EXPECT_EQ(script_var(70), 2);
    EXPECT_EQ(script_var(71), 3);

    // Layers past 377 and record numbers past 441 reach no record.
    cSpriteRecord table[SPRITE_RECORD_COUNT];
    std::memcpy(table, g_sprite_records, sizeof table);
    g_script_scene->Layer(378, 1, 1, 1, 1, 5, 0, 0);
    g_script_scene->Layer(0xFFFF, 1, 1, 1, 1, 5, 0, 0);
    g_script_scene->LayerRot3(442, 0, 0, 1, 1, 1);
    g_script_scene->LayerRot3(0xFFFF, 0, 0, 1, 1, 1);
    EXPECT_EQ(0, std::memcmp(table, g_sprite_records, sizeof table));
    // Layers 64 to 377 keep their reach.
    g_script_scene->Layer(377, 1, 2, 3, 4, 6, 0, 0);
    EXPECT_EQ(g_sprite_records[0].slot, 6);
}

}  // namespace
