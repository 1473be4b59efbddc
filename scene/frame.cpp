/*
 * Turns one copy of the sprite record table into the picture on the device. Either begin function
 * fills g_render_snapshot and sets the device states; the back, text and front passes then draw
 * from that copy, so records changed meanwhile cannot mix two states in one frame. Picture records
 * go through the sprite renderer, coloured ones through the draw batch, glyphs through the text
 * batch. The text pass also writes back: it raises glyph alpha in the live table.
 * frame_begin_if_changed compares everything a frame depends on with the last frame it began and
 * skips equal ones; when a begin returns false, no pass and no frame_end may follow.
 */
#include "scene/frame.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/config_table.h"
#include "core/draw_handshake.h"
#include "core/env_config.h"
#include "graphics/d3d_device.h"
#include "graphics/sprite_batch.h"
#include "graphics/sprite_renderer.h"
#include "graphics/texture.h"
#include "graphics/visual_bank.h"
#include "scene/graphics_setup.h"
#include "scene/text_sprites.h"
#include "scene/thumbnail.h"

namespace {

using namespace pf::gfx;

// Null means no overlay. Readers load the pointer whole, so it can be swapped while frames are
// being drawn.
std::atomic<FrameOverlay> g_overlay{nullptr};

// The render thread's copy of the table for the frame in progress.
cSpriteSnapshot g_render_snapshot;

constexpr i32 kGlyphTextures = 8;

// Walks downwards with both ends included, so a lower record number is drawn later and covers a
// higher one. Any non-zero active byte counts here, while the text pass asks for exactly 1.
void draw_records(const cSpriteSnapshot& snap, i32 first, i32 last) {
    for (i32 i = first; i >= last; --i)
        if (snap.records[i].active != 0) draw_picture_record(snap.records[i]);
}

// Draws what the batch holds with glyph texture `index` bound, then empties it.
void flush_text(cSpriteBatch& batch, i32 index) {
    // The range is tested before the cast, since a negative index would become a huge unsigned
    // one.
    cTexture* texture = index >= 0 && index < kGlyphTextures ? glyph_texture(static_cast<u32>(index)) : nullptr;
    // Glyphs of a texture the bank does not have are not drawn (no white boxes).
    if (texture != nullptr && texture->GetTexture() != nullptr && batch.GetQuadCount() > 0) {
        texture->Active();
        batch.Draw();
        texture->Unactive();
    }
    // Runs even when nothing was drawn; otherwise glyphs of a missing texture would stay in the
    // batch and be drawn with the next texture.
    batch.Reset();
}

// A quad into the batch; a full batch is drawn first instead of dropping the quad.
void add_glyph_quad(cSpriteBatch& batch, i32 texture, float x, float y, const cSpriteRecord& r) {
    // Source and target sizes are the same, so glyphs are drawn unscaled. The text batch is
    // created for 256 quads and a shadowed glyph takes two, so 128 such glyphs of one texture fill
    // it and the next one triggers the flush.
    if (batch.AddQuad(x, y, r.width, r.height, r.src_x, r.src_y, r.width, r.height, 0.0f)) return;
    flush_text(batch, texture);
    batch.AddQuad(x, y, r.width, r.height, r.src_x, r.src_y, r.width, r.height, 0.0f);
}

void set_batch_colour(cSpriteBatch& batch, cTextColour c, u32 alpha) { batch.SetColor(4, c.r, c.g, c.b, alpha); }

}  // namespace

void set_frame_overlay(FrameOverlay overlay) { g_overlay.store(overlay); }

// Both begin functions and draw_frame set these again for each frame, so a state changed by other
// drawing or lost with the device does not carry over.
void set_frame_render_states() {
    IDirect3DDevice8* d = g_d3d_device;
    if (d == nullptr) return;
    d->SetRenderState(D3DRS_LIGHTING, pf::FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, pf::FALSE);
    // Without a depth test the order of drawing alone decides what covers what, which is why the
    // passes and the record walks have a fixed order.
    d->SetRenderState(D3DRS_ZENABLE, pf::FALSE);
    d->SetRenderState(D3DRS_COLORVERTEX, pf::TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, pf::TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 128);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texture alpha is multiplied by the corner alpha, so lowering a record's corner alpha fades
    // the whole picture, its transparent parts staying transparent.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
}

