/*
 * Measures the frame rate and shows it as text over the picture. Create builds the texture, batch
 * and font; after that one Draw per frame counts the frame through Update, rewrites text rows in
 * the texture and draws them over a bar. Two independent timers run in Update, one for the rate
 * over about a second and one for the 60-second count behind the rank.
 */
#include "graphics/bench.h"

#include <cstdio>
#include <cstring>

#include "graphics/glyph_font.h"
#include "graphics/sprite_batch.h"
#include "graphics/texture.h"
#include "platform/os/clock.h"

cBench* g_bench = nullptr;

namespace {

constexpr i32 kTextureSize = 256;
constexpr u32 kWindowMs = 60000;
constexpr pf::COLORREF kTitleColour = 0xC8C8C8;
constexpr pf::COLORREF kRowColour = 0xFFFFFF;

// The count covers a 60-second window, so 3500 frames is about 58 per second, 2500 about 42 and
// 1500 exactly 25.
const char* rank_of(u32 frames) {
    if (frames >= 3500) return "Rank A";
    if (frames >= 2500) return "Rank B";
    if (frames >= 1500) return "Rank C";
    return "Rank X";
}

// Switches the font's anti-aliasing off for the rows and back as it was.
class cPlainText {
public:
    explicit cPlainText(cGlyphFont& font) : m_font(font), m_was(font.IsAntiAlias()) { font.SetAntiAlias(0); }
    ~cPlainText() { m_font.SetAntiAlias(m_was); }

private:
    // Held by reference, so the font must outlive this object.
    cGlyphFont& m_font;
    u8 m_was;
};

}  // namespace

// Constructor and destructor are defined here because the unique_ptr members need the complete
// font, texture and batch types, which the header only declares.
cBench::cBench() = default;
cBench::~cBench() { Release(); }

bool cBench::Create(pf::gfx::D3DFORMAT format, const cGlyphFont* glyph_font) {
    Release();
    if (format == 0 || glyph_font == nullptr) return false;
    m_texture = std::make_unique<cTexture>();
    if (!m_texture->Create(0, kTextureSize, kTextureSize, format, pf::gfx::D3DPOOL_MANAGED)) {
        Release();
        return false;
    }
    m_batch = std::make_unique<cSpriteBatch>();
    if (!m_batch->Create(4)) {
        Release();
        return false;
    }
    m_batch->SetTextureSize(kTextureSize, kTextureSize);
    m_font = std::make_unique<cGlyphFont>();
    if (!m_font->GetFontList() || !m_font->SetFont(0, 26, 100)) return false;
    cPlainText plain(*m_font);
    m_font->DrawText(m_texture.get(), "< Plimsa Bench >", 0, ROW_TITLE, kTitleColour);
    return true;
}

void cBench::Release() {
    m_texture.reset();
    m_batch.reset();
    m_font.reset();
}

// The copy is unbounded, so keep must have room for the text. The smallest buffer, the rank's 16
// bytes, takes 7 for "Rank A" with its terminator.
void cBench::write_row(char* keep, const char* text, i32 y) {
    std::strcpy(keep, text);
    m_font->DrawText(m_texture.get(), text, 0, y, kRowColour);
}

void cBench::Update() {
    if (!m_font || !m_texture) return;
    cPlainText plain(*m_font);
    char text[64];
    const u32 now = pf::timeGetTime();
    ++m_second_frames;
    // The second timer starts at 0, so the first update reports one frame over the whole clock.
    if (now - m_second_time > 1000) {
        m_fps = static_cast<float>(m_second_frames / ((now - m_second_time) * 0.001));
        m_second_time = now;
        m_second_frames = 0;
        std::snprintf(text, sizeof text, "FPS %f", m_fps);
        write_row(m_fps_text, text, ROW_FPS);
    }
    if (!m_window_started) {
        m_window_started = true;
        m_window_start = pf::timeGetTime();
    }
    const u32 elapsed = pf::timeGetTime() - m_window_start;
    if (elapsed < kWindowMs) {
        std::snprintf(text, sizeof text, "%.4d[%.4d]:(%.2d/60s)", static_cast<int>(m_window_frames),
                      static_cast<int>(m_last_window), static_cast<int>(elapsed / 1000));
        write_row(m_window_text, text, ROW_WINDOW);
        ++m_window_frames;
    } else {
        // The frame that finds the minute over is not counted in either window; it closes the old
        // one and starts the next from 0.
        m_last_window = m_window_frames;
        m_window_frames = 0;
        m_window_start = pf::timeGetTime();
        write_row(m_rank_text, rank_of(m_last_window), ROW_RANK);
    }
}

void cBench::Draw() {
    if (!m_font || !m_texture || !m_batch) return;
    // Draw already counts the frame, so calling Update separately as well would count it twice.
    Update();
    // The bar: untextured as long as nothing is bound (every sprite unbinds its tiles).
    m_batch->Reset();
    m_batch->SetColor(4, 64, 64, 255, 200);
    m_batch->AddQuad(2, 2, 636, 44, 0, 0, 0, 0, 0.0f);
    // The bar is drawn on its own before the texture is made active, since the text quads need the
    // texture and must lie on top.
    m_batch->Draw();
    m_batch->Reset();
    m_batch->SetColor(4, 255, 255, 255, 255);
    m_batch->AddQuad(4, 4, 192, 18, 0, ROW_TITLE, 256, 26, 0.0f);
    m_batch->AddQuad(30, 24, 192, 18, 0, ROW_FPS, 256, 26, 0.0f);
    m_batch->AddQuad(192, 24, 192, 18, 0, ROW_WINDOW, 256, 26, 0.0f);
    m_batch->AddQuad(448, 24, 192, 18, 0, ROW_RANK, 256, 26, 0.0f);
    m_texture->Active();
    m_batch->Draw();
    m_texture->Unactive();
}
