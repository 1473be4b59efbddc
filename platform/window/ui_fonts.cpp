#include "platform/window/ui_fonts.h"

#include <filesystem>

namespace pf::window {

namespace {

const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/wqy-microhei/wqy-microhei.ttc",
};

// Decodes one UTF-8 sequence at `i`; malformed bytes become U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

UiFonts::UiFonts() {
    for (ImWchar c = 0x20; c < 0x7F; ++c) m_points.insert(c);
    // The box buttons and common punctuation are always there.
    note("确定取消是否(Y)(N)。，、：；！？（）「」…・―");
}

UiFonts::~UiFonts() { m_atlas.Clear(); }

bool UiFonts::note(std::string_view utf8) {
    bool added = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = next_code_point(utf8, i);
        // ImWchar holds the basic plane only.
        if (cp < 0x20 || cp > 0xFFFF) continue;
        if (m_points.insert(ImWchar(cp)).second) added = true;
    }
    if (added) m_dirty = true;
    return added;
}

void UiFonts::update() {
    if (m_dirty) build();
}

void UiFonts::build() {
    m_dirty = false;
    m_ranges.clear();
    for (ImWchar c : m_points) {
        if (!m_ranges.empty() && m_ranges.back() + 1 == c) {
            m_ranges.back() = c;
        } else {
            m_ranges.push_back(c);
            m_ranges.push_back(c);
        }
    }
    m_ranges.push_back(0);
    m_atlas.Clear();
    m_cjk = false;
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    for (const char* path : kFontPaths) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        if (m_atlas.AddFontFromFileTTF(path, kUiFontPixels, &cfg, m_ranges.data())) {
            m_cjk = true;
            break;
        }
    }
    // Without the CJK font the UI still draws, in ImGui's own Latin font.
    if (!m_cjk) m_atlas.AddFontDefault();
    unsigned char* rgba = nullptr;
    int w = 0, h = 0;
    m_atlas.GetTexDataAsRGBA32(&rgba, &w, &h);
    m_pixels.resize(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        m_pixels[i] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
    m_texture.texels = m_pixels.data();
    m_texture.width = w;
    m_texture.height = h;
    m_texture.pitch = w * 4;
    m_texture.format = raster::TexelFormat::A8R8G8B8;
    m_atlas.SetTexID(&m_texture);
    // The glyphs are baked and the pixels copied: the font file and ImGui's own copies of the
    // pixels are not needed until the next build, which starts from the file again.
    m_atlas.ClearTexData();
    m_atlas.ClearInputData();
}

UiFonts& ui_fonts() {
    static UiFonts fonts;
    return fonts;
}

}  // namespace pf::window
