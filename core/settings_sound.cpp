/*
 * Holds an atomic pointer to the sound implementation in use. It starts at a static default, and
 * null is replaced by that default, so settings_sound can dereference it without a test.
 */
#include "core/settings_sound.h"

#include <atomic>

#include "core/config_hooks.h"

namespace {

cSettingsSound g_default_sound;
std::atomic<cSettingsSound*> g_sound{&g_default_sound};

}  // namespace

void cSettingsSound::BgmVolume(i32 volume) { call_script_bgm_volume(volume); }
void cSettingsSound::SeVolume(i32 volume) { call_set_se_volume(volume); }

cSettingsSound& settings_sound() { return *g_sound.load(std::memory_order_acquire); }

void set_settings_sound(cSettingsSound* sound) {
    g_sound.store(sound ? sound : &g_default_sound, std::memory_order_release);
}
