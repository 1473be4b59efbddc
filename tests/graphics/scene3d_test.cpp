// The 3-D layer: matrices, camera, light and material on the device, the mesh and model files made
// by the project's writer, the morph player on a pinned clock, and both drawn into a golden frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "../scene/golden.h"
#include "device_fixture.h"
#include "graphics/camera3d.h"
#include "graphics/mesh_file.h"
#include "graphics/morph_model.h"
#include "graphics/scene3d.h"
#include "graphics/vbuffer.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/file_io.h"
#include "tools/lib/mesh_writer.h"

using namespace pf;
using namespace pf::gfx;
using trk_tools::Mesh;
using trk_tools::ModelFrame;
using trk_tools::ModelTrack;

namespace {

D3DMATRIX from_rows(std::initializer_list<float> v) {
    D3DMATRIX m{};
    auto it = v.begin();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = *it++;
    return m;
}

void expect_matrix(const D3DMATRIX& got, const D3DMATRIX& want, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], tolerance) << "m" << i + 1 << j + 1;
}

D3DMATRIX identity() {
    D3DMATRIX m;
    matrix_identity(&m);
    return m;
}

// (x, y, z, 1) x m.
std::vector<float> apply(const D3DMATRIX& m, float x, float y, float z) {
    // With row vectors the translation sits in the fourth row. The result keeps w as its fourth
    // value and is not divided by it.
    std::vector<float> out(4);
    for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
    return out;
}

class Scene3D : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        create_ready();
    }
    D3DMATRIX device_transform(D3DTRANSFORMSTATETYPE type) {
        D3DMATRIX m;
        g_d3d_device->GetTransform(type, &m);
        return m;
    }
    DWORD render_state(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        g_d3d_device->GetRenderState(s, &v);
        return v;
    }
    // An EXPECT is used because gtest's ASSERT macros return without a value and so do not compile
    // in a function that returns one.
    std::string write(const char* name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(trk_tools::write_file(path, bytes.data(), bytes.size()));
        return path;
    }

    trk_test::TempDir dir;
};

// A square of two triangles in the z = 0 plane, facing -z.
Mesh square_mesh() {
    Mesh m;
    m.positions = {{-100, 100, 0}, {100, 100, 0}, {-100, -100, 0}, {100, -100, 0}};
    m.indices = {0, 1, 2, 1, 3, 2};
    m.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    m.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The red of 300 does not fit a byte, which lets the load test check the packing: 300 - 256 =
    // 44, 0x2C.
    m.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {300, 255, 255}};
    return m;
}

// A triangle that moves right by 100 a frame and changes colour from black to white.
ModelFrame triangle_frame(float dx, std::uint32_t grey) {
    ModelFrame f;
    f.positions = {{-50 + dx, 50, 0}, {50 + dx, 50, 0}, {-50 + dx, -50, 0}};
    f.indices = {0, 1, 2};
    f.colours = {{grey, grey, grey}, {grey, grey, grey}, {grey, grey, grey}};
    return f;
}

// Vertex 0 has x = -50, 50 and 150 in the three frames, with greys 0, 200 and 100, so colours are
// blended both rising and falling.
std::vector<ModelFrame> three_frames() {
    return {triangle_frame(0, 0), triangle_frame(100, 200), triangle_frame(200, 100)};
}

}  // namespace

// Needs no device. b scales by 2, 3, 4 and then moves by 1, 2, 3, so the first entry is 1 * 2 + 4
// * 1 = 6; with the factors swapped it would be 2 * 1 = 2.
TEST(Matrix3D, MultiplyAndIdentityUseRowVectors) {
    const D3DMATRIX a = from_rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const D3DMATRIX b = from_rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    D3DMATRIX out;
    matrix_multiply(&out, &a, &b);
    expect_matrix(out, from_rows({6, 14, 24, 4, 18, 34, 52, 8, 30, 54, 80, 12, 42, 74, 108, 16}));
    D3DMATRIX in_place = a;
    const D3DMATRIX id = identity();
    matrix_multiply(&in_place, &in_place, &id);
    expect_matrix(in_place, a);
}

