/*
 * Lets a test run assembled scripts and then check what they asked of the subsystems. A test adds
 * its files, file 0 among them, calls Boot to enter file 0 and steps with Run. Commands reach the
 * RecordingHost through the service pointers set in SetUp; it writes calls down as text in the
 * order they come and answers queries from fields the test sets beforehand. Script errors that
 * open a message box end up in `boxes`.
 */
#pragma once
// A script engine on fresh memory blocks, with files served from memory, recorded error boxes and
// recording stand-ins for the subsystems the commands reach.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace trk_test {

// Records every call into the subsystems as "Name(a,b,...)"; value-returning calls give `value`.
class RecordingHost : public cScriptText,
                      public cScriptScene,
                      public cScriptSound,
                      public cScriptInput,
                      public cScriptSave,
                      public cScriptServices {
public:
    // In call order across all six interfaces, so a test can check how text, scene and sound calls
    // interleave.
    std::vector<std::string> calls;
    std::vector<std::string> messages;  // text spans of MESSAGE and TITLE, as bytes
    // One answer shared by the input queries, SlotMax and LocalTimeField; set it before the
    // command that asks runs.
    u16 value = 0;
    u32 clock = 0;
    u16 rand_value = 0;

    // Builds the text by folding over the arguments: k is 0 for the first one, so only later ones
    // get a comma. WinSel with 2 gives "WinSel(2)", no arguments give "Page()", and a u16 of
    // 0xFFFF is written as 65535, so expected strings need decimal numbers.
    template <typename... Args>
    void record(const char* name, Args... args) {
        std::string call = std::string(name) + "(";
        int k = 0;
        ((call += (k++ ? "," : "") + std::to_string(args)), ...);
        calls.push_back(call + ")");
    }
    // Calls of the named operation.
    int count(const std::string& name) const {
        int n = 0;
        // Compares the whole text before the bracket, so counting "Se" does not pick up "SeStop()"
        // or "SeLoop(6)".
        for (const std::string& c : calls) n += c.compare(0, c.find('('), name) == 0;
        return n;
    }

    // The line in `calls` carries no text. The bytes are copied into `messages`, so they stay
    // valid after the script's memory is released.
    void Message(const u8* start, const u8* end) override {
        record("Message");
        messages.emplace_back(reinterpret_cast<const char*>(start), end - start);
    }
    // Shares `messages` with Message; the order of the lines in `calls` tells which entry came
    // from which command.
    void Title(const u8* start, const u8* end) override {
        record("Title");
        messages.emplace_back(reinterpret_cast<const char*>(start), end - start);
    }
    // The two results differ by one so that swapped coordinates show up: value 10 gives x 10 and y
    // 11, and 0xFFFF gives y 0.
    void MousePos(u16& x, u16& y) override {
        record("MousePos");
        x = value;
        y = static_cast<u16>(value + 1);
    }
    // Six different constants, so a field stored in the wrong place can be told from the right
    // one.
    cSaveSlotInfo SaveInfo(u16 n) override {
        record("SaveInfo", n);
        return {1, 2, 3, 4, 5, 6};
    }
    // The answer depends on the argument, 1 giving 5, so a test can tell a result that was written
    // back from the value passed in.
    u16 WaitState(u16 v) override {
        record("WaitState", v);
        return static_cast<u16>(v | 4);
    }
    // Leaves no line in `calls`, so a check of the full list does not depend on how often the time
    // is read.
    u32 Clock() override { return clock; }
    // Has its own answer field, so a test can set it apart from the input queries.
    u16 Rand() override {
        record("Rand");
        return rand_value;
    }
    void ResetForDefault() override { record("ResetForDefault"); }
    void Drain() override { record("Drain"); }
    void Step() override { record("Step"); }
    // Waiting operations are only written down and return at once, so a script with pauses runs
    // through without a clock.
    void Wait(u16 n) override { record("Wait", n); }
    void WaitText() override { record("WaitText"); }
    void FlushText() override { record("FlushText"); }
    // Arguments are recorded in parameter order, which lets a test catch operands passed in the
    // wrong order.
    void Window(u16 n, u16 x, u16 y, u16 w, u16 h, u16 p, u16 q) override { record("Window", n, x, y, w, h, p, q); }
    void WindowSel(u16 n, u16 x, u16 y, u16 w, u16 h, u16 p, u16 q) override { record("WindowSel", n, x, y, w, h, p, q); }
    void Page() override { record("Page"); }
    void WinSel(u16 n) override { record("WinSel", n); }
    void WinReset() override { record("WinReset"); }
    void WindowDef() override { record("WindowDef"); }
    void WindowInit() override { record("WindowInit"); }
    void History(u16 n) override { record("History", n); }
    void TextShow(u16 w, u16 on) override { record("TextShow", w, on); }
    void LogClear() override { record("LogClear"); }
    void HistoryLineClear() override { record("HistoryLineClear"); }
    // Nothing is loaded, so scripts may name slots and pictures that do not exist.
    void VbLoad(u16 slot, u16 pic) override { record("VbLoad", slot, pic); }
    void VbFree(u16 slot) override { record("VbFree", slot); }
    void VbComp(u16 dst, u16 dx, u16 dy, u16 w, u16 h, u16 src, u16 sx, u16 sy) override { record("VbComp", dst, dx, dy, w, h, src, sx, sy); }
    void VbCopy(u16 dst, u16 src, u16 x) override { record("VbCopy", dst, src, x); }
    void VbNegate(u16 slot, u16 x) override { record("VbNegate", slot, x); }
    void VbTone(u16 slot, u16 x, u16 r, u16 g, u16 b, u16 level) override { record("VbTone", slot, x, r, g, b, level); }
    void VbBlur(u16 slot, u16 x, u16 passes) override { record("VbBlur", slot, x, passes); }
    void EffectParam(u16 e, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) override { record("EffectParam", e, p1, p2, p3, p4, p5); }
    void LayerClr(u16 l) override { record("LayerClr", l); }
    void LayerClrAll() override { record("LayerClrAll"); }
    void Layer(u16 l, u16 x, u16 y, u16 w, u16 h, u16 slot, u16 sx, u16 sy) override { record("Layer", l, x, y, w, h, slot, sx, sy); }
    void LayerEffect(u16 l, u16 e, u16 a, u16 b, u16 c) override { record("LayerEffect", l, e, a, b, c); }
    void LayerEffectSave(u16 l, u16 e, u16 a, u16 b, u16 c) override { record("LayerEffectSave", l, e, a, b, c); }
    void LayerZoom(u16 l, u16 cx, u16 cy, u16 zx, u16 zy) override { record("LayerZoom", l, cx, cy, zx, zy); }
    void LayerRot(u16 l, u16 cx, u16 cy, u16 angle) override { record("LayerRot", l, cx, cy, angle); }
    void LayerColor(u16 l, u16 a, u16 r, u16 g, u16 b) override { record("LayerColor", l, a, r, g, b); }
    void SceneEffect(u16 e, u16 a, u16 b, u16 c) override { record("SceneEffect", e, a, b, c); }
    void SceneEffectSave(u16 e, u16 a, u16 b, u16 c) override { record("SceneEffectSave", e, a, b, c); }
    void SceneRot(u16 cx, u16 cy, u16 angle) override { record("SceneRot", cx, cy, angle); }
    void SceneZoom(u16 cx, u16 cy, u16 zx, u16 zy) override { record("SceneZoom", cx, cy, zx, zy); }
    void LayerMove(u16 l, u16 dx, u16 dy) override { record("LayerMove", l, dx, dy); }
    void LayerRot3(u16 rec, u16 cx, u16 cy, u16 rx, u16 ry, u16 rz) override { record("LayerRot3", rec, cx, cy, rx, ry, rz); }
    void LayerFill(u16 l, u16 x, u16 y, u16 w, u16 h, u16 r, u16 g, u16 b, u16 a) override { record("LayerFill", l, x, y, w, h, r, g, b, a); }
    void LayerRect(u16 l, u16 x, u16 y, u16 w, u16 h) override { record("LayerRect", l, x, y, w, h); }
    void LayerCorner(u16 l, u16 corner, u16 a, u16 r, u16 g, u16 b) override { record("LayerCorner", l, corner, a, r, g, b); }
    void Frame() override { record("Frame"); }
    void VoiceVol(u16 slot) override { record("VoiceVol", slot); }
    void Se(u16 n) override { record("Se", n); }
    void SeStop() override { record("SeStop"); }
    void SeLoop(u16 n) override { record("SeLoop", n); }
    void Se2Stop() override { record("Se2Stop"); }
    void Bgm(u16 n) override { record("Bgm", n); }
    void BgmStop(u16 m) override { record("BgmStop", m); }
    void Voice(u16 n) override { record("Voice", n); }
    void VoiceStop() override { record("VoiceStop"); }
    void SeFadeIn(u16 n, u16 ms) override { record("SeFadeIn", n, ms); }
    void SeFadeOut(u16 ms) override { record("SeFadeOut", ms); }
    void BgmFadeIn(u16 n, u16 ms) override { record("BgmFadeIn", n, ms); }
    void BgmFadeOut(u16 ms) override { record("BgmFadeOut", ms); }
    void Movie(u16 n) override { record("Movie", n); }
    u16 HitCode() override {
        record("HitCode");
        return value;
    }
    u16 Click() override {
        record("Click");
        return value;
    }
    u16 Click4() override {
        record("Click4");
        return value;
    }
    void Popup(u16 on) override { record("Popup", on); }
    void HitMap(u16 n) override { record("HitMap", n); }
    void HitMapFree() override { record("HitMapFree"); }
    // Does not block: the answer comes back at once, and the mode shows only in the recorded line.
    u16 KeyWait(u16 mode) override {
        record("KeyWait", mode);
        return value;
    }
    void MenuTitle(u16 which, u16 on) override { record("MenuTitle", which, on); }
    // Only recorded; the host does nothing to stop the interpreter.
    void Quit() override { record("Quit"); }
    void MenuGame(u16 on) override { record("MenuGame", on); }
    void UiRequest(u16 type) override { record("UiRequest", type); }
    u16 ClickState() override {
        record("ClickState");
        return value;
    }
    u16 MouseDown() override {
        record("MouseDown");
        return value;
    }
    u16 MouseUp() override {
        record("MouseUp");
        return value;
    }
    u16 Key() override {
        record("Key");
        return value;
    }
    u16 KeyDown() override {
        record("KeyDown");
        return value;
    }
    u16 KeyUp() override {
        record("KeyUp");
        return value;
    }
    u16 Wheel() override {
        record("Wheel");
        return value;
    }
    void QuickSave(u16 n) override { record("QuickSave", n); }
    // Restores no state, so variables and script position stay as the engine left them.
    void LoadSlot(u16 n) override { record("LoadSlot", n); }
    void ScanSlots() override { record("ScanSlots"); }
    u16 SlotMax() override {
        record("SlotMax");
        return value;
    }
    void AutoSkip() override { record("AutoSkip"); }
    // Gives the same answer for every k, so only the recorded argument shows which field was asked
    // for.
    u16 LocalTimeField(u16 k) override {
        record("LocalTimeField", k);
        return value;
    }
    // Writes no variables; a test that needs them changed must do it itself.
    void CopySettingsToVariables() override { record("CopySettingsToVariables"); }

};

