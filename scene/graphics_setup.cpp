/*
 * Builds and frees the objects that drawing needs, and carries out the loads and edits on picture
 * slots. init_graphics must succeed before slots can be used; release_graphics undoes it. Most
 * slot functions check their slot numbers, then change the bank inside paused, so that no frame is
 * drawn from a half-changed slot. g_vis_slot_table remembers which picture each slot was loaded
 * from, and restore_visual_bank uses it to reload textures lost in a display mode switch. The
 * glyph bank in slot 0 comes from no file, so keep_char_bank must save it before the switch.
 */
#include "scene/graphics_setup.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/config_table.h"
#include "core/env_config.h"
#include "core/file.h"
#include "core/draw_handshake.h"
#include "core/message_boxes.h"
#include "core/pac_archive.h"
#include "core/resource_names.h"
#include "core/startup.h"
#include "graphics/bench.h"
#include "graphics/d3d_device.h"
#include "graphics/glyph_font.h"
#include "graphics/sprite_batch.h"
#include "graphics/effects/effect_table.h"
#include "graphics/sprite_renderer.h"
#include "graphics/vbuffer.h"
#include "graphics/visual_bank.h"
#include "scene/frame.h"
#include "scene/sprite_records.h"
#include "scene/text_sprites.h"
#include "scene/thumbnail.h"

// Entry 0 stays empty, because loading, copying and releasing all refuse slot 0 as their target.
cVisSlotEntry g_vis_slot_table[VIS_SLOT_COUNT] = {};
cSpriteBatch* g_text_sprite_batch = nullptr;
cSpriteBatch* g_draw_sprite_batch = nullptr;

namespace {

constexpr int kPictureType = 2;
// Used for the bank, its kept copy and the rebuilt bank alike, so the copies in both directions
// are between equal sizes.
constexpr i32 kGlyphBankWidth = 768;
constexpr i32 kGlyphBankHeight = 512;

// A copy of the glyph bank in system memory while the display mode switches.
cVisual* g_kept_char_bank = nullptr;

// Returns false so that a caller can report an error and fail in one statement.
bool fail(const char* text) {
    error_box(text);
    return false;
}

template <class T>
void drop(T*& p) {
    // Deleting null does nothing, and clearing the pointer lets init_graphics and release_graphics
    // run repeatedly without a double delete.
    delete p;
    p = nullptr;
}

// Texture i of the glyph bank (slot 0), where the text sprites draw their glyphs.
cTexture* glyph_bank_texture(u32 index) {
    // Gives null for a missing bank or an index past the last tile; flush_text then skips those
    // glyphs.
    cVisual* bank = g_visual_bank ? g_visual_bank->GetVisual(0) : nullptr;
    return bank != nullptr && index < static_cast<u32>(bank->TilesX() * bank->TilesY())
               ? bank->GetTile(static_cast<i32>(index))
               : nullptr;
}

// Leaves out slot 0, the glyph bank, for operations that would replace or empty a slot; any_slot
// admits it for those that may read it or draw into it.
bool picture_slot(i32 slot) { return slot >= 1 && slot < VIS_SLOT_COUNT; }
bool any_slot(i32 slot) { return slot >= 0 && slot < VIS_SLOT_COUNT; }

// The picture file of number N into `buffer`, from the picture archive when it is open, else the
// loose file. Returns its length, 0 when it could not be read or does not fit.
u32 read_picture_file(i32 picture, u8* buffer, u32 capacity) {
    const cPacInfo& pac = g_pac_archives[kPacVisual];
    // An open archive is the only source: a picture it cannot deliver is not looked for as a loose
    // file.
    if (pac.count != 0) return load_pac_entry(&pac, kPictureType, picture, buffer, capacity);
    return load_loose_file(kPictureType, picture, buffer, capacity);
}

u8* allocate_load_buffer(u32 size) { return new (std::nothrow) u8[size]; }
VisBufferAlloc g_load_buffer_alloc = allocate_load_buffer;

// Runs `op` with drawing paused and returns what end_draw_update returns.
template <class Fn>
bool paused(Fn op) {
    // An early return inside `op` still reaches end_draw_update. The result tells nothing about
    // `op` itself, so callers that need its outcome store it in a variable of their own.
    begin_draw_update();
    op();
    return end_draw_update();
}

bool create_batch(cSpriteBatch*& batch, u32 quads, const char* no_memory, const char* failed) {
    drop(batch);
    batch = new (std::nothrow) cSpriteBatch;
    if (batch == nullptr) return fail(no_memory);
    // A batch that fails here stays in its global and is deleted by the next init_graphics or by
    // release_graphics.
    if (!batch->Create(quads)) return fail(failed);
    batch->SetTextureSize(256.0f, 256.0f);
    return true;
}

void draw_bench() {
    if (g_bench != nullptr) g_bench->Draw();
}

bool create_bench() {
    drop(g_bench);
    g_bench = new (std::nothrow) cBench;
    if (g_bench == nullptr) return fail("ベンチマークの初期化に必要なメモリが足りません。");
    // Needs the glyph font, so init_graphics calls this only after the font has been set.
    if (!g_bench->Create(g_texture_format, g_glyph_font)) return fail("ベンチマークの初期化に失敗。");
    // Installed last, so the render thread cannot call into a benchmark that is not fully created.
    set_frame_overlay(draw_bench);
    return true;
}

}  // namespace

