/*
 * Fills Direct3D 8 light and material structures and sends them to the global device. The light's
 * setters change only its own structure, so Apply has to follow them, and Enable switches the slot
 * on separately. The material works the same way except for its ambient colour, part of which goes
 * to the device at once. Without a device the calls return false and the structures are still
 * filled.
 */
#include "graphics/scene3d.h"

#include <cfloat>
#include <cmath>

#include "graphics/camera3d.h"
#include "graphics/d3d_device.h"

using namespace pf;
using namespace pf::gfx;

namespace {

bool device_ok(HRESULT hr) { return hr == D3D_OK; }

bool render_state(D3DRENDERSTATETYPE state, DWORD value) {
    return g_d3d_device != nullptr && device_ok(g_d3d_device->SetRenderState(state, value));
}

// Truncates and keeps the low byte, so 0.5 gives 127, while 1.1 gives 280 and wraps to 24; inputs
// belong in 0 to 1.
DWORD channel(float v) { return static_cast<DWORD>(static_cast<i32>(v * 255.0f)) & 0xFF; }

}  // namespace

cLight3D::cLight3D() { clear(D3DLIGHT_DIRECTIONAL); }

void cLight3D::clear(DWORD type) {
    // Resetting the whole structure keeps a cone or position of an earlier light type from staying
    // behind.
    m_light = D3DLIGHT8{};
    m_light.Type = type;
    m_light.Diffuse = {m_diffuse[0], m_diffuse[1], m_diffuse[2], 0.0f};
    m_light.Ambient = {m_ambient[0], m_ambient[1], m_ambient[2], 0.0f};
    m_light.Specular = {m_specular[0], m_specular[1], m_specular[2], 0.0f};
}

void cLight3D::SetDirectional(float x, float y, float z) {
    clear(D3DLIGHT_DIRECTIONAL);
    m_light.Direction = {x, y, z};
    m_light.Range = std::sqrt(FLT_MAX);
}

void cLight3D::SetPoint(float x, float y, float z, float range, float attenuation0) {
    clear(D3DLIGHT_POINT);
    m_light.Position = {x, y, z};
    m_light.Range = range;
    // The other two attenuation factors stay 0, so within the range brightness does not fall with
    // distance.
    m_light.Attenuation0 = attenuation0;
}

void cLight3D::SetSpot(float px, float py, float pz, float dx, float dy, float dz, float phi, float theta,
                       float falloff) {
    clear(D3DLIGHT_SPOT);
    m_light.Position = {px, py, pz};
    m_light.Direction = {dx, dy, dz};
    m_light.Phi = phi;
    m_light.Theta = theta;
    m_light.Falloff = falloff;
    m_light.Attenuation0 = 1.0f;
    // About the largest range whose square still fits a float.
    m_light.Range = std::sqrt(FLT_MAX);
}

bool cLight3D::Apply(u32 index) { return g_d3d_device != nullptr && device_ok(g_d3d_device->SetLight(index, &m_light)); }

bool cLight3D::Enable(u32 index, bool on) {
    return g_d3d_device != nullptr && device_ok(g_d3d_device->LightEnable(index, on ? pf::TRUE : pf::FALSE));
}

cMaterial3D::cMaterial3D() {
    SetColor(MATERIAL_DIFFUSE, 1.0f, 1.0f, 1.0f, 1.0f);
    SetColor(MATERIAL_AMBIENT, 0.5f, 0.5f, 0.5f, 0.0f);
    SetColor(MATERIAL_SPECULAR, 0.7f, 0.7f, 0.7f, 0.0f);
    SetColor(MATERIAL_EMISSIVE, 0.0f, 0.0f, 0.0f, 0.0f);
    SetColor(MATERIAL_POWER, 1.0f, 0.0f, 0.0f, 0.0f);
    // Sends all the colours together; SetColor has so far sent only the device's ambient.
    Apply();
}

// Alpha is used for the diffuse colour alone. Changes reach the device's material at the next
// Apply.
void cMaterial3D::SetColor(i32 kind, float r, float g, float b, float a) {
    switch (kind) {
    case MATERIAL_DIFFUSE: m_material.Diffuse = {r, g, b, a}; break;
    case MATERIAL_AMBIENT:
        m_material.Ambient.r = r, m_material.Ambient.g = g, m_material.Ambient.b = b;
        // Ambient 0.5 in each channel becomes 0xFF7F7F7F; black leaves the device's ambient as it
        // was.
        if (r + g + b != 0.0f) render_state(D3DRS_AMBIENT, 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b));
        break;
    case MATERIAL_SPECULAR: m_material.Specular.r = r, m_material.Specular.g = g, m_material.Specular.b = b; break;
    case MATERIAL_EMISSIVE: m_material.Emissive.r = r, m_material.Emissive.g = g, m_material.Emissive.b = b; break;
    case MATERIAL_POWER: m_material.Power = r; break;
    default: break;
    }
}

bool cMaterial3D::Apply() { return g_d3d_device != nullptr && device_ok(g_d3d_device->SetMaterial(&m_material)); }

bool set_alpha_blend_states(bool on) {
    // Success here also proves that the device exists, which the direct calls below depend on.
    if (!render_state(D3DRS_ALPHABLENDENABLE, on ? pf::TRUE : pf::FALSE)) return false;
    render_state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    render_state(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
    g_d3d_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    g_d3d_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    return true;
}

bool setup_perspective_camera() {
    cCamera3D camera;
    camera.SetProjection(0.0f, 1000.0f, 1.333f, 1.333f);
    const float eye[3] = {0.0f, 0.0f, -500.0f}, at[3] = {0.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    // Looks along +z from 500 units before the origin; the result is that of the view alone.
    return camera.SetView(eye, at, up);
}

bool setup_directional_light() {
    cLight3D light;
    light.SetDirectional(0.0f, 0.0f, -1.0f);
    light.Apply(0);
    light.Enable(0, true);
    // The result covers only the lighting switch, not the light set in slot 0.
    return render_state(D3DRS_LIGHTING, pf::TRUE);
}
