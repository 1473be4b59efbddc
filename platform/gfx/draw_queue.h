#pragma once
// The device's clears and draws of one frame, kept until something looks at the back buffer and
// then made in their order with the pixels left out that a later clear or opaque picture
// overwrites whatever they hold. A full-screen picture drawn over a cleared target then costs no
// clear, and a background behind opaque characters is drawn only where it shows. The bytes are
// those of drawing each call at once: a pixel's value depends only on the calls after the last
// one that writes it without reading it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/resources.h"
#include "platform/raster/quad.h"
#include "platform/raster/raster.h"

namespace pf::gfx {

class DrawQueue {
public:
    DrawQueue() = default;
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;
    ~DrawQueue() { discard(); }

    bool empty() const { return m_entries.empty(); }
    // A fill of `rect` (inside the target) with `value`.
    void clear(const raster::Rect& rect, std::uint32_t value);
    // Keeps a draw as raster::draw_triangles or draw_lines (`lines`) would make it on `target`;
    // `texture` (if any) is held for `reader` until the draw is made, and `state.texture` is
    // copied. The vertices are copied, or for a large draw that is not a unit rectangle taken from
    // `vertices`, which gets other storage back with any content (copying those would cost more
    // than the queue saves). False, keeping nothing, for a draw whose texture another reader
    // holds: the caller makes it at once after a flush.
    bool keep(bool lines, const raster::Target& target, const raster::State& state, IDirect3DTexture8* texture,
              TextureReader* reader, std::vector<raster::Vertex>& vertices, const std::uint16_t* indices,
              std::size_t index_count);
    // Makes every kept call on `target` and forgets them; `reader` gives back the textures. True
    // when every pixel holds the fill alpha afterwards: it did before (target.filled), or a kept
    // clear of the whole target set it.
    bool flush(const raster::Target& target, TextureReader* reader);
    // Forgets the kept calls without making them.
    void discard(TextureReader* reader = nullptr);

private:
    enum class Kind { Clear, Triangles, Lines };
    struct Entry {
        Kind kind;
        raster::State state;
        raster::Texture view;
        bool has_view;
        IDirect3DTexture8* texture;
        std::size_t first_vertex, vertex_count, first_index, index_count;
        raster::Rect rect;  // a clear's
        std::uint32_t value;
        bool unit;  // triangles that m_rects[i] draws
        int taken;  // the vertices are m_taken[taken], or m_vertices from first_vertex when -1
    };
    // Draws with more vertices than this that are not unit rectangles keep the caller's storage.
    static constexpr std::size_t kKeptVertices = 256;
    // Up to kSpans pixel runs of a row that a later call overwrites; fewer are kept when they do
    // not fit, which only draws more.
    static constexpr int kSpans = 4;
    struct RowCover {
        int count = 0;
        int left[kSpans], right[kSpans];
        void add(int l, int r);
    };
    // Pixels [left, right) of rows [top, bottom).
    struct Span {
        int top, bottom, left, right;
    };
    // What the parts of one kept call are worked out from: its kind, its box, what it overwrites,
    // whether it leaves out its clear texels, and the texel rows it looks up then. A frame whose
    // calls all have the keys of the last one has its parts.
    struct PartsKey {
        std::int64_t kind;  // 0 drawn whole, 1 a clear, 2 a unit rectangle
        std::int64_t left, top, right, bottom;
        std::int64_t cover, skip_clear_texels, column_offset;
        std::int64_t rows_id, row_shift, clamps;  // with the texture's alpha rows
        bool operator==(const PartsKey&) const = default;
    };
    // A call with this key leaves every pixel underneath to the calls before it.
    static bool covers_nothing(const PartsKey& key);
    // False when the parts could not be told apart by a key.
    bool parts_key(const raster::Target& target, std::size_t i, bool skip_clear_texels, PartsKey& key) const;

    // The parts of the rows of `box` still to draw (without the texels of alpha 0 at either end
    // when `skip_clear_texels`), when `parts`, and what they overwrite.
    void take_rows(const raster::Rect& box, raster::UnitRectangle::Cover cover, bool skip_clear_texels,
                   IDirect3DTexture8* texture, const raster::UnitRectangle* rect, bool parts);
    // Adds the pixels [left, right) of row py to the parts, the row after those of m_open.
    void add_part(int py, int left, int right);
    // True when call i leaves out its clear texels: a blended unit rectangle drawn after the
    // whole target was filled (call filled_after - 1).
    bool skips_clear_texels(std::size_t i, std::size_t filled_after) const;
    // Works out every call's parts, from the last call back.
    void take_parts(const raster::Target& target, std::size_t filled_after);
    // Works out again the parts of the calls whose keys changed, when each of them overwrites
    // nothing underneath, before and now: the other calls' parts stay as they are. False, doing
    // nothing, otherwise.
    bool retake_parts(const raster::Target& target, std::size_t filled_after);
    // Call i's part in the walk from the last call back: its parts when `parts`, and what it
    // overwrites.
    void take_entry(const raster::Target& target, std::size_t i, std::size_t filled_after, bool parts);
    void make(const raster::Target& target, std::size_t i, bool filled);

    // What m_rects[i] was last worked out from: a call with the same target, state, vertices and
    // indices has the same unit rectangle, so a still frame sets up each one once.
    struct RectInputs {
        bool valid = false, unit = false;
        raster::Target target;
        raster::State state;  // its texture pointer unused: `view` when has_view
        raster::Texture view;
        bool has_view = false;
        std::vector<raster::Vertex> vertices;
        std::vector<std::uint16_t> indices;
    };
    static bool same_inputs(const RectInputs& r, const raster::Target& target, const raster::State& state,
                            const raster::Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices,
                            std::size_t index_count);

    std::vector<Entry> m_entries;
    // The vertices and indices of the calls drawn whole (a unit rectangle is drawn from m_rects).
    std::vector<raster::Vertex> m_vertices;
    std::vector<std::uint16_t> m_indices;
    std::vector<RectInputs> m_rect_inputs;  // for m_rects[i]
    // Storage taken from the callers of large draws; the first m_taken_count are in use.
    std::vector<std::vector<raster::Vertex>> m_taken;
    std::size_t m_taken_count = 0;
    // The unit rectangles of the kept triangles (m_rects[i] for entry i), worked out when kept.
    std::vector<std::unique_ptr<raster::UnitRectangle>> m_rects;
    // Used by flush: the entries drawn in parts, the parts, and for each entry its parts
    // [m_first[i], m_first[i] + m_count[i]) (entries drawn whole have none).
    std::vector<bool> m_in_parts;
    std::vector<Span> m_spans;
    // While take_rows runs: the parts that end at the row above, left to right, the next one of
    // them that a part of this row may continue, and the parts that end at this row.
    std::vector<std::size_t> m_open, m_next_open;
    std::size_t m_above = 0;
    std::vector<std::size_t> m_first, m_count;
    std::vector<RowCover> m_cover;
    // The keys of the calls whose parts m_spans holds, with the target's size; empty when none.
    std::vector<PartsKey> m_parts_keys, m_keys;
    int m_parts_width = 0, m_parts_height = 0;
    std::vector<std::uint32_t> m_clear_row;
};

}  // namespace pf::gfx
