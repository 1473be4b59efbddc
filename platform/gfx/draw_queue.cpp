/*
 * Stores clears and draws as entries and, at flush, draws them while leaving out pixels that a
 * later entry overwrites. keep copies what a draw needs and tries to turn it into a unit
 * rectangle, which can be drawn in parts; other draws are made whole. flush walks the entries from
 * last to first to find each one's visible spans, then makes them from first to last. Keys
 * describing each entry let a frame like the previous one reuse its spans. Rectangles are cached
 * by entry position and outlive the flush, while textures stay held until discard.
 */
#include "platform/gfx/draw_queue.h"

#include <algorithm>
#include <cstring>

namespace pf::gfx {

using Cover = raster::UnitRectangle::Cover;

// The pixels of one vector step of the blend.
constexpr int kStep = 8;

// Adds the half-open run [l, r) to a row's covered pixels, kept sorted and apart. Runs that merely
// touch are joined: with [0, 10) and [20, 30) kept, adding [10, 20) finds k = 0 and j = 2 and
// leaves the single run [0, 30).
void DrawQueue::RowCover::add(int l, int r) {
    // The kept runs k..j-1 touch [l, r) and merge with it.
    int k = 0;
    while (k < count && right[k] < l) ++k;
    int j = k;
    while (j < count && left[j] <= r) ++j;
    if (j > k) {
        l = std::min(l, left[k]);
        r = std::max(r, right[j - 1]);
    }
    if (j == k && count == kSpans) {
        // No room: keep the longer of the new run and the shortest kept one.
        int shortest = 0;
        for (int m = 1; m < count; ++m)
            if (right[m] - left[m] < right[shortest] - left[shortest]) shortest = m;
        // Forgetting a run is harmless to the picture: the row only counts as less covered, so
        // earlier calls draw pixels that are overwritten later.
        if (r - l <= right[shortest] - left[shortest]) return;
        for (int m = shortest; m + 1 < count; ++m) left[m] = left[m + 1], right[m] = right[m + 1];
        --count;
        // The removed run lay before the insertion point, so that point moves down with the runs
        // behind it.
        if (shortest < k) --k;
        j = k;
    }
    // Runs j.. move to k + 1..
    const int shift = 1 - (j - k);
    // Growing copies from the back and shrinking from the front, so no run is overwritten before
    // it has been moved.
    if (shift > 0)
        for (int m = count - 1; m >= j; --m) left[m + shift] = left[m], right[m + shift] = right[m];
    else if (shift < 0)
        for (int m = j; m < count; ++m) left[m + shift] = left[m], right[m + shift] = right[m];
    left[k] = l;
    right[k] = r;
    count += shift;
}

void DrawQueue::clear(const raster::Rect& rect, std::uint32_t value) {
    Entry e{};
    e.kind = Kind::Clear;
    e.rect = rect;
    e.value = value;
    m_entries.push_back(e);
}

namespace {

// The pixels' address aside: a unit rectangle is drawn on whichever buffer the target names then.
bool same_target(raster::Target a, raster::Target b) {
    // Whether there are pixels at all still counts; only the address is ignored.
    if ((a.pixels != nullptr) != (b.pixels != nullptr)) return false;
    a.pixels = b.pixels = nullptr;
    return a == b;
}

bool same_view(const raster::Texture& a, const raster::Texture& b) { return a == b; }

// Every field but the texture pointer.
bool same_state(raster::State a, raster::State b) {
    // The pointer says nothing about the contents; same_inputs compares the texture views
    // themselves.
    a.texture = b.texture = nullptr;
    return a == b;
}

}  // namespace

// True when the rectangle cached in this slot was built from identical input, so init can be
// skipped. Vertices are compared as bytes: 0.0 against -0.0 counts as a change, which costs only
// another init. Sizes are checked first, so memcmp stays within both arrays.
bool DrawQueue::same_inputs(const RectInputs& r, const raster::Target& target, const raster::State& state,
                            const raster::Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices,
                            std::size_t index_count) {
    if (!r.valid || r.vertices.size() != vertex_count || r.indices.size() != index_count) return false;
    if (!same_target(r.target, target) || !same_state(r.state, state)) return false;
    if (r.has_view != (state.texture != nullptr) || (r.has_view && !same_view(r.view, *state.texture))) return false;
    return (vertex_count == 0 || std::memcmp(r.vertices.data(), vertices, vertex_count * sizeof(raster::Vertex)) == 0) &&
           (index_count == 0 || std::memcmp(r.indices.data(), indices, index_count * sizeof(std::uint16_t)) == 0);
}

// Queues a draw, or returns false with no entry added when the texture cannot be held; the draw is
// then still the caller's to make. With many vertices the caller's vector is swapped away, so its
// contents must not be relied on afterwards.
bool DrawQueue::keep(bool lines, const raster::Target& target, const raster::State& state,
                     IDirect3DTexture8* texture, TextureReader* reader, std::vector<raster::Vertex>& caller_vertices,
                     const std::uint16_t* indices, std::size_t index_count) {
    const raster::Vertex* vertices = caller_vertices.data();
    const std::size_t i = m_entries.size(), vertex_count = caller_vertices.size();
    // Clears use up entry positions without making slots, so several may be missing: a first draw
    // after two clears has i = 2 and creates slots 0 to 2.
    while (m_rects.size() <= i) {
        m_rects.push_back(std::make_unique<raster::UnitRectangle>());
        m_rect_inputs.emplace_back();
    }
    if (!indices) index_count = 0;
    bool unit = false;
    if (!lines) {
        RectInputs& inputs = m_rect_inputs[i];
        if (same_inputs(inputs, target, state, vertices, vertex_count, indices, index_count)) {
            unit = inputs.unit;
        } else {
            unit = m_rects[i]->init(target, state, vertices, vertex_count, indices, index_count);
            inputs.valid = true;
            inputs.unit = unit;
            inputs.target = target;
            inputs.state = state;
            // The view is copied below, as the pointer may not outlive the call.
            inputs.state.texture = nullptr;
            inputs.has_view = state.texture != nullptr;
            inputs.view = inputs.has_view ? *state.texture : raster::Texture{};
            inputs.vertices.assign(vertices, vertices + vertex_count);
            inputs.indices.assign(indices, indices + index_count);
        }
    }
    const bool large = !unit && vertex_count > kKeptVertices;
    // Comes before any entry, reference or vertex is stored, so a refusal leaves nothing to undo.
    // The cached rectangle still matches its recorded inputs.
    if (texture && !texture->hold_for(reader)) return false;
    Entry e{};
    e.kind = lines ? Kind::Lines : Kind::Triangles;
    e.unit = unit;
    e.state = state;
    e.has_view = state.texture != nullptr;
    if (e.has_view) e.view = *state.texture;
    e.state.texture = nullptr;  // pointed at the copy when drawn
    e.texture = texture;
    // Keeps the texture alive until discard, even if the caller releases it before the flush.
    if (texture) texture->AddRef();
    // Offsets instead of pointers, since m_vertices and m_indices may move as later draws are
    // added.
    e.first_vertex = m_vertices.size();
    e.vertex_count = vertex_count;
    e.first_index = m_indices.size();
    e.index_count = index_count;
    e.taken = -1;
    if (large) {
        if (m_taken_count == m_taken.size()) m_taken.emplace_back();
        // Swapping avoids copying a large draw, and hands the caller an older vector whose storage
        // can be used again.
        m_taken[m_taken_count].swap(caller_vertices);
        e.taken = static_cast<int>(m_taken_count++);
    } else if (!unit) {
        m_vertices.insert(m_vertices.end(), vertices, vertices + vertex_count);
    }
    // A unit rectangle is drawn from its slot in m_rects, so neither its vertices nor its indices
    // are stored.
    if (!unit) m_indices.insert(m_indices.end(), indices, indices + index_count);
    m_entries.push_back(e);
    return true;
}

// Must be called from left to right within a row, because m_above only moves forward through the
// spans of the row above. Equal parts on rows 10 to 19 thus become one span with top 10 and bottom
// 20.
void DrawQueue::add_part(int py, int left, int right) {
    // A part below one of the row above with the same ends makes that one a row taller.
    while (m_above < m_open.size() && m_spans[m_open[m_above]].left < left) ++m_above;
    if (m_above < m_open.size()) {
        Span& s = m_spans[m_open[m_above]];
        if (s.left == left && s.right == right && s.bottom == py) {
            s.bottom = py + 1;
            m_next_open.push_back(m_open[m_above++]);
            return;
        }
    }
    m_next_open.push_back(m_spans.size());
    m_spans.push_back({py, py + 1, left, right});
}

// Handles one entry's box row by row: with parts set, it first records the spans that later
// entries leave visible, and only then adds the entry's own cover. The other order would make the
// entry hide itself.
void DrawQueue::take_rows(const raster::Rect& box, Cover cover, bool skip_clear_texels, IDirect3DTexture8* texture,
                          const raster::UnitRectangle* rect, bool parts) {
    const std::vector<IDirect3DTexture8::AlphaRow>* rows = nullptr;
    if ((cover == Cover::OpaqueTexels || skip_clear_texels) && texture && rect) rows = &texture->alpha_rows();
    // Without alpha rows nothing is known about the texels, so the entry claims no cover and is
    // drawn across its full width.
    if (!rows || rows->empty()) {
        if (cover == Cover::OpaqueTexels) cover = Cover::None;
        skip_clear_texels = false;
    }
    if (!parts && cover == Cover::None) return;
    // Texel column minus pixel column: with an offset of -100, texel 12 lies at pixel 112.
    const int offset = rect ? rect->column_offset() : 0;
    m_open.clear();
    for (int py = box.top; py < box.bottom; ++py) {
        RowCover& c = m_cover[static_cast<std::size_t>(py)];
        const IDirect3DTexture8::AlphaRow* alpha =
            rows && !rows->empty() ? &(*rows)[static_cast<std::size_t>(rect->texel_row(py))] : nullptr;
        if (parts) {
            m_above = 0;
            m_next_open.clear();
            int x = box.left, end = box.right;
            if (skip_clear_texels) {
                x = std::max(x, alpha->shown_begin - offset);
                end = std::min(end, alpha->shown_end - offset);
            }
            // Pixels that a later call overwrites may be drawn too: a part runs on into them to a
            // whole number of vector steps, and a gap narrower than one step is drawn through.
            for (int k = 0; k < c.count && c.left[k] < end; ++k) {
                if (c.right[k] <= x) continue;
                if (c.left[k] > x) {
                    if (c.right[k] - c.left[k] < kStep && c.right[k] < end) continue;
                    // With x at 0 and a covered run [13, 40), the part is widened from 13 to 16
                    // pixels, two whole steps. The extra pixels must lie inside the covered run,
                    // where the later call draws over them.
                    const int widened = x + (c.left[k] - x + kStep - 1) / kStep * kStep;
                    add_part(py, x, std::min({widened, c.right[k], box.right}));
                }
                x = c.right[k];
            }
            if (x < end) add_part(py, x, end);
            m_open.swap(m_next_open);
        }
        if (cover == Cover::All) {
            c.add(box.left, box.right);
        } else if (cover == Cover::OpaqueTexels) {
            // Only the opaque stretch hides what lies below; outside it, earlier entries must
            // still be drawn.
            const int l = std::max(alpha->opaque_begin - offset, box.left);
            const int r = std::min(alpha->opaque_end - offset, box.right);
            if (l < r) c.add(l, r);
        }
    }
}

// Entries in parts draw just their spans, possibly none when fully hidden. The others go to the
// rasterizer whole, which is why they need their stored vertices.
void DrawQueue::make(const raster::Target& target, std::size_t i, bool filled) {
    const Entry& e = m_entries[i];
    if (m_in_parts[i]) {
        // A clear copies its parts from one row of its value: the copy runs far wider than a fill.
        if (e.kind == Kind::Clear) m_clear_row.assign(static_cast<std::size_t>(std::max(target.width, 0)), e.value);
        raster::Target parts_target = target;
        parts_target.filled = filled;
        for (std::size_t k = m_first[i]; k < m_first[i] + m_count[i]; ++k) {
            const Span& s = m_spans[k];
            if (e.kind == Kind::Clear) {
                for (int y = s.top; y < s.bottom; ++y)
                    std::memcpy(target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + s.left,
                                m_clear_row.data(), static_cast<std::size_t>(s.right - s.left) * 4);
            } else {
                m_rects[i]->draw(parts_target, s.top, s.bottom, s.left, s.right);
            }
        }
        return;
    }
    const raster::Vertex* vertices =
        e.taken >= 0 ? m_taken[static_cast<std::size_t>(e.taken)].data() : m_vertices.data() + e.first_vertex;
    const std::uint16_t* indices = e.index_count ? m_indices.data() + e.first_index : nullptr;
    raster::Target t = target;
    t.filled = filled;
    if (e.kind == Kind::Triangles)
        raster::draw_triangles(t, e.state, vertices, e.vertex_count, indices, e.index_count);
    else if (e.kind == Kind::Lines)
        raster::draw_lines(t, e.state, vertices, e.vertex_count, indices, e.index_count);
}

// Describes everything an entry's parts and cover depend on, with kind 0 for a draw made whole.
// Clears are clipped first, so one reaching past the target gets the same key as one that just
// fills it. Returns false when the texel rows cannot be expressed by a simple shift, and the frame
// is then worked out anew.
bool DrawQueue::parts_key(const raster::Target& target, std::size_t i, bool skip_clear_texels, PartsKey& key) const {
    const Entry& e = m_entries[i];
    key = {};
    if (e.kind == Kind::Clear) {
        key.kind = 1;
        key.left = std::max(e.rect.left, 0);
        key.top = std::max(e.rect.top, 0);
        key.right = std::min(e.rect.right, target.width);
        key.bottom = std::min(e.rect.bottom, target.height);
        return true;
    }
    if (!e.unit) return true;
    const raster::UnitRectangle& rect = *m_rects[i];
    key.kind = 2;
    key.left = rect.box().left, key.top = rect.box().top, key.right = rect.box().right, key.bottom = rect.box().bottom;
    key.cover = static_cast<std::int64_t>(rect.cover());
    key.skip_clear_texels = skip_clear_texels;
    key.column_offset = rect.column_offset();
    // Alpha rows enter the key only where they matter, so a new texture on a fully covering
    // rectangle does not force new parts.
    if ((rect.cover() == Cover::OpaqueTexels || skip_clear_texels) && e.texture) {
        if (!rect.unit_rows()) return false;
        key.rows_id = static_cast<std::int64_t>(e.texture->alpha_rows_id());
        key.row_shift = rect.row_shift();
        key.clamps = rect.clamps();
    }
    return true;
}

// Makes all queued calls in order, empties the queue and returns whether each pixel now holds the
// fill alpha, for the caller to keep as the target's state.
bool DrawQueue::flush(const raster::Target& target, TextureReader* reader) {
    const std::size_t n = m_entries.size();
    if (n == 0) return target.filled;
    // Set only now, because m_entries could move its elements while entries were being added.
    for (Entry& e : m_entries)
        if (e.has_view) e.state.texture = &e.view;
    // Once every pixel holds the target's fill alpha (before the first call, or after a clear of
    // the whole target), a blended texel of alpha 0 leaves its pixel as it is (without fill
    // alpha, always).
    bool filled = target.filled;
    // Index of the first entry that may rely on filled pixels: 0 from the start, n for none. A
    // whole-target clear with alpha 0xFF at entry 2 sets it to 3, which also ends the loop.
    std::size_t filled_after = target.has_alpha || filled ? 0 : n;
    for (std::size_t i = 0; i < filled_after; ++i) {
        const Entry& e = m_entries[i];
        if (e.kind == Kind::Clear && e.value >> 24 == 0xFF && e.rect.left <= 0 && e.rect.top <= 0 &&
            e.rect.right >= target.width && e.rect.bottom >= target.height)
            filled_after = i + 1, filled = true;
    }
    // A frame whose calls have the keys of the last one has the same parts: a still screen works
    // them out once.
    m_keys.resize(n);
    bool keyed = true;
    for (std::size_t i = 0; i < n && keyed; ++i) keyed = parts_key(target, i, skips_clear_texels(i, filled_after), m_keys[i]);
    const bool same = keyed && target.width == m_parts_width && target.height == m_parts_height &&
                      m_keys == m_parts_keys;
    // Tries the cheaper update first; it succeeds only at an unchanged target size, so the stored
    // size needs no update here.
    if (!same && keyed && retake_parts(target, filled_after)) {
        m_parts_keys.swap(m_keys);
    } else if (!same) {
        take_parts(target, filled_after);
        if (keyed) {
            m_parts_keys.swap(m_keys);
            m_parts_width = target.width, m_parts_height = target.height;
        } else {
            // Empty keys match no later frame, so these parts are never reused.
            m_parts_keys.clear();
        }
    }
    for (std::size_t i = 0; i < n; ++i) make(target, i, i >= filled_after);
    discard(reader);
    return filled;
}

// Before filled_after, even a texel of alpha 0 can change its pixel by writing the fill alpha, so
// it must be drawn.
bool DrawQueue::skips_clear_texels(std::size_t i, std::size_t filled_after) const {
    const Entry& e = m_entries[i];
    return e.kind == Kind::Triangles && e.unit && i >= filled_after && m_rects[i]->blends_at_offset();
}

void DrawQueue::take_parts(const raster::Target& target, std::size_t filled_after) {
    const std::size_t n = m_entries.size();
    m_in_parts.assign(n, false);
    m_first.assign(n, 0);
    m_count.assign(n, 0);
    m_spans.clear();
    m_cover.assign(static_cast<std::size_t>(std::max(target.height, 0)), RowCover{});
    // From the last call back: each clear or rectangle is drawn where no later one overwrote it.
    for (std::size_t i = n; i-- > 0;) take_entry(target, i, filled_after, true);
}

bool DrawQueue::covers_nothing(const PartsKey& key) {
    return key.kind == 0 || (key.kind == 2 && key.cover == static_cast<std::int64_t>(Cover::None));
}

// Updates last frame's parts when just entries that hide nothing, before and after, have changed,
// such as a blended rectangle that moved. Each refusal comes before anything is modified, so
// take_parts can start over.
bool DrawQueue::retake_parts(const raster::Target& target, std::size_t filled_after) {
    const std::size_t n = m_entries.size();
    if (target.width != m_parts_width || target.height != m_parts_height || m_parts_keys.size() != n) return false;
    std::size_t lowest = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_keys[i] == m_parts_keys[i]) continue;
        if (!covers_nothing(m_keys[i]) || !covers_nothing(m_parts_keys[i])) return false;
        if (lowest == n) lowest = i;
    }
    // The parts given up stay in m_spans until the next full walk, which comes once they outgrow
    // the parts in use.
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) used += m_count[i];
    // With 500 spans in use, up to 5096 may be stored before a full walk clears them out.
    if (m_spans.size() > 2 * used + 4096) return false;
    // The calls before the lowest changed one keep their parts: what the changed ones overwrite
    // did not change. From the last call down to it, the covers are taken again, and the parts of
    // the changed calls with them.
    m_cover.assign(static_cast<std::size_t>(std::max(target.height, 0)), RowCover{});
    // Unchanged entries are walked only to rebuild their cover; their spans stay valid.
    for (std::size_t i = n; i-- > lowest;) take_entry(target, i, filled_after, !(m_keys[i] == m_parts_keys[i]));
    return true;
}

