/*
 * Turns script opcodes from 0x40 up into scene, overlay, button, choice and variable calls. Each
 * table row gives an opcode, its operand forms and a handler, which narrows operands to 16 bits
 * and passes them on; some handlers also record the new picture in a script variable.
 * character_slide relies on this, taking the character's picture and position from such variables.
 * The table has no effect until engine_commands_enable installs it.
 */
#include "scene/engine_commands.h"

#include <initializer_list>

#include "input/input_bind.h"
#include "input/input_glue.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "scene/choice_list.h"
#include "scene/click_wait.h"
#include "scene/face_plate.h"
#include "scene/message_window.h"
#include "scene/scene_commands.h"
#include "scene/sprite_records.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"
#include "script/variables.h"
#include "script/vm.h"

namespace {

// A 512-pixel character on the 640-pixel screen: 64 is the centre, the others lie 160 to each
// side. character_x holds the same three values and the same 64-pixel shift, so change both
// together.
constexpr i32 SLIDE_POSITIONS[3] = {64, -96, 224};
constexpr u16 LEFT_SHIFTED_FIRST = 22000, LEFT_SHIFTED_LAST = 22999;
constexpr i32 LEFT_SHIFT = 64;

bool thread_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }

// Shake, quake and the slide pass over while the skip button is held or skipping is on.
bool skip_held() { return (g_input_held.load() & BUTTON_SKIP) != 0 || is_skip_active(); }

// Keeps the low 16 bits; a handler that needs a signed value casts the result to i16, so 65526
// becomes -10.
u16 p(const cCmdArgs& a, int k) { return static_cast<u16>(a.p[k]); }

void set_character(i32 record, i32 slot, i32 x) {
    set_sprite(record, x, 0, 512, 480, slot, 0, 0);
    commit_sprites();
}

void cmd_charshow(const cCmdArgs& a) {
    // Stored for character_slide, which looks the picture up to decide on the left shift.
    script_set_var(SV_CHAR0_PICTURE + (p(a, 1) % 256), p(a, 0));
    scene_show_character(p(a, 0), p(a, 1), p(a, 2), p(a, 3));
}
void cmd_charslide(const cCmdArgs& a) { character_slide(p(a, 0), p(a, 1), p(a, 2)); }
void cmd_scenemove(const cCmdArgs& a) { move_scene_layers(i16(p(a, 0)), i16(p(a, 1))); }
void cmd_charhide(const cCmdArgs& a) { scene_hide_character(p(a, 0), p(a, 1)); }
void cmd_faceshow(const cCmdArgs& a) { face_plate_show(p(a, 0), p(a, 1), i16(p(a, 2)), u8(p(a, 3))); }
void cmd_facehide(const cCmdArgs&) { face_plate_hide(); }

// A new background leaves no characters.
void characters_gone() {
    script_set_var(SV_CHAR0_PICTURE, 0);
    script_set_var(SV_CHAR1_PICTURE, 0);
}
void cmd_bgchange(const cCmdArgs& a) {
    script_set_var(SV_BACKGROUND, p(a, 0));
    scene_change_background(p(a, 0), p(a, 1));
    characters_gone();
}
void cmd_bgchangese(const cCmdArgs& a) {
    script_set_var(SV_BACKGROUND, p(a, 0));
    // The last two operands change places in the call.
    scene_change_background_se(p(a, 0), p(a, 2), p(a, 1));
    characters_gone();
}
void cmd_sceneclose(const cCmdArgs& a) { scene_close(p(a, 0)); }

void cmd_overlay53(const cCmdArgs& a) { overlay_mode53_open(p(a, 0)); }
void cmd_overlay52(const cCmdArgs& a) {
    if (p(a, 0) == 0)
        overlay_mode52_close();
    else
        overlay_mode52_open(p(a, 1));
}
void cmd_overlay51(const cCmdArgs& a) {
    if (p(a, 0) == 0)
        overlay_mode51_close();
    else
        overlay_mode51_open();
}
void cmd_overlay50(const cCmdArgs&) { overlay_mode50_open(); }
void cmd_quake(const cCmdArgs& a) {
    // Tested once at the start: a quake under way is not cut short by skipping.
    if (!skip_held()) screen_quake(p(a, 0));
}
void cmd_shake(const cCmdArgs&) {
    if (!skip_held()) screen_shake();
}
void cmd_flash(const cCmdArgs&) { screen_white_flash(); }

void button_mode(u16 n) {
    button_picture_show(n);
    // click_wait copies this variable when it ends, so it must follow the picture set here.
    script_set_var(SV_BUTTON_PICTURE, n);
}
void cmd_buttonmode(const cCmdArgs& a) { button_mode(p(a, 0)); }
void cmd_buttonmode0(const cCmdArgs&) { button_mode(0); }

void cmd_choice(const cCmdArgs& a) {
    // Operand 0 is the text, so the value and the target are operands 1 and 2. The offsets index
    // the loaded script, and choice_register copies the bytes.
    choice_register(script_var(SV_CURRENT_FILE), a.text_start, g_script_code + a.text_start,
                    g_script_code + a.text_end, p(a, 1), p(a, 2));
}
void cmd_choicemark(const cCmdArgs& a) { choice_mark_register(a.text_start, a.text_end, p(a, 1)); }
void cmd_skipautooff(const cCmdArgs&) { skip_auto_off(); }
void cmd_clickwait(const cCmdArgs&) { click_wait(); }
void cmd_nop(const cCmdArgs&) {}

