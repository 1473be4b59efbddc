/*
 * Keeps the handler names in one list macro and expands it into prototypes of one shared
 * signature, so adding a name to the list declares its handler, which then needs a definition of
 * that form wherever it is used.
 */
#pragma once
// The command handlers of the command table, one per defined opcode. Each receives its
// parameters already fetched (see opcodes.h) and performs one operation.
#include "script/opcodes.h"

// The user of the list passes a macro as X, and it is applied to each name in turn. Some names,
// such as for, and, or, xor and not, are reserved words in C++, so X must paste them into a longer
// identifier and cannot use them bare.
#define TRK_SCRIPT_COMMANDS(X)                                                                     \
    X(jump) X(jumpf) X(call) X(callf) X(ret) X(jz) X(jb) X(jnz) X(jnb) X(jeq) X(jne) X(jge) X(jgt)  \
    X(jle) X(jlt) X(fset) X(fclr) X(fand) X(for) X(fxor) X(ftest) X(fnot) X(jfset) X(jfclr) X(mov) \
    X(add) X(sub) X(mul) X(mul16) X(div) X(idiv) X(mod) X(cmp) X(and) X(or) X(xor) X(test) X(not)  \
    X(wait) X(waittext) X(flushtext) X(vbload) X(vbfree) X(vbcomp) X(window) X(windowsel) X(page)  \
    X(winsel) X(winreset) X(message) X(mousepos) X(hitcode) X(click) X(click4) X(popup) X(hitmap)  \
    X(hitmapfree) X(vbcopy) X(keywait) X(random) X(voicevol) X(nop) X(title) X(autoskip)           \
    X(comment) X(clearstack) X(inc) X(dec) X(sin) X(cos) X(windowdef) X(windowinit) X(setv78)      \
    X(waitstate) X(history) X(textshow) X(timer) X(jmptbl) X(calltbl) X(se) X(sestop) X(seloop)    \
    X(se2stop) X(bgm) X(bgmstop) X(voice) X(voicestop) X(sefadein) X(sefadeout) X(bgmfadein)       \
    X(bgmfadeout) X(effectparam) X(menutitle) X(logclear) X(quicksave) X(msgid) X(layerclr)        \
    X(layerclrall) X(layer) X(layereffect) X(layereffectsave) X(layerzoom) X(layerrot)             \
    X(layercolor) X(sceneeffect) X(sceneeffectsave) X(scenerot) X(scenezoom) X(layermove)          \
    X(layerrot3) X(readrate) X(layerfill) X(layerrect) X(layercorner) X(frame) X(quit)             \
    X(menugame) X(loadslot) X(scanslots) X(saveinfo) X(slotmax) X(gfset) X(gfclr) X(jgfset)        \
    X(jgfclr) X(vbnegate) X(vbtone) X(vbblur) X(date) X(uirequest) X(clickstate) X(mousedown)      \
    X(mouseup) X(key) X(keydown) X(keyup) X(wheel) X(ramp) X(rampget) X(resume) X(movie)

// Pasting builds the identifier: X(jump) yields the prototype of cmd_jump with its semicolon, so
// the expansion below needs none.
#define TRK_DECLARE_COMMAND(name) void cmd_##name(const cCmdArgs& args);
TRK_SCRIPT_COMMANDS(TRK_DECLARE_COMMAND)
#undef TRK_DECLARE_COMMAND
