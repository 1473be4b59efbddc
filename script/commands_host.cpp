// The commands that act on other subsystems: they hand their fetched parameters to the installed
// interfaces, and store the values those return into the named variables.
#include "script/commands.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/vm.h"

namespace {

// Narrows a parameter to its low 16 bits, so 0xFFFFFFFF is passed on as 0xFFFF. Variable numbers
// given to script_set_var and script_var skip this step and go on as fetched.
u16 w(u32 v) { return static_cast<u16>(v); }

// The text operand as a span of the current file; an end before the start is an empty span.
struct cSpan {
    // Both pointers lead into the script code buffer and own nothing, so a span is good only while
    // that buffer stays in place.
    const u8* start;
    const u8* end;
};

// Offsets 10 and 25 give the 15 bytes from offset 10 on, as the end is exclusive. Offsets 10 and 5
// give two equal pointers, so a length taken as end minus start is 0 and never negative.
cSpan text_span(const cCmdArgs& args) {
    const u8* start = g_script_code + args.text_start;
    const u8* end = args.text_end >= args.text_start ? g_script_code + args.text_end : start;
    return {start, end};
}

}  // namespace

// Text, message windows and history.
void cmd_wait(const cCmdArgs& args) { g_script_text->Wait(w(args.p[0])); }
void cmd_waittext(const cCmdArgs&) { g_script_text->WaitText(); }
void cmd_flushtext(const cCmdArgs&) { g_script_text->FlushText(); }

// The script's parameter order is also the argument order of the interface; nothing is rearranged
// or range-checked on the way.
void cmd_window(const cCmdArgs& a) {
    g_script_text->Window(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]), w(a.p[6]));
}

void cmd_windowsel(const cCmdArgs& a) {
    g_script_text->WindowSel(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]), w(a.p[6]));
}

void cmd_page(const cCmdArgs&) { g_script_text->Page(); }
void cmd_winsel(const cCmdArgs& a) { g_script_text->WinSel(w(a.p[0])); }
void cmd_winreset(const cCmdArgs&) { g_script_text->WinReset(); }

// The text is passed as a pointer pair into the script code, with no copy made here. An empty
// message still reaches the interface, with both pointers equal.
void cmd_message(const cCmdArgs& a) {
    cSpan span = text_span(a);
    g_script_text->Message(span.start, span.end);
}

void cmd_windowdef(const cCmdArgs&) { g_script_text->WindowDef(); }
void cmd_windowinit(const cCmdArgs&) { g_script_text->WindowInit(); }
void cmd_history(const cCmdArgs& a) { g_script_text->History(w(a.p[0])); }
void cmd_textshow(const cCmdArgs& a) { g_script_text->TextShow(w(a.p[0]), w(a.p[1])); }
void cmd_logclear(const cCmdArgs&) { g_script_text->LogClear(); }

// Visual bank and layers.
void cmd_vbload(const cCmdArgs& a) { g_script_scene->VbLoad(w(a.p[0]), w(a.p[1])); }
void cmd_vbfree(const cCmdArgs& a) { g_script_scene->VbFree(w(a.p[0])); }

// A negative number keeps its 16-bit two's complement pattern when narrowed: -1 arrives as 0xFFFF
// and -20 as 0xFFEC.
void cmd_vbcomp(const cCmdArgs& a) {
    g_script_scene->VbComp(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]), w(a.p[6]),
                           w(a.p[7]));
}

void cmd_vbcopy(const cCmdArgs& a) { g_script_scene->VbCopy(w(a.p[0]), w(a.p[1]), w(a.p[2])); }
void cmd_vbnegate(const cCmdArgs& a) { g_script_scene->VbNegate(w(a.p[0]), w(a.p[1])); }

void cmd_vbtone(const cCmdArgs& a) {
    g_script_scene->VbTone(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]));
}

void cmd_vbblur(const cCmdArgs& a) { g_script_scene->VbBlur(w(a.p[0]), w(a.p[1]), w(a.p[2])); }

void cmd_effectparam(const cCmdArgs& a) {
    g_script_scene->EffectParam(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]));
}

