/*
 * Renders text with GDI and copies it texel by texel into Direct3D textures. GetFontList gathers
 * face names in two enumeration passes, and SetFont picks one by index, making the font, the 256 x
 * 256 bitmap and the glyph buffer that drawing depends on; until it has run, DrawText does
 * nothing. DrawText takes the grey outline way or the plain bitmap way and writes through a scoped
 * texture lock. The list swap, font change, drawing and clearing each take m_lock, so helpers
 * called under it must not take it again.
 */
#include "graphics/glyph_font.h"

#include <algorithm>
#include <cstring>

#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/trace.h"
#include "graphics/d3d_device.h"
#include "graphics/texture.h"

cGlyphFont* g_glyph_font = nullptr;

namespace {

using namespace pf;
using pf::gfx::D3DFORMAT;

constexpr UINT PROBE_CODE = 0xA4A2;  // あ
// Each entry is a fraction followed by a whole part, so {0, 1} is 1.0 and glyph outlines come out
// untransformed.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The enumeration's running state, handed to the callback.
struct cEnumState {
    i32 mode;
    cFontList* list;
    u32 count;
};

// Smoothing is off so that TextOutA leaves solid ink, which suits the plain copy's alpha of either
// 0 or 255.
HFONT create_message_font(i32 height, i32 weight, const char* face) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
                       NONANTIALIASED_QUALITY, FIXED_PITCH, face);
}

// Both passes run through the same filters, so the slots filled match the faces counted. Returning
// 1 keeps the enumeration going, also for a face that is passed over.
int enum_font_proc(const ENUMLOGFONTA* font, const TEXTMETRICA*, DWORD font_type, LPARAM param) {
    auto* state = reinterpret_cast<cEnumState*>(param);
    if (font_type != TRUETYPE_FONTTYPE || font->elfLogFont.lfCharSet != GB2312_CHARSET) return 1;
    if (font->elfFullName[0] == '@') return 1;  // vertical-writing faces
    // A face installed between the two passes must not write past the counted slots.
    if (state->mode == 0 && state->list && state->count < state->list->count) {
        char* slot = state->list->names.get() + state->count * cFontList::SLOT;
        std::memcpy(slot, font->elfFullName, cFontList::NAME);
        slot[cFontList::NAME - 1] = 0;
    }
    // Advances even when no slot was left to fill, so after a filling pass it can exceed the
    // list's count; EnumFont only ever lowers that count.
    state->count += 1;
    return 1;
}

// A memory DC that is deleted with its scope; the font it had at the start is put back first.
class cMemoryDC {
public:
    cMemoryDC() : m_dc(CreateCompatibleDC(nullptr)) {}
    ~cMemoryDC() {
        if (m_old_font) SelectObject(m_dc, m_old_font);
        if (m_dc) DeleteDC(m_dc);
    }
    cMemoryDC(const cMemoryDC&) = delete;
    cMemoryDC& operator=(const cMemoryDC&) = delete;
    HDC get() const { return m_dc; }
    void SelectFont(HFONT font) {
        HGDIOBJ old = SelectObject(m_dc, font);
        // Only the first font replaced is remembered, so the destructor restores the DC's own font
        // however often this is called.
        if (!m_old_font) m_old_font = old;
    }

private:
    HDC m_dc;
    HGDIOBJ m_old_font = nullptr;
};

// Level 0 of a texture, locked for writing.
struct cTexels {
    u8* bits = nullptr;
    i32 pitch = 0;
    i32 width = 0;
    i32 height = 0;
    D3DFORMAT format = 0;
};

class cTextureLock {
public:
    // m_texture doubles as the flag for a held lock: it is cleared when a call fails, so ok()
    // reports false and the destructor does not unlock.
    explicit cTextureLock(cTexture* texture) {
        if (!texture || !texture->GetTexture()) return;
        m_texture = texture->GetTexture();
        pf::gfx::D3DSURFACE_DESC desc{};
        pf::gfx::D3DLOCKED_RECT rect{};
        if (FAILED(m_texture->GetLevelDesc(0, &desc)) ||
            FAILED(m_texture->LockRect(0, &rect, nullptr, pf::gfx::D3DLOCK_NOSYSLOCK))) {
            m_texture = nullptr;
            return;
        }
        m_texels = {static_cast<u8*>(rect.pBits), rect.Pitch, static_cast<i32>(desc.Width),
                    static_cast<i32>(desc.Height), desc.Format};
    }
    ~cTextureLock() {
        if (m_texture) m_texture->UnlockRect(0);
    }
    cTextureLock(const cTextureLock&) = delete;
    cTextureLock& operator=(const cTextureLock&) = delete;
    bool ok() const { return m_texture != nullptr; }
    const cTexels& texels() const { return m_texels; }

private:
    pf::gfx::IDirect3DTexture8* m_texture = nullptr;
    cTexels m_texels;
};

