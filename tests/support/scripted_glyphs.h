#pragma once
// A glyph source of hand-made glyphs for exact tests of the font calls and of what draws with them.
// Installed for the lifetime of the object.
#include <map>
#include <string>
#include <vector>

#include "platform/font/glyph_source.h"

namespace trk_test {

class ScriptedGlyphs : public pf::font::GlyphSource {
public:
    ScriptedGlyphs();
    ~ScriptedGlyphs() override;
    ScriptedGlyphs(const ScriptedGlyphs&) = delete;
    ScriptedGlyphs& operator=(const ScriptedGlyphs&) = delete;

    // The glyph for `ch` (both grey and monochrome requests); a character without one renders a
    // blank glyph of advance `height / 2`.
    void SetGlyph(char32_t ch, const pf::font::GlyphImage& glyph) { m_glyphs[ch] = glyph; }
    // A solid box glyph: `w` x `h` of coverage `value`, top `top` above the baseline.
    void SetBox(char32_t ch, int w, int h, int left, int top, int advance, unsigned char value);
    void FailCharacter(char32_t ch) { m_fail.push_back(ch); }

    std::vector<pf::font::FamilyInfo> families;
    bool no_face = false;       // CreateFace gives null
    std::vector<std::string> missing;  // names CreateFace gives null for
    int ascent_percent = 80;    // ascent as a share of the cell height
    std::vector<std::string> created;  // the names CreateFace was asked for

    std::vector<pf::font::FamilyInfo> ListFamilies() override { return families; }
    std::unique_ptr<pf::font::Face> CreateFace(const std::string& name, int height, int weight) override;

private:
    friend class ScriptedFace;
    std::map<char32_t, pf::font::GlyphImage> m_glyphs;
    std::vector<char32_t> m_fail;
};

}  // namespace trk_test
