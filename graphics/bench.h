#pragma once
// cBench: the benchmark overlay. A translucent bar across the top of the screen with a title, the
// frames per second of the last second, the frame count of the current 60-second window and the
// rank of the last finished window, drawn from rows of a texture of its own with its own font.
// Runs on the render thread; timed by the multimedia clock.
#include <memory>

#include "core/types.h"
#include "platform/gfx/d3d8_types.h"

class cGlyphFont;
class cSpriteBatch;
class cTexture;

class cBench {
public:
    static constexpr i32 ROW_TITLE = 0;
    static constexpr i32 ROW_FPS = 52;
    static constexpr i32 ROW_WINDOW = 78;
    static constexpr i32 ROW_RANK = 104;

    cBench();
    ~cBench();
    cBench(const cBench&) = delete;
    cBench& operator=(const cBench&) = delete;

    // Refused for format 0 or no glyph font (which is only tested: the overlay has its own).
    bool Create(pf::gfx::D3DFORMAT format, const cGlyphFont* glyph_font);
    void Release();
    // Counts a frame and rewrites the rows that changed.
    void Update();
    // Update, then the bar and the four rows; nothing when a part is missing.
    void Draw();

    // The last text written to each row (tests).
    const char* GetFpsText() const { return m_fps_text; }
    const char* GetWindowText() const { return m_window_text; }
    const char* GetRankText() const { return m_rank_text; }
    cTexture* GetTexture() const { return m_texture.get(); }

private:
    void write_row(char* keep, const char* text, i32 y);

    std::unique_ptr<cGlyphFont> m_font;
    std::unique_ptr<cTexture> m_texture;
    std::unique_ptr<cSpriteBatch> m_batch;
    u32 m_second_time = 0;
    u32 m_second_frames = 0;
    float m_fps = 0.0f;
    bool m_window_started = false;
    u32 m_window_start = 0;
    u32 m_window_frames = 0;
    u32 m_last_window = 0;
    char m_fps_text[64] = {};
    char m_window_text[64] = {};
    char m_rank_text[16] = {};
};

// Made by graphics start-up when TRK_FRON is on; null otherwise.
extern cBench* g_bench;