// The host and the boxes are new for each test because gtest builds a fixture object per test,
// while the maps are static and rely on SetUp. A derived fixture with its own SetUp or TearDown
// has to call these.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles `source` as script file n.
    void AddFile(u16 n, const std::string& source);
    // Stores the bytes unassembled, replacing any earlier file n, so malformed scripts can be
    // tried. No labels are noted, and an empty vector makes the reader report 0 bytes.
    void AddBytes(u16 n, std::vector<u8> bytes) { files()[n] = std::move(bytes); }
    // Prepares the engine and enters file 0.
    void Boot() { ASSERT_TRUE(script_load_default()); }
    // Runs n commands; stops early when interpretation halts.
    void Run(int n = 1);
    // The offset of code label `name` in file n (assembled by AddFile).
    u16 Label(u16 n, const std::string& name) { return labels()[{n, name}]; }

public:
    // Public because the reader, a free function outside the class, needs this map and the read
    // counts.
    static std::map<u16, std::vector<u8>>& files();
    static std::map<u16, int>& reads();  // reader calls per file
    // Keyed by file as well as name, so two files can use the same label. Label looks up with
    // operator[], so an unknown name yields 0 rather than an error.
    static std::map<std::pair<u16, std::string>, u16>& labels();

protected:
    std::vector<std::string> boxes;
    RecordingHost host;
};

}  // namespace trk_test
