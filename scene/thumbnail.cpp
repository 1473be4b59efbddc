/*
 * Passes a small picture of the screen from the render thread to a waiting thread. The requester
 * sets the request to 1, wakes the renderer and polls until it reads 0; the renderer claims it
 * with 2, captures, stores the result and then clears the request. The bitmap outlives the
 * exchange and is freed by the next request.
 */
#include "scene/thumbnail.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "core/draw_handshake.h"
#include "graphics/visual.h"
#include "platform/font/gdi.h"
#include "platform/os/clock.h"

u32* g_thumbnail_bits = nullptr;
std::atomic<u8> g_thumbnail_request{0};
std::atomic<u8> g_thumbnail_result{0};

namespace {

constexpr u32 kWaitMs = 1000;

pf::HDC g_thumbnail_dc = nullptr;
pf::HBITMAP g_thumbnail_dib = nullptr;
// Requesters (the save dialog, the quick save) take turns.
std::mutex g_request_lock;

}  // namespace

void free_thumbnail() {
    if (g_thumbnail_dib) pf::DeleteObject(g_thumbnail_dib);
    if (g_thumbnail_dc) pf::DeleteDC(g_thumbnail_dc);
    g_thumbnail_dib = nullptr;
    g_thumbnail_dc = nullptr;
    g_thumbnail_bits = nullptr;
}

namespace {

bool request_locked() {
    free_thumbnail();
    g_thumbnail_result.store(1);
    g_thumbnail_request.store(1);
    render_wake();
    for (u32 waited = 0; g_thumbnail_request.load() != 0; ++waited) {
        // Counts sleeps of about a millisecond. Once the request is 2 the exchange fails and the
        // wait goes on, because the renderer is still using the bitmap.
        if (waited >= kWaitMs) {
            // No frame was drawn in time: withdraw the request unless the capture has begun.
            u8 expected = 1;
            if (g_thumbnail_request.compare_exchange_strong(expected, 0)) {
                g_thumbnail_result.store(0);
                return false;
            }
        }
        pf::Sleep(1);
    }
    return g_thumbnail_result.load() != 0 && g_thumbnail_bits != nullptr;
}

}  // namespace

bool request_thumbnail() {
    std::lock_guard<std::mutex> lock(g_request_lock);
    return request_locked();
}

bool request_thumbnail(cThumbnail& out) {
    std::lock_guard<std::mutex> lock(g_request_lock);
    // The copy is made under the same lock, so another requester cannot free the bits meanwhile. A
    // failure yields opaque black.
    const bool ok = request_locked();
    if (ok)
        std::copy(g_thumbnail_bits, g_thumbnail_bits + THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT, out.pixels);
    else
        std::fill(std::begin(out.pixels), std::end(out.pixels), 0xFF000000u);
    return ok;
}

void make_thumbnail() {
    u8 expected = 1;
    if (!g_thumbnail_request.compare_exchange_strong(expected, 2)) return;
    free_thumbnail();
    pf::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(pf::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = THUMBNAIL_WIDTH;
    // A negative height makes the rows run top-down.
    info.bmiHeader.biHeight = -THUMBNAIL_HEIGHT;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = pf::BI_RGB;
    g_thumbnail_dc = pf::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    g_thumbnail_dib = pf::CreateDIBSection(g_thumbnail_dc, &info, pf::DIB_RGB_COLORS, &bits, nullptr, 0);
    g_thumbnail_bits = static_cast<u32*>(bits);
    const bool ok = g_thumbnail_dib != nullptr && bits != nullptr && capture_back_buffer(bits, 32, 8, 8);
    if (!ok) free_thumbnail();
    g_thumbnail_result.store(ok ? 1 : 0);
    // Must come last: on reading 0 the requester goes straight to the result and the bits.
    g_thumbnail_request.store(0);
}
