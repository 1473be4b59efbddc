#pragma once
// The UI's font atlas: Debian's WenQuanYi Micro Hei in place of the dialogs' "微软雅黑", holding the
// code points of the texts in use. New code points are added between frames (the atlas is rebuilt).
#include <imgui.h>

#include <set>
#include <string_view>
#include <vector>

#include "platform/raster/raster.h"

namespace pf::window {

inline constexpr float kUiFontPixels = 13.0f;

class UiFonts {
public:
    UiFonts();
    ~UiFonts();
    UiFonts(const UiFonts&) = delete;
    UiFonts& operator=(const UiFonts&) = delete;

    // Notes the code points of a UTF-8 text; true when one was missing.
    bool note(std::string_view utf8);
    // Rebuilds the atlas when noted code points are missing. Never between NewFrame and Render.
    void update();
    ImFontAtlas* atlas() { return &m_atlas; }
    // The atlas as a raster texture (white, coverage in alpha).
    const raster::Texture& texture() const { return m_texture; }
    ImTextureID texture_id() { return &m_texture; }
    bool has_cjk_font() const { return m_cjk; }

private:
    void build();

    ImFontAtlas m_atlas;
    std::set<ImWchar> m_points;
    bool m_dirty = true;
    bool m_cjk = false;
    std::vector<ImWchar> m_ranges;
    std::vector<std::uint32_t> m_pixels;
    raster::Texture m_texture;
};

UiFonts& ui_fonts();

}  // namespace pf::window
