#pragma once
// The matrices of the 3-D layer (row vectors, v' = v x M, as Direct3D 8 has them) and cCamera3D:
// projection, view and world, set on the device as its three transforms.
#include "core/types.h"
#include "platform/gfx/d3d8_types.h"

void matrix_identity(pf::gfx::D3DMATRIX* out);
// out = a x b; out may be a or b.
void matrix_multiply(pf::gfx::D3DMATRIX* out, const pf::gfx::D3DMATRIX* a, const pf::gfx::D3DMATRIX* b);

class cCamera3D {
public:
    cCamera3D();

    // Perspective from the near and far distances and the fields of view in radians; false (the
    // projection left as the identity, nothing set) when they give no finite matrix.
    bool SetProjection(float near_z, float far_z, float fov_x, float fov_y);
    // Looks from `eye` at `at` with `up`; an up vector along the view direction is replaced by
    // the first of two fallbacks long enough. False (view = identity, nothing set) when the view
    // direction has no length or no up vector is found.
    bool SetView(const float eye[3], const float at[3], const float up[3]);
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    // Degrees.
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);
    // Turns the world about x (mode 0) or y (mode 1) towards the direction from point 0 to point 1.
    void FaceToward(float x0, float y0, float z0, float x1, float y1, float z1, i32 mode);
    void GetWorld(pf::gfx::D3DMATRIX* out) const { *out = m_world; }
    bool ApplyWorld();

    const pf::gfx::D3DMATRIX& GetProjection() const { return m_projection; }
    const pf::gfx::D3DMATRIX& GetView() const { return m_view; }

private:
    void multiply_world(const pf::gfx::D3DMATRIX& m);

    pf::gfx::D3DMATRIX m_projection{};
    pf::gfx::D3DMATRIX m_view{};
    pf::gfx::D3DMATRIX m_world{};
};