void draw_colour_rect(i32 x, i32 y, i32 w, i32 h, const u16 colours[16]) {
    cSpriteBatch* batch = g_draw_sprite_batch;
    if (batch == nullptr) return;
    batch->Reset();
    // The batch numbers its bottom corners the other way round from the records; the bottom
    // colours therefore swap, as they always have.
    for (i32 k = 0; k < 4; ++k) batch->SetColor(k, colours[k], colours[4 + k], colours[8 + k], colours[12 + k]);
    // The source rectangle is all zero because the quad has no texture; the four corner colours
    // alone make the picture.
    batch->AddQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), 0, 0,
                   0, 0, 0.0f);
    batch->Draw();
}

// The renderer keeps its settings between draws, so centre, rotation, scale, effect and corners
// are all set again for each record; leaving one out would let the previous record's value
// through.
void draw_picture_record(const cSpriteRecord& r) {
    cSpriteRenderer* renderer = g_sprite_renderer;
    if (renderer == nullptr) return;
    renderer->SetCenter(r.centre_x, r.centre_y);
    renderer->SetRotation(r.rot_x, r.rot_y, r.rot_z);
    renderer->SetScale(r.scale_x, r.scale_y);
    const i32 params[DRAW_BLOCK_PARAMS] = {r.params[0], r.params[1], r.params[2]};
    renderer->SetDrawBlock(r.effect, params);
    for (i32 k = 0; k < 4; ++k)
        renderer->SetCornerColor(k, r.corner[k].a, r.corner[k].r, r.corner[k].g, r.corner[k].b);
    if (r.slot >= 0) {
        cVisual* visual = g_visual_bank ? g_visual_bank->GetVisual(r.slot) : nullptr;
        renderer->Draw(visual, r.x, r.y, r.width, r.height, r.src_x, r.src_y);
        return;
    }
    // Grouped by channel, as draw_colour_rect expects: corner 2, for example, has its red in [2],
    // green in [6], blue in [10] and alpha in [14].
    u16 colours[16];
    for (i32 k = 0; k < 4; ++k) {
        // Record channels count 128 as full, while the batch takes 0..255: 64 becomes 128, and 128
        // doubles to 256 and is clamped to 255.
        colours[k] = static_cast<u16>(double_clamp255(r.corner[k].r));
        colours[4 + k] = static_cast<u16>(double_clamp255(r.corner[k].g));
        colours[8 + k] = static_cast<u16>(double_clamp255(r.corner[k].b));
        colours[12 + k] = static_cast<u16>(double_clamp255(r.corner[k].a));
    }
    draw_colour_rect(r.x, r.y, r.width, r.height, colours);
}

namespace {

cVisual* slot_visual(i32 slot) { return g_visual_bank && slot >= 0 ? g_visual_bank->GetVisual(slot) : nullptr; }

void set_corners(cSpriteRenderer& renderer, const cCornerColour corners[4]) {
    for (i32 k = 0; k < 4; ++k) renderer.SetCornerColor(k, corners[k].a, corners[k].r, corners[k].g, corners[k].b);
}

// Maps 128 to 255 and 64 to 127. Zero is handled apart because the formula would give -1.
i32 tint_channel(i32 v) { return v == 0 ? 0 : v * 2 - 1; }

// A block of four red, four green, four blue and four alpha values from the corners.
void corner_block(const cCornerColour corners[4], bool doubled, u16 out[16]) {
    for (i32 k = 0; k < 4; ++k) {
        const cCornerColour& c = corners[k];
        out[k] = static_cast<u16>(doubled ? double_clamp255(c.r) : c.r);
        out[4 + k] = static_cast<u16>(doubled ? double_clamp255(c.g) : c.g);
        out[8 + k] = static_cast<u16>(doubled ? double_clamp255(c.b) : c.b);
        out[12 + k] = static_cast<u16>(doubled ? double_clamp255(c.a) : c.a);
    }
}

}  // namespace

