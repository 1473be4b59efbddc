/*
 * Implements a part of the GDI drawing interface in software: fonts, 32-bit sections, brushes and
 * device contexts are heap objects whose addresses serve as handles. Fonts, sections and brushes
 * are entered in one table under a mutex, which tells a handle's kind before the object is used;
 * contexts are not in it. A context borrows the font and section selected into it. Text calls
 * split GBK bytes into character codes, have the font's face render each glyph and write the
 * clipped pixels to the section, so both must be selected before text can appear.
 */
#include "platform/font/gdi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/font/glyph_source.h"
#include "platform/text/codepage.h"

namespace pf {

namespace {

// Pairs the face that draws with the values given to CreateFontA, from which GetTextMetricsA later
// reports weight, charset and pitch.
struct FontImpl {
    std::unique_ptr<font::Face> face;  // null only for the default font of a DC
    LOGFONTA log{};
};

struct BrushImpl {
    COLORREF colour = 0;
};

// Pixels take four bytes in the order blue, green, red and one more that FillRect and TextOutA set
// to 0. bits must not be resized once made, because CreateDIBSection hands its address to the
// caller.
struct BitmapImpl {
    int width = 0;
    int height = 0;
    bool top_down = true;
    std::vector<BYTE> bits;

    // Takes y counted from the top, however the rows are stored: in a bottom-up section 10 high, y
    // 0 is stored row 9. No bounds are checked, so callers clip first.
    BYTE* Pixel(int x, int y) {
        int row = top_down ? y : height - 1 - y;
        return bits.data() + (static_cast<std::size_t>(row) * width + x) * 4;
    }
};

// The fonts and sections this layer made, by handle: a handle of another layer (or a stale one)
// is told apart before it is used.
enum class Kind { Font, Bitmap, Brush };
std::mutex g_objects_mutex;
std::unordered_map<const void*, Kind> g_objects;

// Enters a new object in the table and returns its address as the handle. The kind must match T,
// since release_gdi_object picks the type to delete by it.
template <class T>
HGDIOBJ keep(T* object, Kind kind) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    g_objects.emplace(object, kind);
    return reinterpret_cast<HGDIOBJ>(object);
}

bool kind_of(HGDIOBJ object, Kind& kind) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    auto found = g_objects.find(object);
    if (found == g_objects.end()) return false;
    kind = found->second;
    return true;
}

// The font a DC starts with: no face, so nothing is drawn until a font is selected.
FontImpl& default_font() {
    static FontImpl font;
    return font;
}

}  // namespace

// The part of a context that SaveDC copies and RestoreDC puts back. font and bitmap are borrowed,
// so an object must stay alive while it is selected here or in a save.
struct DeviceContextState {
    FontImpl* font = &default_font();
    BitmapImpl* bitmap = nullptr;
    COLORREF text_colour = 0;
    COLORREF bk_colour = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
};

struct DeviceContextObject : DeviceContextState {
    std::vector<DeviceContextState> saved;  // SaveDC
};

namespace {

font::Face* dc_face(HDC dc) { return dc && dc->font ? dc->font->face.get() : nullptr; }

// The engine's character code as Unicode; 0 (the missing-glyph box) when GBK has no such character.
char32_t code_to_unicode(UINT code) {
    if (code < 0x80) return static_cast<char32_t>(code);
    std::string bytes;
    // The lead byte sits in the high half of the code: 0xB0A1 becomes the bytes B0 A1, which
    // convert to U+554A.
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    std::u32string out;
    if (!text::to_utf32(text::CodePage::GBK, bytes, out) || out.size() != 1) return 0;
    return out[0];
}

// A rendered glyph whose coverage covers its box; a source that says otherwise gives no glyph.
bool render(font::Face* face, UINT code, bool mono, font::GlyphImage& glyph) {
    if (!face->Render(code_to_unicode(code), mono, glyph)) return false;
    // Negative sizes are refused before the product below, where the cast to an unsigned type
    // would turn them into huge numbers. Callers can then index coverage by row and column
    // unchecked.
    if (glyph.width < 0 || glyph.rows < 0) return false;
    return glyph.coverage.size() >= static_cast<std::size_t>(glyph.width) * glyph.rows;
}

void copy_name(CHAR* dest, std::size_t capacity, const std::string& name) {
    std::size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(dest, name.data(), n);
    dest[n] = 0;
}

}  // namespace

