#pragma once
// cTexture: one texture of one level, bound to a fixed texture stage.
#include "core/types.h"
#include "platform/gfx/d3d8_types.h"
#include "platform/gfx/resources.h"

class cTexture {
public:
    cTexture() = default;
    ~cTexture() { Release(); }
    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;

    // The stage is stored first, also when creation fails. Callers pass g_texture_format.
    bool Create(u32 stage, i32 width, i32 height, pf::gfx::D3DFORMAT format, pf::gfx::D3DPOOL pool);
    // A bitmap file (a Windows-style path) into a new texture of its size, replacing the one held;
    // false for a stage above 7 or a file that cannot be read. Nothing in the game calls it.
    bool Load(u32 stage, const char* file_name);
    void GetDesc(pf::gfx::D3DSURFACE_DESC* out);
    void Active();
    void Unactive();
    void Release();

    pf::gfx::IDirect3DTexture8* GetTexture() const { return m_texture; }
    u32 GetStage() const { return m_stage; }

private:
    void bind(pf::gfx::IDirect3DTexture8* texture, const char* busy_text);

    pf::gfx::IDirect3DTexture8* m_texture = nullptr;
    u32 m_stage = 0;
};
