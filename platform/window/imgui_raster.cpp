/*
 * Turns Dear ImGui's draw lists into calls of the software rasterizer. A list's vertices are
 * converted once into a reused buffer, then its commands draw their slices of the index buffer,
 * with their own texture and clip rectangle. The order of lists and commands must be kept, since
 * later triangles are blended over earlier ones.
 */
#include "platform/window/imgui_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/raster/raster.h"

namespace pf::window {

namespace {

// ImGui's default packing holds red in the low byte, so red and blue change places: opaque red
// 0xFF0000FF becomes 0xFFFF0000.
std::uint32_t argb_from_imgui(ImU32 c) {
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = (c >> 24) & 0xFF;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

raster::State base_state() {
    raster::State s;
    s.clamp = true;
    s.color_op = raster::StageOp::Modulate;
    s.color_arg1 = raster::StageArg::Texture;
    s.color_arg2 = raster::StageArg::Diffuse;
    s.alpha_op = raster::StageOp::Modulate;
    s.alpha_arg1 = raster::StageArg::Texture;
    s.alpha_arg2 = raster::StageArg::Diffuse;
    s.blend = true;
    s.src_blend = raster::Blend::SrcAlpha;
    s.dest_blend = raster::Blend::InvSrcAlpha;
    // Triangles are drawn whichever way they wind.
    s.cull = raster::Cull::None;
    return s;
}

}  // namespace

void render_draw_data(const ImDrawData* data, std::uint32_t* canvas, int width, int height) {
    if (!data || !canvas) return;
    raster::Target target;
    target.pixels = canvas;
    target.width = width;
    target.height = height;
    target.pitch = width;
    target.has_alpha = false;
    std::vector<raster::Vertex> vertices;
    const ImVec2 origin = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        vertices.resize(std::size_t(list->VtxBuffer.Size));
        for (int i = 0; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            // ImGui's pixel centres sit at +0.5; the rasterizer's on whole numbers.
            vertices[std::size_t(i)] = raster::Vertex{v.pos.x - origin.x - 0.5f, v.pos.y - origin.y - 0.5f,
                                                      argb_from_imgui(v.col), v.uv.x, v.uv.y};
        }
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            raster::State s = base_state();
            s.texture = static_cast<const raster::Texture*>(cmd.TextureId);
            // Rounded outwards, so a partly covered pixel column stays: 10.4 to 20.2 becomes 10 to
            // 21.
            s.scissor.left = int(std::floor(cmd.ClipRect.x - origin.x));
            s.scissor.top = int(std::floor(cmd.ClipRect.y - origin.y));
            s.scissor.right = int(std::ceil(cmd.ClipRect.z - origin.x));
            s.scissor.bottom = int(std::ceil(cmd.ClipRect.w - origin.y));
            if (cmd.VtxOffset >= vertices.size()) continue;
            // Indices count from the command's VtxOffset, hence the shifted vertex pointer and the
            // shortened count.
            raster::draw_triangles(target, s, vertices.data() + cmd.VtxOffset, vertices.size() - cmd.VtxOffset,
                                   list->IdxBuffer.Data + cmd.IdxOffset, cmd.ElemCount);
        }
    }
}

}  // namespace pf::window
