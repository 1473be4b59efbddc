/*
 * Reads keyframe meshes and their tracks from a byte reader, then plays a track by linear blending
 * of two frames into a separate output buffer. Loading goes through parse, which checks each count
 * against the bytes left before allocating, and any failure empties the model. A player must be
 * attached first; Draw then runs Update, which steps the frame pair when a frame time has passed,
 * blends, rebuilds normals and uploads. The player holds a plain pointer to the model, so the
 * model must outlive the attachment.
 */
#include "graphics/morph_model.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/trace.h"
#include "graphics/file_bytes.h"
#include "graphics/math.h"
#include "graphics/mesh_file.h"
#include "graphics/vbuffer.h"
#include "platform/os/clock.h"

namespace {

constexpr u32 kVertexLimit = 65536;
// Index counts of frames that store no indices are not bounded by the file; these are.
constexpr u32 kIndexLimit = 1u << 20;
constexpr u64 kFrameHeaderBytes = 13;  // five flags, two counts
constexpr u64 kTrackHeaderBytes = 12;
enum { kPositions, kIndices, kNormals, kUvs, kColours };

// Alpha is forced to 0xFF and each channel keeps its low 8 bits: 255, 128, 0 gives 0xFFFF8000.
u32 colour_word(u32 r, u32 g, u32 b) { return 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }

bool read_frame(cByteReader& in, cVBuffer& frame) {
    u8 flags[5];
    for (u8& f : flags)
        if (!in.U8(f)) return false;
    u32 n, m;
    if (!in.U32(n) || !in.U32(m) || n > kVertexLimit || m > kIndexLimit || (m > 0 && n == 0)) return false;
    // The size of all the stored parts is checked in 64 bits before anything is created, which is
    // why the reads below ignore their results.
    const u64 need = (flags[kPositions] ? 12ull * n : 0) + (flags[kIndices] ? 4ull * m : 0) +
                     (flags[kNormals] ? 12ull * n : 0) + (flags[kUvs] ? 8ull * n : 0) +
                     (flags[kColours] ? 12ull * n : 0);
    if (!in.Has(need, 1) || !frame.Create(n, m, kFvfModel, 0)) return false;
    cVertexModel* v = frame.GetVerticesModel();
    u16* indices = frame.GetIndices();
    if (flags[kPositions])
        for (u32 i = 0; i < n; ++i) in.F32(v[i].x), in.F32(v[i].y), in.F32(v[i].z);
    if (flags[kIndices])
        for (u32 j = 0; j < m; ++j) {
            u32 value;
            in.U32(value);
            indices[j] = static_cast<u16>(value);  // the low 16 bits
            // The test is on the truncated value, since that is what is stored and later addresses
            // a vertex.
            if (indices[j] >= n) return false;
        }
    if (flags[kNormals])
        for (u32 i = 0; i < n; ++i) in.F32(v[i].nx), in.F32(v[i].ny), in.F32(v[i].nz);
    if (flags[kUvs])
        for (u32 i = 0; i < n; ++i) in.F32(v[i].u), in.F32(v[i].v);
    if (flags[kColours])
        for (u32 i = 0; i < n; ++i) {
            u32 r, g, b;
            in.U32(r), in.U32(g), in.U32(b);
            // The file holds one colour per vertex, and both colour fields start from it.
            v[i].diffuse = v[i].specular = colour_word(r, g, b);
        }
    return true;
}

// Each channel of a + (b - a) / T x t, truncated.
u32 blend_colour(u32 a, u32 b, double T, double t) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // All four bytes are blended, alpha included. From 0 to 255 with T 100 and t 50, a channel
        // reaches 127.5 and is stored as 127.
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const double c = std::clamp(ca + (cb - ca) / T * t, 0.0, 255.0);
        out |= static_cast<u32>(c) << shift;
    }
    return out;
}

}  // namespace

bool cMorphTrack::Load(cByteReader& in, i32 frame_count) {
    u32 count, first, time;
    // At least one key is required because Key falls back to keys[0]. A count above frame_count
    // could not describe a run of distinct frames.
    if (!in.U32(count) || !in.U32(first) || !in.U32(time) || count == 0 || !in.Has(count, 4) ||
        count > static_cast<u32>(frame_count))
        return false;
    keys.reset(new (std::nothrow) i32[count]);
    if (!keys) return false;
    key_count = static_cast<i32>(count);
    first_value = static_cast<i32>(first);
    frame_time = static_cast<i32>(time);
    for (u32 i = 0; i < count; ++i) {
        u32 key;
        in.U32(key);
        if (key >= static_cast<u32>(frame_count)) return false;
        keys[i] = static_cast<i32>(key);
    }
    // The frames played run from the first key for the key count.
    return static_cast<i64>(keys[0]) + key_count <= frame_count;
}

