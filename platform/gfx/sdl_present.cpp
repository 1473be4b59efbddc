/*
 * Copies frames of 32-bit pixels into one streaming SDL texture and shows it scaled between black
 * bars. present_newest drives the path: the newest mailbox frame goes through upload, then draw,
 * then SDL_RenderPresent. The texture is kept between calls, so a call that finds no new frame
 * paints the last picture again.
 */
#include "platform/gfx/sdl_present.h"

#include <cstring>

namespace pf::gfx {

SDL_Rect fit_picture(int out_w, int out_h, int pic_w, int pic_h) {
    if (out_w <= 0 || out_h <= 0 || pic_w <= 0 || pic_h <= 0) return {0, 0, 0, 0};
    // Width-limited unless the scaled height would overflow the output.
    int w = out_w, h = static_cast<int>(static_cast<long long>(out_w) * pic_h / pic_w);
    // A 640x480 picture in a 1920x1080 output first gets a height of 1440, which is too tall, so
    // it becomes 1440x1080 placed at x = 240.
    if (h > out_h) {
        h = out_h;
        w = static_cast<int>(static_cast<long long>(out_h) * pic_w / pic_h);
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

SdlFrameTexture::~SdlFrameTexture() { destroy(); }

void SdlFrameTexture::destroy() {
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_width = m_height = 0;
}

bool SdlFrameTexture::upload(SDL_Renderer* renderer, const std::uint32_t* pixels, int width, int height, int pitch) {
    if (!renderer || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
    if (!m_texture || m_renderer != renderer || m_width != width || m_height != height) {
        // Emptying the fields first means that a failed creation leaves no texture behind, and
        // draw then refuses instead of showing a picture of the old size.
        destroy();
        m_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m_texture) return false;
        m_renderer = renderer;
        m_width = width;
        m_height = height;
    }
    void* dst = nullptr;
    int dst_pitch = 0;
    if (SDL_LockTexture(m_texture, nullptr, &dst, &dst_pitch) != 0) return false;
    // Rows are copied one by one because dst_pitch counts bytes and may be wider than a row, while
    // pitch counts pixels.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(dst) + static_cast<std::ptrdiff_t>(y) * dst_pitch,
                    pixels + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(width) * 4);
    SDL_UnlockTexture(m_texture);
    return true;
}

bool SdlFrameTexture::draw(SDL_Renderer* renderer) const {
    // A texture can be used only with the renderer that made it.
    if (!m_texture || renderer != m_renderer) return false;
    int out_w = 0, out_h = 0;
    if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0) return false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect dst = fit_picture(out_w, out_h, m_width, m_height);
    return SDL_RenderCopy(renderer, m_texture, nullptr, &dst) == 0;
}

bool present_newest(SDL_Renderer* renderer, FrameMailbox& mailbox, SdlFrameTexture& texture) {
    if (const Frame* f = mailbox.take_newest())
        if (!texture.upload(renderer, f->pixels.data(), f->width, f->height, f->width)) return false;
    if (!texture.draw(renderer)) return false;
    SDL_RenderPresent(renderer);
    return true;
}

}  // namespace pf::gfx