// 0 marks a format that put_texel cannot write; callers must stop on it.
i32 texel_bytes(D3DFORMAT f) {
    return f == pf::gfx::D3DFMT_A8R8G8B8 ? 4 : f == pf::gfx::D3DFMT_A4R4G4B4 ? 2 : 0;
}

void put_texel(const cTexels& t, i32 x, i32 y, u32 argb) {
    u8* p = t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch;
    if (t.format == pf::gfx::D3DFMT_A8R8G8B8) {
        std::memcpy(p + x * 4, &argb, 4);
    } else {
        // Keeps the top four bits of each channel: 0xFF80C040 becomes 0xF8C4.
        u16 v = static_cast<u16>(((argb >> 28) & 0xF) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 |
                                 ((argb >> 4) & 0xF));
        std::memcpy(p + x * 2, &v, 2);
    }
}

}  // namespace

// What the grey way found: the glyph rectangle and its rows in the glyph buffer.
struct cGlyphFont::cDrawn {
    // left and top are texture positions already raised to 0; row_length is in bytes and includes
    // the padding at the end of each row.
    i32 left, top;
    i32 rows, row_length;
};

bool EnumFont(i32 mode, cFontList* list) {
    if (mode == 0 && !list) {
        trace("EnumFont : Get param error");
        return false;
    }
    cEnumState state{mode, list, 0};
    EnumFontFamiliesA(nullptr, nullptr, enum_font_proc, reinterpret_cast<LPARAM>(&state));
    if (mode == 1 && list) list->count = state.count;
    // Fewer faces than counted (one was removed in between): the list ends at the last filled slot.
    if (mode == 0 && state.count < list->count) list->count = state.count;
    return true;
}

cGlyphFont::cGlyphFont() = default;

cGlyphFont::~cGlyphFont() { ReleaseFont(); }

void cGlyphFont::ReleaseFont() {
    if (m_dib) DeleteObject(m_dib);
    if (m_font) DeleteObject(m_font);
    // The pixel memory belongs to the DIB section, so m_bits goes with it. Clearing all three lets
    // this run again without deleting anything twice.
    m_dib = nullptr;
    m_font = nullptr;
    m_bits = nullptr;
}

bool cGlyphFont::GetFontList() {
    // Built aside and swapped in, so that no message box is shown while the font is locked.
    cFontList list;
    EnumFont(1, &list);
    if (list.count == 0) {
        ResetList();
        error_box("フォントリストの取得 : 日本語フォントが見つかりませんでした。");
        return false;
    }
    // Zero-filled, so a slot that is never written reads as an empty name. Three faces take 768
    // bytes, with names at 0, 256 and 512.
    list.names.reset(new (std::nothrow) char[list.count * cFontList::SLOT]());
    if (!list.names) {
        ResetList();
        error_box("フォントリストの取得 : メモリが足りません。");
        return false;
    }
    if (!EnumFont(0, &list)) {
        ResetList();
        error_box("フォントリストの取得 : フォントの列挙に失敗。");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_list = std::move(list);
    return true;
}

// Takes m_lock itself, so it must be called without it: std::mutex is not recursive.
void cGlyphFont::ResetList() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_list = cFontList{};
}