// Reports each family as a plain regular face; a null family means no filter, and any other must
// equal the name exactly. A callback result of 0 stops the walk. The last callback result is
// returned, or 1 when no family matched.
int EnumFontFamiliesA(HDC, const char* family, FONTENUMPROCA proc, LPARAM param) {
    if (!proc) return 0;
    int result = 1;
    for (const font::FamilyInfo& info : font::glyph_source().ListFamilies()) {
        if (family && info.name != family) continue;
        ENUMLOGFONTA elf{};
        elf.elfLogFont.lfWeight = FW_NORMAL;
        elf.elfLogFont.lfCharSet = info.charset;
        elf.elfLogFont.lfOutPrecision = OUT_STRING_PRECIS;
        elf.elfLogFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        copy_name(elf.elfLogFont.lfFaceName, LF_FACESIZE, info.name);
        copy_name(elf.elfFullName, LF_FULLFACESIZE, info.name);
        copy_name(elf.elfStyle, LF_FACESIZE, "Regular");
        TEXTMETRICA tm{};
        tm.tmWeight = FW_NORMAL;
        tm.tmCharSet = info.charset;
        result = proc(&elf, &tm, info.type, param);
        if (result == 0) break;
    }
    return result;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face) {
    // The bounded length lets a full, unterminated name array be passed. A null name becomes an
    // empty one, which leaves the choice to the glyph source.
    std::string name = face ? std::string(face, strnlen(face, LF_FULLFACESIZE)) : std::string();
    std::unique_ptr<font::Face> made = font::glyph_source().CreateFace(name, height, weight);
    if (!made) return nullptr;
    auto* font = new FontImpl;
    font->face = std::move(made);
    LOGFONTA& lf = font->log;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strike_out);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(out_precision);
    lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    copy_name(lf.lfFaceName, LF_FACESIZE, name);
    return reinterpret_cast<HFONT>(keep(font, Kind::Font));
}

HDC CreateCompatibleDC(HDC) { return new DeviceContextObject; }

BOOL DeleteDC(HDC dc) {
    if (!dc) return FALSE;
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Only uncompressed 32-bit sections are made. The limit on each side keeps the largest buffer
    // at 16384 * 16384 * 4 bytes, which is 1 GiB.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || height <= 0 ||
        h.biWidth > 16384 || height > 16384)
        return nullptr;
    auto* bitmap = new BitmapImpl;
    bitmap->width = h.biWidth;
    bitmap->height = height;
    bitmap->top_down = h.biHeight < 0;
    bitmap->bits.assign(static_cast<std::size_t>(h.biWidth) * height * 4, 0);
    // The caller may draw straight into this memory, which lives until release_gdi_object deletes
    // the section.
    if (bits) *bits = bitmap->bits.data();
    return reinterpret_cast<HBITMAP>(keep(bitmap, Kind::Bitmap));
}

