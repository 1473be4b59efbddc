#pragma once
// Dear ImGui's triangle lists drawn into a canvas by our own rasterizer. Every texture id is a
// pointer to a raster::Texture (the font atlas, or a picture shown in a dialog).
#include <imgui.h>

#include <cstdint>

namespace pf::window {

// Draws `data` into an opaque A8R8G8B8 canvas.
void render_draw_data(const ImDrawData* data, std::uint32_t* canvas, int width, int height);

}  // namespace pf::window
