/*
 * Holds the table of sprite records and the setters that change it. Commands write the working
 * layers, commit_sprites copies them as one block onto the shown layers, and snapshot_sprites
 * hands out a copy of the whole table. Table access here runs under one recursive mutex, so
 * setters can be called while the caller already holds a cSpriteTableLock. The setters ignore a
 * record number outside the table.
 */
#include "scene/sprite_records.h"

#include <cstring>

#include "core/draw_handshake.h"
#include "graphics/sprite_renderer.h"
#include "script/script_memory.h"

cSpriteRecord g_sprite_records[SPRITE_RECORD_COUNT];

namespace {

std::recursive_mutex g_sprite_mutex;

// The record to write, or null for a number outside the table.
cSpriteRecord* rec(i32 record) { return is_sprite_record(record) ? &g_sprite_records[record] : nullptr; }

// Values beyond 16 bits wrap: 65526 becomes -10.
i16 s16(i32 v) { return static_cast<i16>(v); }

void put_colour(cSpriteRecord& r, i32 a, i32 red, i32 g, i32 b) {
    for (cCornerColour& c : r.corner) c = {s16(a), s16(red), s16(g), s16(b)};
}

void put_effect(cSpriteRecord& r, i32 effect, i32 p0, i32 p1, i32 p2) {
    r.effect = s16(effect);
    r.params[0] = static_cast<u16>(p0);
    r.params[1] = static_cast<u16>(p1);
    r.params[2] = static_cast<u16>(p2);
}

// Position, size, slot, source, centre, rot_x, rot_y and the effect parameters keep their old
// values. A set_sprite after it therefore starts with scale 100 and colour 128, but with any
// earlier rot_x and rot_y.
void reset_record(cSpriteRecord& r) {
    put_colour(r, 128, 128, 128, 128);
    r.scale_x = 100;
    r.scale_y = 100;
    r.effect = 0;
    r.rot_z = 0;
    r.active = 0;
    r.owner = 0xFF;
}

// Colours and rotation stay as they were. set_sprite does not clear effect 1, so a record reused
// for a picture has to be reset or given another effect.
void put_rect(cSpriteRecord& r, i32 x, i32 y, i32 w, i32 h) {
    r.x = s16(x);
    r.y = s16(y);
    r.width = s16(w);
    r.height = s16(h);
    r.scale_x = 100;
    r.scale_y = 100;
    r.slot = 0;
    r.src_x = 0;
    r.src_y = 0;
    r.effect = 1;  // untextured fill
    r.active = 1;
}

constexpr i32 kSceneLayers[3] = {SPRITE_BACKGROUND, SPRITE_CHARACTER_1, SPRITE_CHARACTER_2};

}  // namespace

cSpriteTableLock::cSpriteTableLock() { g_sprite_mutex.lock(); }
// Every writer holds the lock: releasing it tells the render thread to look again (it compares
// the records itself, so a release that changed nothing costs it one comparison).
cSpriteTableLock::~cSpriteTableLock() {
    // The mutex is let go before the wake, so the woken thread need not wait for this lock; the
    // render thread does not wake itself.
    g_sprite_mutex.unlock();
    if (!on_render_thread()) render_wake();
}

void set_sprite(i32 record, i32 x, i32 y, i32 w, i32 h, i32 slot, i32 sx, i32 sy) {
    // Slot 0 leaves the whole record as it was. Otherwise only place, size and source change;
    // colour, scale, rotation and effect carry over.
    if (slot == 0) return;
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr) return;
    r->x = s16(x);
    r->y = s16(y);
    r->width = s16(w);
    r->height = s16(h);
    r->slot = s16(slot);
    r->src_x = s16(sx);
    r->src_y = s16(sy);
    r->active = 1;
}

void set_sprite_colour_rect(i32 record, i32 x, i32 y, i32 w, i32 h, i32 red, i32 g, i32 b, i32 a) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr) return;
    put_rect(*r, x, y, w, h);
    r->rot_z = 0;
    put_colour(*r, a, red, g, b);
}

void set_sprite_plain_rect(i32 record, i32 x, i32 y, i32 w, i32 h) {
    cSpriteTableLock lock;
    if (cSpriteRecord* r = rec(record)) put_rect(*r, x, y, w, h);
}

void set_sprite_colour(i32 record, i32 a, i32 red, i32 g, i32 b) {
    cSpriteTableLock lock;
    if (cSpriteRecord* r = rec(record)) put_colour(*r, a, red, g, b);
}

void set_sprite_corner_colour(i32 record, i32 corner, i32 a, i32 red, i32 g, i32 b) {
    if (corner < 0 || corner > 3) return;
    cSpriteTableLock lock;
    if (cSpriteRecord* r = rec(record)) r->corner[corner] = {s16(a), s16(red), s16(g), s16(b)};
}

void set_all_sprite_colour(i32 a, i32 red, i32 g, i32 b) {
    cSpriteTableLock lock;
    // Starts at record 0, so the records ahead of the working layers change as well.
    for (i32 i = 0; i <= SPRITE_WORK_LAST; ++i) put_colour(g_sprite_records[i], a, red, g, b);
}

void set_sprite_effect(i32 record, i32 effect, i32 p0, i32 p1, i32 p2) {
    cSpriteTableLock lock;
    if (cSpriteRecord* r = rec(record)) put_effect(*r, effect, p0, p1, p2);
}

