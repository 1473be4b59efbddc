#pragma once
// The light and material of the 3-D layer, its blend states, and the two ready-made set-ups of a
// perspective camera and a directional light. Every call goes to g_d3d_device and counts as
// successful when it returns 0; a material is made only once the device exists.
#include "core/types.h"
#include "platform/gfx/d3d8_types.h"

class cLight3D {
public:
    cLight3D();

    // Each clears the light and gives it the default colours.
    void SetDirectional(float x, float y, float z);
    void SetPoint(float x, float y, float z, float range, float attenuation0);
    void SetSpot(float px, float py, float pz, float dx, float dy, float dz, float phi, float theta, float falloff);
    bool Apply(u32 index);
    bool Enable(u32 index, bool on);

    const pf::gfx::D3DLIGHT8& GetLight() const { return m_light; }

private:
    void clear(pf::DWORD type);

    pf::gfx::D3DLIGHT8 m_light{};
    float m_diffuse[3] = {1.0f, 1.0f, 1.0f};
    float m_ambient[3] = {0.0f, 0.0f, 0.0f};
    float m_specular[3] = {0.9f, 0.9f, 0.9f};
};

inline constexpr i32 MATERIAL_DIFFUSE = 0;
inline constexpr i32 MATERIAL_AMBIENT = 1;
inline constexpr i32 MATERIAL_SPECULAR = 2;
inline constexpr i32 MATERIAL_EMISSIVE = 3;
inline constexpr i32 MATERIAL_POWER = 4;

class cMaterial3D {
public:
    // Diffuse white, ambient half grey (also the device's ambient), specular 0.7, no emissive,
    // power 1, set on the device.
    cMaterial3D();

    // Kind 0 diffuse, 1 ambient (a non-black one also becomes D3DRS_AMBIENT), 2 specular,
    // 3 emissive, 4 power (r); other kinds change nothing.
    void SetColor(i32 kind, float r, float g, float b, float a);
    bool Apply();

    const pf::gfx::D3DMATERIAL8& GetMaterial() const { return m_material; }

private:
    pf::gfx::D3DMATERIAL8 m_material{};
};

// Blending on or off with source alpha and destination alpha, stage 0's alpha from the diffuse
// colour and the texture.
bool set_alpha_blend_states(bool on);
bool setup_perspective_camera();
bool setup_directional_light();
