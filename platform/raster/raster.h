#pragma once
// The triangle rasterizer shared by the software graphics device and the UI compositor.
// Screen-space vertices (pixel centres on integer coordinates), an optional texture, stage-0
// colour and alpha operations, blending, a scissor rectangle and optional culling. Deterministic:
// the same draws give the same bytes on every machine.
#include <cstddef>
#include <cstdint>

namespace pf::raster {

// Colours are A8R8G8B8 words (alpha in the top byte).
struct Vertex {
    float x, y;
    std::uint32_t color;
    float u, v;
};

enum class TexelFormat { A8R8G8B8, A4R4G4B4, A1R5G5B5, X8R8G8B8 };

// Of one texel row: the longest run of texels with alpha 255, and the range from the first to the
// last texel whose alpha is not 0 (empty when there is none).
struct AlphaRow {
    int opaque_begin, opaque_end, shown_begin, shown_end;
};

// A view of texels; `pitch` is in bytes. Sampling wraps or clamps by `clamp`.
struct Texture {
    const void* texels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    TexelFormat format = TexelFormat::A8R8G8B8;
    const AlphaRow* alpha_rows = nullptr;  // one per texel row, when known
    bool operator==(const Texture&) const = default;
};

// A 32-bit target; `pitch` is in pixels. The top byte of an X8R8G8B8 target is written as 0xFF.
struct Target {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool has_alpha = false;  // false: destination alpha reads as 255 in blend factors
    // Every pixel already holds the top byte 0xFF that an X8R8G8B8 target is written with, so a
    // blended texel of alpha 0 leaves its pixel as it is.
    bool filled = false;
    bool operator==(const Target&) const = default;
};

struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
    bool operator==(const Rect&) const = default;
};

enum class Blend { Zero, One, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha };
enum class StageOp { Disable, SelectArg1, SelectArg2, Modulate };
enum class StageArg { Diffuse, Current, Texture };
enum class Cull { None, Clockwise, CounterClockwise };
enum class Compare { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct State {
    const Texture* texture = nullptr;  // null samples as opaque white
    bool clamp = false;                // false: wrap addressing
    StageOp color_op = StageOp::Modulate;
    StageArg color_arg1 = StageArg::Texture;
    StageArg color_arg2 = StageArg::Current;
    StageOp alpha_op = StageOp::SelectArg1;
    StageArg alpha_arg1 = StageArg::Texture;
    StageArg alpha_arg2 = StageArg::Current;
    bool blend = false;
    Blend src_blend = Blend::One;
    Blend dest_blend = Blend::Zero;
    bool alpha_test = false;
    Compare alpha_func = Compare::Always;
    std::uint8_t alpha_ref = 0;
    Cull cull = Cull::CounterClockwise;
    Rect scissor = {0, 0, 0, 0};  // clipped further to the target
    // false forces the plain per-pixel path; the fast paths give the same bytes (tests compare them).
    bool fast_paths = true;
    bool operator==(const State&) const = default;
};

// Pixels whose centre lies further than this from the origin are not drawn; a primitive with a
// coordinate beyond it is skipped whole.
inline constexpr float kMaxCoordinate = 4194304.0f;  // 2^22

// Draws indexed triangles (a null `indices` draws the vertices in order). Primitives with an index
// past `vertex_count`, a non-finite coordinate or one beyond kMaxCoordinate are skipped, and so are
// textured ones whose texture coordinates are non-finite or reach beyond 2^24 texels.
void draw_triangles(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                    const std::uint16_t* indices, std::size_t index_count);
// Draws indexed lines, both end pixels included, never culled.
void draw_lines(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                const std::uint16_t* indices, std::size_t index_count);

}  // namespace pf::raster