void cmd_setvar(const cCmdArgs& a) { op_set(a.p[0], p(a, 1)); }
void cmd_addstatus(const cCmdArgs& a) { op_add_status(a.p[0], p(a, 1)); }
void cmd_bitset(const cCmdArgs& a) { op_bit_set(a.p[0], p(a, 1)); }
void cmd_bitsetclear(const cCmdArgs& a) { op_bit_set_if_clear(a.p[0], p(a, 1)); }
void cmd_bittest(const cCmdArgs& a) { op_bit_test(a.p[0], p(a, 1)); }

constexpr ParamForm v = ParamForm::Val;
constexpr ParamForm V = ParamForm::Var;
constexpr ParamForm a = ParamForm::Addr;
constexpr ParamForm T = ParamForm::Text;

constexpr cOpcodeInfo op(u8 n, const char* name, CommandOp fn, std::initializer_list<ParamForm> forms) {
    // The operand count comes from the list, and n counts from the first opcode: row 18, CHOICE,
    // is 0x52.
    cOpcodeInfo info{static_cast<u8>(ENGINE_OPCODE_FIRST + n), name, static_cast<u8>(forms.size()), {}, false, fn};
    int k = 0;
    for (ParamForm f : forms) info.params[k++] = f;
    return info;
}

}  // namespace

// Rows stand in order of n without gaps. A row lists the operands a command carries even when its
// handler ignores them, as CLICKWAIT does.
const cOpcodeInfo g_engine_command_table[ENGINE_COMMAND_COUNT] = {
    op(0, "CHARSHOW", cmd_charshow, {v, v, v, v}),
    op(1, "CHARSLIDE", cmd_charslide, {v, v, v}),
    op(2, "SCENEMOVE", cmd_scenemove, {v, v}),
    op(3, "CHARHIDE", cmd_charhide, {v, v}),
    op(4, "FACESHOW", cmd_faceshow, {v, v, v, v}),
    op(5, "FACEHIDE", cmd_facehide, {}),
    op(6, "BGCHANGE", cmd_bgchange, {v, v}),
    op(7, "BGCHANGESE", cmd_bgchangese, {v, v, v}),
    op(8, "SCENECLOSE", cmd_sceneclose, {v}),
    op(9, "OVERLAY53", cmd_overlay53, {v}),
    op(10, "OVERLAY52", cmd_overlay52, {v, v}),
    op(11, "OVERLAY51", cmd_overlay51, {v}),
    op(12, "OVERLAY50", cmd_overlay50, {}),
    op(13, "QUAKE", cmd_quake, {v}),
    op(14, "SHAKE", cmd_shake, {}),
    op(15, "FLASH", cmd_flash, {}),
    op(16, "BUTTONMODE", cmd_buttonmode, {v}),
    op(17, "BUTTONMODE0", cmd_buttonmode0, {}),
    op(18, "CHOICE", cmd_choice, {T, v, a}),
    op(19, "SKIPAUTOOFF", cmd_skipautooff, {}),
    op(20, "CLICKWAIT", cmd_clickwait, {v}),
    op(21, "NOP6", cmd_nop, {v, v, v, v, v, v}),
    op(22, "NOP5", cmd_nop, {v}),
    op(23, "SETVAR", cmd_setvar, {V, v}),
    op(24, "ADDSTATUS", cmd_addstatus, {V, v}),
    op(25, "BITSET", cmd_bitset, {V, v}),
    op(26, "BITSETCLEAR", cmd_bitsetclear, {V, v}),
    op(27, "BITTEST", cmd_bittest, {V, v}),
    op(28, "CHOICEMARK", cmd_choicemark, {T, v}),
    op(29, "NOP0", cmd_nop, {}),
};

void engine_commands_enable(bool on) {
    opcode_set_extension(on ? g_engine_command_table : nullptr, on ? ENGINE_COMMAND_COUNT : 0);
}

void character_slide(u16 slot, u16 position, u16 speed) {
    if (slot > 1 || position > 2) {
        script_report_once("キャラクタのスライドが範囲外です");
        return;
    }
    const i32 record = slot == 0 ? SPRITE_CHARACTER_1 : SPRITE_CHARACTER_2;
    const i32 bank = slot == 0 ? 1 : 2;
    const u16 picture = script_var(SV_CHAR0_PICTURE + slot);
    const u16 from = script_var(SV_CHAR0_POSITION + slot);
    // A position the variable holds outside the three is taken as an x, as the scene commands do.
    i32 x = from <= 2 ? SLIDE_POSITIONS[from] : i16(from);
    i32 target = SLIDE_POSITIONS[position];
    if (picture >= LEFT_SHIFTED_FIRST && picture <= LEFT_SHIFTED_LAST) {
        x -= LEFT_SHIFT;
        target -= LEFT_SHIFT;
    }
    // Written before the first step, so the variable already names the destination while the slide
    // runs.
    script_set_var(SV_CHAR0_POSITION + slot, position);
    if (!skip_held() && speed != 0) {
        face_plate_fade_out();
        // An equal start and target count as down: one draw, then the loop ends.
        const bool down = target - x < 1;
        while (!skip_held() && thread_alive()) {
            set_character(record, bank, x);
            x = down ? x - speed : x + speed;
            // The step that would pass the target is not drawn. From 64 to 224 at speed 50 the
            // loop draws 64, 114, 164 and 214, and the call after it puts the character at 224.
            if (down ? x < target : x > target) break;
            // One step a millisecond: the slide is seen, and the thread rests between steps.
            pf::Sleep(1);
            // Refreshes the held buttons, so skipping can end the slide midway.
            poll_input();
        }
    }
    // Speed 0, a skip and a stopping thread all land on the target here.
    set_character(record, bank, target);
}