// The constructor and destructor are defined here because the header only declares cVBuffer, and
// deleting the frames needs the full type.
cMorphModel::cMorphModel() = default;
cMorphModel::~cMorphModel() = default;

// A null, empty or unopenable path fails before Load runs, so a model already held is kept; once
// the file opens, the old model is gone whatever the outcome.
bool cMorphModel::LoadFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const bool ok = Load(file);
    std::fclose(file);
    return ok;
}

bool cMorphModel::Load(std::FILE* file) {
    Release();
    std::vector<u8> bytes;
    if (read_rest_of_file(file, MODEL_FILE_LIMIT, bytes)) {
        cByteReader in(bytes.data(), bytes.size());
        if (parse(in)) return true;
    }
    trace("cMorphModel::Load : Bad model file");
    Release();
    return false;
}

// May leave the model half filled when it fails; Load then releases it. A file without animations
// is accepted, and a player attached to it shows frame 0 unblended.
bool cMorphModel::parse(cByteReader& in) {
    u32 frames, animations;
    if (!in.U32(frames) || !in.U32(animations) || frames == 0 || !in.Has(frames, kFrameHeaderBytes) ||
        !in.Has(animations, kTrackHeaderBytes))
        return false;
    m_frames.reset(new (std::nothrow) cVBuffer[frames]);
    m_tracks.reset(new (std::nothrow) cMorphTrack[animations]);
    if (!m_frames || !m_tracks) return false;
    m_frame_count = static_cast<i32>(frames);
    m_animation_count = static_cast<i32>(animations);
    for (u32 f = 0; f < frames; ++f)
        if (!read_frame(in, m_frames[f])) return false;
    // Tracks come after the frames in the file, and their keys are checked against the frame count
    // set above.
    for (u32 a = 0; a < animations; ++a)
        if (!m_tracks[a].Load(in, m_frame_count)) return false;
    return true;
}

// Zeroed counts make GetTrack and GetFrame return null, which a player still attached tests before
// blending.
void cMorphModel::Release() {
    m_tracks.reset();
    m_frames.reset();
    m_frame_count = m_animation_count = 0;
}

cMorphPlayer::cMorphPlayer() = default;
cMorphPlayer::~cMorphPlayer() = default;

// Detaches first, so a failed call leaves the player empty. Texture coordinates and indices are
// copied from frame 0 and stay so for every later pose; blending changes only positions and
// colours.
bool cMorphPlayer::Attach(cMorphModel* model) {
    Release();
    if (model == nullptr || model->GetFrameCount() == 0) return false;
    cVBuffer* frame0 = model->GetFrame(0);
    auto out = std::make_unique<cVBuffer>();
    const u32 n = frame0->GetVertexCount(), m = frame0->GetIndexCount();
    if (!out->Create(n, m, kFvfModel, 1)) return false;
    std::memcpy(out->GetVerticesModel(), frame0->GetVerticesModel(), n * sizeof(cVertexModel));
    std::memcpy(out->GetIndices(), frame0->GetIndices(), m * sizeof(u16));
    if (!out->SetVertices(out->GetVerticesModel(), 1) || !out->SetIndices(out->GetIndices(), 1) || !out->Apply())
        return false;
    // Members are set only once the output has been uploaded and applied.
    m_model = model;
    m_output = std::move(out);
    m_previous = m_current = 0;
    // With the clock already past one frame time, the first Update steps at once.
    m_last_step = 0;
    // Track 0 starts blending its first two keys at once.
    if (const cMorphTrack* track = model->GetTrack(0)) {
        m_frame_a = track->Key(0);
        m_frame_b = track->Key(1);
    }
    return true;
}

void cMorphPlayer::SetAnimation(i32 index) {
    if (m_model == nullptr || index < 0 || index >= m_model->GetAnimationCount() || index == m_current) return;
    // Unequal m_previous and m_current mark a pending switch for step. Going 0, 2, 0 before a step
    // leaves them at 2 and 0, so track 0 restarts from its first key.
    m_previous = m_current;
    m_current = index;
    // Until that step, the old frame A blends towards the new track's first key.
    m_frame_b = m_model->GetTrack(index)->Key(0);
}