bool cGlyphFont::SetFont(u32 face_index, i32 height, i32 weight) {
    std::lock_guard<std::mutex> guard(m_lock);
    ReleaseFont();
    cMemoryDC dc;
    if (!dc.get()) {
        trace("フォントの変更 : 文字テンポラリの作成に失敗。\nメモリが不足しています。");
        return false;
    }
    BITMAPINFO info{};
    // The negative height makes row 0 the top one, so pixel (col, row) lies at (row * 256 + col) *
    // 4.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), DIB_SIZE, -DIB_SIZE, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    m_dib = CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_dib) {
        trace("フォントの変更 : 文字テンポラリの取得に失敗。\nメモリが不足しています。");
        return false;
    }
    m_bits = static_cast<u8*>(bits);
    // The face list differs between machines: an index it does not hold means the first face.
    m_face_index = face_index < m_list.count ? face_index : 0;
    m_height = height;
    m_weight = weight;
    m_font = create_message_font(height, weight, m_list.Name(m_face_index));
    if (!m_font) {
        trace("フォントの変更 : フォントの作成に失敗。\nメモリが不足しています。");
        // The text keeps coming out in the system's default face; with no face at all nothing
        // is drawn, and the game goes on without text.
        m_font = create_message_font(height, weight, "");
        if (!m_font) return true;
    }
    dc.SelectFont(m_font);
    SelectObject(dc.get(), m_dib);
    // DrawGrey needs the ascent from these metrics to place glyphs on the baseline.
    m_metrics = {};
    if (!GetOutlineTextMetricsA(dc.get(), sizeof m_metrics, &m_metrics)) {
        trace("フォントの変更 : テキストの書き込み情報の取得に失敗しました。");
        ReleaseFont();
        return false;
    }
    m_glyph_buffer.reset(new (std::nothrow) u8[GLYPH_BUFFER_SIZE]());
    if (!m_glyph_buffer) {
        trace("フォントの変更 : テキストのマスク情報のメモリ確保に失敗しました。\nメモリが不足しています。");
        ReleaseFont();
        return false;
    }
    m_gray_format = 0;
    // Tries the finest grey scale first and keeps the first one the font accepts. Without a buffer
    // the call only asks for the size. If none is accepted the format stays 0, and DrawGrey
    // refuses.
    for (UINT format : {GGO_GRAY8_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY2_BITMAP}) {
        GLYPHMETRICS gm{};
        if (GetGlyphOutlineA(dc.get(), PROBE_CODE, format, &gm, 0, nullptr, &kIdentity) != GDI_ERROR) {
            m_gray_format = format;
            break;
        }
    }
    return true;
}

// The copy takes any pixel that is not black as ink, so the strip is blackened before the text is
// written over it.
void cGlyphFont::DrawPlain(HDC dc, const char* text, i32 x, i32 y, COLORREF colour) {
    RECT rect = {x, y, x + DIB_SIZE, y + m_height.load()};
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, colour);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

bool cGlyphFont::DrawGrey(HDC dc, const char* text, i32 x, i32 y, cDrawn& out) {
    if (m_gray_format == 0 || !m_glyph_buffer) return false;
    const auto* b = reinterpret_cast<const u8*>(text);
    // Only the first character is drawn in the grey way. A byte from 0x80 up joins the next one:
    // B0 A1 gives the code 0xB0A1.
    UINT code = b[0] >= 0x80 && b[1] ? (UINT(b[0]) << 8 | b[1]) : b[0];
    std::memset(m_glyph_buffer.get(), 0, 4);  // a blank glyph returns no data
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineA(dc, code, m_gray_format, &gm, GLYPH_BUFFER_SIZE, m_glyph_buffer.get(), &kIdentity);
    if (size == GDI_ERROR) return false;
    // The glyph's origin is relative to the pen and the baseline: with y 0, an ascent of 22 and an
    // origin 20 above the baseline, the top row is 2.
    i32 left = x + gm.gmptGlyphOrigin.x;
    i32 top = y + m_metrics.otmTextMetrics.tmAscent - gm.gmptGlyphOrigin.y;
    // Grey bitmap rows are padded to a multiple of four bytes, so a glyph 21 wide has rows of 24.
    out.row_length = static_cast<i32>((gm.gmBlackBoxX + 3) & ~3u);
    out.rows = static_cast<i32>(gm.gmBlackBoxY);
    // Rows past what the buffer holds are not read.
    i32 max_rows = static_cast<i32>(std::max<DWORD>(size, 4) / static_cast<DWORD>(out.row_length));
    // With rows of 24 bytes and 480 bytes returned, at most 20 rows are read. A blank glyph counts
    // as four bytes, the ones zeroed above.
    out.rows = std::min(out.rows, std::max(max_rows, 0));
    // Raised to 0 without shifting the source, as the glyph bank has always been drawn.
    out.left = std::max(left, 0);
    out.top = std::max(top, 0);
    return true;
}

