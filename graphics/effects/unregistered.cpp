/*
 * Implements effects that mostly carry state from frame to frame. Advance works out the next
 * colour, phase, level or source block, and ModifyVertices or Draw then reads it. The exceptions
 * are the glass triangle, which refills its mesh and turns its angle inside Draw, and the bend,
 * which depends on the block alone. The fade and the rainbow take their colours from the
 * millisecond clock, while the waves and the pulse step once a call. The glass and tile effects
 * own a buffer or batch that is null after a failed creation, and then draw nothing.
 */
#include "graphics/effects/unregistered.h"

#include <algorithm>
#include <cmath>

#include "core/message_boxes.h"
#include "graphics/camera3d.h"
#include "graphics/math.h"
#include "graphics/mesh_draw.h"
#include "graphics/scene3d.h"
#include "graphics/sprite_batch.h"
#include "graphics/sprite_renderer.h"
#include "graphics/texture.h"
#include "graphics/vbuffer.h"
#include "platform/os/clock.h"

namespace {

// The first texture of the renderer's current visual, bound for the call; nothing without one.
template <class Fn>
void with_first_tile(cSpriteRenderer* renderer, Fn draw) {
    cVisual* visual = renderer != nullptr ? renderer->GetCurrentVisual() : nullptr;
    cTexture* tile = visual != nullptr ? mesh_visual_tile(visual, 0) : nullptr;
    if (tile != nullptr) tile->Active();
    // Runs with or without a tile, so a missing picture does not suppress the geometry.
    draw();
    if (tile != nullptr) tile->Unactive();
}

// Red, green and blue of each colour; the modulo in cEffectRainbow::Advance keeps both indices
// within the seven rows.
constexpr i32 kRainbow[7][3] = {{255, 255, 255}, {255, 255, 0}, {255, 0, 0}, {0, 255, 255},
                                {0, 0, 255},     {255, 0, 255}, {0, 255, 0}};

}  // namespace

void cEffectColorFade::SetParam(const i32 p[5]) {
    // A new call restarts from white, even in the middle of a fade. The clamp matters later:
    // Advance converts 255 minus the target to unsigned, which must not be negative.
    for (int c = 0; c < 3; ++c) {
        m_current[c] = 255;
        m_target[c] = std::clamp(p[c], 0, 255);
    }
    m_duration = static_cast<u32>(std::max(p[3], 0));
    m_start = pf::timeGetTime();
}

void cEffectColorFade::Advance(cDrawBlock*) {
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
    const u32 elapsed = pf::timeGetTime() - m_start;
    // A fade whose red needs no change is taken as done; a duration of 0 ends at once.
    if (m_current[0] == m_target[0] || elapsed >= m_duration) {
        // Copying the exact target is what makes Animates turn false.
        std::copy(m_target, m_target + 3, m_current);
        return;
    }
    // A target of 55 at 250 of 1000 ms gives 255 - 200 * 250 / 1000 = 205. The product is formed
    // in 64 bits because a long elapsed time would overflow 32, and m_duration cannot be 0 here,
    // as the test above has then already returned.
    for (int c = 0; c < 3; ++c)
        m_current[c] = 255 - static_cast<i32>(static_cast<u64>(255 - m_target[c]) * elapsed / m_duration);
}

void cEffectColorFade::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    // The channels are final 0..255 values: they are not doubled again, nor is the stored alpha.
    for (i32 k = 0; k < 4; ++k)
        r->SetCornerColorFinal(k, r->GetCorner(k).a, m_current[0], m_current[1], m_current[2]);
    effect_plain_draw(r, x, y, w, h, src_x, src_y);
}

bool cEffectColorFade::Animates(const cDrawBlock*) const { return !std::equal(m_current, m_current + 3, m_target); }

void cEffectRainbow::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr || block->cell_h == 0) return;
    const float bottom = static_cast<float>(block->h);
    for (u32 k = 0; k < count; ++k) {
        const float y = v[k].y;
        // Vertices exactly at 0 or at the block's height are held, so those edges stay straight.
        if (y == 0.0f || y == bottom) continue;
        // Each cell adds 16 degrees: two cells down at phase 58 the angle is 90, which gives the
        // full shift of 8 pixels.
        const float angle = y / static_cast<float>(block->cell_h) * 16.0f + static_cast<float>(m_phase);
        v[k].y = static_cast<float>(y + 8.0 * std::sin(angle * kEffectDegToRad));
    }
}

