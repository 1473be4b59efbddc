/*
 * Gives each parsed character a sprite record and a cell of a glyph texture, and keeps the palette
 * its colour index refers to. A character first goes through new_text_sprite, which claims a free
 * record, picks the next cell and draws the glyph; place_text_sprite later positions that record
 * and makes it drawable. Showing, hiding and clearing find a window's sprites by the owner stored
 * in the record, where 0xFF marks a free one. Record writes happen under the sprite table's lock,
 * and text_sprites_install connects it all to the text engine's hooks.
 */
#include "scene/text_sprites.h"

#include <atomic>

#include "core/config_hooks.h"
#include "core/env_config.h"
#include "core/draw_handshake.h"
#include "core/message_boxes.h"
#include "graphics/glyph_font.h"
#include "graphics/texture.h"
#include "graphics/visual_bank.h"
#include "scene/message_window.h"
#include "scene/sprite_records.h"
#include "script/script_memory.h"
#include "script/text_engine.h"

// Next cell to hand out, 0 .. 161. There is one counter for all windows, so a window's glyphs need
// not start at cell 0.
i32 g_glyph_cell_counter = 0;
u8 g_last_text_sprite = 0;
cTextColourIndex g_text_colour_index[TEXT_COLOUR_INDEX_COUNT];
cTextColour g_text_palette[TEXT_PALETTE_SIZE];

namespace {

constexpr cTextColour kInitialPalette[TEXT_PALETTE_SIZE] = {
    {1, 1, 1},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
    {255, 0, 255},   {185, 251, 255}, {255, 160, 160}, {64, 64, 64},    {128, 0, 0},     {0, 128, 0},
    {0, 0, 128},     {255, 128, 64},  {128, 0, 128},   {202, 255, 19},  {255, 255, 255}, {241, 205, 201},
    {255, 230, 240}, {240, 193, 253}, {254, 232, 161}, {239, 233, 251}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {185, 251, 255},
};

// Installed by a test, or the glyph bank once graphics start-up has made it.
std::atomic<GlyphTextureSource> g_glyph_source{nullptr};

bool thread_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }

}  // namespace

// Each byte is loaded atomically, which lets another thread read the palette while
// text_palette_set writes it, without a lock.
cTextColour text_palette_colour(u16 index, bool shadow) {
    cTextColour& c = g_text_palette[index < TEXT_PALETTE_SIZE ? index : shadow ? 0 : 1];
    auto load = [](u8& v) { return std::atomic_ref<u8>(v).load(std::memory_order_relaxed); };
    return {load(c.r), load(c.g), load(c.b)};
}

void text_palette_set(i32 index, u8 r, u8 g, u8 b) {
    if (index < 0 || index >= TEXT_PALETTE_SIZE) return;
    cTextColour& c = g_text_palette[index];
    std::atomic_ref<u8>(c.r).store(r, std::memory_order_relaxed);
    std::atomic_ref<u8>(c.g).store(g, std::memory_order_relaxed);
    std::atomic_ref<u8>(c.b).store(b, std::memory_order_relaxed);
    render_wake();
}

void text_palette_reset() {
    for (i32 i = 0; i < TEXT_PALETTE_SIZE; ++i)
        text_palette_set(i, kInitialPalette[i].r, kInitialPalette[i].g, kInitialPalette[i].b);
}

void set_glyph_texture_source(GlyphTextureSource source) { g_glyph_source = source; }

cTexture* glyph_texture(u32 index) {
    if (GlyphTextureSource source = g_glyph_source.load()) return source(index);
    cVisual* bank = g_visual_bank ? g_visual_bank->GetVisual(0) : nullptr;
    return bank ? bank->GetTile(static_cast<i32>(index)) : nullptr;
}

// The owners in the sprite table are not touched: records already claimed stay claimed, only the
// search position, the cell counter and the colour indices start over.
void text_sprites_reset() {
    g_glyph_cell_counter = 0;
    g_last_text_sprite = 0;
    for (cTextColourIndex& c : g_text_colour_index) c = {0, 0};
}

