/*
 * Rejects a decoded save image whose values would lead the script engine out of bounds, with the
 * cheap comparisons first and the disk read last.
 */
#include "save/load_check.h"

#include <vector>

#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

constexpr u16 NO_FILE = 0xFFFF;
// Colour 16 + n of the 28-entry text palette.
constexpr u16 TEXT_COLOUR_LAST = 11;

// Little-endian, read bytewise: variable 23 is bytes 46 and 47. The caller checks the size first.
u16 var_at(const u8* plain, u32 n) { return static_cast<u16>(plain[2 * n] | plain[2 * n + 1] << 8); }

}  // namespace

bool loaded_state_acceptable(const u8* plain, u32 size) {
    if (!plain || size < SCRIPT_VAR_COUNT * 2) return false;
    if (var_at(plain, SV_SAVE_DEPTH) >= SCRIPT_STACK_DEPTH) return false;
    if (var_at(plain, SV_MESSAGE) >= SCRIPT_MESSAGE_COUNT) return false;
    if (var_at(plain, SV_TEXT_COLOUR) > TEXT_COLOUR_LAST) return false;
    const u16 file = var_at(plain, SV_LOAD_FILE);
    if (file == NO_FILE) return false;
    std::vector<u8> scratch(SCRIPT_FILE_CAPACITY);
    // An empty script file is refused too.
    return script_read_file(file, scratch.data(), SCRIPT_FILE_CAPACITY) > 0;
}