// Clears the effect and the rotation an earlier record may have left in the renderer. The size
// comes from w and h through DrawScaled, so no scale is set here.
void draw_slot_tinted(i32 slot, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 src_w, i32 src_h,
                      const cCornerColour& colour) {
    cSpriteRenderer* renderer = g_sprite_renderer;
    if (renderer == nullptr) return;
    renderer->SetDrawBlock(0, nullptr);
    renderer->SetRotation(0, 0, 0);
    for (i32 k = 0; k < 4; ++k)
        renderer->SetCornerColor(k, tint_channel(colour.a), tint_channel(colour.r), tint_channel(colour.g),
                                 tint_channel(colour.b));
    renderer->DrawScaled(slot_visual(slot), x, y, w, h, src_x, src_y, src_w, src_h);
}

void draw_slot_ex(i32 slot, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 centre_x, i32 centre_y,
                  i32 rot_z, i32 scale_x, i32 scale_y, const cCornerColour corners[4]) {
    cSpriteRenderer* renderer = g_sprite_renderer;
    if (renderer == nullptr) return;
    renderer->SetDrawBlock(0, nullptr);
    renderer->SetCenter(centre_x, centre_y);
    renderer->SetRotation(0, 0, rot_z);
    renderer->SetScale(scale_x, scale_y);
    set_corners(*renderer, corners);
    renderer->Draw(slot_visual(slot), x, y, w, h, src_x, src_y);
}

// The record's own corner colours and its effect are ignored: the caller's corners replace the
// first, and draw block 0 replaces the second.
void draw_sprite_record(const cSpriteRecord& r, const cCornerColour corners[4]) {
    cSpriteRenderer* renderer = g_sprite_renderer;
    if (renderer == nullptr) return;
    renderer->SetDrawBlock(0, nullptr);
    renderer->SetCenter(r.centre_x, r.centre_y);
    renderer->SetRotation(r.rot_x, r.rot_y, r.rot_z);
    renderer->SetScale(r.scale_x, r.scale_y);
    set_corners(*renderer, corners);
    renderer->Draw(slot_visual(r.slot), r.x, r.y, r.width, r.height, r.src_x, r.src_y);
}

// A corner alpha of 128 stays 128 here and gives a half transparent rectangle, where
// draw_picture_record would double the same value to an opaque 255.
void draw_colour_record(const cSpriteRecord& r) {
    u16 colours[16];
    corner_block(r.corner, false, colours);
    draw_colour_rect(r.x, r.y, r.width, r.height, colours);
}

void draw_colour_quad(i32 x, i32 y, i32 w, i32 h, float angle, const cCornerColour corners[4]) {
    cSpriteBatch* batch = g_draw_sprite_batch;
    if (batch == nullptr) return;
    u16 colours[16];
    corner_block(corners, true, colours);
    // Drawing does not empty the batch here, so each user of the shared draw batch resets it
    // before adding its own quad.
    batch->Reset();
    for (i32 k = 0; k < 4; ++k) batch->SetColor(k, colours[k], colours[4 + k], colours[8 + k], colours[12 + k]);
    batch->AddQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), 0, 0,
                   0, 0, angle);
    batch->Draw();
}

void draw_back_sprites(const cSpriteSnapshot& snap) {
    // Record 378, the displayed copy of script layer 63, is never drawn.
    draw_records(snap, SPRITE_SHOWN_LAST, SPRITE_SHOWN_FIRST + 1);
}