void cEffectRainbow::Advance(cDrawBlock*) {
    const u32 now = pf::timeGetTime();
    // The first call sets the time base; otherwise the colour would step on at once.
    if (!m_started) {
        m_started = true;
        m_last_step = now;
    }
    // A longer gap still moves on by one colour, and the blend restarts from now. At exactly 1000
    // ms t is 1, so the second colour is reached before the indices change.
    if (now - m_last_step > 1000) {
        m_last_step = now;
        m_index_a = (m_index_a + 1) % 7;
        m_index_b = (m_index_b + 1) % 7;
    }
    const double t = 0.001 * (now - m_last_step);
    for (int c = 0; c < 3; ++c) {
        const i32 a = kRainbow[m_index_a][c], b = kRainbow[m_index_b][c];
        // Halfway from 255 to 0 this is 255 + trunc(-127.5) = 128.
        m_current[c] = a + effect_trunc((b - a) * t);
    }
    if (++m_phase >= 360) m_phase = 0;
}

void cEffectRainbow::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    effect_all_corners(r, 255, m_current[0], m_current[1], m_current[2]);
    effect_plain_draw(r, x, y, w, h, src_x, src_y);
}

cEffectGlass::cEffectGlass() : m_buffer(std::make_unique<cVBuffer>()) {
    if (!m_buffer->Create(MESH_VERTEX_COUNT, MESH_INDEX_COUNT, kFvfModel, 1)) {
        // Released before the message, so later calls find null and return.
        m_buffer.reset();
        error_box("cEffectGlass::cEffectGlass : メモリが足りません。");
    }
}

cEffectGlass::~cEffectGlass() = default;

void cEffectGlass::ModifyVertices(cDrawBlock*, cVBuffer*) {
    if (!m_buffer || m_buffer->GetVerticesModel() == nullptr) return;
    cVertexModel* v = m_buffer->GetVerticesModel();
    const float points[9] = {0, -100, 0, 100, 100, 0, -100, 100, 0};
    // The triangle is flat, so one normal serves all three corners.
    float normal[3], d;
    plane_from_points(points, normal, &d);
    for (int k = 0; k < 3; ++k) {
        // Clears the fields that are not set below.
        v[k] = cVertexModel{};
        v[k].x = points[k * 3], v[k].y = points[k * 3 + 1], v[k].z = points[k * 3 + 2];
        v[k].nx = normal[0], v[k].ny = normal[1], v[k].nz = normal[2];
        v[k].diffuse = 0x00FF0000u;
    }
    u16* idx = m_buffer->GetIndices();
    idx[0] = 0, idx[1] = 1, idx[2] = 2;
    // One index: the triangle list that follows draws no triangle.
    m_buffer->SetVertexCount(3);
    m_buffer->SetIndexCount(1);
    // Apply runs only if both uploads succeed.
    if (m_buffer->SetVertices(v, 0) && m_buffer->SetIndices(idx, 0)) m_buffer->Apply();
}

void cEffectGlass::Draw(cSpriteRenderer* renderer, i32, i32, i32, i32, i32, i32) {
    if (!m_buffer) return;
    // Nothing else fills the buffer before it is drawn.
    ModifyVertices(nullptr, nullptr);
    if (!m_buffer) return;
    // Light, projection, view and world transform are all set up before the triangle is drawn with
    // them.
    cLight3D light;
    light.SetDirectional(0.0f, 0.0f, -1.0f);
    light.Apply(0);
    light.Enable(0, true);
    cCamera3D camera;
    camera.SetProjection(0.0f, 500.0f, 3.333f, 3.333f);
    // The eye looks along z at the origin; with up at negative y, larger y lies lower, as on the
    // screen.
    const float eye[3] = {0, 0, 500}, at[3] = {0, 0, 0}, up[3] = {0, -1, 0};
    camera.SetView(eye, at, up);
    camera.Translate(0, 0, 0);
    camera.RotateX(m_angle);
    camera.ApplyWorld();
    // Moved on after use, so the first draw shows angle 0 and the speed follows the number of
    // draws, not the clock.
    m_angle += 1.0f;
    with_first_tile(renderer, [&] {
        if (m_buffer) m_buffer->DrawTriangles();
    });
}