bool dib_section_image(HBITMAP handle, Image* out) {
    Kind kind;
    if (!out || !handle || !kind_of(reinterpret_cast<HGDIOBJ>(handle), kind) || kind != Kind::Bitmap) return false;
    auto* b = reinterpret_cast<BitmapImpl*>(handle);
    out->width = b->width;
    out->height = b->height;
    out->pixels.resize(std::size_t(b->width) * std::size_t(b->height));
    for (int y = 0; y < b->height; ++y) {
        // Pixel finds the start of the row, so the image comes out top row first for either
        // storage order. The fourth byte is ignored and alpha set to full: bytes 10 20 30 00
        // become 0xFF302010.
        const BYTE* p = b->Pixel(0, y);
        std::uint32_t* d = out->pixels.data() + std::size_t(y) * std::size_t(b->width);
        for (int x = 0; x < b->width; ++x, p += 4)
            d[x] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    return true;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    // The default font is not in g_objects, so kind_of would refuse it. Callers receive its handle
    // when they first select a font, and this branch lets them select it back.
    if (object == reinterpret_cast<HGDIOBJ>(&default_font())) {
        HGDIOBJ old = reinterpret_cast<HGDIOBJ>(dc->font);
        dc->font = &default_font();
        return old;
    }
    Kind kind;
    if (!kind_of(object, kind)) return nullptr;
    if (kind == Kind::Font) {
        HGDIOBJ old = reinterpret_cast<HGDIOBJ>(dc->font);
        dc->font = reinterpret_cast<FontImpl*>(object);
        return old;
    }
    HGDIOBJ old = reinterpret_cast<HGDIOBJ>(dc->bitmap);
    dc->bitmap = reinterpret_cast<BitmapImpl*>(object);
    return old;
}

// The entry is removed under the lock and the object deleted after it. A second release of the
// same handle finds no entry and returns false, and the destruction of a face, which may take a
// lock of its own, does not hold up g_objects_mutex.
bool release_gdi_object(HGDIOBJ object) {
    Kind kind;
    {
        std::lock_guard<std::mutex> lock(g_objects_mutex);
        auto found = g_objects.find(object);
        if (found == g_objects.end()) return false;
        kind = found->second;
        g_objects.erase(found);
    }
    if (kind == Kind::Font)
        delete reinterpret_cast<FontImpl*>(object);
    else if (kind == Kind::Brush)
        delete reinterpret_cast<BrushImpl*>(object);
    else
        delete reinterpret_cast<BitmapImpl*>(object);
    return true;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* brush = new BrushImpl{colour & 0x00FFFFFFu};
    return keep(brush, Kind::Brush);
}

// Stock brushes are recognised by comparing handles, before the table is asked. colour may be null
// when the caller only wants to know whether the handle is a brush.
bool brush_colour(HBRUSH brush, COLORREF* colour) {
    COLORREF c;
    if (brush == GetStockObject(BLACK_BRUSH)) c = RGB(0, 0, 0);
    else if (brush == GetStockObject(WHITE_BRUSH)) c = RGB(255, 255, 255);
    else if (brush == GetStockObject(LTGRAY_BRUSH)) c = RGB(192, 192, 192);
    else if (brush == GetStockObject(GRAY_BRUSH)) c = RGB(128, 128, 128);
    else if (brush == GetStockObject(DKGRAY_BRUSH)) c = RGB(64, 64, 64);
    else {
        Kind kind;
        if (!brush || !kind_of(brush, kind) || kind != Kind::Brush) return false;
        std::lock_guard<std::mutex> lock(g_objects_mutex);
        c = reinterpret_cast<BrushImpl*>(brush)->colour;
    }
    if (colour) *colour = c;
    return true;
}

// The palette is fixed. An index not listed gives 0, the same value as black.
DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    default: return 0;
    }
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !dc->bitmap || !rect) return 0;
    COLORREF colour;
    if (!brush_colour(brush, &colour)) return 0;
    BitmapImpl& bm = *dc->bitmap;
    // Pixel does no checks, so the rectangle is cut to the section here. One that lies wholly
    // outside leaves the loops with nothing to do, and the call still returns 1.
    int left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
    int right = std::min<LONG>(rect->right, bm.width), bottom = std::min<LONG>(rect->bottom, bm.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            BYTE* p = bm.Pixel(x, y);
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
            p[3] = 0;
        }
    return 1;
}

