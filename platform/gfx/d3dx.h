#pragma once
// The one D3DX call the engine names: a picture file loaded into a new texture.
#include "platform/gfx/device.h"

namespace pf::gfx {

inline constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

// Reads a Windows bitmap file (a Windows-style path; any depth SDL reads) into a new texture of
// its size: A8R8G8B8, managed pool, one level, opaque where the file has no alpha. Other formats,
// a missing file or a picture larger than 4096 on a side give D3DXERR_INVALIDDATA.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture);

}  // namespace pf::gfx