void set_sprite_effect_saved(i32 record, i32 effect, i32 p0, i32 p1, i32 p2) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr) return;
    // The shifted number is the one both applied and stored: effect 31 becomes 51 in variable 68.
    // The variables hold a single effect, so the last call wins, and a bad record number leaves
    // them alone.
    put_effect(*r, effect + 20, p0, p1, p2);
    script_set_var(68, static_cast<u16>(effect + 20));
    script_set_var(69, static_cast<u16>(p0));
    script_set_var(70, static_cast<u16>(p1));
    script_set_var(71, static_cast<u16>(p2));
}

void set_sprite_centre_scale(i32 record, i32 cx, i32 cy, i32 sx, i32 sy) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr) return;
    r->centre_x = cx;
    r->centre_y = cy;
    r->scale_x = sx;
    r->scale_y = sy;
}

void set_sprite_centre_rotz(i32 record, i32 cx, i32 cy, i32 rz) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr) return;
    r->centre_x = cx;
    r->centre_y = cy;
    r->rot_z = s16(rz);
}

void set_sprite_rotation(i32 record, i32 cx, i32 cy, i32 rx, i32 ry, i32 rz) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr) return;
    r->centre_x = cx;
    r->centre_y = cy;
    r->rot_x = s16(rx);
    r->rot_y = s16(ry);
    r->rot_z = s16(rz);
}

void move_sprite(i32 record, i32 dx, i32 dy) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    // A hidden record does not move, and steps made while it is off are not made up later.
    if (r == nullptr || r->active == 0) return;
    r->x = s16(r->x + dx);
    r->y = s16(r->y + dy);
}

void set_sprite_pos(i32 record, i32 x, i32 y) {
    cSpriteTableLock lock;
    cSpriteRecord* r = rec(record);
    if (r == nullptr || r->active == 0) return;
    r->x = s16(x);
    r->y = s16(y);
}

void hide_sprite(i32 record) {
    cSpriteTableLock lock;
    // Unlike a reset, this keeps colours, scale, rotation and effect for when the record is shown
    // again.
    if (cSpriteRecord* r = rec(record)) r->active = 0;
}

void reset_sprite(i32 record) { reset_sprite_record(record); }

void reset_sprite_record(i32 record) {
    cSpriteTableLock lock;
    if (cSpriteRecord* r = rec(record)) reset_record(*r);
}

void reset_work_sprites() {
    cSpriteTableLock lock;
    for (i32 i = SPRITE_WORK_FIRST; i <= SPRITE_WORK_LAST; ++i) reset_record(g_sprite_records[i]);
}

void reset_all_sprites() {
    cSpriteTableLock lock;
    for (cSpriteRecord& r : g_sprite_records) {
        reset_record(r);
        // reset_record leaves these two alone, so the full reset clears them here.
        r.rot_x = 0;
        r.rot_y = 0;
    }
}

namespace {
void (*g_commit_observer)() = nullptr;
}

void set_commit_observer(void (*observer)()) { g_commit_observer = observer; }

void commit_sprites() {
    cSpriteTableLock lock;
    // Copied in one go under the lock, so a snapshot sees the old frame or the new one, not a mix.
    // Hidden records are copied too, which is how a layer leaves the screen.
    std::memcpy(&g_sprite_records[SPRITE_SHOWN_FIRST], &g_sprite_records[SPRITE_WORK_FIRST],
                sizeof(cSpriteRecord) * SPRITE_LAYER_COUNT);
    // Runs with the table locked: the observer can use the setters on this thread, but must not
    // wait for another thread that needs the table.
    if (g_commit_observer) g_commit_observer();
}

void set_scene_layers_effect_saved(i32 effect, i32 p0, i32 p1, i32 p2) {
    cSpriteTableLock lock;
    // The outer lock keeps the three layers together for a snapshot; each pass stores the same
    // saved values again.
    for (i32 r : kSceneLayers) set_sprite_effect_saved(r, effect, p0, p1, p2);
}

void set_scene_layers_effect(i32 effect, i32 p0, i32 p1, i32 p2) {
    cSpriteTableLock lock;
    for (i32 r : kSceneLayers) set_sprite_effect(r, effect, p0, p1, p2);
}

void move_scene_layers(i32 dx, i32 dy) {
    cSpriteTableLock lock;
    for (i32 r : kSceneLayers) move_sprite(r, dx, dy);
}

void set_scene_layers_centre_scale(i32 cx, i32 cy, i32 sx, i32 sy) {
    cSpriteTableLock lock;
    for (i32 r : kSceneLayers) set_sprite_centre_scale(r, cx, cy, sx, sy);
}

void set_scene_layers_centre_rotz(i32 cx, i32 cy, i32 rz) {
    cSpriteTableLock lock;
    for (i32 r : kSceneLayers) set_sprite_centre_rotz(r, cx, cy, rz);
}

void snapshot_sprites(cSpriteSnapshot* out) {
    cSpriteTableLock lock;
    std::memcpy(out->records, g_sprite_records, sizeof(g_sprite_records));
}

void set_effect_params(i32 effect, const i32 p[5]) {
    // Without a renderer the values are dropped. They are not part of the records, so comparing
    // the table would not reveal them; render_changed reports the change instead.
    if (g_sprite_renderer != nullptr) g_sprite_renderer->SetEffectParam(effect, p);
    render_changed();
}
