#pragma once
// The keyframe model of the 3-D layer: frames of format-0x1D2 vertices and tracks that play a run
// of frames in a loop, read from the model file; cMorphPlayer blends two frames over each frame
// time into a buffer of its own, with flat normals, on the multimedia clock.
#include <cstdio>
#include <memory>

#include "core/types.h"

class cVBuffer;
class cByteReader;

inline constexpr u32 MODEL_FILE_LIMIT = 64u << 20;

struct cMorphTrack {
    i32 first_value = 0;  // stored, not used
    i32 frame_time = 0;   // ms
    i32 key_count = 0;
    std::unique_ptr<i32[]> keys;

    // One track; refused when cut short, without keys, or with a key or a played frame (first key
    // + key count - 1) at or past `frame_count`.
    bool Load(cByteReader& in, i32 frame_count);
    i32 Key(i32 i) const { return i < key_count ? keys[i] : keys[0]; }
};

class cMorphModel {
public:
    cMorphModel();
    ~cMorphModel();
    cMorphModel(const cMorphModel&) = delete;
    cMorphModel& operator=(const cMorphModel&) = delete;

    bool LoadFile(const char* path);
    // The rest of an open file; refused (and nothing kept) without frames, when cut short, when a
    // count is larger than the data, above 65536 vertices or with indices past a frame's vertices.
    bool Load(std::FILE* file);
    void Release();

    i32 GetFrameCount() const { return m_frame_count; }
    i32 GetAnimationCount() const { return m_animation_count; }
    const cMorphTrack* GetTrack(i32 i) const { return i >= 0 && i < m_animation_count ? &m_tracks[i] : nullptr; }
    cVBuffer* GetFrame(i32 i) const { return i >= 0 && i < m_frame_count ? &m_frames[i] : nullptr; }

private:
    bool parse(cByteReader& in);

    i32 m_frame_count = 0;
    i32 m_animation_count = 0;
    std::unique_ptr<cMorphTrack[]> m_tracks;
    std::unique_ptr<cVBuffer[]> m_frames;
};

class cMorphPlayer {
public:
    cMorphPlayer();
    ~cMorphPlayer();
    cMorphPlayer(const cMorphPlayer&) = delete;
    cMorphPlayer& operator=(const cMorphPlayer&) = delete;

    // Makes the output buffer from frame 0 and starts track 0 at its first two keys.
    bool Attach(cMorphModel* model);
    // An index out of range or the current one changes nothing; another starts at the next step.
    void SetAnimation(i32 index);
    void Update();
    void Draw();
    void Release();
    // Kept for its callers; does nothing.
    bool SetOption(i32, i32, i32, i32) { return true; }

    i32 GetFrameA() const { return m_frame_a; }
    i32 GetFrameB() const { return m_frame_b; }
    i32 GetAnimation() const { return m_current; }
    cVBuffer* GetOutput() const { return m_output.get(); }

private:
    void step(const cMorphTrack& track);
    void blend(double t);

    cMorphModel* m_model = nullptr;
    std::unique_ptr<cVBuffer> m_output;
    i32 m_previous = 0;
    i32 m_current = 0;
    i32 m_frame_a = 0;
    i32 m_frame_b = 0;
    u32 m_last_step = 0;
};