// Each step drops the old object before making its own, so a second call starts afresh. The first
// failure shows its message and returns false, leaving what was already built for
// release_graphics.
bool init_graphics() {
    g_vertex_pool = g_config_table[cfg::TRK_VERTEXVR].value.load() != 0 ? pf::gfx::D3DPOOL_MANAGED
                                                                           : pf::gfx::D3DPOOL_SYSTEMMEM;
    drop(g_sprite_renderer);
    g_sprite_renderer = new (std::nothrow) cSpriteRenderer;
    if (g_sprite_renderer == nullptr) return fail("ビジュアル描画の初期化に必要なメモリが足りません。");
    if (!g_sprite_renderer->CreateMesh()) return fail("ビジュアル描画の初期化に失敗しました。");
    // Effects are registered with the renderer object, so a new renderer needs them again.
    register_effects(g_sprite_renderer);

    drop(g_glyph_font);
    g_glyph_font = new (std::nothrow) cGlyphFont;
    if (g_glyph_font == nullptr) return fail("フォントの初期化に必要なメモリの確保に失敗しました。");
    if (!g_glyph_font->GetFontList()) return fail("フォントの初期化に失敗しました。");
    if (!g_glyph_font->SetFont(static_cast<u32>(g_env_config.GetFontIndex()), 26, 400))
        return fail("デフォルトフォントの作成に失敗しました。");

    // The old entries describe pictures of the bank about to be deleted; kept, they would make
    // restore_visual_bank load them into the new one.
    std::memset(g_vis_slot_table, 0, sizeof g_vis_slot_table);

    drop(g_visual_bank);
    g_visual_bank = new (std::nothrow) cVisualBank;
    if (g_visual_bank == nullptr)
        return fail("ビジュアルバンクの初期化に必要なメモリが足りません。メモリが不足しています。");
    if (!g_visual_bank->Create(1, VIS_SLOT_COUNT)) return fail("ビジュアルバンクの作成に失敗しました。メモリが不足しています。");

    if (!create_batch(g_text_sprite_batch, 256, "文字スプライトの初期化に必要なメモリが足りません。",
                      "文字スプライトの作成に失敗しました。メモリが不足しています。"))
        return false;
    if (!g_visual_bank->CreateBankSpace(0, kGlyphBankWidth, kGlyphBankHeight, pf::gfx::D3DPOOL_MANAGED))
        return fail("文字バンクの作成に失敗しました。メモリが不足しています。");
    // Set once slot 0 exists, since the lookup reads its tiles.
    set_glyph_texture_source(glyph_bank_texture);
    if (!create_batch(g_draw_sprite_batch, 10, "描画スプライトの初期化に必要なメモリが足りません。",
                      "描画スプライトの作成に失敗しました。メモリが不足しています。"))
        return false;
    if (g_config_table[cfg::TRK_FRON].value.load() != 0 && !create_bench()) return false;

    text_sprites_reset();
    reset_all_sprites();
    return true;
}

