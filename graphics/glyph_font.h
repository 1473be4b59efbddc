#pragma once
// cGlyphFont: writes text into 256 x 256 textures with a TrueType font. Message text is drawn one
// GBK character at a time into the glyph textures; the benchmark overlay writes whole lines.
// Plain text goes through TextOutA into a DIB section and is copied with alpha 255 where it has
// ink; anti-aliased glyphs come from GetGlyphOutlineA grey bitmaps, written white with the grey
// level as alpha. Font changes (settings, UI thread) and drawing (script or render thread) are
// kept apart by the object's own lock.
#include <atomic>
#include <memory>
#include <mutex>

#include "core/types.h"
#include "platform/font/gdi.h"

class cTexture;

// The faces offered to the player: count slots of 256 bytes, each a GBK name of up to 64 bytes.
struct cFontList {
    u32 count = 0;
    std::unique_ptr<char[]> names;

    static constexpr u32 SLOT = 256;
    static constexpr u32 NAME = 64;
    const char* Name(u32 i) const { return names && i < count ? names.get() + i * SLOT : ""; }
};

// Builds the list: mode 1 counts the faces into list->count, mode 0 fills the counted slots.
bool EnumFont(i32 mode, cFontList* list);

class cGlyphFont {
public:
    static constexpr i32 DIB_SIZE = 256;
    static constexpr u32 GLYPH_BUFFER_SIZE = 64000;

    cGlyphFont();
    ~cGlyphFont();
    cGlyphFont(const cGlyphFont&) = delete;
    cGlyphFont& operator=(const cGlyphFont&) = delete;

    bool GetFontList();
    bool SetFont(u32 face_index, i32 height, i32 weight);
    void SetAntiAlias(u8 on) { m_anti_alias = on; }
    u8 IsAntiAlias() const { return m_anti_alias; }
    // `copy_width` > 0 limits the columns the plain way copies (a glyph cell); 0 copies the
    // text's own width, height x its byte length.
    void DrawText(cTexture* texture, const char* text, i32 x, i32 y, pf::COLORREF colour, i32 copy_width = 0);
    void ClearTexture(cTexture* texture);
    i32 GetHeight() const { return m_height; }
    i32 GetWeight() const { return m_weight; }
    u32 GetGrayFormat() const { return m_gray_format; }
    u32 GetFaceIndex() const { return m_face_index; }
    cFontList* GetList() { return &m_list; }

private:
    struct cDrawn;
    void ReleaseFont();
    void ResetList();
    bool DrawGrey(pf::HDC dc, const char* text, i32 x, i32 y, cDrawn& out);
    void DrawPlain(pf::HDC dc, const char* text, i32 x, i32 y, pf::COLORREF colour);

    mutable std::mutex m_lock;
    pf::OUTLINETEXTMETRICA m_metrics{};
    std::unique_ptr<u8[]> m_glyph_buffer;
    std::atomic<u8> m_anti_alias{1};
    u32 m_gray_format = 0;
    pf::HFONT m_font = nullptr;
    pf::HBITMAP m_dib = nullptr;
    u8* m_bits = nullptr;
    // Read without the lock by the benchmark overlay while the settings may change the font.
    std::atomic<i32> m_height{26};
    std::atomic<i32> m_weight{400};
    cFontList m_list;
    u32 m_face_index = 0;
};

extern cGlyphFont* g_glyph_font;
