#pragma once
// Puts frames on an SDL window: one streaming ARGB8888 texture, copied into the largest centred
// rectangle of the output that keeps the picture's aspect (black bars elsewhere). UI thread only:
// SDL rendering stays on the thread that created the renderer.
#include <SDL.h>

#include <cstdint>

#include "platform/gfx/frame_mailbox.h"

namespace pf::gfx {

// The rectangle of a pic_w x pic_h picture scaled into out_w x out_h with its aspect kept.
SDL_Rect fit_picture(int out_w, int out_h, int pic_w, int pic_h);

class SdlFrameTexture {
public:
    SdlFrameTexture() = default;
    ~SdlFrameTexture();
    SdlFrameTexture(const SdlFrameTexture&) = delete;
    SdlFrameTexture& operator=(const SdlFrameTexture&) = delete;

    // Copies X8R8G8B8 pixels (`pitch` in pixels) into the texture, made or remade to fit.
    bool upload(SDL_Renderer* renderer, const std::uint32_t* pixels, int width, int height, int pitch);
    // Clears the output to black and draws the texture fitted into it; the caller presents.
    bool draw(SDL_Renderer* renderer) const;
    SDL_Texture* texture() const { return m_texture; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void destroy();

    SDL_Texture* m_texture = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// Uploads the mailbox's newest frame when there is one, then draws and presents the texture.
// Returns false when nothing has been uploaded yet or SDL failed.
bool present_newest(SDL_Renderer* renderer, FrameMailbox& mailbox, SdlFrameTexture& texture);

}  // namespace pf::gfx