void cEffectJitter::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr || block->cell_h == 0) return;
    for (u32 k = 0; k < count; ++k) {
        const float x = v[k].x;
        // Vertices on the left and right screen edges are held.
        if (x == 0.0f || x == 640.0f) continue;
        // The angle comes from y, so vertices of one row shift sideways together.
        const float angle = v[k].y / static_cast<float>(block->cell_h) * m_frequency + m_phase;
        v[k].x = static_cast<float>(x + m_amplitude * std::sin(angle * kEffectDegToRad));
    }
}

void cEffectJitter::Advance(cDrawBlock*) {
    // The phase moves 32 degrees a call. Amplitude and frequency are redrawn in 0..31, amplitude
    // first; swapping the two would change a seeded run.
    effect_advance_phase(m_phase, 32.0f);
    m_amplitude = static_cast<float>(effect_rand() % 32);
    m_frequency = static_cast<float>(effect_rand() % 32);
}

cEffectTileNoise::cEffectTileNoise() : m_batch(std::make_unique<cSpriteBatch>()) {
    // Room for 10 columns by 8 rows of 64-pixel tiles, the number Draw adds; the last row ends at
    // 512, past the screen's 480.
    if (!m_batch->Create(80)) m_batch.reset();
}

cEffectTileNoise::~cEffectTileNoise() = default;

void cEffectTileNoise::Advance(cDrawBlock*) {
    // Offsets of 0, 64, 128 or 192 keep the block within the picture's first 256 x 256 pixels.
    m_source_x = (effect_rand() % 4) * 64;
    m_source_y = (effect_rand() % 4) * 64;
}

void cEffectTileNoise::Draw(cSpriteRenderer* renderer, i32, i32, i32, i32, i32, i32) {
    if (!m_batch) return;
    m_batch->Reset();
    for (i32 ty = 0; ty <= 448; ty += 64)
        for (i32 tx = 0; tx <= 576; tx += 64) {
            m_batch->SetColor(4, 255, 255, 255, 155);
            m_batch->AddQuad(tx, ty, 64, 64, m_source_x, m_source_y, 64, 64, 0.0f);
        }
    with_first_tile(renderer, [&] { m_batch->Draw(); });
}

void cEffectPulse::Advance(cDrawBlock* block) {
    const i32 p0 = block->p[0];
    // While p0 is 1 the level is held at 0; values other than 0 and 1 freeze it.
    if (p0 == 1) {
        m_level = 0;
        m_direction = 1;
    } else if (p0 == 0) {
        // The turn is tested before the step, so the level overshoots by one: it climbs to 101,
        // comes down to 49, then rises again. The first climb starts from 0.
        if (m_direction == 1 && m_level > 100) m_direction = -1;
        else if (m_direction == -1 && m_level < 50) m_direction = 1;
        m_level += m_direction;
    }
}

void cEffectPulse::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    // On the scale where 128 is full, so even the peak of 101 is slightly translucent.
    effect_all_corners(r, m_level, 128, 128, 128);
    effect_plain_draw(r, x, y, w, h, src_x, src_y);
}

void cEffectBend::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    const i32 half_h = block->h / 2, half_w = block->w / 2;
    // Blocks under two pixels across have no half to divide by: they stay as they are.
    if (v == nullptr || half_h == 0 || half_w == 0) return;
    const float cx = static_cast<float>(block->centre_x), cy = static_cast<float>(block->centre_y);
    for (u32 k = 0; k < count; ++k) {
        const float x = v[k].x, y = v[k].y;
        // With p1 = 45 a vertex at y = half_h gets a tangent of about 1, so its distance from cx
        // doubles; p1 = 0 leaves x alone.
        const double t1 = std::tan(y / static_cast<float>(half_h) * static_cast<float>(block->p[1]) * kEffectDegToRad);
        const double t2 =
            std::tan(std::fabs(y - cy) / static_cast<float>(half_w) * static_cast<float>(block->p[2]) * kEffectDegToRad);
        // Both tangents come from the old x and y, so the order of these two writes does not
        // matter.
        v[k].x = static_cast<float>((t1 + 1.0) * (x - cx) + cx);
        v[k].y = static_cast<float>((t2 + 1.0) * (y - cy) + cy);
    }
}
