// The FreeType glyph source: families listed and matched with fontconfig, faces sized by cell
// height as GDI sizes them, glyphs rendered grey or monochrome.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/font/glyph_source.h"
#include "platform/text/codepage.h"

namespace pf::font {

namespace {

// FreeType objects are not thread-safe: the library and every face are used under this lock.
std::mutex g_ft_mutex;

// The library is created on the first call and the result, even a failed null, is kept for the
// rest of the process. Callers hold g_ft_mutex.
FT_Library ft_library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// One family as ListFamilies reports it, with the file and face index CreateFace needs to open it.
// weight_distance is the style_distance score that settles which face of a family is kept; lower
// wins.
struct FamilyRecord {
    FamilyInfo info;
    std::string file;
    int index = 0;
    int weight_distance = 0;
};

// Cuts a GBK string to at most `limit` bytes without splitting a two-byte character.
std::string cut_gbk(const std::string& s, std::size_t limit) {
    std::size_t i = 0;
    while (i < s.size()) {
        // A byte of 0x80 or more counts as a lead byte and takes its follower along. With a limit
        // of 63, a string of two-byte characters is cut at 62, because 62 + 2 passes the limit.
        std::size_t step = static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return s.substr(0, i);
}

bool is_ascii(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

// The family name the engine sees: the simplified Chinese name when there is one that GBK can
// hold, else the first ASCII name.
bool family_name_gbk(FcPattern* font, std::string& out) {
    std::string ascii;
    FcChar8* name = nullptr;
    // Names and their languages are parallel lists, so name i goes with language i. A Chinese name
    // ends the search at once, wherever it stands, while an ASCII name is only remembered.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        FcChar8* lang = nullptr;
        const char* l = FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch
                            ? reinterpret_cast<const char*>(lang)
                            : "";
        const char* n = reinterpret_cast<const char*>(name);
        std::string gbk;
        if ((std::strcmp(l, "zh-cn") == 0 || std::strcmp(l, "zh") == 0) &&
            pf::text::from_utf8(pf::text::CodePage::GBK, n, gbk) && !gbk.empty()) {
            // Sixty-three bytes and a terminator fill elfFullName, so the name EnumFontFamiliesA
            // gives out there is the whole name that CreateFace compares with.
            out = cut_gbk(gbk, 63);
            return true;
        }
        if (ascii.empty() && is_ascii(n)) ascii = n;
    }
    if (ascii.empty()) return false;
    out = cut_gbk(ascii, 63);
    return true;
}

std::uint8_t family_charset(FcPattern* font) {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return 0;
    if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangEqual) return 134;
    if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual) return 128;
    return 0;
}

std::uint32_t family_type(FcPattern* font) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return 0;
    const char* f = reinterpret_cast<const char*>(format);
    return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0 ? 4u : 0u;
}

// How far a face is from the plain upright regular style of its family (the record kept).
int style_distance(FcPattern* font) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    // The slant penalty outweighs any difference in fontconfig weight, so an upright face beats a
    // slanted one: upright bold scores 200 - 80 = 120, regular italic 1000.
    return std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
}

// The family table, read once per configuration.
struct FamilyTable {
    // Tells that a listing was tried, not that it found something: an empty table is not read
    // again until reload_font_config replaces it.
    bool loaded = false;
    std::vector<FamilyRecord> records;
};

FamilyTable& family_table() {
    static FamilyTable table;
    return table;
}

// Guards the family table and the fontconfig calls. CreateFace lets go of it before open_face
// takes g_ft_mutex, so the two locks are never nested.
std::mutex g_family_mutex;

// Fontconfig keeps its configuration until FcFini; it is released when the process ends.
bool fc_init() {
    static bool registered = false;
    if (!FcInit()) return false;
    // This function runs for each table load and each substitute match, but the exit handler may
    // be registered only once. The plain flag relies on g_family_mutex being held.
    if (!registered) {
        registered = true;
        std::atexit([] { FcFini(); });
    }
    return true;
}

