// The engine's own composition, not a recording one: the settings copy that start-up and the
// settings dialogs ask for reaches the script's system variables through app/'s wiring.
#include <gtest/gtest.h>

#include <functional>

#include "app/engine_subsystems.h"
#include "app/engine_window_hooks.h"
#include "core/env_config.h"
#include "core/subsystem_slots.h"
#include "core/subsystems.h"
#include "core/window_hooks.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"

namespace {

TEST(EngineWiring, SettingsCopyReachesTheScriptVariables) {
    install_engine_subsystems();
    install_engine_window_hooks();
    set_subsystems(nullptr);
    set_window_hooks(nullptr);
    ASSERT_TRUE(script_alloc());
    const i32 alpha = g_env_config.GetWindowAlpha();
    const cEnvColor colour = g_env_config.GetWindowColor();
    const u8 effects = g_env_config.GetEffectOn();
    g_env_config.SetWindowAlpha(201);
    g_env_config.SetWindowColor(10, 20, 30);
    g_env_config.SetEffectOn(1);

    // Start-up copies through the subsystems; the settings sheets through the window's hooks.
    const std::function<void()> routes[] = {[] { subsystems().CopySettingsToVariables(); },
                                            [] { window_hooks().CopySettingsToVariables(); }};
    for (const auto& copy : routes) {
        for (u32 n : {SV_WINDOW_ALPHA, SV_WINDOW_RED, SV_WINDOW_GREEN, SV_WINDOW_BLUE, SV_EFFECTS}) script_set_var(n, 0);
        copy();
        EXPECT_EQ(script_var(SV_WINDOW_ALPHA), 100);
        EXPECT_EQ(script_var(SV_WINDOW_RED), 10);
        EXPECT_EQ(script_var(SV_WINDOW_GREEN), 20);
        EXPECT_EQ(script_var(SV_WINDOW_BLUE), 30);
        EXPECT_EQ(script_var(SV_EFFECTS), 1);
    }
    g_env_config.SetWindowAlpha(alpha);
    g_env_config.SetWindowColor(colour.red, colour.green, colour.blue);
    g_env_config.SetEffectOn(effects);
    script_free();
}

}  // namespace
