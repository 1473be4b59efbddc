/*
 * Holds the pointers through which commands reach the subsystems, each starting at a static
 * do-nothing object so that callers need no null test. The clock service is the exception: its
 * default already gives real time and random numbers.
 */
#include "script/services.h"

#include "platform/os/clock.h"
#include "platform/os/rand.h"
#include "platform/os/system.h"

namespace {

// The services that need only the platform: the clock, the C runtime's generator, the local time.
class cClockServices : public cScriptServices {
public:
    u32 Clock() override { return pf::timeGetTime(); }
    u16 Rand() override { return static_cast<u16>(pf::rand()); }
    u16 LocalTimeField(u16 k) override {
        pf::SYSTEMTIME t{};
        pf::GetLocalTime(&t);
        // The array order is the field numbering, so k = 3 gives the day; 7 and above give 0.
        const u16 fields[7] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond};
        return k < 7 ? fields[k] : 0;
    }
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

// The pointers own nothing, so a replaced implementation is not destroyed here.
void script_reset_services() {
    g_script_text = &g_null_text;
    g_script_scene = &g_null_scene;
    g_script_sound = &g_null_sound;
    g_script_input = &g_null_input;
    g_script_save = &g_null_save;
    g_script_services = &g_clock_services;
}
