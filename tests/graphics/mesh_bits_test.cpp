// The exact bits of the tile mesh and of the warps. Each table below draws many sprites with
// states chosen to reach every branch of the vertex code (cell sizes, tiles cut by the picture's
// size or the source start, texel offsets, one and four corner colours, colours beyond full, scale
// and rotation about centres on and off the sprite, transformed grids with steps); the bytes of
// every vertex, index and tile size are folded into one hash per table, pinned from the plain
// per-vertex code. Work shared between vertices or cached between calls must leave every bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/effects/warps.h"
#include "graphics/mesh_draw.h"
#include "platform/os/rand.h"
#include "sprite_spy.h"

namespace {

class Hash {
public:
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < n; ++k) m_value = (m_value ^ p[k]) * 0x100000001B3ull;
    }
    template <class T>
    void add(const std::vector<T>& v) {
        add(v.data(), v.size() * sizeof(T));
    }
    u64 value() const { return m_value; }

private:
    u64 m_value = 0xCBF29CE484222325ull;
};

// Uniform in lo..hi from the generator's raw output, the same on every standard library.
i32 pick(std::mt19937& g, i32 lo, i32 hi) { return lo + static_cast<i32>(g() % static_cast<u32>(hi - lo + 1)); }

enum Vary : int { kColours = 1, kScale = 2, kRotation = 4, kTransformed = 8 };

class MeshBits : public RendererTest {
protected:
    // `count` random draws with the states `vary` names; the hash of every tile handed to the spy.
    u64 draw_table(int vary, int count, u32 seed) {
        static constexpr i32 kCells[][2] = {{16, 16}, {32, 32}, {16, 32}, {32, 16}, {20, 24}, {64, 8}, {8, 64}};
        std::mt19937 g(seed);
        Hash hash;
        std::size_t vertices = 0;
        for (int n = 0; n < count; ++n) {
            const auto& cell = kCells[pick(g, 0, 6)];
            renderer->SetCellSize(cell[0], cell[1]);
            renderer->SetTexelOffset(pick(g, 0, 3) == 0 ? 0 : pick(g, -3000, 3000), pick(g, -3000, 3000));
            for (i32 k = 0; k < 4; ++k) {
                if (vary & kColours)
                    renderer->SetCornerColor(k, pick(g, 0, 200), pick(g, 0, 200), pick(g, 0, 200), pick(g, 0, 200));
                else
                    renderer->SetCornerColor(k, 100, 90, 80, 70);
            }
            renderer->SetCenter(pick(g, -100, 700), pick(g, -100, 600));
            renderer->SetScale(vary & kScale ? pick(g, 1, 300) : 100, vary & kScale ? pick(g, 1, 300) : 100);
            if (vary & kRotation) {
                const int axes = pick(g, 1, 7);
                renderer->SetRotation(axes & 1 ? pick(g, -360, 360) : 0, axes & 2 ? pick(g, -360, 360) : 0,
                                      axes & 4 ? pick(g, -360, 360) : 0);
            } else {
                renderer->SetRotation(0, 0, 0);
            }
            spy->transformed = (vary & kTransformed) != 0;
            spy->u_step = pick(g, -2, 20);
            spy->v_step = pick(g, -2, 20);
            spy->tiles.clear();
            const i32 x = pick(g, -300, 640), y = pick(g, -300, 480), w = pick(g, 1, 700), h = pick(g, 1, 600);
            spy_draw(nullptr, x, y, w, h, pick(g, 0, 1) * pick(g, 0, 300), pick(g, 0, 1) * pick(g, 0, 300));
            for (const cSpyEffect::Tile& t : spy->tiles) {
                hash.add(&t.block.tile_w, sizeof t.block.tile_w);
                hash.add(&t.block.tile_h, sizeof t.block.tile_h);
                hash.add(t.vertices);
                hash.add(t.indices);
                vertices += t.vertices.size();
            }
        }
        EXPECT_GT(vertices, 150u * static_cast<std::size_t>(count));
        return hash.value();
    }
};

TEST_F(MeshBits, TileMeshesKeepTheirBits) {
    struct Case {
        int vary;
        u64 hash;
    };
    const Case cases[] = {
        {0, 1813814020195893672ull},
        {kColours, 14558688807349014603ull},
        {kScale, 6368854993320783877ull},
        {kColours | kScale | kRotation, 1163106397056554143ull},
        {kTransformed, 11601630757016246181ull},
        {kTransformed | kColours | kScale | kRotation, 13874393680443645997ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vary);
        EXPECT_EQ(draw_table(c.vary, 80, 1234u + static_cast<u32>(c.vary)), c.hash);
    }
}

