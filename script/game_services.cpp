#include "script/game_services.h"

#include <bit>
#include <cstring>

#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

struct cValueRamp {
    u16 from = 0;
    u16 to = 0;
    u16 ms = 0;
    float rate = 0;
    u32 start = 0;
};

cValueRamp g_value_ramp;

// Read bits up to message 18798 count; 18788 of them make 100 percent.
constexpr u32 READ_RATE_MESSAGES = 18799;
constexpr u32 READ_RATE_FULL = 18788;
constexpr float READ_RATE_SCALE = 0.005319715f;

}  // namespace

void value_ramp_start(u16 from, u16 to, u16 ms) {
    g_value_ramp.from = from;
    g_value_ramp.to = to;
    g_value_ramp.ms = ms;
    g_value_ramp.rate = ms ? float(i32(to) - i32(from)) / float(ms) : 0.0f;
    g_value_ramp.start = g_script_services->Clock();
}

u16 value_ramp_get() {
    u32 elapsed = g_script_services->Clock() - g_value_ramp.start;
    if (elapsed >= g_value_ramp.ms) return g_value_ramp.to;
    return static_cast<u16>(g_value_ramp.from + i32(float(elapsed) * g_value_ramp.rate));
}

u16 script_read_rate() {
    if (!g_script_read_bits) return 0;
    u32 count = 0;
    for (u32 byte = 0; byte < READ_RATE_MESSAGES / 8; ++byte) count += std::popcount(g_script_read_bits[byte]);
    for (u32 n = READ_RATE_MESSAGES / 8 * 8; n < READ_RATE_MESSAGES; ++n) count += (g_script_read_bits[n >> 3] >> (n & 7)) & 1;
    if (count >= READ_RATE_FULL) return 100;
    return static_cast<u16>(float(count) * READ_RATE_SCALE);
}

bool script_random(u16 n, u16& out) {
    out = 0;
    if (n == 0) {
        script_report_once("RANDOMの範囲が0です");
        return false;
    }
    out = static_cast<u16>(i16(g_script_services->Rand()) % i32(n));
    return true;
}

u16 get_local_time_field(u16 k) { return k <= 6 ? g_script_services->LocalTimeField(k) : 0; }

void script_save_point(u16 n) {
    bool seen = script_read_bit(n);
    script_set_var(SV_SAVE_FILE, script_var(SV_CURRENT_FILE));
    script_set_var(SV_SAVE_PC, g_script_pc);
    script_set_var(SV_SAVE_DEPTH, static_cast<u16>(g_script_call_depth));
    script_set_var(SV_MESSAGE, n);
    if (seen) {
        script_set_var(SV_READ_BEFORE, 1);
    } else {
        script_set_var(SV_READ_BEFORE, 0);
        script_set_read_bit(n);
    }
    g_script_text->HistoryLineClear();
    if (g_script_vars && g_script_vars_snapshot) {
        std::memcpy(g_script_vars_snapshot, g_script_vars, SCRIPT_VAR_COUNT * sizeof(u16));
    }
    if (g_script_flags_a && g_script_flags_a_snapshot) {
        std::memcpy(g_script_flags_a_snapshot, g_script_flags_a, SCRIPT_FLAG_BYTES);
    }
}

void script_resume() {
    g_script_services->CopySettingsToVariables();
    if (!script_load_file(script_var(SV_SAVE_FILE))) return;
    g_script_call_depth = 0;
    if (!script_set_pc(script_var(SV_SAVE_PC))) return;
    script_save_point(script_var(SV_MESSAGE));
}