void DrawQueue::take_entry(const raster::Target& target, std::size_t i, std::size_t filled_after, bool parts) {
    const Entry& e = m_entries[i];
    raster::Rect box{};
    Cover cover = Cover::All;
    const raster::UnitRectangle* rect = nullptr;
    // An entry that was a rectangle last frame may be a plain draw now, and must not keep its old
    // spans.
    if (parts) m_in_parts[i] = false, m_count[i] = 0;
    if (e.kind == Kind::Clear) {
        box = {std::max(e.rect.left, 0), std::max(e.rect.top, 0), std::min(e.rect.right, target.width),
               std::min(e.rect.bottom, target.height)};
    } else if (e.unit) {
        rect = m_rects[i].get();
        box = rect->box();
        cover = rect->cover();
    } else {
        // A plain draw's covered pixels are unknown, so it hides nothing.
        return;
    }
    if (parts) {
        m_in_parts[i] = true;
        m_first[i] = m_spans.size();
    }
    take_rows(box, cover, skips_clear_texels(i, filled_after), e.texture, rect, parts);
    if (parts) m_count[i] = m_spans.size() - m_first[i];
}

void DrawQueue::discard(TextureReader* reader) {
    for (Entry& e : m_entries)
        if (e.texture) {
            // The hold is given up before Release, which may drop the last reference.
            if (reader) e.texture->release_from(reader);
            e.texture->Release();
        }
    // Clearing keeps the storage for the next frame. The rectangles, their inputs, the keys and
    // the spans are left in place for reuse.
    m_entries.clear();
    m_vertices.clear();
    m_indices.clear();
    m_taken_count = 0;
}

}  // namespace pf::gfx
