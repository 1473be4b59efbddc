/*
 * Tests for cVBuffer: the sizes of its device buffers, drawing, and what is left after a device
 * call fails. A test writes vertices and indices into the buffer's own copies, uploads them with
 * SetVertices and SetIndices, calls Apply and then draws, so a changed copy has to be uploaded
 * again before the next draw. Results are read from the back buffer or from the getters, which
 * return null once a failure has released the buffer. Device failures are armed with
 * inject_failure just before the call under test.
 */
#include "graphics/vbuffer.h"

#include "device_fixture.h"
#include "graphics/texture.h"

using namespace pf;
using namespace pf::gfx;

using VBufferTest = DeviceTest;

namespace {

// Corners go top left, top right, bottom left, bottom right, and the triangles 0-1-2 and 1-3-2
// wind the same way, so culling treats both alike. Nothing here checks sizes: vb needs room for
// four vertices and six indices. The caller still has to upload both.
void fill_quad(cVBuffer& vb, float x, float y, float w, float h, u32 color) {
    cVertexScreen* v = vb.GetVerticesScreen();
    v[0] = {x, y, 0, 1, color, 0, 0};
    v[1] = {x + w, y, 0, 1, color, 1, 0};
    v[2] = {x, y + h, 0, 1, color, 0, 1};
    v[3] = {x + w, y + h, 0, 1, color, 1, 1};
    const u16 idx[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i) vb.GetIndices()[i] = idx[i];
}

// Counts whatever differs from opaque black, so the target must have been cleared to 0xFF000000
// first and black shapes go unnoticed.
int drawn_pixels() {
    int n = 0;
    for (u32 p : g_d3d_device->read_back_buffer()) n += p != 0xFF000000u;
    return n;
}

}  // namespace

TEST_F(VBufferTest, SizesFollowTheVertexFormat) {
    create_ready();
    struct Case { u32 fvf; u32 stride; };
    // The 28 bytes of kFvfScreen are the seven four-byte fields that fill_quad sets.
    const Case cases[] = {{kFvfTex, 20}, {kFvfNormalTex, 32}, {kFvfScreen, 28}, {kFvfModel, 40}};
    for (const Case& c : cases) {
        cVBuffer vb;
        ASSERT_TRUE(vb.Create(4, 6, c.fvf, 1));
        EXPECT_EQ(vb.GetStride(), c.stride);
        EXPECT_NE(vb.GetVertices(), nullptr);
        EXPECT_EQ(vb.GetVertexBuffer()->length(), 4 * c.stride);
        // Six 16-bit indices.
        EXPECT_EQ(vb.GetIndexBuffer()->length(), 12u);
        EXPECT_EQ(vb.GetIndexBuffer()->pool(), D3DPOOL_SYSTEMMEM);
        EXPECT_EQ(vb.GetIndexBuffer()->usage(), D3DUSAGE_WRITEONLY);
    }
    cVBuffer odd;
    ASSERT_TRUE(odd.Create(4, 6, 0x42, 0));  // any code is accepted; no copy is made for it
    EXPECT_EQ(odd.GetVertices(), nullptr);
    // The count may shrink below the four vertices created but not grow past them.
    EXPECT_FALSE(odd.SetVertexCount(5));
    EXPECT_TRUE(odd.SetVertexCount(3));
}

TEST_F(VBufferTest, DrawsTrianglesAndLinesFromItsCopies) {
    create_ready();
    ASSERT_TRUE(g_d3d_manager->BeginFrame());
    cVBuffer vb;
    ASSERT_TRUE(vb.Create(4, 6, kFvfScreen, 1));
    fill_quad(vb, 10, 10, 20, 10, 0xFFFFFFFFu);
    ASSERT_TRUE(vb.SetVertices(vb.GetVertices(), D3DLOCK_NOSYSLOCK));
    ASSERT_TRUE(vb.SetIndices(vb.GetIndices(), D3DLOCK_NOSYSLOCK));
    ASSERT_TRUE(vb.Apply());
    vb.DrawTriangles();
    // 20 x 10 pixels, with no gap along the diagonal the triangles share.
    EXPECT_EQ(drawn_pixels(), 200);

    // Two indices make no triangle; three make one line of the first two.
    g_d3d_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_TRUE(vb.SetIndexCount(2));
    ASSERT_TRUE(vb.SetIndices(vb.GetIndices(), 0));
    vb.DrawTriangles();
    EXPECT_EQ(drawn_pixels(), 0);
    ASSERT_TRUE(vb.SetIndexCount(3));
    ASSERT_TRUE(vb.SetIndices(vb.GetIndices(), 0));
    vb.DrawLines();
    EXPECT_EQ(drawn_pixels(), 21);  // (10,10) to (30,10), both ends
    g_d3d_manager->EndFrame();
}