void release_graphics() {
    // The next device starts from an empty picture: its first frame is always drawn.
    render_changed();
    // Removed before the bank it looks into is deleted.
    set_glyph_texture_source(nullptr);
    drop(g_sprite_renderer);
    drop(g_glyph_font);
    drop(g_visual_bank);
    drop(g_text_sprite_batch);
    drop(g_draw_sprite_batch);
    if (g_bench != nullptr) {
        // The overlay is taken out before the benchmark it draws is released and deleted.
        set_frame_overlay(nullptr);
        g_bench->Release();
        drop(g_bench);
    }
    drop(g_kept_char_bank);
    std::memset(g_vis_slot_table, 0, sizeof g_vis_slot_table);
    free_thumbnail();
}

// Null brings back the default. The buffer is later freed with delete[], so a replacement must
// return memory from new[] or null.
void set_vis_buffer_alloc(VisBufferAlloc alloc) { g_load_buffer_alloc = alloc ? alloc : allocate_load_buffer; }

// Does not pause drawing itself; load_vis wraps it for that. The buffer is freed on every return
// path.
bool load_vis_to_slot(i32 slot, i32 picture) {
    if (slot <= 0) return fail("文字バンクに画像は読めません。");
    // A slot past the table has nowhere to go: a failed load like any other.
    if (!picture_slot(slot) || g_visual_bank == nullptr) return fail("画像ファイルの読み込みに失敗しました。");
    std::unique_ptr<u8[]> buffer(g_load_buffer_alloc(VIS_FILE_LIMIT));
    if (!buffer) return fail("画像ファイルを読み込むためのメモリが不足しています。");
    const u32 size = read_picture_file(picture, buffer.get(), VIS_FILE_LIMIT);
    if (size == 0) return fail("画像ファイルの読み込みに失敗しました。");
    // A file that does not decode leaves the slot as it was and is a failed load.
    if (!g_visual_bank->LoadVisual(buffer.get(), size, slot, pf::gfx::D3DPOOL_MANAGED))
        return fail("画像ファイルの読み込みに失敗しました。");
    // Written only after the decode succeeded, so the entry names the picture the slot really
    // holds.
    g_vis_slot_table[slot] = {1, static_cast<u16>(picture)};
    return true;
}

void load_vis(i32 slot, i32 picture) {
    bool ok = false;
    paused([&] { ok = load_vis_to_slot(slot, picture); });
    // A missing picture ends the program, but only after drawing has been resumed.
    if (!ok) request_quit();
}

bool copy_slot(i32 dest, i32 source) {
    // The glyph bank is never overwritten, and a slot copied onto itself would be emptied first.
    if (!picture_slot(dest) || !any_slot(source) || dest == source || g_visual_bank == nullptr) return false;
    return paused([&] {
        g_visual_bank->ReleaseVisual(dest);
        g_visual_bank->CopyVisual(dest, source);
        // The copy takes over the source's picture number, so a later reload gives it the same
        // file. Copied from slot 0 the entry is empty and the slot is not reloaded.
        g_vis_slot_table[dest] = g_vis_slot_table[source];
    });
}

// The slot table is not changed by this or by negate, tone and blur: the edit exists in the
// texture alone, and a reload after a mode switch brings back the plain picture.
bool composite_slot(i32 dest, i32 dx, i32 dy, i32 width, i32 height, i32 source, i32 sx, i32 sy) {
    // A slot composited onto itself would read the pixels it is writing; it is left as it is.
    if (!any_slot(dest) || !any_slot(source) || dest == source || g_visual_bank == nullptr) return false;
    return paused([&] {
        g_visual_bank->CompVisual(dest, static_cast<u32>(dx), static_cast<u32>(dy), static_cast<u32>(width),
                                  static_cast<u32>(height), source, static_cast<u32>(sx), static_cast<u32>(sy));
    });
}

