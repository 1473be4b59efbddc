#pragma once
// The interfaces through which commands reach the subsystems outside the virtual machine: the text
// engine and message windows, pictures and layers, sound and movies, input and menus, saves, and
// the game services. Each command has fetched all its parameters before it calls one of these.
// The base classes do nothing (and return 0); each subsystem installs its own implementation.
// Texts are spans of the current script file, [start, end).
#include "core/types.h"

class cScriptText {
public:
    virtual ~cScriptText() = default;
    // script_load_default: text colours 1 and 0, all four message windows undefined.
    virtual void ResetForDefault() {}
    // Steps the text engine with waiting until every queued glyph has appeared.
    virtual void Drain() {}
    // One step of the text engine with waiting (text_output_step (1)): FRAME's first half.
    virtual void Step() {}
    // WAIT n: n such steps, none when n is 0 or 0xFFFF or auto mode is on.
    virtual void Wait(u16 n) {}
    virtual void WaitText() {}
    virtual void FlushText() {}
    virtual void Window(u16 n, u16 x, u16 y, u16 w, u16 h, u16 p, u16 q) {}
    virtual void WindowSel(u16 n, u16 x, u16 y, u16 w, u16 h, u16 p, u16 q) {}
    virtual void Page() {}
    virtual void WinSel(u16 n) {}
    virtual void WinReset() {}
    virtual void Message(const u8* start, const u8* end) {}
    virtual void WindowDef() {}
    virtual void WindowInit() {}
    virtual void History(u16 n) {}
    virtual void TextShow(u16 w, u16 on) {}
    virtual void LogClear() {}
    // The save point clears the history's current-line buffer.
    virtual void HistoryLineClear() {}
};

class cScriptScene {
public:
    virtual ~cScriptScene() = default;
    virtual void VbLoad(u16 slot, u16 pic) {}
    virtual void VbFree(u16 slot) {}
    virtual void VbComp(u16 dst, u16 dx, u16 dy, u16 w, u16 h, u16 src, u16 sx, u16 sy) {}
    virtual void VbCopy(u16 dst, u16 src, u16 x) {}
    virtual void VbNegate(u16 slot, u16 x) {}
    virtual void VbTone(u16 slot, u16 x, u16 r, u16 g, u16 b, u16 level) {}
    virtual void VbBlur(u16 slot, u16 x, u16 passes) {}
    virtual void EffectParam(u16 e, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) {}
    virtual void LayerClr(u16 l) {}
    virtual void LayerClrAll() {}
    virtual void Layer(u16 l, u16 x, u16 y, u16 w, u16 h, u16 slot, u16 sx, u16 sy) {}
    virtual void LayerEffect(u16 l, u16 e, u16 a, u16 b, u16 c) {}
    virtual void LayerEffectSave(u16 l, u16 e, u16 a, u16 b, u16 c) {}
    virtual void LayerZoom(u16 l, u16 cx, u16 cy, u16 zx, u16 zy) {}
    virtual void LayerRot(u16 l, u16 cx, u16 cy, u16 angle) {}
    virtual void LayerColor(u16 l, u16 a, u16 r, u16 g, u16 b) {}
    virtual void SceneEffect(u16 e, u16 a, u16 b, u16 c) {}
    virtual void SceneEffectSave(u16 e, u16 a, u16 b, u16 c) {}
    virtual void SceneRot(u16 cx, u16 cy, u16 angle) {}
    virtual void SceneZoom(u16 cx, u16 cy, u16 zx, u16 zy) {}
    virtual void LayerMove(u16 l, u16 dx, u16 dy) {}
    virtual void LayerRot3(u16 record, u16 cx, u16 cy, u16 rx, u16 ry, u16 rz) {}
    virtual void LayerFill(u16 l, u16 x, u16 y, u16 w, u16 h, u16 r, u16 g, u16 b, u16 a) {}
    virtual void LayerRect(u16 l, u16 x, u16 y, u16 w, u16 h) {}
    virtual void LayerCorner(u16 l, u16 corner, u16 a, u16 r, u16 g, u16 b) {}
    // FRAME's second half: publish the working layers (commit_sprites); the command has made its
    // text step (cScriptText::Step) already.
    virtual void Frame() {}
};

