#pragma once
// The script's picture and layer commands acting on the visual bank and the sprite records.
#include "script/services.h"

class cSceneCommands : public cScriptScene {
public:
    void VbLoad(u16 slot, u16 pic) override;
    void VbFree(u16 slot) override;
    void VbComp(u16 dst, u16 dx, u16 dy, u16 w, u16 h, u16 src, u16 sx, u16 sy) override;
    void VbCopy(u16 dst, u16 src, u16 x) override;
    void VbNegate(u16 slot, u16 x) override;
    void VbTone(u16 slot, u16 x, u16 r, u16 g, u16 b, u16 level) override;
    void VbBlur(u16 slot, u16 x, u16 passes) override;
    void EffectParam(u16 e, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) override;
    void LayerClr(u16 l) override;
    void LayerClrAll() override;
    void Layer(u16 l, u16 x, u16 y, u16 w, u16 h, u16 slot, u16 sx, u16 sy) override;
    void LayerEffect(u16 l, u16 e, u16 a, u16 b, u16 c) override;
    void LayerEffectSave(u16 l, u16 e, u16 a, u16 b, u16 c) override;
    void LayerZoom(u16 l, u16 cx, u16 cy, u16 zx, u16 zy) override;
    void LayerRot(u16 l, u16 cx, u16 cy, u16 angle) override;
    void LayerColor(u16 l, u16 a, u16 r, u16 g, u16 b) override;
    void SceneEffect(u16 e, u16 a, u16 b, u16 c) override;
    void SceneEffectSave(u16 e, u16 a, u16 b, u16 c) override;
    void SceneRot(u16 cx, u16 cy, u16 angle) override;
    void SceneZoom(u16 cx, u16 cy, u16 zx, u16 zy) override;
    void LayerMove(u16 l, u16 dx, u16 dy) override;
    void LayerRot3(u16 record, u16 cx, u16 cy, u16 rx, u16 ry, u16 rz) override;
    void LayerFill(u16 l, u16 x, u16 y, u16 w, u16 h, u16 r, u16 g, u16 b, u16 a) override;
    void LayerRect(u16 l, u16 x, u16 y, u16 w, u16 h) override;
    void LayerCorner(u16 l, u16 corner, u16 a, u16 r, u16 g, u16 b) override;
    void Frame() override;
};

// The picture command's load: picture `pic` into bank slot `slot` with drawing paused.
void vbank_load(u16 slot, u16 pic);
// The frame command: one step of the text engine, then the working layers go on screen.
void script_frame();
// Installs the commands as the VM's scene interface (g_script_scene).
void script_scene_install();