void cmd_layerclr(const cCmdArgs& a) { g_script_scene->LayerClr(w(a.p[0])); }
void cmd_layerclrall(const cCmdArgs&) { g_script_scene->LayerClrAll(); }

void cmd_layer(const cCmdArgs& a) {
    g_script_scene->Layer(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]), w(a.p[6]),
                          w(a.p[7]));
}

void cmd_layereffect(const cCmdArgs& a) {
    g_script_scene->LayerEffect(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]));
}

// Forwards the same five parameters in the same order as layereffect; only the interface method
// differs.
void cmd_layereffectsave(const cCmdArgs& a) {
    g_script_scene->LayerEffectSave(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]));
}

void cmd_layerzoom(const cCmdArgs& a) {
    g_script_scene->LayerZoom(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]));
}

void cmd_layerrot(const cCmdArgs& a) { g_script_scene->LayerRot(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3])); }

void cmd_layercolor(const cCmdArgs& a) {
    g_script_scene->LayerColor(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]));
}

void cmd_sceneeffect(const cCmdArgs& a) {
    g_script_scene->SceneEffect(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]));
}

void cmd_sceneeffectsave(const cCmdArgs& a) {
    g_script_scene->SceneEffectSave(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]));
}

void cmd_scenerot(const cCmdArgs& a) { g_script_scene->SceneRot(w(a.p[0]), w(a.p[1]), w(a.p[2])); }

void cmd_scenezoom(const cCmdArgs& a) {
    g_script_scene->SceneZoom(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]));
}

void cmd_layermove(const cCmdArgs& a) { g_script_scene->LayerMove(w(a.p[0]), w(a.p[1]), w(a.p[2])); }

void cmd_layerrot3(const cCmdArgs& a) {
    g_script_scene->LayerRot3(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]));
}

// The longest parameter list handed on here: p has to hold indexes 0 to 8.
void cmd_layerfill(const cCmdArgs& a) {
    g_script_scene->LayerFill(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]), w(a.p[6]),
                              w(a.p[7]), w(a.p[8]));
}

void cmd_layerrect(const cCmdArgs& a) {
    g_script_scene->LayerRect(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]));
}

void cmd_layercorner(const cCmdArgs& a) {
    g_script_scene->LayerCorner(w(a.p[0]), w(a.p[1]), w(a.p[2]), w(a.p[3]), w(a.p[4]), w(a.p[5]));
}

// Text is stepped before the scene frame, so the frame runs after the text state has moved on.
// reset_scene makes the same two calls in the same order when no frame hook is set.
void cmd_frame(const cCmdArgs&) {
    g_script_text->Step();
    g_script_scene->Frame();
}

// Sound, voice and movie.
void cmd_voicevol(const cCmdArgs& a) { g_script_sound->VoiceVol(w(a.p[0])); }
void cmd_se(const cCmdArgs& a) { g_script_sound->Se(w(a.p[0])); }
void cmd_sestop(const cCmdArgs&) { g_script_sound->SeStop(); }
void cmd_seloop(const cCmdArgs& a) { g_script_sound->SeLoop(w(a.p[0])); }
void cmd_se2stop(const cCmdArgs&) { g_script_sound->Se2Stop(); }
void cmd_bgm(const cCmdArgs& a) { g_script_sound->Bgm(w(a.p[0])); }
// Unlike the other stop commands, which take nothing, this one passes a parameter on.
void cmd_bgmstop(const cCmdArgs& a) { g_script_sound->BgmStop(w(a.p[0])); }
void cmd_voice(const cCmdArgs& a) { g_script_sound->Voice(w(a.p[0])); }
void cmd_voicestop(const cCmdArgs&) { g_script_sound->VoiceStop(); }
void cmd_sefadein(const cCmdArgs& a) { g_script_sound->SeFadeIn(w(a.p[0]), w(a.p[1])); }
void cmd_sefadeout(const cCmdArgs& a) { g_script_sound->SeFadeOut(w(a.p[0])); }
void cmd_bgmfadein(const cCmdArgs& a) { g_script_sound->BgmFadeIn(w(a.p[0]), w(a.p[1])); }
void cmd_bgmfadeout(const cCmdArgs& a) { g_script_sound->BgmFadeOut(w(a.p[0])); }
// The text interface's Wait runs first with a fixed 1000, and the movie is requested only after
// that call returns, so both steps belong to one command.
void cmd_movie(const cCmdArgs& a) {
    g_script_text->Wait(1000);
    g_script_sound->Movie(w(a.p[0]));
}

