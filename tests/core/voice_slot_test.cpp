// VOICEVOL's slot: a character's volume, the common one while per-character volumes are off,
// and nothing for a slot the settings do not have.
#include <gtest/gtest.h>

#include <optional>

#include "core/env_config.h"
#include "core/settings_sound.h"
#include "input/input_glue.h"

namespace {

class VolumeSpy : public cSettingsSound {
public:
    void SetVoiceVolume(i32 v) override { last = v; }
    // Empty means that SetVoiceVolume was not called since the last reset.
    std::optional<i32> last;
};

TEST(VoiceVolumeSlot, CharacterCommonOrNothing) {
    VolumeSpy spy;
    set_settings_sound(&spy);
    const u8 per_character = g_env_config.GetVoicePerCharacter();
    // Each slot gets its own volume, so the result tells which one was read: slot 2 holds -300 and
    // slot 6, the common one, -700.
    for (i32 s = 0; s < VOICE_SLOT_COUNT; ++s) g_env_config.SetVoice(s, cEnvVoice{1, -100 * (s + 1)});
    struct Case {
        u8 per_character;
        u16 slot;
        std::optional<i32> volume;
    };
    // With per-character volumes off, slot 2 gives the common -700, but slot 9 still gives
    // nothing: the range check applies in both modes.
    const std::vector<Case> cases = {
        {1, 2, -300}, {0, 2, -700}, {1, 6, -700}, {1, 7, std::nullopt}, {0, 9, std::nullopt}, {1, 0xFFFF, std::nullopt},
    };
    for (const Case& c : cases) {
        spy.last.reset();
        g_env_config.SetVoicePerCharacter(c.per_character);
        apply_voice_volume_slot(c.slot);
        EXPECT_EQ(spy.last, c.volume) << int(c.per_character) << " " << c.slot;
    }
    g_env_config.SetVoicePerCharacter(per_character);
    for (i32 s = 0; s < VOICE_SLOT_COUNT; ++s) g_env_config.SetVoice(s, cEnvVoice{0, 0});
    // The spy is a local object, so the global pointer must be cleared before it goes.
    set_settings_sound(nullptr);
}

}  // namespace