bool negate_slot(i32 slot) {
    if (!any_slot(slot) || g_visual_bank == nullptr) return false;
    return paused([&] { g_visual_bank->Negate(slot); });
}

bool tone_slot(i32 slot, i32, i32 red, i32 green, i32 blue, i32 level) {
    if (!any_slot(slot) || g_visual_bank == nullptr) return false;
    return paused([&] { g_visual_bank->Tone(slot, red, green, blue, level); });
}

bool blur_slot(i32 slot, i32, i32 passes) {
    if (!any_slot(slot) || g_visual_bank == nullptr) return false;
    return paused([&] {
        // An empty slot has no visual and is passed over; the call still returns the result of
        // end_draw_update.
        if (cVisual* v = g_visual_bank->GetVisual(slot)) v->Blur(passes);
    });
}

bool release_slot(i32 slot) {
    if (!picture_slot(slot) || g_visual_bank == nullptr) return false;
    return paused([&] {
        g_visual_bank->ReleaseVisual(slot);
        // Without this, restore_visual_bank would load the released picture again.
        g_vis_slot_table[slot] = {};
    });
}

bool create_slot(i32 slot, i32 width, i32 height) {
    if (!any_slot(slot) || g_visual_bank == nullptr) return false;
    return paused([&] { g_visual_bank->CreateBankSpace(slot, width, height, pf::gfx::D3DPOOL_MANAGED); });
}

// System memory textures survive a device reset. If the copy cannot be made, the pointer ends up
// null and restore_visual_bank leaves the glyph bank alone.
void keep_char_bank() {
    drop(g_kept_char_bank);
    cVisual* bank = g_visual_bank ? g_visual_bank->GetVisual(0) : nullptr;
    if (bank == nullptr) return;
    g_kept_char_bank = new (std::nothrow) cVisual;
    if (g_kept_char_bank == nullptr) return;
    if (!g_kept_char_bank->Create(kGlyphBankWidth, kGlyphBankHeight, pf::gfx::D3DPOOL_SYSTEMMEM) ||
        !g_kept_char_bank->Copy(bank))
        drop(g_kept_char_bank);
}

void restore_visual_bank() {
    if (g_visual_bank == nullptr) return;
    for (i32 slot = 0; slot < VIS_SLOT_COUNT; ++slot) {
        if (!g_vis_slot_table[slot].loaded) continue;
        // Textures that survived the switch keep the edits made to them since the load.
        if (g_visual_bank->GetVisual(slot) != nullptr) continue;
        g_visual_bank->ReleaseVisual(slot);
        // A failed reload shows its message, and the loop goes on with the remaining slots.
        load_vis_to_slot(slot, g_vis_slot_table[slot].picture);
    }
    if (g_kept_char_bank == nullptr) return;
    if (g_visual_bank->GetVisual(0) == nullptr) {
        g_visual_bank->ReleaseVisual(0);
        if (g_visual_bank->CreateBankSpace(0, kGlyphBankWidth, kGlyphBankHeight, pf::gfx::D3DPOOL_MANAGED))
            if (cVisual* bank = g_visual_bank->GetVisual(0)) bank->Copy(g_kept_char_bank);
    }
    // Dropped even when slot 0 survived and the copy was not needed.
    drop(g_kept_char_bank);
}

bool copy_back_surface_to_slot(i32 slot) {
    cVisual* visual = g_visual_bank && any_slot(slot) ? g_visual_bank->GetVisual(slot) : nullptr;
    if (visual == nullptr) return false;
    bool copied = false;
    paused([&] { copied = visual->BackSurfaceToTexture(); });
    // Reports whether the capture itself worked, not what end_draw_update returned.
    return copied;
}