TEST_F(VBufferTest, AFailedUploadReleasesTheBuffer) {
    create_ready();
    struct Case { Call call; bool vertices; };
    // Uploading indices also sets them on the device, so that call is a further way for SetIndices
    // to fail.
    const Case cases[] = {{Call::Lock, true}, {Call::Lock, false}, {Call::SetIndices, false}};
    for (const Case& c : cases) {
        cVBuffer vb;
        ASSERT_TRUE(vb.Create(4, 6, kFvfScreen, 1));
        fill_quad(vb, 0, 0, 8, 8, 0xFFFFFFFFu);
        inject_failure(c.call, 1, D3DERR_INVALIDCALL);
        bool ok = c.vertices ? vb.SetVertices(vb.GetVertices(), 0) : vb.SetIndices(vb.GetIndices(), 0);
        EXPECT_FALSE(ok);
        // Even a failed index upload drops the vertex buffer and the copies, so pointers taken
        // earlier are dead.
        EXPECT_EQ(vb.GetVertexBuffer(), nullptr);
        EXPECT_EQ(vb.GetVerticesScreen(), nullptr);
        vb.DrawTriangles();  // nothing to draw, no crash
    }
    EXPECT_TRUE(boxes.empty());  // upload failures are traced only
}

TEST_F(VBufferTest, ApplyFailuresAreShown) {
    create_ready();
    struct Case { Call call; const char* text; };
    const Case cases[] = {{Call::SetPixelShader, "ピクセルシェ－ダ－の設定に失敗しました"},
                          {Call::SetStreamSource, "ストリ－ムソ－スの設定に失敗しました"},
                          {Call::SetVertexShader, "バ－テックスシェ－ダ－の設定に失敗しました"}};
    for (const Case& c : cases) {
        // Messages pile up across cases, and the count below expects just one.
        boxes.clear();
        cVBuffer vb;
        ASSERT_TRUE(vb.Create(4, 6, kFvfScreen, 1));
        inject_failure(c.call, 1, D3DERR_INVALIDCALL);
        EXPECT_FALSE(vb.Apply());
        ASSERT_EQ(boxes.size(), 1u);
        // The comparison is exact, down to the full-width hyphens in the Japanese texts.
        EXPECT_EQ(boxes[0], c.text);
        EXPECT_EQ(vb.GetIndexBuffer(), nullptr);
    }
}

TEST_F(VBufferTest, DeviceBufferFailureReleasesEverything) {
    create_ready();
    for (Call call : {Call::CreateVertexBuffer, Call::CreateIndexBuffer}) {
        cVBuffer vb;
        inject_failure(call, 1, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_FALSE(vb.Create(289, 1536, kFvfScreen, 1));
        EXPECT_EQ(vb.GetVertexBuffer(), nullptr);
        EXPECT_EQ(vb.GetIndices(), nullptr);
    }
    // Vertex buffers take the configured pool.
    g_vertex_pool = D3DPOOL_SYSTEMMEM;
    cVBuffer vb;
    ASSERT_TRUE(vb.Create(4, 6, kFvfScreen, 1));
    EXPECT_EQ(vb.GetVertexBuffer()->pool(), D3DPOOL_SYSTEMMEM);
    // The pool is a global, so it is put back for later tests.
    g_vertex_pool = D3DPOOL_MANAGED;
}
