/*
 * Loads a bitmap file through SDL into a new one-level managed texture. read_bitmap turns the path
 * into a host path and the picture into 32-bit pixels; the public call then checks the size,
 * creates and locks the texture, copies the rows and unlocks it. SDL surfaces free themselves on
 * every return, while the new texture is released by hand if its lock fails.
 */
#include "platform/gfx/d3dx.h"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/os/path.h"

namespace pf::gfx {

namespace {

constexpr int kMaxSide = 4096;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The file as 32-bit A8R8G8B8 pixels (B, G, R, A in memory); null when it is no bitmap SDL reads.
Surface read_bitmap(const char* path) {
    const std::string host = fs::native_path(path);
    if (host.empty()) return nullptr;
    Surface loaded(SDL_LoadBMP(host.c_str()));
    if (!loaded) return nullptr;
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

}  // namespace

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture) {
    // Cleared first, so a failure further down leaves the caller with null.
    if (texture) *texture = nullptr;
    if (!device || !path || !texture) return D3DERR_INVALIDCALL;
    Surface pixels = read_bitmap(path);
    if (!pixels || pixels->w <= 0 || pixels->h <= 0 || pixels->w > kMaxSide || pixels->h > kMaxSide)
        return D3DXERR_INVALIDDATA;
    IDirect3DTexture8* made = nullptr;
    HRESULT hr = device->CreateTexture(UINT(pixels->w), UINT(pixels->h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT locked{};
    hr = made->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    if (SDL_MUSTLOCK(pixels.get())) SDL_LockSurface(pixels.get());
    const std::size_t row = std::size_t(pixels->w) * 4;
    // Rows are copied one by one since either pitch may exceed width * 4; a picture 3 pixels wide
    // moves 12 bytes a row.
    for (int y = 0; y < pixels->h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + std::size_t(y) * std::size_t(locked.Pitch),
                    static_cast<const std::uint8_t*>(pixels->pixels) + std::size_t(y) * std::size_t(pixels->pitch), row);
    if (SDL_MUSTLOCK(pixels.get())) SDL_UnlockSurface(pixels.get());
    made->UnlockRect(0);
    *texture = made;
    return D3D_OK;
}

}  // namespace pf::gfx
