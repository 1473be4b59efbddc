#include "script/poll_rest.h"

#include "core/game_threads.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "script/text_engine.h"

namespace {

// Script thread only.
struct cPollEpoch {
    bool known = false;
    u32 wakes = 0;  // g_script_wake's count
    u32 tick = 0;   // refresh ticks of the multimedia clock
    u16 first_pc = 0;
};
cPollEpoch g_epoch;
u32 g_period_us = 0;

u32 period_us() {
    if (g_period_us == 0) g_period_us = refresh_period_us();
    return g_period_us;
}

u32 tick_of(u32 now) { return static_cast<u32>(static_cast<u64>(now) * 1000u / period_us()); }

// Milliseconds from `now` to the next refresh tick, at least 1.
u32 ms_to_next_tick(u32 now) {
    const u64 next_us = (static_cast<u64>(tick_of(now)) + 1) * period_us();
    const u64 next_ms = (next_us + 999) / 1000;
    return next_ms > now ? static_cast<u32>(next_ms - now) : 1;
}

void start_epoch(u16 pc) {
    g_epoch.known = true;
    g_epoch.wakes = g_script_wake.Count();
    g_epoch.tick = tick_of(pf::timeGetTime());
    g_epoch.first_pc = pc;
}

}  // namespace

bool is_polling_opcode(u8 opcode) {
    switch (opcode) {
    case 0x96:  // MOUSEPOS
    case 0x97:  // HITCODE
    case 0x99:  // CLICK
    case 0x9A:  // CLICK4
    case 0x9F:  // KEYWAIT
    case 0xAE:  // WAITSTATE
    case 0xB2:  // TIMER
    case 0xEA:  // DATE
    case 0xF1:  // CLICKSTATE
    case 0xF2:  // MOUSEDOWN
    case 0xF3:  // MOUSEUP
    case 0xF4:  // KEY
    case 0xF5:  // KEYDOWN
    case 0xF6:  // KEYUP
    case 0xF7:  // WHEEL
    case 0xFA:  // RAMPGET
        return true;
    default:
        return false;
    }
}

void poll_rest(u8 opcode, u16 pc) {
    if (!is_polling_opcode(opcode)) return;
    const u32 now = pf::timeGetTime();
    const u32 wakes = g_script_wake.Count();
    if (!g_epoch.known || wakes != g_epoch.wakes || tick_of(now) != g_epoch.tick || pc != g_epoch.first_pc) {
        // Something new may be read, or another poll of the same round: go on.
        if (!g_epoch.known || wakes != g_epoch.wakes || tick_of(now) != g_epoch.tick) start_epoch(pc);
        return;
    }
    // The round comes back to its first poll with nothing new: rest until input arrives, the next
    // refresh tick, or the next glyph is due.
    u32 ms = ms_to_next_tick(now);
    const u32 glyph = text_ms_to_next_glyph(now);
    if (glyph != TEXT_NOT_DUE) ms = glyph < ms ? (glyph > 0 ? glyph : 1) : ms;
    g_script_wake.WaitChange(wakes, ms);
    start_epoch(pc);
}

void poll_rest_reset() {
    g_epoch = cPollEpoch{};
    g_period_us = 0;
}
