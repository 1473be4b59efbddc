#include "platform/gfx/draw_queue.h"

#include <algorithm>

namespace pf::gfx {

using Cover = raster::UnitRectangle::Cover;

void DrawQueue::RowCover::add(int l, int r) {
    int nl[kSpans + 1], nr[kSpans + 1], m = 0;
    bool placed = false;
    for (int k = 0; k < count; ++k) {
        if (right[k] < l) {
            nl[m] = left[k], nr[m++] = right[k];
        } else if (left[k] > r) {
            if (!placed) nl[m] = l, nr[m++] = r, placed = true;
            nl[m] = left[k], nr[m++] = right[k];
        } else {
            l = std::min(l, left[k]);
            r = std::max(r, right[k]);
        }
    }
    if (!placed) nl[m] = l, nr[m++] = r;
    if (m > kSpans) {
        int shortest = 0;
        for (int k = 1; k < m; ++k)
            if (nr[k] - nl[k] < nr[shortest] - nl[shortest]) shortest = k;
        for (int k = shortest; k + 1 < m; ++k) nl[k] = nl[k + 1], nr[k] = nr[k + 1];
        --m;
    }
    count = m;
    std::copy(nl, nl + m, left);
    std::copy(nr, nr + m, right);
}

void DrawQueue::clear(const raster::Rect& rect, std::uint32_t value) {
    Entry e{};
    e.kind = Kind::Clear;
    e.rect = rect;
    e.value = value;
    m_entries.push_back(e);
}

void DrawQueue::triangles(const raster::State& state, IDirect3DTexture8* texture, const raster::Vertex* vertices,
                          std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count) {
    add_draw(Kind::Triangles, state, texture, vertices, vertex_count, indices, index_count);
}

void DrawQueue::lines(const raster::State& state, IDirect3DTexture8* texture, const raster::Vertex* vertices,
                      std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count) {
    add_draw(Kind::Lines, state, texture, vertices, vertex_count, indices, index_count);
}

void DrawQueue::add_draw(Kind kind, const raster::State& state, IDirect3DTexture8* texture,
                         const raster::Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices,
                         std::size_t index_count) {
    Entry e{};
    e.kind = kind;
    e.state = state;
    e.has_view = state.texture != nullptr;
    if (e.has_view) e.view = *state.texture;
    e.state.texture = nullptr;  // pointed at the copy when drawn
    e.texture = texture;
    if (texture) texture->AddRef();
    e.first_vertex = m_vertices.size();
    e.vertex_count = vertex_count;
    e.first_index = m_indices.size();
    e.index_count = indices ? index_count : 0;
    m_vertices.insert(m_vertices.end(), vertices, vertices + vertex_count);
    if (indices) m_indices.insert(m_indices.end(), indices, indices + index_count);
    m_entries.push_back(e);
}

void DrawQueue::take_rows(const raster::Rect& box, Cover cover, IDirect3DTexture8* texture,
                          const raster::UnitRectangle* rect) {
    const std::vector<std::pair<int, int>>* runs = nullptr;
    if (cover == Cover::OpaqueTexels) {
        if (texture && rect) runs = &texture->opaque_runs();
        if (!runs || runs->empty()) cover = Cover::None;
    }
    const int offset = rect ? rect->column_offset() : 0;
    for (int py = box.top; py < box.bottom; ++py) {
        RowCover& c = m_cover[static_cast<std::size_t>(py)];
        int x = box.left;
        for (int k = 0; k < c.count && c.left[k] < box.right; ++k) {
            if (c.right[k] <= x) continue;
            if (c.left[k] > x) m_spans.push_back({py, x, c.left[k]});
            x = c.right[k];
        }
        if (x < box.right) m_spans.push_back({py, x, box.right});
        if (cover == Cover::All) {
            c.add(box.left, box.right);
        } else if (cover == Cover::OpaqueTexels) {
            const std::pair<int, int>& run = (*runs)[static_cast<std::size_t>(rect->texel_row(py))];
            const int l = std::max(run.first - offset, box.left), r = std::min(run.second - offset, box.right);
            if (l < r) c.add(l, r);
        }
    }
}

void DrawQueue::make(const raster::Target& target, std::size_t i) {
    const Entry& e = m_entries[i];
    if (m_in_parts[i]) {
        for (std::size_t k = m_first[i]; k < m_first[i] + m_count[i]; ++k) {
            const Span& s = m_spans[k];
            if (e.kind == Kind::Clear)
                std::fill_n(target.pixels + static_cast<std::ptrdiff_t>(s.y) * target.pitch + s.left, s.right - s.left,
                            e.value);
            else
                m_rects[i]->draw(target, s.y, s.left, s.right);
        }
        return;
    }
    const raster::Vertex* vertices = m_vertices.data() + e.first_vertex;
    const std::uint16_t* indices = e.index_count ? m_indices.data() + e.first_index : nullptr;
    if (e.kind == Kind::Triangles)
        raster::draw_triangles(target, e.state, vertices, e.vertex_count, indices, e.index_count);
    else if (e.kind == Kind::Lines)
        raster::draw_lines(target, e.state, vertices, e.vertex_count, indices, e.index_count);
}

void DrawQueue::flush(const raster::Target& target, TextureReader* reader) {
    const std::size_t n = m_entries.size();
    if (n == 0) return;
    for (Entry& e : m_entries)
        if (e.has_view) e.state.texture = &e.view;
    while (m_rects.size() < n) m_rects.push_back(std::make_unique<raster::UnitRectangle>());
    m_in_parts.assign(n, false);
    m_first.assign(n, 0);
    m_count.assign(n, 0);
    m_spans.clear();
    m_cover.assign(static_cast<std::size_t>(std::max(target.height, 0)), RowCover{});
    // From the last call back: each clear or rectangle is drawn where no later one overwrote it.
    for (std::size_t i = n; i-- > 0;) {
        const Entry& e = m_entries[i];
        raster::Rect box{};
        Cover cover = Cover::All;
        const raster::UnitRectangle* rect = nullptr;
        if (e.kind == Kind::Clear) {
            box = {std::max(e.rect.left, 0), std::max(e.rect.top, 0), std::min(e.rect.right, target.width),
                   std::min(e.rect.bottom, target.height)};
        } else if (e.kind == Kind::Triangles &&
                   m_rects[i]->init(target, e.state, m_vertices.data() + e.first_vertex, e.vertex_count,
                                    e.index_count ? m_indices.data() + e.first_index : nullptr, e.index_count)) {
            rect = m_rects[i].get();
            box = rect->box();
            cover = rect->cover();
        } else {
            continue;
        }
        m_in_parts[i] = true;
        m_first[i] = m_spans.size();
        take_rows(box, cover, e.texture, rect);
        m_count[i] = m_spans.size() - m_first[i];
    }
    for (std::size_t i = 0; i < n; ++i) make(target, i);
    discard(reader);
}

void DrawQueue::discard(TextureReader* reader) {
    for (Entry& e : m_entries)
        if (e.texture) {
            if (reader) e.texture->release_from(reader);
            e.texture->Release();
        }
    m_entries.clear();
    m_vertices.clear();
    m_indices.clear();
}

}  // namespace pf::gfx