// Searches round the 256 text records from the one after the last claimed. The u8 index wraps by
// itself: after 254 come 255, 0, 1 and so on. When none is claimed, the counters stay unchanged
// and no glyph is drawn.
u8 new_text_sprite(u16 code) {
    u8 start = g_last_text_sprite;
    u8 n = start;
    bool found = false;
    {
        cSpriteTableLock lock;
        for (;;) {
            n = static_cast<u8>(n + 1);
            if (g_sprite_records[SPRITE_TEXT_FIRST + n].owner == 0xFF) {
                found = true;
                break;
            }
            // Back at the start means the whole ring was tried, the starting record last. The
            // thread check lets a return to title or quit break off the search.
            if (n == start || !thread_alive()) break;
        }
    }
    if (!found) {
        if (n == start)
            error_box("文字スプライトの限界を超えています。\n文章量を減らしてください。");
        return n;
    }
    g_last_text_sprite = n;
    i32 c = g_glyph_cell_counter;
    // Splits the counter into texture, column and row. Counter 100 gives half 1 and cell 19, which
    // is column 1, row 2, so the cell's corner is at (26, 52).
    i32 half = c / GLYPH_CELLS_PER_HALF % 2;
    i32 cell = c % GLYPH_CELLS_PER_HALF;
    i32 cell_x = cell % 9 * 26, cell_y = cell / 9 * 26;
    u16 w = g_current_window;
    {
        cSpriteTableLock lock;
        cSpriteRecord& r = g_sprite_records[SPRITE_TEXT_FIRST + n];
        r.owner = static_cast<u8>(w);
        // The slot number and the texture index are formed differently: window 2 with half 1
        // stores slot 21, but draws into texture 2 x 2 + 1 = 5.
        r.slot = static_cast<i16>(w * 10 + half);
        r.src_x = static_cast<i16>(cell_x);
        r.src_y = static_cast<i16>(cell_y);
        g_text_colour_index[n] = {g_text_color, g_text_color2};
    }
    g_glyph_cell_counter = c + 1 >= GLYPH_CELL_COUNT ? 0 : c + 1;
    const char text[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
    // Drawn after the table's lock is released, so the lock is not held across the draw update.
    draw_glyph_text(glyph_texture(w * 2u + static_cast<u32>(half)), text, cell_x, cell_y, pf::RGB(255, 255, 255));
    return n;
}

void place_text_sprite(const cGlyphEntry& entry) {
    if (entry.sprite >= TEXT_SPRITE_COUNT) return;
    i16 x = static_cast<i16>(script_var(31)), y = static_cast<i16>(script_var(32));
    cSpriteTableLock lock;
    cSpriteRecord& r = g_sprite_records[SPRITE_TEXT_FIRST + entry.sprite];
    r.owner = static_cast<u8>(g_current_window);
    r.x = x;
    r.y = y;
    r.rot_z = 0;
    r.effect = 0;
    // Half of the 26 pixel cell, so scaling and rotation work about the glyph's middle.
    r.centre_x = x + 13;
    r.centre_y = y + 13;
    r.width = 26;
    r.height = 26;
    r.scale_x = 100;
    r.scale_y = 100;
    // Corner 0's alpha is the glyph's fade, kept from whatever it last reached.
    r.corner[0].r = r.corner[0].g = r.corner[0].b = 255;
    for (i32 k = 1; k < 4; ++k) r.corner[k].a = 255;
    // Writes the whole byte, so a hidden mark left by show_window_text goes too.
    r.active = 1;
}

void draw_glyph_text(cTexture* texture, const char* text, i32 x, i32 y, pf::COLORREF colour) {
    if (!g_glyph_font) return;
    begin_draw_update();
    g_glyph_font->SetAntiAlias(g_env_config.GetTextAntiAlias());
    // A glyph drawn the plain way stays inside its own cell.
    g_glyph_font->DrawText(texture, text, x, y, colour, 26);
    end_draw_update();
}

// Hiding sets bit 1 and keeps bit 0: a drawn sprite goes from 1 to 3, which the text pass skips,
// and returns to 1 when shown. An inactive one goes from 0 to 2 and back to 0, so showing a window
// never switches on a sprite that was not placed.
void show_window_text(u16 window, bool show) {
    cSpriteTableLock lock;
    for (i32 r = SPRITE_TEXT_FIRST; r <= SPRITE_TEXT_LAST; ++r) {
        cSpriteRecord& s = g_sprite_records[r];
        if (s.owner != window) continue;
        s.active = static_cast<u8>(show ? (s.active & ~2u) : (s.active | 2u));
    }
}

void clear_window_glyphs() {
    u16 w = g_current_window;
    // Windows 0 .. 3 own glyph textures 0 .. 7; a higher number is reported and clears nothing.
    if (w >= 4) {
        error_box("指定範囲害のウィンドウを削除しようとしています。");
        return;
    }
    if (!g_glyph_font) return;
    begin_text_update();
    g_glyph_font->ClearTexture(glyph_texture(w * 2u));
    g_glyph_font->ClearTexture(glyph_texture(w * 2u + 1));
    end_text_update();
}

void clear_window_text() {
    {
        cSpriteTableLock lock;
        for (i32 r = SPRITE_TEXT_FIRST; r <= SPRITE_TEXT_LAST; ++r) {
            cSpriteRecord& s = g_sprite_records[r];
            if (s.owner != g_current_window) continue;
            s.active = 0;
            s.owner = 0xFF;
        }
    }
    // Comes after the records are released, so a table copy taken from then on no longer draws
    // from the cells being erased.
    clear_window_glyphs();
}

void text_sprites_install() {
    g_text_hooks.new_text_sprite = new_text_sprite;
    g_text_hooks.place_text_sprite = place_text_sprite;
    g_text_hooks.clear_window_text = clear_window_text;
    g_text_hooks.show_window_text = show_window_text;
    g_text_hooks.message_window_hide_commit = message_window_hide_commit;
    g_text_hooks.button_picture_show = [](u16 n) { button_picture_show(n); };
    g_text_hooks.thread_alive = is_game_thread_alive;
    // The font pointer is read at each call, so the hook may be installed before the font exists;
    // until then it reports failure.
    install_set_glyph_font([](u32 face, i32 height, i32 weight) {
        return g_glyph_font != nullptr && g_glyph_font->SetFont(face, height, weight);
    });
}
