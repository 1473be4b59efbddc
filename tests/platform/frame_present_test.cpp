/*
 * Checks how finished frames travel from a rendering thread to the thread that shows them. Frames
 * enter a mailbox by copy or by swapping storage, directly or through a Direct3D-style device that
 * has the mailbox as its sink, and the reader takes the newest one. Test frames are filled with
 * their own number, so a lost order, a stale buffer or a mix of two frames shows in the pixels.
 * The last tests cover the final step, fitting the picture into a window and drawing it with SDL.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "platform/gfx/adapter.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/gfx/sdl_present.h"
#include "tests/support/temp_dir.h"

using pf::gfx::Frame;
using pf::gfx::FrameMailbox;
using pf::gfx::PresentInfo;

namespace {

// A frame whose every pixel carries its sequence number, so a torn frame shows.
std::vector<std::uint32_t> numbered_frame(std::uint32_t n, int width, int height) {
    // The number goes into the low 24 bits under an opaque alpha, so it must stay below 0x1000000.
    // The width is widened before the multiplication.
    return std::vector<std::uint32_t>(std::size_t(width) * height, 0xFF000000u | n);
}

}  // namespace

TEST(FrameMailbox, TakesOnlyTheNewestFrameOnce) {
    FrameMailbox box;
    EXPECT_EQ(box.take_newest(), nullptr);
    for (std::uint32_t n = 1; n <= 3; ++n) {
        auto pixels = numbered_frame(n, 4, 2);
        // The source vector dies at the end of each pass, so the mailbox must have copied the
        // pixels. The fourth argument is the pitch, counted in pixels.
        box.publish(pixels.data(), 4, 2, 4, PresentInfo{});
    }
    const Frame* f = box.take_newest();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sequence, 3u);
    EXPECT_EQ(f->pixels[7], 0xFF000003u);
    // Taking a frame empties the mailbox until the next publish.
    EXPECT_EQ(box.take_newest(), nullptr);
    // Rows are repacked from a wider pitch.
    std::vector<std::uint32_t> wide(6 * 2, 0);
    // With a pitch of 6, index 6 is the first pixel of the second row. After packing to a width of
    // 4 it must be at index 4.
    wide[6] = 0xFFABCDEFu;
    box.publish(wide.data(), 4, 2, 6, PresentInfo{});
    f = box.take_newest();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pixels[4], 0xFFABCDEFu);
}

TEST(FrameMailbox, SwapTakesTheFrameAndGivesBackStorageOfItsSize) {
    FrameMailbox box;
    for (std::uint32_t n = 1; n <= 4; ++n) {
        auto pixels = numbered_frame(n, 4, 2);
        ASSERT_TRUE(box.present_swap(pixels, 4, 2, PresentInfo{}));
        // The vector now holds other storage, already sized for the next 4 x 2 frame; its content
        // is not checked.
        EXPECT_EQ(pixels.size(), 8u);
        const Frame* f = box.take_newest();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->sequence, n);
        EXPECT_EQ(f->pixels, numbered_frame(n, 4, 2));
    }
    // A frame of another size is not taken.
    std::vector<std::uint32_t> short_frame(5);
    // Five pixels cannot be a 4 x 2 frame, so the swap is refused.
    EXPECT_FALSE(box.present_swap(short_frame, 4, 2, PresentInfo{}));
}

// Swapping frames in, taken or not, circulates three frames' storage: the render thread's back
// buffer, the newest frame and the UI thread's.
TEST(FrameMailbox, SwapsCirculateThreeFramesOfStorage) {
    FrameMailbox box;
    std::vector<std::uint32_t> pixels(8);
    std::set<const std::uint32_t*> storage;
    for (std::uint32_t n = 1; n <= 12; ++n) {
        const std::vector<std::uint32_t> frame = numbered_frame(n, 4, 2);
        // Copies into the storage at hand. Assigning a new vector would bring in fresh memory and
        // spoil the count of addresses.
        std::copy(frame.begin(), frame.end(), pixels.begin());
        storage.insert(pixels.data());
        ASSERT_TRUE(box.present_swap(pixels, 4, 2, PresentInfo{}));
        storage.insert(pixels.data());
        // Every third frame stays in the mailbox, so the next swap has to reuse the storage of a
        // frame nobody took.
        if (n % 3 != 0) {
            const Frame* f = box.take_newest();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->pixels, numbered_frame(n, 4, 2));
        }
    }
    EXPECT_LE(storage.size(), 3u);
}

// The back buffer after Present: discarded and swapped away when no surface shares it, kept
// (and copied to the sink) otherwise or under a copying swap effect.
TEST(FrameMailbox, DevicePresentSwapsOnlyADiscardedUnsharedBackBuffer) {
    using namespace pf::gfx;
    reset_test_hooks();
    FrameMailbox box;
    // The sink is a pointer to a local mailbox, so it is set back to null before the test ends.
    set_frame_sink(&box);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    for (D3DSWAPEFFECT effect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = effect;
        pp.Windowed = 1;
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            IDirect3DSurface8* held = nullptr;
            // On the third frame a reference to the back buffer is held across Present. Its
            // storage is then shared and may not be swapped away, even with the discard effect.
            if (n == 3) {
                ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &held), D3D_OK);
            }
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | n, 1.0f, 0);
            ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            const Frame* f = box.take_newest();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->pixels, numbered_frame(n, 640, 480));
            // Read after Present to see what the device was left with: the same frame if it was
            // copied, other content if it was swapped.
            const std::vector<std::uint32_t> back = dev->read_back_buffer();
            ASSERT_EQ(back.size(), 640u * 480u);
            if (effect == D3DSWAPEFFECT_COPY || held) {
                EXPECT_EQ(back, numbered_frame(n, 640, 480)) << n;
            } else {
                EXPECT_NE(back, numbered_frame(n, 640, 480)) << n;  // the frame went, not a copy
            }
            if (held) held->Release();
        }
        dev->Release();
    }
    d3d->Release();
    set_frame_sink(nullptr);
}

TEST(ThreadFrameMailbox, FramesReachTheReaderIntactAndInOrder) {
    FrameMailbox box;
    constexpr int kFrames = 400, kW = 64, kH = 48;
    std::atomic<int> wakes{0};
    // The wake callback is a plain function pointer, so the counter comes in as its context
    // argument. It is atomic because the render thread raises it.
    box.set_wake([](void* c) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &wakes);
    std::thread render([&] {
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            auto pixels = numbered_frame(n, kW, kH);
            box.publish(pixels.data(), kW, kH, kW, PresentInfo{});
        }
    });
    std::uint64_t last = 0;
    int taken = 0;
    // Ends when the last frame is seen. That frame cannot be missed, because no newer one replaces
    // it.
    while (last < kFrames) {
        const Frame* f = box.take_newest();
        if (!f) {
            std::this_thread::yield();
            continue;
        }
        // Numbers may skip, since unread frames are replaced, but they may not repeat or go back.
        ASSERT_GT(f->sequence, last);
        for (std::uint32_t p : f->pixels) ASSERT_EQ(p, 0xFF000000u | std::uint32_t(f->sequence));
        last = f->sequence;
        ++taken;
    }
    // Joined before the wakes are read: the reader can see the last frame before the wake for it
    // has been counted.
    render.join();
    // How many frames are taken depends on scheduling, so just one is required, while the wakes
    // must match the number published.
    EXPECT_GE(taken, 1);
    EXPECT_EQ(wakes.load(), kFrames);
}

// The whole path: a render thread clears and presents through the device, the UI thread takes the
// frames from the mailbox the device presents to.
TEST(ThreadFrameMailbox, DevicePresentsReachTheUiThreadIntactAndInOrder) {
    using namespace pf::gfx;
    reset_test_hooks();
    FrameMailbox box;
    set_frame_sink(&box);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
    constexpr std::uint32_t kFrames = 120;
    // While this thread runs it alone calls the device; the test thread touches only the mailbox
    // and releases the device after the join.
    std::thread render([&] {
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | n, 1.0f, 0);
            dev->BeginScene();
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
        }
    });
    std::uint64_t last = 0;
    while (last < kFrames) {
        const Frame* f = box.take_newest();
        if (!f) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GT(f->sequence, last);
        ASSERT_EQ(f->width, 640);
        ASSERT_EQ(f->pixels.size(), 640u * 480u);
        // Checks each pixel against the frame's own sequence number, so a mix of two frames fails.
        // The test relies on the mailbox counting presents from 1, as the clear colours do.
        for (std::uint32_t p : f->pixels) ASSERT_EQ(p, 0xFF000000u | std::uint32_t(f->sequence));
        EXPECT_TRUE(f->info.stretch);
        last = f->sequence;
    }
    render.join();
    dev->Release();
    d3d->Release();
    set_frame_sink(nullptr);
}

TEST(SdlPresent, FitKeepsTheAspect) {
    struct Case { int out_w, out_h; SDL_Rect want; };
    // The smaller of the two scales wins and the rest is split evenly. For 1920 x 1080 they are 3
    // and 2.25, so the picture is 1440 x 1080 with (1920 - 1440) / 2 = 240 on the left. For 800 x
    // 800 the width decides, leaving 100 above.
    const Case cases[] = {{640, 480, {0, 0, 640, 480}},
                          {1920, 1080, {240, 0, 1440, 1080}},
                          {800, 800, {0, 100, 800, 600}},
                          {1280, 960, {0, 0, 1280, 960}}};
    for (const Case& c : cases) {
        SDL_Rect r = pf::gfx::fit_picture(c.out_w, c.out_h, 640, 480);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(SdlPresent, DummyDriverWindowShowsAFrameLetterboxed) {
    // Set before SDL starts its video subsystem, which reads the variable to choose a driver; the
    // test then needs no display.
    trk_test::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("trk", 0, 0, 1000, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        // The inner scope makes the texture go away before the renderer it was created with is
        // destroyed below.
        std::vector<std::uint32_t> pixels(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = x < 320 ? 0xFFFF0000u : 0xFF0000FFu;
        FrameMailbox box;
        box.publish(pixels.data(), 640, 480, 640, PresentInfo{});
        pf::gfx::SdlFrameTexture texture;
        ASSERT_TRUE(texture.upload(renderer, box.take_newest()->pixels.data(), 640, 480, 640));
        ASSERT_TRUE(texture.draw(renderer));
        // The picture is 800 x 600 at x = 100: bars left and right.
        std::vector<std::uint32_t> out(1000 * 600);
        // The pitch is in bytes here, four for each of the 1000 pixels in a row.
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), 1000 * 4), 0);
        // Four samples on row 300: x = 50 and 950 lie in the bars, 150 and 850 in the red and blue
        // halves, which meet at x = 500. The mask drops alpha.
        EXPECT_EQ(out[300 * 1000 + 50] & 0xFFFFFF, 0x000000u);
        EXPECT_EQ(out[300 * 1000 + 150] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(out[300 * 1000 + 850] & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(out[300 * 1000 + 950] & 0xFFFFFF, 0x000000u);
        // The upload above already emptied the mailbox, so this succeeds by drawing the texture's
        // last picture again.
        EXPECT_TRUE(pf::gfx::present_newest(renderer, box, texture));  // nothing new: the last frame again
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