class cScriptSound {
public:
    virtual ~cScriptSound() = default;
    virtual void VoiceVol(u16 slot) {}
    virtual void Se(u16 n) {}
    virtual void SeStop() {}
    virtual void SeLoop(u16 n) {}
    virtual void Se2Stop() {}
    virtual void Bgm(u16 n) {}
    virtual void BgmStop(u16 m) {}
    virtual void Voice(u16 n) {}
    virtual void VoiceStop() {}
    virtual void SeFadeIn(u16 n, u16 ms) {}
    virtual void SeFadeOut(u16 ms) {}
    virtual void BgmFadeIn(u16 n, u16 ms) {}
    virtual void BgmFadeOut(u16 ms) {}
    // request_movie (n); the command has made its WAIT 1000 (cScriptText::Wait) already.
    virtual void Movie(u16 n) {}
};

// Commands that return a value get it from these; the VM stores it into the variable.
class cScriptInput {
public:
    virtual ~cScriptInput() = default;
    virtual void MousePos(u16& x, u16& y) { x = 0; y = 0; }
    virtual u16 HitCode() { return 0; }
    virtual u16 Click() { return 0; }
    virtual u16 Click4() { return 0; }
    virtual void Popup(u16 on) {}
    virtual void HitMap(u16 n) {}
    virtual void HitMapFree() {}
    virtual u16 KeyWait(u16 mode) { return 0; }
    virtual void MenuTitle(u16 which, u16 on) {}
    virtual void Quit() {}
    virtual void MenuGame(u16 on) {}
    virtual void UiRequest(u16 type) {}
    virtual u16 ClickState() { return 0; }
    virtual u16 MouseDown() { return 0; }
    virtual u16 MouseUp() { return 0; }
    virtual u16 Key() { return 0; }
    virtual u16 KeyDown() { return 0; }
    virtual u16 KeyUp() { return 0; }
    virtual u16 Wheel() { return 0; }
    // MOUSEDOWN, MOUSEUP and KEYUP leave the variable as it is at times: its value goes in, the
    // result comes out.
    virtual u16 MouseDownFrom(u16 value) { return MouseDown(); }
    virtual u16 MouseUpFrom(u16 value) { return MouseUp(); }
    virtual u16 KeyUpFrom(u16 value) { return KeyUp(); }
};

struct cSaveSlotInfo {
    u16 used, year, month, day, hour, minute;
};

class cScriptSave {
public:
    virtual ~cScriptSave() = default;
    virtual void Title(const u8* start, const u8* end) {}
    virtual void QuickSave(u16 n) {}
    virtual void LoadSlot(u16 n) {}
    virtual void ScanSlots() {}
    virtual cSaveSlotInfo SaveInfo(u16 n) { return {}; }
    virtual u16 SlotMax() { return 0; }
};

class cScriptServices {
public:
    virtual ~cScriptServices() = default;
    virtual void AutoSkip() {}
    // WAITSTATE: the variable's value goes in, the accumulated bits come out.
    virtual u16 WaitState(u16 value) { return value; }
    // The C runtime's rand(): 0..32767.
    virtual u16 Rand() { return 0; }
    // DATE: local-time field k (0 year, 1 month, 2 day of week, 3 day, 4 hour, 5 minute, 6 second).
    virtual u16 LocalTimeField(u16 k) { return 0; }
    // The multimedia clock in milliseconds.
    virtual u32 Clock() { return 0; }
    // RESUME copies the settings into the system variables first.
    virtual void CopySettingsToVariables() {}
};

// The installed implementations; never null (the do-nothing bases until a subsystem installs one).
extern cScriptText* g_script_text;
extern cScriptScene* g_script_scene;
extern cScriptSound* g_script_sound;
extern cScriptInput* g_script_input;
extern cScriptSave* g_script_save;
extern cScriptServices* g_script_services;

// Puts the do-nothing implementations back (each pointer that is null is reset too).
void script_reset_services();