void load_families(FamilyTable& table) {
    table.records.clear();
    table.loaded = true;
    if (!fc_init()) return;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, FC_SCALABLE, FcTypeBool,
                                        FcTrue, static_cast<char*>(nullptr));
    // FcFontList returns only the properties named here, so each property read in the loop below
    // must be in this set.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_LANG,
                                            FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, static_cast<char*>(nullptr));
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::unordered_map<std::string, std::size_t> by_name;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FamilyRecord rec;
        FcChar8* file = nullptr;
        if (!family_name_gbk(font, rec.info.name) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        rec.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &rec.index);
        rec.info.charset = family_charset(font);
        rec.info.type = family_type(font);
        rec.weight_distance = style_distance(font);
        auto found = by_name.find(rec.info.name);
        // The first face of a family takes a slot. A later one replaces it when it is closer to
        // upright regular, or at equal distance when its file and index sort lower, so the choice
        // does not depend on the order in which fontconfig lists fonts.
        if (found == by_name.end()) {
            by_name.emplace(rec.info.name, table.records.size());
            table.records.push_back(std::move(rec));
        } else if (rec.weight_distance < table.records[found->second].weight_distance ||
                   (rec.weight_distance == table.records[found->second].weight_distance &&
                    std::make_pair(rec.file, rec.index) <
                        std::make_pair(table.records[found->second].file, table.records[found->second].index))) {
            table.records[found->second] = std::move(rec);
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::sort(table.records.begin(), table.records.end(),
              [](const FamilyRecord& a, const FamilyRecord& b) { return a.info.name < b.info.name; });
}

// A substitute through fontconfig's matcher: the named family when it exists, else the best
// simplified Chinese face of that weight.
bool match_face(const std::string& name_gbk, int weight, std::string& file, int& index) {
    if (!fc_init()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    std::string utf8;
    if (!name_gbk.empty() && pf::text::to_utf8(pf::text::CodePage::GBK, name_gbk, utf8))
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Converts from the GDI weight scale to fontconfig's, for example 400 to 80 and 700 to 200.
    // Zero or less asks for regular.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
    // FcFontMatch expects a pattern that has been through the configuration's rules and then the
    // defaults, in this order.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool ok = false;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        ok = true;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return ok;
}

// A face at one size, owning its FT_Face and a cache of rendered glyphs. The constructor expects
// its caller to hold g_ft_mutex, while Render and the destructor take it themselves, so a face
// must not be rendered or destroyed with the lock already held.
class FtFace : public Face {
public:
    FtFace(FT_Face face, int height, int weight) : m_face(face) {
        int upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
        int asc = 0, desc = 0;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // GDI builds its cell from the Windows ascent and descent of the OS/2 table, so they are
        // preferred to the face's own ascender and descender.
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        } else {
            asc = face->ascender;
            desc = -face->descender;
        }
        // The sizing below divides by the sum, so a face without usable metrics gets a split of
        // its em: 800 and 200 for 1000 units.
        if (asc + desc <= 0) {
            asc = upem * 4 / 5;
            desc = upem - asc;
        }
        long sum = asc + desc;
        if (height > 0) {
            // A positive height is the cell: ascent + descent fill it.
            long char_size = (64L * height * upem + sum / 2) / sum;
            // At 72 dpi a point is a pixel, and sizes are in 1/64 units. For height 16, 1000 units
            // per em and ascent 880 plus descent 320, char_size is (1024000 + 600) / 1200 = 853,
            // an em of about 13.3 pixels.
            FT_Set_Char_Size(face, 0, char_size, 72, 72);
            m_metrics.height = height;
            // Rounded up: 880 * 16 / 1200 = 11.7 gives 12, and the descent gets the remaining 4
            // pixels of the cell.
            m_metrics.ascent = static_cast<int>((static_cast<long>(asc) * height + sum - 1) / sum);
        } else {
            // A negative height is the em size; 0 asks for a default.
            int em = height < 0 ? -height : 16;
            FT_Set_Char_Size(face, 0, 64L * em, 72, 72);
            m_metrics.ascent = static_cast<int>((static_cast<long>(asc) * em + upem - 1) / upem);
            // Here the cell grows out of the em: 16 pixels with the same 880 and 320 units give
            // ascent 15 and height 20.
            m_metrics.height = static_cast<int>((sum * em + upem - 1) / upem);
        }
        m_metrics.descent = m_metrics.height - m_metrics.ascent;
        // Synthetic bold is for a heavy request that ended in a face not bold itself; a real bold
        // face is not thickened again.
        m_embolden = weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    }
    ~FtFace() override {
        std::lock_guard<std::mutex> lock(g_ft_mutex);
        FT_Done_Face(m_face);
    }

    FaceMetrics Metrics() const override { return m_metrics; }

    bool Render(char32_t ch, bool mono, GlyphImage& out) override {
        std::lock_guard<std::mutex> lock(g_ft_mutex);
        // The low bit keeps the two renderings of a character apart: U+0041 has key 0x82 in grey
        // and 0x83 in monochrome.
        std::uint64_t key = (static_cast<std::uint64_t>(ch) << 1) | (mono ? 1 : 0);
        auto hit = m_cache.find(key);
        if (hit != m_cache.end()) {
            out = hit->second;
            return true;
        }
        if (!RenderUncached(ch, mono, out)) return false;
        if (m_cache.size() >= CACHE_LIMIT) m_cache.clear();
        m_cache.emplace(key, out);
        return true;
    }

private:
    static constexpr std::size_t CACHE_LIMIT = 4096;

    bool RenderUncached(char32_t ch, bool mono, GlyphImage& out) {
        // Glyph 0 is the missing-glyph box. FT_Get_Char_Index also returns 0 for a character the
        // font lacks, so both cases draw the box instead of failing.
        FT_UInt glyph = ch ? FT_Get_Char_Index(m_face, ch) : 0;
        // Grey glyphs come from the outlines; monochrome text may use embedded bitmaps, as GDI does.
        FT_Int32 flags = mono ? FT_LOAD_TARGET_MONO : (FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(m_face, glyph, flags) != 0) return false;
        FT_GlyphSlot slot = m_face->glyph;
        // Thickening must come before the outline is turned into pixels, and before the advance is
        // read, since it widens that too.
        if (m_embolden) FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap& bm = slot->bitmap;
        out.width = static_cast<int>(bm.width);
        out.rows = static_cast<int>(bm.rows);
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        // The advance is in 1/64 pixel, and adding 32 rounds to the nearest: 853 + 32 = 885 gives
        // 13.
        out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        out.coverage.assign(static_cast<std::size_t>(out.width) * out.rows, 0);
        for (int r = 0; r < out.rows; ++r) {
            const unsigned char* row = bm.buffer + static_cast<long>(r) * bm.pitch;
            for (int c = 0; c < out.width; ++c) {
                std::uint8_t v = 0;
                // Coverage is one byte a pixel whatever the bitmap's format. Monochrome rows pack
                // eight pixels a byte, leftmost in the high bit, so column 10 is bit 0x20 of byte
                // 1.
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = bm.num_grays > 1 ? static_cast<std::uint8_t>(row[c] * 255 / (bm.num_grays - 1)) : row[c];
                if (mono) v = v >= 128 ? 255 : 0;
                out.coverage[static_cast<std::size_t>(r) * out.width + c] = v;
            }
        }
        return true;
    }

    FT_Face m_face;
    FaceMetrics m_metrics;
    bool m_embolden = false;
    std::unordered_map<std::uint64_t, GlyphImage> m_cache;
};

