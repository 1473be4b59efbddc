/*
 * Fills the renderer's effect slots: register_effects builds one object per number and hands it to
 * SetEffect, while g_registered_effects lists the same numbers in the same order. The two are
 * written out separately, so a change to one has to be repeated in the other, along with the
 * count.
 */
#include "graphics/effects/effect_table.h"

#include <new>

#include "graphics/effects/copies.h"
#include "graphics/effects/masks.h"
#include "graphics/effects/rain.h"
#include "graphics/effects/warps.h"
#include "graphics/sprite_renderer.h"

const i32 g_registered_effects[REGISTERED_EFFECT_COUNT] = {0,  1, 2, 7, 22, 24, 23, 25, 12, 15, 16, 3,  9,
                                                           5, 26, 6, 27, 4, 8,  11, 21, 28, 29, 17, 30, 52};

namespace {

template <class T>
void add(cSpriteRenderer* r, i32 number) {
    // A failed nothrow new gives null: that number is skipped and registration goes on.
    if (cEffect* e = new (std::nothrow) T) r->SetEffect(number, e);
}

}  // namespace

void register_effects(cSpriteRenderer* r) {
    if (r == nullptr) return;
    add<cEffectPlain>(r, 0);
    add<cEffectFill>(r, 1);
    add<cEffectMosaic>(r, 2);
    add<cEffectStretch>(r, 7);
    add<cEffectWaveY>(r, 22);
    add<cEffectWaveX>(r, 24);
    add<cEffectWave>(r, 23);
    add<cEffectRipple>(r, 25);
    // Each number gets an object of its own; the iris takes its centre from p[2], not from its
    // number.
    add<cEffectIris>(r, 12);
    add<cEffectIris>(r, 15);
    add<cEffectIris>(r, 16);
    add<cEffectZoomEcho>(r, 3);
    add<cEffectGrid>(r, 9);
    add<cEffectTrail>(r, 5);
    add<cEffectBlurX>(r, 26);
    add<cEffectEdgeFade>(r, 6);
    add<cEffectZoomEcho2>(r, 27);
    add<cEffectZoomEcho2>(r, 4);
    add<cEffectGlow>(r, 8);
    add<cEffectTwirl>(r, 11);
    add<cEffectAlphaRamp>(r, 21);
    add<cEffectBlindV>(r, 28);
    add<cEffectBlindH>(r, 29);
    add<cEffectSwirl>(r, 17);
    add<cEffectNoise>(r, 30);
    add<cEffectRain>(r, 52);
}