// Advances by frame number, not through the key list: only the first two keys are looked up. With
// keys starting 4, 5 and a count of 3, the pairs run 4-5, 5-6, 6-4 and 4-5 again.
void cMorphPlayer::step(const cMorphTrack& track) {
    if (m_current == m_previous) {
        ++m_frame_a;
        ++m_frame_b;
    } else {
        m_previous = m_current;
        m_frame_a = track.Key(0);
        m_frame_b = track.Key(1);
    }
    const i32 first = track.Key(0), end = first + track.key_count;
    if (m_frame_a >= end) m_frame_a = first;
    if (m_frame_b >= end) m_frame_b = first;
}

void cMorphPlayer::blend(double t) {
    const cMorphTrack* track = m_model->GetTrack(m_current);
    cVBuffer* a = m_model->GetFrame(m_frame_a);
    cVBuffer* b = m_model->GetFrame(m_frame_b);
    if (track == nullptr || a == nullptr || b == nullptr) return;
    cVertexModel* out = m_output->GetVerticesModel();
    const cVertexModel* va = a->GetVerticesModel();
    const cVertexModel* vb = b->GetVerticesModel();
    // Frames may differ in vertex count; output vertices past the smallest keep their earlier
    // values.
    const u32 n = std::min({m_output->GetVertexCount(), a->GetVertexCount(), b->GetVertexCount()});
    // A frame time of 0 or less shows frame B.
    const double T = track->frame_time > 0 ? track->frame_time : 1.0;
    if (track->frame_time <= 0) t = 1.0;
    for (u32 i = 0; i < n; ++i) {
        // With a frame time of 200, x going from 10 to 20 is 12.5 at t 50.
        out[i].x = static_cast<float>(va[i].x + (static_cast<double>(vb[i].x) - va[i].x) / T * t);
        out[i].y = static_cast<float>(va[i].y + (static_cast<double>(vb[i].y) - va[i].y) / T * t);
        out[i].z = static_cast<float>(va[i].z + (static_cast<double>(vb[i].z) - va[i].z) / T * t);
        out[i].diffuse = blend_colour(va[i].diffuse, vb[i].diffuse, T, t);
        out[i].specular = blend_colour(va[i].specular, vb[i].specular, T, t);
    }
}

void cMorphPlayer::Update() {
    if (!m_output || m_model == nullptr) return;
    if (const cMorphTrack* track = m_model->GetTrack(m_current)) {
        const u32 now = pf::timeGetTime();
        // The unsigned difference stays right when the millisecond clock wraps. A late call still
        // makes one step, and the time beyond it is dropped.
        if (track->frame_time <= 0 || now - m_last_step >= static_cast<u32>(track->frame_time)) {
            m_last_step = now;
            step(*track);
        }
        // Straight after a step t is 0, which shows frame A exactly.
        blend(static_cast<double>(now - m_last_step));
    }
    // Flat normals: each triangle's face normal on its three corners.
    cVertexModel* v = m_output->GetVerticesModel();
    const u16* idx = m_output->GetIndices();
    const u32 n = m_output->GetVertexCount();
    // A vertex shared by several triangles ends with the normal of the last one; one or two
    // leftover indices are ignored.
    for (u32 t = 0; t + 3 <= m_output->GetIndexCount(); t += 3) {
        if (idx[t] >= n || idx[t + 1] >= n || idx[t + 2] >= n) continue;
        float p[9], normal[3], d;
        for (int k = 0; k < 3; ++k) {
            const cVertexModel& c = v[idx[t + k]];
            p[k * 3] = c.x, p[k * 3 + 1] = c.y, p[k * 3 + 2] = c.z;
        }
        plane_from_points(p, normal, &d);
        for (int k = 0; k < 3; ++k) {
            cVertexModel& c = v[idx[t + k]];
            c.nx = normal[0], c.ny = normal[1], c.nz = normal[2];
        }
    }
    // The blend and the normals have changed only the buffer's own array; this sends them to the
    // device.
    m_output->SetVertices(v, 1);
}

void cMorphPlayer::Draw() {
    if (!m_output) return;
    Update();
    if (!m_output) return;
    // Update uploads vertices only, so the indices sent in Attach have to be bound again before
    // drawing.
    bind_own_indices(*m_output);
    m_output->Apply();
    m_output->DrawTriangles();
}

void cMorphPlayer::Release() {
    m_output.reset();
    m_model = nullptr;
    m_previous = m_current = m_frame_a = m_frame_b = 0;
    m_last_step = 0;
}