std::unique_ptr<Face> open_face(const std::string& file, int index, int height, int weight) {
    std::lock_guard<std::mutex> lock(g_ft_mutex);
    FT_Library lib = ft_library();
    FT_Face face = nullptr;
    if (!lib || FT_New_Face(lib, file.c_str(), index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    return std::make_unique<FtFace>(face, height, weight);
}

class FreeTypeSource : public GlyphSource {
public:
    std::vector<FamilyInfo> ListFamilies() override {
        std::lock_guard<std::mutex> lock(g_family_mutex);
        FamilyTable& table = family_table();
        if (!table.loaded) load_families(table);
        std::vector<FamilyInfo> out;
        out.reserve(table.records.size());
        for (const FamilyRecord& r : table.records) out.push_back(r.info);
        return out;
    }

    // Tries the table by exact name, then fontconfig's matcher, and last the fallback file; null
    // means that even this could not be opened. The weight steers the matcher but not a listed
    // family, where a heavy weight is met by emboldening.
    std::unique_ptr<Face> CreateFace(const std::string& name, int height, int weight) override {
        std::string file;
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(g_family_mutex);
            FamilyTable& table = family_table();
            if (!table.loaded) load_families(table);
            for (const FamilyRecord& r : table.records)
                if (r.info.name == name) {
                    file = r.file;
                    index = r.index;
                    break;
                }
            if (file.empty()) match_face(name, weight, file, index);
        }
        std::unique_ptr<Face> face;
        if (!file.empty()) face = open_face(file, index, height, weight);
        if (!face) face = open_face(FALLBACK_FONT_FILE, 0, height, weight);
        return face;
    }
};

// Installed by tests before any drawing thread starts.
std::atomic<GlyphSource*> g_installed{nullptr};

}  // namespace

GlyphSource& freetype_source() {
    static FreeTypeSource source;
    return source;
}

GlyphSource& glyph_source() {
    GlyphSource* s = g_installed.load();
    return s ? *s : freetype_source();
}

// The pointer is borrowed, so the source must outlive its use. Null brings the FreeType source
// back.
void set_glyph_source(GlyphSource* source) { g_installed = source; }

// The table is reset to unloaded, and the next ListFamilies or CreateFace fills it again from the
// new configuration.
void reload_font_config() {
    std::lock_guard<std::mutex> lock(g_family_mutex);
    FcInitReinitialize();
    family_table() = FamilyTable{};
}

}  // namespace pf::font