// Consecutive glyphs with the same texture are gathered in the batch and drawn together; a change
// of texture forces a draw. Drawing comes first and the fade step after it, so a glyph that starts
// at alpha 0 is invisible in its first frame.
void draw_text_sprites(cSpriteSnapshot& snap) {
    cSpriteBatch* batch = g_text_sprite_batch;
    if (batch == nullptr) return;
    const bool shadow = g_env_config.GetTextShadowOn() != 0;
    batch->Reset();
    i32 current = 0;
    for (i32 rec = SPRITE_TEXT_FIRST; rec <= SPRITE_TEXT_WALK_LAST; ++rec) {
        cSpriteRecord& r = snap.records[rec];
        if (r.active != 1) continue;
        // The texture index is the units digit of the slot plus twice its tens digit: slot 12
        // gives 2 + 1 * 2 = 4, slot 21 gives 1 + 2 * 2 = 5.
        const i32 n = r.slot % 10 + r.slot / 10 * 2;
        if (n != current) {
            // The glyphs gathered so far belong to the old texture and must be drawn before the
            // index changes.
            flush_text(*batch, current);
            current = n;
        }
        const cTextColourIndex& ci = g_text_colour_index[rec - SPRITE_TEXT_FIRST];
        const u32 alpha = static_cast<u32>(std::clamp<i32>(r.corner[0].a, 0, 255));
        // The shadow goes in first, one pixel right and down, so the glyph covers it. Both use the
        // same alpha and fade together.
        if (shadow) {
            set_batch_colour(*batch, text_palette_colour(ci.shadow, true), alpha);
            add_glyph_quad(*batch, current, static_cast<float>(r.x + 1), static_cast<float>(r.y + 1), r);
        }
        set_batch_colour(*batch, text_palette_colour(ci.text, false), alpha);
        add_glyph_quad(*batch, current, r.x, r.y, r);
    }
    // The glyphs of the last texture are still waiting in the batch, as the loop draws only on a
    // change or when the batch is full.
    flush_text(*batch, current);

    // Each drawn glyph fades in by 32 a frame, in the table as in this copy.
    cSpriteTableLock lock;
    for (i32 rec = SPRITE_TEXT_FIRST; rec <= SPRITE_TEXT_WALK_LAST; ++rec) {
        if (snap.records[rec].active != 1) continue;
        // The table is raised so that the next snapshot carries the new alpha. Its active byte is
        // tested again because the script may have cleared or reused the record since the copy was
        // taken.
        for (cSpriteRecord* r : {&snap.records[rec], &g_sprite_records[rec]}) {
            i16& alpha = r->corner[0].a;
            // From 0 the alpha runs 32, 64 and so on to 224, then 256 is cut to 255: eight steps.
            // The sum is an int, so it is limited before it goes back into 16 bits.
            if (r->active == 1 && alpha < 255) alpha = static_cast<i16>(std::min(255, alpha + 32));
        }
    }
}

void draw_front_sprites(const cSpriteSnapshot& snap) {
    if (g_sprite_renderer != nullptr) {
        const cEnvTexturePos pos = g_env_config.GetTexturePos();
        g_sprite_renderer->SetTexelOffset(pos.x, pos.y);
    }
    // Record 0 is drawn last and so lies on top of all other sprites.
    draw_records(snap, SPRITE_FRONT_LAST, 0);
}

namespace {

void draw_overlay() {
    // One load serves both the test and the call, so an overlay removed in between cannot turn
    // into a call through null.
    FrameOverlay overlay = g_overlay.load();
    if (overlay != nullptr && g_config_table[cfg::TRK_FRON].value.load() != 0) overlay();
}

}  // namespace

bool frame_overlay_animates() {
    return g_overlay.load() != nullptr && g_config_table[cfg::TRK_FRON].value.load() != 0;
}

void draw_frame(cSpriteSnapshot& snap, bool text_pass) {
    set_frame_render_states();
    draw_back_sprites(snap);
    if (text_pass) draw_text_sprites(snap);
    draw_front_sprites(snap);
    // The capture comes before the overlay so that the benchmark figures stay out of the
    // thumbnail.
    make_thumbnail();
    draw_overlay();
}