// Input, menus and the user interface.
void cmd_mousepos(const cCmdArgs& a) {
    // The coordinates start at 0, so both variables get a defined value even if MousePos leaves
    // its reference arguments alone.
    u16 x = 0, y = 0;
    g_script_input->MousePos(x, y);
    // The parameters are variable numbers, not values: x goes to the variable p[0] names and y to
    // the one p[1] names. If both name the same variable, y remains.
    script_set_var(a.p[0], x);
    script_set_var(a.p[1], y);
}

void cmd_hitcode(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->HitCode()); }
void cmd_click(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->Click()); }
void cmd_click4(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->Click4()); }
void cmd_popup(const cCmdArgs& a) { g_script_input->Popup(w(a.p[0])); }
void cmd_hitmap(const cCmdArgs& a) { g_script_input->HitMap(w(a.p[0])); }
void cmd_hitmapfree(const cCmdArgs&) { g_script_input->HitMapFree(); }
void cmd_keywait(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->KeyWait(w(a.p[1]))); }
void cmd_menutitle(const cCmdArgs& a) { g_script_input->MenuTitle(w(a.p[0]), w(a.p[1])); }
void cmd_quit(const cCmdArgs&) { g_script_input->Quit(); }
void cmd_menugame(const cCmdArgs& a) { g_script_input->MenuGame(w(a.p[0])); }
void cmd_uirequest(const cCmdArgs& a) { g_script_input->UiRequest(w(a.p[0])); }
void cmd_clickstate(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->ClickState()); }
// The variable is both input and output: its old value goes to the interface and the answer
// replaces it, so a script has to set it before the first call. mouseup, keyup and waitstate work
// the same way.
void cmd_mousedown(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->MouseDownFrom(script_var(a.p[0]))); }
void cmd_mouseup(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->MouseUpFrom(script_var(a.p[0]))); }
void cmd_key(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->Key()); }
void cmd_keydown(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->KeyDown()); }
void cmd_keyup(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->KeyUpFrom(script_var(a.p[0]))); }
void cmd_wheel(const cCmdArgs& a) { script_set_var(a.p[0], g_script_input->Wheel()); }

// Saves and the game services.
void cmd_title(const cCmdArgs& a) {
    cSpan span = text_span(a);
    g_script_save->Title(span.start, span.end);
}

void cmd_quicksave(const cCmdArgs& a) { g_script_save->QuickSave(w(a.p[0])); }
void cmd_loadslot(const cCmdArgs& a) { g_script_save->LoadSlot(w(a.p[0])); }
void cmd_scanslots(const cCmdArgs&) { g_script_save->ScanSlots(); }

// p[0] picks the slot, and p[1] to p[6] name the variables that receive the fields. The whole
// record is fetched before any variable is written, so the six values belong to one reading.
void cmd_saveinfo(const cCmdArgs& a) {
    cSaveSlotInfo info = g_script_save->SaveInfo(w(a.p[0]));
    // Scripts depend on this order: k = 0 puts used into the variable p[1] names, and k = 5 puts
    // minute into the one p[6] names.
    const u16 values[6] = {info.used, info.year, info.month, info.day, info.hour, info.minute};
    for (int k = 0; k < 6; ++k) script_set_var(a.p[1 + k], values[k]);
}

void cmd_slotmax(const cCmdArgs& a) { script_set_var(a.p[0], g_script_save->SlotMax()); }
void cmd_autoskip(const cCmdArgs&) { g_script_services->AutoSkip(); }

// The variable carries the bits gathered so far. With cGameServices installed, wait_state_bits
// adds to them; a script sets the variable to 0 to begin a wait and repeats the command until the
// bits it needs are there.
void cmd_waitstate(const cCmdArgs& a) {
    script_set_var(a.p[0], g_script_services->WaitState(script_var(a.p[0])));
}