void cGlyphFont::DrawText(cTexture* texture, const char* text, i32 x, i32 y, COLORREF colour, i32 copy_width) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_font || !m_dib || !text || !text[0]) return;
    // The limit is measured with the font height on both axes: at height 26, x = 229 is accepted
    // and 230 is refused.
    if (x + m_height >= DIB_SIZE || y + m_height >= DIB_SIZE) {
        trace("フォントが領域をはみ出ています。");
        return;
    }
    cMemoryDC dc;
    if (!dc.get()) return;
    SelectObject(dc.get(), m_dib);
    SetBkMode(dc.get(), TRANSPARENT);
    dc.SelectFont(m_font);
    cDrawn grey{};
    bool anti_alias = m_anti_alias != 0;
    if (anti_alias && !DrawGrey(dc.get(), text, x, y, grey)) {
        // A failed grey draw turns anti-aliasing off for later calls too, until SetAntiAlias sets
        // it again; this text falls through to the plain way.
        m_anti_alias = 0;
        anti_alias = false;
    }
    if (!anti_alias) DrawPlain(dc.get(), text, x, y, colour);

    cTextureLock lock(texture);
    if (!lock.ok()) return;
    const cTexels& t = lock.texels();
    // Must come before any write, since put_texel treats every format other than A8R8G8B8 as
    // 16-bit.
    if (texel_bytes(t.format) == 0) return;
    i32 max_x = std::min(t.width, DIB_SIZE), max_y = std::min(t.height, DIB_SIZE);
    if (!anti_alias) {
        // The copy is cut at the row's end: no column wraps into the next row.
        i64 width = copy_width > 0 ? copy_width : i64(m_height) * i64(std::strlen(text));
        // At x = 200 and height 26, a two-byte text ends at column 252; a four-byte text would end
        // at 304 and is cut to the texture or bitmap edge.
        i32 right = static_cast<i32>(std::min<i64>(max_x, x + width));
        for (i32 row = std::max(y, 0); row < std::min(y + m_height.load(), max_y); ++row)
            for (i32 col = std::max(x, 0); col < right; ++col) {
                const u8* p = m_bits + (row * DIB_SIZE + col) * 4;
                // Pixels without ink are written as well, with alpha 0, so they erase what the
                // texture held there.
                u32 alpha = (p[0] | p[1] | p[2]) ? 255u : 0u;
                put_texel(t, col, row, alpha << 24 | u32(p[2]) << 16 | u32(p[1]) << 8 | p[0]);
            }
        return;
    }
    // The top grey levels are 64, 16 and 4, so each scale brings the top to 256, which is capped
    // at 255 below; level 32 of 64 becomes 128.
    u32 scale = m_gray_format == GGO_GRAY8_BITMAP ? 4 : m_gray_format == GGO_GRAY4_BITMAP ? 16 : 64;
    for (i32 r = 0; r < grey.rows; ++r) {
        i32 row = grey.top + r;
        if (row >= max_y) break;
        for (i32 c = 0; c < grey.row_length; ++c) {
            i32 col = grey.left + c;
            if (col >= max_x) break;
            u32 a = std::min<u32>(255, m_glyph_buffer[r * grey.row_length + c] * scale);
            // The colour is always white here; the colour argument affects only the plain way.
            put_texel(t, col, row, a << 24 | 0x00FFFFFF);
        }
    }
}

void cGlyphFont::ClearTexture(cTexture* texture) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!texture || !texture->GetTexture()) return;
    // The bitmap is wiped along with the texture, so that old ink in it cannot be copied by a
    // later plain draw.
    if (m_bits) std::memset(m_bits, 0, DIB_SIZE * DIB_SIZE * 4);
    cTextureLock lock(texture);
    if (!lock.ok()) return;
    const cTexels& t = lock.texels();
    i32 bytes = texel_bytes(t.format) * std::min(t.width, DIB_SIZE);
    if (bytes == 0) return;
    // Cleared row by row because the pitch may be larger than the visible width; texels beyond 256
    // in either direction keep their content.
    for (i32 row = 0; row < std::min(t.height, DIB_SIZE); ++row)
        std::memset(t.bits + static_cast<std::ptrdiff_t>(row) * t.pitch, 0, bytes);
}
