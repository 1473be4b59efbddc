/*
 * Routes the script's save commands to the save manager and the quick-save code.
 * script_save_install publishes the one stateless command object through g_script_save, which
 * points to a static object and so never needs releasing.
 */
#include "save/script_save.h"

#include "save/quick_save.h"
#include "save/save_data.h"
#include "script/services.h"

namespace {

class cSaveCommands final : public cScriptSave {
public:
    void Title(const u8* start, const u8* end) override { save_title_set(start, end); }
    void QuickSave(u16 n) override { quick_save_command(n); }
    void LoadSlot(u16 n) override { save_slot_load(n); }
    void ScanSlots() override { save_slots_scan(); }
    cSaveSlotInfo SaveInfo(u16 n) override {
        // Zeroed first, so a value the query leaves unwritten reads as 0.
        i32 v[6] = {};
        save_slot_info(n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        auto u = [](i32 x) { return static_cast<u16>(x); };
        return cSaveSlotInfo{u(v[0]), u(v[1]), u(v[2]), u(v[3]), u(v[4]), u(v[5])};
    }
    u16 SlotMax() override {
        i32 last = 0;
        save_get_last_slot_index(&last);
        return static_cast<u16>(last);
    }
};

cSaveCommands g_save_commands;

}  // namespace

void script_save_install() { g_script_save = &g_save_commands; }