int SetBkMode(HDC dc, int mode) {
    if (!dc) return 0;
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

int GetBkMode(HDC dc) { return dc ? dc->bk_mode : 0; }

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    if (!dc) return 0xFFFFFFFFu;
    COLORREF old = dc->bk_colour;
    dc->bk_colour = colour;
    return old;
}

COLORREF GetBkColor(HDC dc) { return dc ? dc->bk_colour : 0xFFFFFFFFu; }
COLORREF GetTextColor(HDC dc) { return dc ? dc->text_colour : 0xFFFFFFFFu; }

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    if (!dc) return 0xFFFFFFFFu;
    COLORREF old = dc->text_colour;
    dc->text_colour = colour;
    return old;
}

UINT SetTextAlign(HDC dc, UINT align) {
    if (!dc) return 0xFFFFFFFFu;
    UINT old = dc->align;
    dc->align = align;
    return old;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length) {
    font::Face* face = dc_face(dc);
    if (!face || !dc->bitmap || !text || length < 0) return FALSE;
    BitmapImpl& bm = *dc->bitmap;
    font::FaceMetrics m = face->Metrics();
    // TA_BASELINE contains the TA_BOTTOM bit, so it is tested first and as a whole. With ascent 12
    // and descent 4, y 100 puts the baseline at 112 for top alignment and at 96 for bottom
    // alignment.
    int baseline = (dc->align & TA_BASELINE) == TA_BASELINE ? y
                   : (dc->align & TA_BOTTOM)                ? y - m.descent
                                                            : y + m.ascent;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int pen = x;
    font::GlyphImage glyph;
    for (int i = 0; i < length;) {
        UINT code = bytes[i];
        int step = 1;
        if (code >= 0x80 && i + 1 < length) {
            code = code << 8 | bytes[i + 1];
            step = 2;
        }
        i += step;
        // A glyph that cannot be rendered is skipped without moving the pen.
        if (!render(face, code, true, glyph)) continue;
        for (int r = 0; r < glyph.rows; ++r) {
            // top counts upwards from the baseline to the glyph's first row: with baseline 112 and
            // top 11, row 0 lands on y 101.
            int py = baseline - glyph.top + r;
            if (py < 0 || py >= bm.height) continue;
            for (int c = 0; c < glyph.width; ++c) {
                int px = pen + glyph.left + c;
                if (px < 0 || px >= bm.width || !glyph.coverage[static_cast<std::size_t>(r) * glyph.width + c])
                    continue;
                BYTE* p = bm.Pixel(px, py);
                p[0] = GetBValue(dc->text_colour);
                p[1] = GetGValue(dc->text_colour);
                p[2] = GetRValue(dc->text_colour);
                p[3] = 0;
            }
        }
        pen += glyph.advance;
    }
    return TRUE;
}

UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics) {
    font::Face* face = dc_face(dc);
    if (!face) return 0;
    if (!metrics) return sizeof(OUTLINETEXTMETRICA);
    if (size < sizeof(OUTLINETEXTMETRICA)) return 0;
    OUTLINETEXTMETRICA otm{};
    otm.otmSize = sizeof(OUTLINETEXTMETRICA);
    GetTextMetricsA(dc, &otm.otmTextMetrics);
    otm.otmEMSquare = 2048;
    otm.otmAscent = otm.otmTextMetrics.tmAscent;
    // The outline metrics give the descent as a negative number, unlike tmDescent, which is a
    // positive distance.
    otm.otmDescent = -otm.otmTextMetrics.tmDescent;
    *metrics = otm;
    return sizeof(OUTLINETEXTMETRICA);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    font::Face* face = dc_face(dc);
    if (!face || !metrics) return FALSE;
    font::FaceMetrics m = face->Metrics();
    TEXTMETRICA tm{};
    tm.tmHeight = m.height;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.descent;
    tm.tmWeight = dc->font->log.lfWeight;
    tm.tmCharSet = dc->font->log.lfCharSet;
    tm.tmPitchAndFamily = dc->font->log.lfPitchAndFamily;
    // FaceMetrics is used here for its heights alone, so the widths are estimates: half the cell
    // height for the average character and the full height for the widest.
    tm.tmAveCharWidth = m.height / 2;
    tm.tmMaxCharWidth = m.height;
    *metrics = tm;
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2*) {
    font::Face* face = dc_face(dc);
    // Each grey format stores values from 0 to levels inclusive, so GGO_GRAY8_BITMAP has 65
    // shades, not 256. Zero levels is accepted for GGO_METRICS alone; other formats fail.
    int levels = format == GGO_GRAY8_BITMAP ? 64 : format == GGO_GRAY4_BITMAP ? 16
               : format == GGO_GRAY2_BITMAP ? 4 : 0;
    if (!face || !metrics || (levels == 0 && format != GGO_METRICS)) return GDI_ERROR;
    font::GlyphImage glyph;
    if (!render(face, code, false, glyph)) return GDI_ERROR;
    bool blank = glyph.width <= 0 || glyph.rows <= 0;
    // An empty glyph, such as a space, is reported as a box of 1 by 1 with its true advance, and
    // the call returns 0 because there are no pixels to fetch.
    metrics->gmBlackBoxX = blank ? 1u : static_cast<UINT>(glyph.width);
    metrics->gmBlackBoxY = blank ? 1u : static_cast<UINT>(glyph.rows);
    metrics->gmptGlyphOrigin = {glyph.left, glyph.top};
    metrics->gmCellIncX = static_cast<SHORT>(glyph.advance);
    metrics->gmCellIncY = 0;
    if (blank || format == GGO_METRICS) return 0;
    // Rows are padded to a multiple of four bytes: a width of 13 has a pitch of 16, and 10 such
    // rows need 160 bytes.
    DWORD pitch = (static_cast<DWORD>(glyph.width) + 3) & ~3u;
    DWORD needed = pitch * static_cast<DWORD>(glyph.rows);
    // Callers can ask for the size without a buffer and then call again with one; the metrics are
    // filled in both times.
    if (!buffer || size == 0) return needed;
    if (size < needed) return GDI_ERROR;
    auto* out = static_cast<BYTE*>(buffer);
    std::memset(out, 0, needed);
    for (int r = 0; r < glyph.rows; ++r)
        for (int c = 0; c < glyph.width; ++c) {
            unsigned v = glyph.coverage[static_cast<std::size_t>(r) * glyph.width + c];
            // Scales with rounding to the nearest level: for 64 levels, 255 gives 64 and 128 gives
            // (8192 + 127) / 255 = 32.
            out[r * pitch + c] = static_cast<BYTE>((v * levels + 127) / 255);
        }
    return needed;
}

// Draws one line of text into a new ARGB image that is transparent where no glyph reaches. It
// works in two passes, because the width is known only after each glyph has been rendered and its
// advance added. A handle that is not a live font gives the default Image.
Image render_text_image(HFONT handle, std::string_view gbk, COLORREF colour) {
    Image out;
    Kind kind;
    if (!handle || !kind_of(reinterpret_cast<HGDIOBJ>(handle), kind) || kind != Kind::Font) return out;
    font::Face* face = reinterpret_cast<FontImpl*>(handle)->face.get();
    if (!face) return out;
    const font::FaceMetrics m = face->Metrics();
    struct Placed {
        font::GlyphImage glyph;
        int pen;
    };
    std::vector<Placed> placed;
    int pen = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    for (std::size_t i = 0; i < gbk.size();) {
        UINT code = bytes[i];
        std::size_t step = 1;
        if (code >= 0x80 && i + 1 < gbk.size()) {
            code = code << 8 | bytes[i + 1];
            step = 2;
        }
        i += step;
        Placed p{{}, pen};
        if (!render(face, code, false, p.glyph)) continue;
        pen += p.glyph.advance;
        placed.push_back(std::move(p));
    }
    out.width = std::max(pen, 1);
    out.height = std::max(m.height, 1);
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    const std::uint32_t rgb = (std::uint32_t(GetRValue(colour)) << 16) | (std::uint32_t(GetGValue(colour)) << 8) |
                              GetBValue(colour);
    for (const Placed& p : placed) {
        const font::GlyphImage& g = p.glyph;
        for (int r = 0; r < g.rows; ++r) {
            const int y = m.ascent - g.top + r;
            if (y < 0 || y >= out.height) continue;
            for (int c = 0; c < g.width; ++c) {
                const int x = p.pen + g.left + c;
                const std::uint8_t a = g.coverage[std::size_t(r) * g.width + c];
                if (x < 0 || x >= out.width || !a) continue;
                std::uint32_t& px = out.pixels[std::size_t(y) * out.width + x];
                const std::uint32_t have = px >> 24;
                // Where neighbouring glyphs overlap, the stronger coverage wins instead of adding
                // up: 120 over 200 stays 200. The colour is stored whole, not multiplied by alpha.
                px = (std::max<std::uint32_t>(have, a) << 24) | rgb;
            }
        }
    }
    return out;
}

