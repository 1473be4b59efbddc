#pragma once
// The subset of the Windows font and device-context calls that the engine draws text with:
// font families, fonts created by cell height, grey glyph bitmaps with Windows-like metrics and
// levels, and monochrome TextOutA into 32-bit DIB sections. Text arguments are GBK bytes.
// Faces and glyphs come from the installed glyph source (platform/font/glyph_source.h).
#include <string_view>

#include "platform/types.h"
#include "platform/window/resources.h"

namespace pf {

inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }

// Brushes: the window layer's stock objects (GetStockObject) and solid brushes of one colour.
using HBRUSH = HGDIOBJ;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;

// GetSysColor indices; the colours are those of the classic Windows scheme.
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;

inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

inline constexpr DWORD TRUETYPE_FONTTYPE = 4;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE OUT_CHARACTER_PRECIS = 2;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_GRAY2_BITMAP = 4;
inline constexpr UINT GGO_GRAY4_BITMAP = 5;
inline constexpr UINT GGO_GRAY8_BITMAP = 6;
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};

struct ENUMLOGFONTA {
    LOGFONTA elfLogFont;
    CHAR elfFullName[LF_FULLFACESIZE];
    CHAR elfStyle[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// The leading part of the outline metrics: the text metrics and the em square.
struct OUTLINETEXTMETRICA {
    UINT otmSize;
    TEXTMETRICA otmTextMetrics;
    UINT otmEMSquare;
    INT otmAscent;
    INT otmDescent;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;  // box left of the pen, box top above the baseline
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};

struct FIXED {
    WORD fract;
    SHORT value;
};
struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Called once per family; returning 0 stops the enumeration.
using FONTENUMPROCA = int (*)(const ENUMLOGFONTA* font, const TEXTMETRICA* metrics, DWORD font_type,
                              LPARAM param);

// With a null family: one record per family, sorted by name. Returns the callback's last result.
int EnumFontFamiliesA(HDC dc, const char* family, FONTENUMPROCA proc, LPARAM param);

// A positive height is the cell height (ascent + descent); a negative one the em size. A face the
// machine lacks is substituted; null only when no face exists at all.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face);

// A memory device context; the argument is ignored.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// 32-bit BI_RGB sections only: pixels B, G, R, X, pitch = width x 4, zeroed.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
// A copy of a DIB section's pixels as a picture (top row first, opaque); false for other handles.
bool dib_section_image(HBITMAP bitmap, Image* out);
// Selects a font or a DIB section; returns the one it replaces (the DC's default font first).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
inline HGDIOBJ SelectObject(HDC dc, HFONT font) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(font)); }
inline HGDIOBJ SelectObject(HDC dc, HBITMAP bitmap) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap)); }
// DeleteObject (platform/window/resources.h) frees fonts and DIB sections through this; false
// for objects that are not this layer's.
bool release_gdi_object(HGDIOBJ object);
inline BOOL DeleteObject(HFONT font) { return DeleteObject(reinterpret_cast<HGDIOBJ>(font)); }

HBRUSH CreateSolidBrush(COLORREF colour);
// The colour a brush fills with; false for handles that are not brushes.
bool brush_colour(HBRUSH brush, COLORREF* colour);
DWORD GetSysColor(int index);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);
UINT SetTextAlign(HDC dc, UINT align);
// Monochrome, transparent, integer advances, clipped to the selected bitmap.
BOOL TextOutA(HDC dc, int x, int y, const char* text, int length);

// Owner-drawn controls: saved DC states, text extents, text in a rectangle, focus frames.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
// Returns the saved level (1 for the first), 0 on failure; RestoreDC takes a level or -1 for the
// last, and drops the saves above it.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
// One line, anti-aliased with the selected font, clipped to `rect`; the opaque background mode
// fills the text's box with the background colour. A negative length reads to the terminator.
// Returns the text height.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format);
// Inverts a dotted frame inside `rect`; drawn twice it is gone.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// The size needed with a null `metrics`; 0 without a font.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// `code` is lead << 8 | trail, or one byte. Grey formats: rows padded to 4 bytes, levels 0..64,
// 0..16 or 0..4. Returns the byte count (the size with a null buffer or size 0), 0 for a blank
// glyph (buffer untouched, 1 x 1 box), GDI_ERROR when the buffer is short or no glyph can be had.
DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* transform);

// `gbk` drawn with `font` into a picture of its own size: the colour with the glyphs' grey
// coverage as alpha, on transparent pixels. Empty when the font has no face.
Image render_text_image(HFONT font, std::string_view gbk, COLORREF colour);

}  // namespace pf
