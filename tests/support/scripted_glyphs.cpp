/*
 * Answers font requests from a map of glyphs filled by the test. The source registers itself on
 * construction and unregisters on destruction; its faces look glyphs up in it at each Render, so
 * later changes reach faces already created. The source must therefore outlive its faces.
 */
#include "tests/support/scripted_glyphs.h"

#include <algorithm>

namespace trk_test {

class ScriptedFace : public pf::font::Face {
public:
    ScriptedFace(ScriptedGlyphs& owner, int height) : m_owner(owner) {
        m_metrics.height = height;
        // Rounds up, and descent takes the rest: height 16 at 80 percent gives 13 and 3.
        m_metrics.ascent = (height * owner.ascent_percent + 99) / 100;
        m_metrics.descent = height - m_metrics.ascent;
    }
    pf::font::FaceMetrics Metrics() const override { return m_metrics; }
    bool Render(char32_t ch, bool, pf::font::GlyphImage& out) override {
        const auto& fail = m_owner.m_fail;
        // Checked first, so a failing character fails even if it has a glyph.
        if (std::find(fail.begin(), fail.end(), ch) != fail.end()) return false;
        auto found = m_owner.m_glyphs.find(ch);
        if (found != m_owner.m_glyphs.end()) {
            out = found->second;
            return true;
        }
        out = pf::font::GlyphImage{};
        out.advance = m_metrics.height / 2;
        return true;
    }

private:
    ScriptedGlyphs& m_owner;
    pf::font::FaceMetrics m_metrics;
};

ScriptedGlyphs::ScriptedGlyphs() { pf::font::set_glyph_source(this); }
ScriptedGlyphs::~ScriptedGlyphs() { pf::font::set_glyph_source(nullptr); }

void ScriptedGlyphs::SetBox(char32_t ch, int w, int h, int left, int top, int advance, unsigned char value) {
    pf::font::GlyphImage g;
    g.width = w;
    g.rows = h;
    g.left = left;
    g.top = top;
    g.advance = advance;
    g.coverage.assign(static_cast<std::size_t>(w) * h, value);
    m_glyphs[ch] = g;
}

std::unique_ptr<pf::font::Face> ScriptedGlyphs::CreateFace(const std::string& name, int height, int) {
    // Recorded before the refusals below, so failed requests are listed too.
    created.push_back(name);
    if (no_face) return nullptr;
    for (const std::string& m : missing)
        if (m == name) return nullptr;
    return std::make_unique<ScriptedFace>(*this, height);
}

}  // namespace trk_test