namespace {

// The code of the character at `i` and its length in bytes (GBK: a lead byte takes the next one).
UINT next_code(const unsigned char* bytes, int length, int i, int* step) {
    UINT code = bytes[i];
    *step = 1;
    // A lead byte with nothing after it comes back alone with a step of 1, so a loop over the text
    // still ends exactly at length.
    if (code >= 0x80 && i + 1 < length) {
        code = code << 8 | bytes[i + 1];
        *step = 2;
    }
    return code;
}

// Adds up advances and passes over glyphs that fail to render, just as the loop in DrawTextA does;
// if the two differed, centred and right-aligned text would be misplaced.
int text_width(font::Face* face, const char* text, int length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    font::GlyphImage glyph;
    int width = 0;
    for (int i = 0, step = 1; i < length; i += step) {
        const UINT code = next_code(bytes, length, i, &step);
        if (render(face, code, false, glyph)) width += glyph.advance;
    }
    return width;
}

// Blends `colour` over the bitmap with the glyph's grey coverage, inside `clip`.
void blend_glyph(BitmapImpl& bm, const font::GlyphImage& g, int x, int y, COLORREF colour, const RECT& clip) {
    const BYTE rgb[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int r = 0; r < g.rows; ++r) {
        const int py = y + r;
        if (py < clip.top || py >= clip.bottom) continue;
        for (int c = 0; c < g.width; ++c) {
            const int px = x + c;
            const unsigned a = g.coverage[static_cast<std::size_t>(r) * g.width + c];
            // clip must lie inside the bitmap, since Pixel does not check; DrawTextA cuts it to
            // the section for this reason.
            if (px < clip.left || px >= clip.right || !a) continue;
            BYTE* p = bm.Pixel(px, py);
            // A weighted average of text colour and background, rounded to nearest, which leaves
            // the fourth byte alone. Black over white at coverage 128 gives (0 + 255 * 127 + 127)
            // / 255 = 127.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>((rgb[k] * a + p[k] * (255 - a) + 127) / 255);
        }
    }
}

// `text` without its access-key marks: "&x" shows x, "&&" one "&".
std::string strip_prefix(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps over the mark and copies what follows, while a lone "&" at the end is kept. Going
        // byte by byte cannot split a character, because GBK trail bytes start at 0x40 and "&" is
        // 0x26.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace

int SaveDC(HDC dc) {
    if (!dc) return 0;
    // Only the state is copied, not the stack itself. The number returned is the new depth,
    // starting at 1, which leaves 0 for failure.
    dc->saved.push_back(static_cast<const DeviceContextState&>(*dc));
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    if (!dc || dc->saved.empty()) return FALSE;
    const int n = static_cast<int>(dc->saved.size());
    // A negative number counts back from the last save.
    const int level = saved < 0 ? n + 1 + saved : saved;
    // With three saves, -1 means level 3 and -3 means level 1; 0 and numbers beyond the stack are
    // refused.
    if (level < 1 || level > n) return FALSE;
    static_cast<DeviceContextState&>(*dc) = dc->saved[static_cast<std::size_t>(level - 1)];
    // The restored save goes too, along with those made after it, so their numbers will be given
    // out again.
    dc->saved.resize(static_cast<std::size_t>(level - 1));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
    font::Face* face = dc_face(dc);
    if (!face || !size || (!text && length > 0) || length < 0) return FALSE;
    size->cx = text_width(face, text, length);
    size->cy = face->Metrics().height;
    return TRUE;
}

int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
    font::Face* face = dc_face(dc);
    if (!face || !rect || !text) return 0;
    if (length < 0) length = static_cast<int>(std::strlen(text));
    const std::string shown = (format & DT_NOPREFIX) ? std::string(text, std::size_t(length))
                                                     : strip_prefix(std::string_view(text, std::size_t(length)));
    const int n = static_cast<int>(shown.size());
    const font::FaceMetrics m = face->Metrics();
    const int width = text_width(face, shown.data(), n);
    // Measuring comes before the test for a section, so it also works on a context that has none
    // selected.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + width;
        rect->bottom = rect->top + m.height;
        return m.height;
    }
    if (!dc->bitmap) return 0;
    BitmapImpl& bm = *dc->bitmap;
    int x = rect->left;
    // Text wider than the rectangle gives a negative offset: 120 pixels in 100 start 10 to the
    // left, and clip trims both ends alike.
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - width) / 2;
    else if (format & DT_RIGHT) x = rect->right - width;
    int y = rect->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - m.height) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->bottom - m.height;
    RECT clip{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0), std::min<LONG>(rect->right, bm.width),
              std::min<LONG>(rect->bottom, bm.height)};
    // The background covers only the box of the text, not the whole rectangle. It must be painted
    // before the glyphs, whose soft edges are blended with what lies beneath.
    if (dc->bk_mode == OPAQUE) {
        HBRUSH brush = CreateSolidBrush(dc->bk_colour);
        RECT box{std::max<LONG>(x, clip.left), std::max<LONG>(y, clip.top), std::min<LONG>(x + width, clip.right),
                 std::min<LONG>(y + m.height, clip.bottom)};
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(shown.data());
    font::GlyphImage glyph;
    int pen = x;
    for (int i = 0, step = 1; i < n; i += step) {
        const UINT code = next_code(bytes, n, i, &step);
        if (!render(face, code, false, glyph)) continue;
        blend_glyph(bm, glyph, pen + glyph.left, y + m.ascent - glyph.top, dc->text_colour, clip);
        pen += glyph.advance;
    }
    return m.height;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!dc || !dc->bitmap || !rect) return FALSE;
    BitmapImpl& bm = *dc->bitmap;
    // A dotted frame drawn by inverting every other pixel, so a second call takes it away.
    auto invert = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= bm.width || y >= bm.height) return;
        BYTE* p = bm.Pixel(x, y);
        for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>(~p[k]);
    };
    // The right and bottom of a RECT are exclusive, so r and b are the last column and row inside
    // it; an empty rectangle then has r below l or b below t.
    const int l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
    if (r < l || b < t) return TRUE;
    for (int x = l; x <= r; x += 2) {
        invert(x, t);
        if (b != t) invert(x, b);
    }
    // Starting at t + 2 and stopping before b leaves out the corners that the horizontal loop has
    // handled. A pixel inverted twice would be back to its old value; the tests b != t and r != l
    // prevent the same in a frame one pixel high or wide.
    for (int y = t + 2; y < b; y += 2) {
        invert(l, y);
        if (r != l) invert(r, y);
    }
    return TRUE;
}

}  // namespace pf