namespace {

// What a frame is drawn from, besides the pictures (whose edits count in render_change_count).
struct cFrameInputs {
    cSpriteRecord front_and_text[SPRITE_TEXT_WALK_LAST + 1];
    // One entry fewer than the full range, because the first shown record is never drawn and its
    // changes need no new frame.
    cSpriteRecord shown[SPRITE_SHOWN_LAST - SPRITE_SHOWN_FIRST];
    cTextColourIndex colour_index[TEXT_COLOUR_INDEX_COUNT];
    cTextColour palette[TEXT_PALETTE_SIZE];
    cEnvTexturePos texture_pos;
    u32 changes;
    u8 shadow;
    u8 overlay;  // the overlay was drawn: switching it off changes the picture once more
};

// The inputs of the frame drawn last (render thread only).
cFrameInputs g_drawn;
// The inputs of the pass in progress; they are copied to g_drawn only once BeginFrame has
// succeeded.
cFrameInputs g_now;
// False before the first frame and after a failed BeginFrame, which forces the next pass to draw
// whatever the comparison would say.
bool g_drawn_valid = false;

void read_inputs(cFrameInputs& in, const cSpriteSnapshot& snap, u32 changes) {
    // The structs are compared with memcmp, so padding bytes must match too; without the clearing,
    // stale padding could make equal inputs look different.
    std::memset(&in, 0, sizeof in);
    std::memcpy(in.front_and_text, snap.records, sizeof in.front_and_text);
    std::memcpy(in.shown, &snap.records[SPRITE_SHOWN_FIRST + 1], sizeof in.shown);
    {
        cSpriteTableLock lock;
        std::memcpy(in.colour_index, g_text_colour_index, sizeof in.colour_index);
    }
    for (i32 i = 0; i < TEXT_PALETTE_SIZE; ++i) in.palette[i] = text_palette_colour(static_cast<u16>(i), false);
    in.texture_pos = g_env_config.GetTexturePos();
    in.shadow = g_env_config.GetTextShadowOn() != 0 ? 1 : 0;
    in.overlay = frame_overlay_animates() ? 1 : 0;
    in.changes = changes;
}

// The overlay and the thumbnail capture change the picture by themselves.
bool frame_animates() {
    // make_thumbnail runs only inside a drawn frame, so a waiting request must force one even on a
    // still screen.
    return g_thumbnail_request.load() != 0 || frame_overlay_animates();
}

}  // namespace

bool frame_begin_if_changed() {
    if (g_d3d_manager == nullptr) return false;
    // The count is read before the records: a change made meanwhile shows in the next frame.
    const u32 changes = render_change_count();
    snapshot_sprites(&g_render_snapshot);
    read_inputs(g_now, g_render_snapshot, changes);
    if (g_drawn_valid && !frame_animates() && std::memcmp(&g_now, &g_drawn, sizeof g_now) == 0) return false;
    if (!g_d3d_manager->BeginFrame()) {
        // The inputs were not shown, so the next pass has to try again even if they are still the
        // same.
        g_drawn_valid = false;
        return false;
    }
    // This copy holds the alphas from before the fade step. After a glyph is drawn at 224 the
    // table says 255, the next pass differs and draws it at 255, and only then do the inputs match
    // and drawing rest.
    std::memcpy(&g_drawn, &g_now, sizeof g_drawn);
    g_drawn_valid = true;
    set_frame_render_states();
    return true;
}

// Draws without comparing and leaves g_drawn alone. The snapshot is taken after BeginFrame, so a
// failed begin costs no copy.
bool frame_begin() {
    if (g_d3d_manager == nullptr || !g_d3d_manager->BeginFrame()) return false;
    snapshot_sprites(&g_render_snapshot);
    set_frame_render_states();
    return true;
}

void frame_back_pass() { draw_back_sprites(g_render_snapshot); }
void frame_text_pass() { draw_text_sprites(g_render_snapshot); }

// Keeps the order of draw_frame: front pictures, capture, overlay.
void frame_front_pass() {
    draw_front_sprites(g_render_snapshot);
    make_thumbnail();
    draw_overlay();
}

void frame_end() {
    if (g_d3d_manager != nullptr) g_d3d_manager->EndFrame();
    // An effect that moves by itself (a wave's phase, falling rain) makes the next frame differ
    // although no record changed.
    if (g_sprite_renderer != nullptr && g_sprite_renderer->TakeAnimated()) mark_frame_stale();
}