TEST_F(Scene3D, ProjectionEntriesAndItsRefusal) {
    cCamera3D camera;
    // A horizontal angle of a quarter turn gives 1 / tan(pi / 4) = 1, and the vertical angle of 1
    // radian gives 1 / tan(0.5). Depth scales by far / (far - near) = 101 / 100, and -q is that
    // times the near distance of 1, negated.
    ASSERT_TRUE(camera.SetProjection(1.0f, 101.0f, 1.5707963f, 1.0f));
    const float q = 101.0f / 100.0f;
    const D3DMATRIX want = from_rows({1, 0, 0, 0, 0, float(1 / std::tan(0.5)), 0, 0, 0, 0, q, 1, 0, 0, -q, 1});
    expect_matrix(camera.GetProjection(), want);
    expect_matrix(device_transform(D3DTS_PROJECTION), want);
    // No field of view, or near = far: no finite matrix, nothing set.
    for (auto [n, f, fx] : {std::tuple{1.0f, 101.0f, 0.0f}, std::tuple{5.0f, 5.0f, 1.0f}}) {
        cCamera3D other;
        EXPECT_FALSE(other.SetProjection(n, f, fx, 1.0f));
        expect_matrix(other.GetProjection(), identity());
    }
    // The device keeps the first camera's projection: a refused call has to fail before it reaches
    // the device.
    expect_matrix(device_transform(D3DTS_PROJECTION), want);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Scene3D, ViewFromEyeAtAndUpWithItsFallbacks) {
    struct Case {
        const char* name;
        float eye[3], at[3], up[3];
        float right[3], upward[3];
    };
    // The tilted up (0, 1, 1) loses its part along the view and becomes (0, 1, 0). An up along the
    // view leaves no right vector, so another is tried; looking along +y rules out (0, 1, 0) as
    // well, and the result has (0, 0, 1) as up and, left-handed, up x forward = (-1, 0, 0) as
    // right.
    const Case cases[] = {
        {"along +z", {0, 0, -500}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"up tilted", {0, 0, -500}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {"up along the view: second up", {0, 0, 0}, {0, 0, 10}, {0, 0, 3}, {1, 0, 0}, {0, 1, 0}},
        {"looking up: third up", {0, 0, 0}, {0, 10, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"upside down", {0, 0, 500}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCamera3D camera;
        ASSERT_TRUE(camera.SetView(c.eye, c.at, c.up));
        const D3DMATRIX& v = camera.GetView();
        for (int i = 0; i < 3; ++i) {
            // With row vectors the camera's right and up axes are the first two columns of the
            // upper 3 x 3, not its rows.
            EXPECT_NEAR(v.m[i][0], c.right[i], 1e-6);
            EXPECT_NEAR(v.m[i][1], c.upward[i], 1e-6);
        }
        // The eye goes to the origin, the target onto +z.
        const auto eye = apply(v, c.eye[0], c.eye[1], c.eye[2]);
        const auto at = apply(v, c.at[0], c.at[1], c.at[2]);
        EXPECT_NEAR(eye[0], 0, 1e-3);
        EXPECT_NEAR(eye[2], 0, 1e-3);
        EXPECT_NEAR(at[0], 0, 1e-3);
        EXPECT_GT(at[2], 0);
        expect_matrix(device_transform(D3DTS_VIEW), v);
    }
    // The eye on the target: no view direction, no device call.
    const D3DMATRIX before = device_transform(D3DTS_VIEW);
    cCamera3D camera;
    const float p[3] = {1, 2, 3}, up[3] = {0, 1, 0}, nan3[3] = {NAN, 0, 0};
    // With eye and target equal the direction has length 0 and cannot be normalised. The NaN eye
    // is a case of its own, since a NaN length compares unequal to zero.
    EXPECT_FALSE(camera.SetView(p, p, up));
    EXPECT_FALSE(camera.SetView(nan3, p, up));
    expect_matrix(camera.GetView(), identity());
    expect_matrix(device_transform(D3DTS_VIEW), before);
}

TEST_F(Scene3D, WorldTransformsComposeInCallOrder) {
    cCamera3D camera;
    // Each call multiplies on the right of the world matrix: (1, 1, 1) moves to (11, 1, 1) and is
    // then scaled to (22, 3, 4). Scaling first would give x = 12.
    camera.Translate(10, 0, 0);
    camera.Scale(2, 3, 4);
    D3DMATRIX w;
    camera.GetWorld(&w);
    auto p = apply(w, 1, 1, 1);  // translated, then scaled
    EXPECT_FLOAT_EQ(p[0], 22);
    EXPECT_FLOAT_EQ(p[1], 3);
    EXPECT_FLOAT_EQ(p[2], 4);

    struct Case {
        int axis;
        float in[3], out[3];
    };
    // 90 degrees each way, left-handed as Direct3D turns.
    const Case cases[] = {{0, {0, 1, 0}, {0, 0, 1}}, {1, {0, 0, 1}, {1, 0, 0}}, {2, {1, 0, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        cCamera3D r;
        if (c.axis == 0) r.RotateX(90);
        if (c.axis == 1) r.RotateY(90);
        if (c.axis == 2) r.RotateZ(90);
        r.GetWorld(&w);
        p = apply(w, c.in[0], c.in[1], c.in[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.out[i], 1e-5) << "axis " << c.axis;
    }
    ASSERT_TRUE(camera.ApplyWorld());
    camera.GetWorld(&w);
    expect_matrix(device_transform(D3DTS_WORLD), w);
}

TEST_F(Scene3D, FaceTowardTurnsAboutOneAxisAndKeepsTheWorldForNoDirection) {
    cCamera3D camera;
    // Two equal points give no direction, and in mode 1 neither does a difference in y alone, here
    // 1 to 5. Both calls must leave the identity rather than a matrix made from an undefined
    // angle.
    camera.FaceToward(0, 0, 0, 0, 0, 0, 0);
    camera.FaceToward(1, 1, 1, 1, 5, 1, 1);  // mode 1 with dx = dz = 0
    D3DMATRIX w;
    camera.GetWorld(&w);
    expect_matrix(w, identity());
    camera.FaceToward(0, 0, 0, 1, 0, 0, 1);  // -atan(0) - quarter turn about y
    camera.GetWorld(&w);
    // The pinned angle is slightly short of pi / 2, so c is about 1.3e-6 and s about -1: the
    // matrix takes +x to +z.
    const float c = float(std::cos(-1.5707950592041016)), s = float(std::sin(-1.5707950592041016));
    expect_matrix(w, from_rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}));
    for (const auto& row : w.m)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Scene3D, LightAndMaterialSetTheDevice) {
    cLight3D light;
    // One light goes through all three kinds, so values left from the kind before would show:
    // SetSpot makes Direction.z 1 and SetPoint must bring it back to 0.
    light.SetDirectional(0, 0, -1);
    EXPECT_EQ(light.GetLight().Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(light.GetLight().Range, std::sqrt(FLT_MAX));
    EXPECT_FLOAT_EQ(light.GetLight().Specular.g, 0.9f);
    EXPECT_FLOAT_EQ(light.GetLight().Diffuse.b, 1.0f);
    light.SetSpot(1, 2, 3, 0, 0, 1, 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(light.GetLight().Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(light.GetLight().Attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(light.GetLight().Direction.z, 1.0f);
    light.SetPoint(4, 5, 6, 100, 0.5f);
    EXPECT_EQ(light.GetLight().Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(light.GetLight().Direction.z, 0.0f);  // cleared
    EXPECT_TRUE(light.Apply(0));
    EXPECT_TRUE(light.Enable(0, true));

    cMaterial3D material;
    EXPECT_EQ(render_state(D3DRS_AMBIENT), 0xFF7F7F7Fu);
    EXPECT_FLOAT_EQ(material.GetMaterial().Specular.r, 0.7f);
    EXPECT_FLOAT_EQ(material.GetMaterial().Power, 1.0f);
    // SetColor sends the ambient at once, without Apply: 0.2, 0.4 and 0.6 of 255 are 0x33, 0x66
    // and 0x99. The packed alpha is full although 0 is passed.
    material.SetColor(MATERIAL_AMBIENT, 0.2f, 0.4f, 0.6f, 0);
    EXPECT_EQ(render_state(D3DRS_AMBIENT), 0xFF336699u);
    material.SetColor(MATERIAL_AMBIENT, 0, 0, 0, 0);  // black leaves the device's ambient
    EXPECT_EQ(render_state(D3DRS_AMBIENT), 0xFF336699u);
    // The material itself does take the black, so from here its ambient and the device's differ.
    EXPECT_FLOAT_EQ(material.GetMaterial().Ambient.g, 0.0f);

    EXPECT_TRUE(set_alpha_blend_states(true));
    EXPECT_EQ(render_state(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(render_state(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(render_state(D3DRS_DESTBLEND), D3DBLEND_DESTALPHA);
    EXPECT_TRUE(setup_directional_light());
    EXPECT_EQ(render_state(D3DRS_LIGHTING), 1u);
    EXPECT_TRUE(setup_perspective_camera());
}

TEST_F(Scene3D, MeshFileReadsItsSectionsInAnyOrder) {
    using namespace trk_tools;
    const Mesh sq = square_mesh();
    const auto vertex = mesh_section("vertex", mesh_vertex_payload(sq.positions));
    const auto index = mesh_section("index", mesh_index_payload(sq.indices));
    const auto normal = mesh_section("normal", mesh_normal_payload(sq.normals));
    const auto uv = mesh_section("uv", mesh_uv_payload(sq.uvs));
    const auto color = mesh_section("color", mesh_color_payload(sq.colours));
    auto cat = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // A keyword fills 8 bytes, padded with zeros. The reader has to pass over this one and its two
    // bytes of data, and over the three loose bytes put before it, to reach the next section it
    // knows.
    const std::vector<std::uint8_t> unknown = {'#', 'b', 'o', 'n', 'e', 0, 0, 0, 'x', 'y'};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool normals, uvs, colours;
    };
    // Index data may come before the vertices, but normals may not: in the last case their section
    // is passed over and the file still loads, without them.
    const Case cases[] = {
        {"writer order", mesh_write(sq), true, true, true},
        {"index first, junk and an unknown keyword between", cat({index, {1, 2, 3}, unknown, vertex, color, uv}), false,
         true, true},
        {"normal before vertex reads none", cat({normal, vertex, index}), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cMeshFile mesh;
        ASSERT_TRUE(mesh.LoadFile(write("m.bin", c.bytes).c_str(), 0));
        EXPECT_TRUE(mesh.Has(cMeshFile::VERTICES));
        EXPECT_EQ(mesh.Has(cMeshFile::NORMALS), c.normals);
        EXPECT_EQ(mesh.Has(cMeshFile::UVS), c.uvs);
        EXPECT_EQ(mesh.Has(cMeshFile::COLOURS), c.colours);
        cVBuffer* b = mesh.GetBuffer();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetVertexCount(), 4u);
        EXPECT_EQ(b->GetIndexCount(), 6u);
        EXPECT_EQ(b->GetIndices()[4], 3);
        const cVertexModel& v3 = b->GetVerticesModel()[3];
        EXPECT_FLOAT_EQ(v3.x, 100);
        EXPECT_FLOAT_EQ(v3.y, -100);
        // Parts that the file lacks leave zeros in the vertex, so a mesh without colours has a
        // diffuse of 0, alpha included, and not white.
        EXPECT_EQ(v3.nz, c.normals ? -1.0f : 0.0f);
        EXPECT_EQ(v3.u, c.uvs ? 1.0f : 0.0f);
        // 300 red keeps its low 8 bits and does not spill into the alpha.
        EXPECT_EQ(v3.diffuse, c.colours ? 0xFF2CFFFFu : 0u);
        EXPECT_EQ(v3.specular, v3.diffuse);
    }
    // A '#' byte inside float data of a known section is data, not a section.
    Mesh hash = sq;
    float with_hash;
    // Each byte of this pattern is '#', so a reader that looked for '#' inside the positions would
    // start a section in the middle of them.
    const std::uint32_t bits = 0x23232323u;
    std::memcpy(&with_hash, &bits, 4);
    hash.positions[1][0] = with_hash;
    cMeshFile mesh;
    ASSERT_TRUE(mesh.LoadFile(write("h.bin", mesh_write(hash)).c_str(), 0));
    EXPECT_EQ(mesh.GetBuffer()->GetVerticesModel()[1].x, with_hash);
    EXPECT_FLOAT_EQ(mesh.GetBuffer()->GetVerticesModel()[2].y, -100);
}

TEST_F(Scene3D, MeshFilesThatDoNotHoldTogetherAreRefused) {
    using namespace trk_tools;
    const Mesh sq = square_mesh();
    auto with_vertex_count = [&](std::uint32_t n) {
        auto bytes = mesh_write(sq);
        // The writer puts the vertex section first: its 8-byte keyword, then the count, which is
        // therefore at offset 8. A change to that order or layout must move this offset.
        std::memcpy(bytes.data() + 8, &n, 4);
        return bytes;
    };
    auto cut = [&](std::size_t drop) {
        auto bytes = mesh_write(sq);
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    Mesh bad_index = sq;
    bad_index.indices[5] = 4;
    Mesh no_index = sq;
    no_index.indices.clear();
    const std::vector<std::uint8_t> only_vertex = mesh_section("vertex", mesh_vertex_payload(sq.positions));
    std::vector<std::uint8_t> short_keyword = mesh_write(sq);
    // The sections before these bytes are whole, yet the file is refused: '#' opens a keyword and
    // only three of its 8 bytes are there.
    short_keyword.insert(short_keyword.end(), {'#', 'u', 'v'});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // 16-bit indices reach 65536 vertices, 0 to 65535, so a count of 65537 is one too many.
    const Case cases[] = {
        {"vertex count past the file", with_vertex_count(5)},
        {"vertex count past the 16-bit indices", with_vertex_count(65537)},
        {"colour section cut short", cut(4)},
        {"index past the vertices", mesh_write(bad_index)},
        {"no triangles", mesh_write(no_index)},
        {"no index section", only_vertex},
        {"keyword cut short", short_keyword},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cMeshFile mesh;
        EXPECT_FALSE(mesh.LoadFile(write("bad.bin", c.bytes).c_str(), 0));
        // A refused load leaves nothing half made: there is no buffer, and the vertex flag is off
        // even where the vertex section itself was good.
        EXPECT_EQ(mesh.GetBuffer(), nullptr);
        EXPECT_FALSE(mesh.Has(cMeshFile::VERTICES));
    }
    cMeshFile mesh;
    EXPECT_FALSE(mesh.LoadFile("", 0));
    EXPECT_FALSE(mesh.LoadFile((dir.path() + "/missing.bin").c_str(), 0));
}

TEST_F(Scene3D, ModelFileReadsFramesAndTracksAndRefusesWhatPointsPastThem) {
    using namespace trk_tools;
    cMorphModel model;
    ASSERT_TRUE(model.LoadFile(write("ok.mdl", model_write(three_frames(), {{7, 100, {0, 1, 2}}, {0, 50, {1, 2}}})).c_str()));
    EXPECT_EQ(model.GetFrameCount(), 3);
    EXPECT_EQ(model.GetAnimationCount(), 2);
    EXPECT_EQ(model.GetTrack(0)->frame_time, 100);
    EXPECT_EQ(model.GetTrack(0)->first_value, 7);
    EXPECT_EQ(model.GetTrack(1)->keys[1], 2);
    EXPECT_FLOAT_EQ(model.GetFrame(2)->GetVerticesModel()[1].x, 250);
    EXPECT_EQ(model.GetFrame(1)->GetVerticesModel()[0].diffuse, 0xFFC8C8C8u);

    auto bytes_with = [](std::size_t at, std::uint32_t value) {
        auto b = model_write(three_frames(), {{0, 100, {0, 1, 2}}});
        // Overwrites one 32-bit count in a good file: offset 0 holds the frame count and offset 8
        // + 5 the vertex count of the first frame. Both follow the writer's layout and must move
        // with it.
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    auto cut = [](std::size_t drop) {
        auto b = model_write(three_frames(), {{0, 100, {0, 1, 2}}});
        b.resize(b.size() - drop);
        return b;
    };
    ModelFrame bad = triangle_frame(0, 0);
    bad.indices[2] = 3;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A track is refused for its keys or for the run of frames it plays. Keys {2, 0} both name
    // real frames, yet two frames counted on from the first key are 2 and 3, and the last frame is
    // 2.
    const Case cases[] = {
        {"no frames", model_write({}, {})},
        {"frame count past the file", bytes_with(0, 1000)},
        {"vertex count past the file", bytes_with(8 + 5, 100)},
        {"cut in the last key", cut(2)},
        {"key past the frames", model_write(three_frames(), {{0, 100, {0, 3}}})},
        {"played frames past the frames", model_write(three_frames(), {{0, 100, {2, 0}}})},
        {"track without keys", model_write(three_frames(), {{0, 100, {}}})},
        {"index past the vertices", model_write({bad}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cMorphModel m;
        EXPECT_FALSE(m.LoadFile(write("bad.mdl", c.bytes).c_str()));
        EXPECT_EQ(m.GetFrameCount(), 0);
        EXPECT_EQ(m.GetFrame(0), nullptr);
    }
}

TEST_F(Scene3D, MorphPlayerBlendsTwoFramesAtPinnedTimes) {
    using namespace trk_tools;
    // Time stands still unless the test sets it, so each blend can be worked out by hand: the time
    // since the last step over the track's frame time.
    pf::clock::ManualClock clock(1000);
    cMorphModel model;
    ASSERT_TRUE(model.LoadFile(
        write("m.mdl", model_write(three_frames(), {{0, 100, {0, 1, 2}}, {0, 40, {1, 2}}, {0, 0, {0, 1}}})).c_str()));
    cMorphPlayer player;
    ASSERT_TRUE(player.Attach(&model));
    EXPECT_EQ(player.GetFrameA(), 0);
    EXPECT_EQ(player.GetFrameB(), 1);
    // The pointer is taken once and read after every later update, so the player must go on
    // writing into this same buffer.
    const cVertexModel* out = player.GetOutput()->GetVerticesModel();
    EXPECT_FLOAT_EQ(out[0].x, -50);  // frame 0 until the first update

    // At 1099 the blend is 99 / 100 of the way from frame 1 to 2: x = 50 + 99 = 149 and grey = 200
    // - 99 = 101, 0x65. At 1150 it is halfway from frame 2 back to frame 0: x = (150 - 50) / 2 =
    // 50 and grey = 100 / 2 = 50, 0x32.
    struct Step {
        pf::DWORD now;
        int a, b;
        float x0;
        std::uint32_t colour;
    };
    // Frame time 100: the first update steps (the last step time starts at 0), then every 100 ms;
    // frames 0 .. 2 loop.
    const Step steps[] = {
        {1000, 1, 2, 50, 0xFFC8C8C8u},   // A = 1 exactly
        {1025, 1, 2, 75, 0xFFAFAFAFu},   // a quarter of the way: 200 - 100 / 4
        {1099, 1, 2, 149, 0xFF656565u},
        {1100, 2, 0, 150, 0xFF646464u},  // B wraps to the first key
        {1150, 2, 0, 50, 0xFF323232u},
        {1200, 0, 1, -50, 0xFF000000u},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        clock.Set(s.now);
        player.Update();
        EXPECT_EQ(player.GetFrameA(), s.a);
        EXPECT_EQ(player.GetFrameB(), s.b);
        EXPECT_FLOAT_EQ(out[0].x, s.x0);
        EXPECT_EQ(out[0].diffuse, s.colour);
        EXPECT_FLOAT_EQ(out[0].nz, -1.0f);  // flat normal of the triangle
        EXPECT_EQ(out[0].specular, out[0].diffuse);
    }

    // The current index or one out of range changes nothing; another starts at the next step.
    player.SetAnimation(0);
    player.SetAnimation(3);
    player.SetAnimation(-1);
    EXPECT_EQ(player.GetAnimation(), 0);
    player.SetAnimation(1);  // frame time 40, keys 1, 2
    EXPECT_EQ(player.GetFrameB(), 1);
    clock.Set(1210);
    player.Update();
    EXPECT_EQ(player.GetFrameA(), 0);  // no step yet: frame 0 towards the new first key
    // The new frame time already counts: the last step was at 1200, and 10 of 40 ms is a quarter
    // of the way from -50 to 50. At the old 100 ms x would be -40.
    EXPECT_FLOAT_EQ(out[0].x, -25);
    clock.Set(1240);
    player.Update();
    EXPECT_EQ(player.GetFrameA(), 1);  // the new track from its first two keys
    EXPECT_EQ(player.GetFrameB(), 2);
    EXPECT_FLOAT_EQ(out[0].x, 50);

    // A frame time of 0 steps at every update and shows frame B.
    player.SetAnimation(2);
    clock.Set(1241);
    // With a frame time of 0 there is no fraction to work out, so the blend counts as complete: A
    // is frame 0, yet x = 50 is that of frame 1. The second update comes at the same clock time
    // and still steps.
    player.Update();
    EXPECT_EQ(player.GetFrameA(), 0);
    EXPECT_EQ(player.GetFrameB(), 1);
    EXPECT_FLOAT_EQ(out[0].x, 50);
    player.Update();
    EXPECT_EQ(player.GetFrameB(), 0);  // wrapped at the track's two frames
    EXPECT_FLOAT_EQ(out[0].x, -50);
    for (const auto& v : {out[0], out[1], out[2]}) EXPECT_TRUE(std::isfinite(v.x));

    cMorphPlayer none;
    EXPECT_FALSE(none.Attach(nullptr));
    none.Draw();  // nothing attached: nothing drawn
}

TEST_F(Scene3D, MeshAndMorphModelDrawIntoTheGoldenFrame) {
    using namespace trk_tools;
    pf::clock::ManualClock clock(500);
    cMeshFile mesh;
    Mesh sq = square_mesh();
    sq.colours[3] = {255, 255, 255};
    ASSERT_TRUE(mesh.LoadFile(write("sq.bin", mesh_write(sq)).c_str(), 0));
    cMorphModel model;
    ASSERT_TRUE(model.LoadFile(write("tri.mdl", model_write(three_frames(), {{0, 100, {0, 1, 2}}})).c_str()));
    cMorphPlayer player;
    ASSERT_TRUE(player.Attach(&model));

    ASSERT_TRUE(g_d3d_manager->BeginFrame());
    IDirect3DDevice8* d = g_d3d_device;
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    cMaterial3D material;
    material.SetColor(MATERIAL_AMBIENT, 0.25f, 0.25f, 0.25f, 0);
    material.Apply();
    cLight3D light;
    // The light points towards +z, the way the camera looks, so it falls on faces whose normals
    // point to -z, as those of the square do before it is turned.
    light.SetDirectional(0.3f, -0.3f, 1.0f);
    light.Apply(0);
    light.Enable(0, true);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    cCamera3D camera;
    ASSERT_TRUE(camera.SetProjection(1.0f, 2000.0f, 1.2f, 0.9f));
    const float eye[3] = {0, 0, -500}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    ASSERT_TRUE(camera.SetView(eye, at, up));
    // The square turned away on the left, the morphing triangle on the right.
    camera.RotateY(40);
    camera.Translate(-150, 40, 100);
    ASSERT_TRUE(camera.ApplyWorld());
    mesh.Draw();
    // A second camera serves only for its world matrix: projection and view stay on the device
    // from the first. The square has to be drawn before this world is applied, or it would be
    // placed like the triangle.
    cCamera3D right;
    right.RotateX(-30);
    right.Translate(80, -80, 0);
    ASSERT_TRUE(right.ApplyWorld());
    // The morph's frames depend on the clock, so it is set to a fixed time just before the draw; a
    // time with another blend would give another picture.
    clock.Set(550);
    player.Draw();
    g_d3d_manager->EndFrame();
    std::vector<u32> frame = d->read_back_buffer();
    expect_golden(frame, "scene3d_mesh_model.png", 40);
    EXPECT_TRUE(boxes.empty());
}
