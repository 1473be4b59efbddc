#include "script/services.h"

#include "platform/os/clock.h"

namespace {

// Until the game services are installed the clock is still the multimedia clock.
class cClockServices : public cScriptServices {
public:
    u32 Clock() override { return pf::timeGetTime(); }
};

cScriptText g_null_text;
cScriptScene g_null_scene;
cScriptSound g_null_sound;
cScriptInput g_null_input;
cScriptSave g_null_save;
cClockServices g_clock_services;

}  // namespace

cScriptText* g_script_text = &g_null_text;
cScriptScene* g_script_scene = &g_null_scene;
cScriptSound* g_script_sound = &g_null_sound;
cScriptInput* g_script_input = &g_null_input;
cScriptSave* g_script_save = &g_null_save;
cScriptServices* g_script_services = &g_clock_services;

void script_reset_services() {
    g_script_text = &g_null_text;
    g_script_scene = &g_null_scene;
    g_script_sound = &g_null_sound;
    g_script_input = &g_null_input;
    g_script_save = &g_null_save;
    g_script_services = &g_clock_services;
}
