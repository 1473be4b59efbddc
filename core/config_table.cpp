/*
 * Expands the entry list of the header twice, into the live table and its constant defaults, so
 * that both agree in names, order and values; a reset copies the second over the first.
 */
#include "core/config_table.h"

#define TRK_CONFIG_INIT(name, value) {#name, value, 0, 0},

cConfigEntry g_config_table[CONFIG_ENTRY_COUNT] = {TRK_CONFIG_ENTRIES(TRK_CONFIG_INIT)};
const cConfigEntry g_config_defaults[CONFIG_ENTRY_COUNT] = {TRK_CONFIG_ENTRIES(TRK_CONFIG_INIT)};

#undef TRK_CONFIG_INIT

void reset_config_table() {
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        g_config_table[i].value.store(g_config_defaults[i].value.load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
        g_config_table[i].pending.store(0, std::memory_order_relaxed);
        g_config_table[i].pending_flag.store(0, std::memory_order_relaxed);
    }
}