// Blocks gathered into one draw carry the vertices each block would have drawn alone, bit for bit:
// the shares one block column or row hands to the next are those the block works out itself.
TEST_F(MeshBits, GatheredBlocksKeepTheBitsOfBlocksDrawnOneByOne) {
    static constexpr i32 kCells[][2] = {{16, 16}, {8, 64}, {32, 16}};
    std::mt19937 g(5);
    cVBuffer* mesh = renderer->GetMesh();
    for (int n = 0; n < 60; ++n) {
        SCOPED_TRACE(n);
        const auto& cell = kCells[pick(g, 0, 2)];
        renderer->SetCellSize(cell[0], cell[1]);
        for (i32 k = 0; k < 4; ++k) {
            if (n % 2 == 0)
                renderer->SetCornerColor(k, pick(g, 0, 200), pick(g, 0, 200), pick(g, 0, 200), pick(g, 0, 200));
            else
                renderer->SetCornerColor(k, 128, 128, 128, 128);
        }
        renderer->SetCenter(pick(g, -100, 700), pick(g, -100, 600));
        renderer->SetScale(n % 3 == 0 ? pick(g, 1, 300) : 100, n % 3 == 0 ? pick(g, 1, 300) : 100);
        renderer->SetRotation(0, 0, n % 4 == 1 ? pick(g, -360, 360) : 0);
        // Few enough blocks that one call of the gathered draw holds them all.
        const i32 size = pick(g, 1, 40), pitch = size + pick(g, 0, 3);
        const u32 nv = static_cast<u32>(mesh_grid_count(size, renderer->GetCellWidth()) *
                                        mesh_grid_count(size, renderer->GetCellHeight()));
        const i32 cols = pick(g, 1, 6);
        const i32 rows = std::max(1, std::min(pick(g, 1, 6), static_cast<i32>(MESH_VERTEX_COUNT / nv) / cols));
        const i32 x = pick(g, -300, 640), y = pick(g, -300, 480), sx = pick(g, 0, 700), sy = pick(g, 0, 700);

        cMeshDraw().DrawBlocks(renderer, x, y, pitch, size, cols, rows, sx, sy);
        const std::vector<cVertexScreen> gathered(mesh->GetVerticesScreen(),
                                                  mesh->GetVerticesScreen() + mesh->GetVertexCount());
        const std::vector<u16> gathered_indices(mesh->GetIndices(), mesh->GetIndices() + mesh->GetIndexCount());

        spy->transformed = true;
        spy->u_step = spy->v_step = 1;
        spy->tiles.clear();
        for (i32 row = 0; row < rows; ++row)
            for (i32 k = 0; k < cols; ++k)
                spy_draw(nullptr, x + k * pitch, y + row * pitch, size, size, sx + k * pitch, sy + row * pitch);
        std::vector<cVertexScreen> alone;
        std::vector<u16> alone_indices;
        for (const cSpyEffect::Tile& t : spy->tiles) {
            for (u16 i : t.indices) alone_indices.push_back(static_cast<u16>(i + alone.size()));
            alone.insert(alone.end(), t.vertices.begin(), t.vertices.end());
        }
        ASSERT_FALSE(alone.empty());
        ASSERT_EQ(gathered.size(), alone.size());
        EXPECT_EQ(std::memcmp(gathered.data(), alone.data(), alone.size() * sizeof(cVertexScreen)), 0);
        EXPECT_EQ(gathered_indices, alone_indices);
    }
}

// Grids as the mesh gives them (rows sharing y, columns sharing x), with coordinates on the rows
// and edges the waves leave alone, signed zeros, and scattered points.
std::vector<cVertexScreen> warp_input(std::mt19937& g, i32 h) {
    const float specials[] = {0.0f, -0.0f, 640.0f, static_cast<float>(h), 0.5f, -16.0f};
    auto coordinate = [&] {
        const int kind = pick(g, 0, 3);
        if (kind == 0) return specials[pick(g, 0, 5)];
        if (kind == 1) return static_cast<float>(pick(g, -400, 1000));
        return static_cast<float>(pick(g, -400000, 1000000)) / 997.0f;
    };
    const i32 nx = pick(g, 2, 16), ny = pick(g, 2, 16);
    std::vector<float> xs(nx), ys(ny);
    for (float& x : xs) x = coordinate();
    for (float& y : ys) y = coordinate();
    std::vector<cVertexScreen> v;
    for (i32 j = 0; j < ny; ++j)
        for (i32 i = 0; i < nx; ++i) v.push_back({xs[i], ys[j], 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f});
    for (int k = pick(g, 0, 8); k > 0; --k) v.push_back({coordinate(), coordinate(), 0.0f, 1.0f, 0xFFFFFFFFu, 0, 0});
    return v;
}

TEST_F(MeshBits, WavesKeepTheirBits) {
    struct Case {
        const char* name;
        std::unique_ptr<cEffect> effect;
        u64 hash;
    };
    Case cases[] = {
        {"wave", std::make_unique<cEffectWave>(), 284393655328760850ull},
        {"wave y", std::make_unique<cEffectWaveY>(), 1880439832886616424ull},
        {"wave x", std::make_unique<cEffectWaveX>(), 13617521149650651759ull},
        {"noise", std::make_unique<cEffectNoise>(), 5241464998433713735ull},
    };
    cVBuffer mesh;
    ASSERT_TRUE(mesh.Create(MESH_VERTEX_COUNT, MESH_INDEX_COUNT, kFvfScreen, 0));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::srand(7);
        std::mt19937 g(99);
        Hash hash;
        for (int n = 0; n < 150; ++n) {
            cDrawBlock block{};
            block.p[0] = pick(g, -20, 20);
            block.p[1] = pick(g, -50, 50);
            block.p[2] = pick(g, 0, 4);
            block.cell_w = pick(g, 0, 3) == 0 ? 16 : pick(g, 1, 64);
            block.cell_h = pick(g, 0, 3) == 0 ? 16 : pick(g, 1, 64);
            block.h = pick(g, 1, 600);
            // The phase moves on between some tiles and stays for others.
            for (int k = pick(g, -3, 2); k > 0; --k) c.effect->Advance(&block);
            const std::vector<cVertexScreen> in = warp_input(g, block.h);
            ASSERT_TRUE(mesh.SetVertexCount(static_cast<u32>(in.size())));
            std::memcpy(mesh.GetVerticesScreen(), in.data(), in.size() * sizeof(cVertexScreen));
            c.effect->ModifyVertices(&block, &mesh);
            hash.add(mesh.GetVerticesScreen(), in.size() * sizeof(cVertexScreen));
        }
        EXPECT_EQ(hash.value(), c.hash);
    }
}

}  // namespace
