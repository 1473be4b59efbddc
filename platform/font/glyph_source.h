#pragma once
// Where the font calls get their faces and glyph bitmaps. The default source renders with FreeType
// over fontconfig; a test installs a source of scripted glyphs so that results are exact.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf::font {

// One rendered glyph: coverage 0..255 (0 or 255 when rendered for monochrome output), row-major,
// `width` bytes a row, the box placed `left` right of the pen and `top` above the baseline.
struct GlyphImage {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
};

// Vertical metrics of a face at the size it was created for; ascent + descent = the cell height.
struct FaceMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;
};

class Face {
public:
    virtual ~Face() = default;
    virtual FaceMetrics Metrics() const = 0;
    // Renders character `ch` (0: the face's missing-glyph box). False when no bitmap can be had.
    virtual bool Render(char32_t ch, bool mono, GlyphImage& out) = 0;
};

// One font family as the enumeration reports it.
struct FamilyInfo {
    std::string name;       // in GBK, at most 63 bytes
    std::uint8_t charset;   // 134 Chinese (GB2312), 128 Japanese only, 0 other
    std::uint32_t type;     // 4 TrueType (TrueType or CFF outlines)
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The families, sorted by name, one record each.
    virtual std::vector<FamilyInfo> ListFamilies() = 0;
    // A face by name at a cell height of `height` pixels, or a substitute; null when no face exists.
    virtual std::unique_ptr<Face> CreateFace(const std::string& name, int height, int weight) = 0;
};

// The installed source; the FreeType source unless a test has installed another.
GlyphSource& glyph_source();
// Installs `source` (null restores the FreeType source). The caller keeps it alive while installed.
void set_glyph_source(GlyphSource* source);

// The FreeType source: families from the current fontconfig configuration. Forgetting the
// configuration makes the next call read it again (FONTCONFIG_FILE may have changed).
GlyphSource& freetype_source();
void reload_font_config();

// The face used when nothing else matches: the CJK font the project installs.
inline constexpr const char* FALLBACK_FONT_FILE = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace pf::font
