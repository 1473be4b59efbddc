/*
 * Reads still and animated cursor files, decodes them to ARGB pictures and shows them through SDL.
 * A file passes through parse_cursor_file, which hands it to parse_ani or parse_cur, and each
 * picture ends in decode_dib. Loaded cursors are kept in a list, and a handle is the address of
 * its entry. SetCursor chooses the current one, and animate_cursor has to be called repeatedly to
 * move its animation on. One mutex guards the list, the current handle and the animation step; the
 * show count is atomic and stands apart.
 */
#include "platform/input/cursor_file.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "platform/window/window.h"

namespace pf {

namespace {

constexpr int MAX_CURSOR_SIDE = 256;
constexpr std::size_t MAX_CURSOR_FILE = 4u << 20;
constexpr std::uint32_t MAX_ANI_STEPS = 4096;

std::uint16_t rd16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Bytes are widened to unsigned before shifting, because a top byte of 128 or more shifted by 24
// would not fit a signed int.
std::uint32_t rd32(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24); }

// A byte range that refuses reads past its end.
struct Span {
    const std::uint8_t* data;
    std::size_t size;

    // Subtracts instead of adding offset and count, since a sum of two large values from a file
    // could wrap round and appear to fit.
    bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }
};

// Decodes an uncompressed bitmap made of a header, palette, colour rows and a one-bit mask. It
// checks that these parts lie inside dib before it reads them. A failure on a bad palette index
// comes after out has been partly filled, so callers must drop out when it returns false.
bool decode_dib(Span dib, int hot_x, int hot_y, CursorFrame* out) {
    if (!dib.has(0, 40)) return false;
    const std::uint32_t header = rd32(dib.data);
    const std::int32_t width = std::int32_t(rd32(dib.data + 4));
    const std::int32_t height2 = std::int32_t(rd32(dib.data + 8));
    const int bpp = rd16(dib.data + 14);
    const std::uint32_t compression = rd32(dib.data + 16);
    std::uint32_t colours = rd32(dib.data + 32);
    if (header < 40 || compression != 0 || width <= 0 || width > MAX_CURSOR_SIDE) return false;
    // The stored height counts the colour rows and the mask rows together, so a 32x32 cursor says
    // 64. Odd, zero and negative heights are refused.
    if (height2 <= 0 || height2 % 2 != 0 || height2 / 2 > MAX_CURSOR_SIDE) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    const int height = height2 / 2;
    if (bpp <= 8) {
        // A count of 0 stands for the full palette, for example 16 entries at 4 bits per pixel.
        if (colours == 0) colours = 1u << bpp;
        if (colours > (1u << bpp)) return false;
    } else {
        colours = 0;
    }
    const std::size_t palette = header;
    const std::size_t xor_rows = palette + std::size_t(colours) * 4;
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, which take 16
    // bytes.
    const std::size_t xor_stride = (std::size_t(width) * bpp + 31) / 32 * 4;
    const std::size_t and_rows = xor_rows + xor_stride * height;
    const std::size_t and_stride = (std::size_t(width) + 31) / 32 * 4;
    if (!dib.has(palette, std::size_t(colours) * 4) || !dib.has(xor_rows, xor_stride * height)) return false;
    // The AND mask may be missing from 32-bit pictures, which carry their own alpha.
    const bool has_mask = dib.has(and_rows, and_stride * height);
    if (!has_mask && bpp != 32) return false;

    out->width = width;
    out->height = height;
    // A hot spot outside the picture falls back to 0 on that axis.
    out->hot_x = hot_x < width ? hot_x : 0;
    out->hot_y = hot_y < height ? hot_y : 0;
    out->argb.assign(std::size_t(width) * height, 0);
    bool any_alpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first, so the source row is counted from the end while the output
        // runs from the top.
        const std::uint8_t* row = dib.data + xor_rows + xor_stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = 0;
            if (bpp == 32) {
                c = rd32(row + 4 * x);
                any_alpha = any_alpha || (c >> 24) != 0;
            } else if (bpp == 24) {
                const std::uint8_t* p = row + 3 * x;
                c = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            } else {
                const int per_byte = 8 / bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits per pixel x = 0 shifts by
                // 4 and x = 1 by 0.
                const int shift = (per_byte - 1 - x % per_byte) * bpp;
                const std::uint32_t index = (row[x / per_byte] >> shift) & ((1u << bpp) - 1);
                if (index >= colours) return false;
                const std::uint8_t* p = dib.data + palette + 4 * index;
                c = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            }
            out->argb[std::size_t(y) * width + x] = c;
        }
    }
    // A 32-bit picture with some alpha is finished here and its mask is ignored. If every alpha
    // byte is 0 the channel is taken as unused: the mask decides, or without a mask all pixels
    // become opaque, since the picture would otherwise be invisible.
    if (bpp == 32 && any_alpha) return true;
    if (bpp == 32 && !has_mask) {
        for (std::uint32_t& c : out->argb) c |= 0xFF000000u;
        return true;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = dib.data + and_rows + and_stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t& c = out->argb[std::size_t(y) * width + x];
            // A set mask bit is transparent (the screen shows through, or is inverted: drawn clear).
            if ((row[x / 8] >> (7 - x % 8)) & 1) c = 0;
            else c |= 0xFF000000u;
        }
    }
    return true;
}

// One .cur file (or, inside an animated cursor, an icon: its hot spot is the corner): its first
// picture.
bool parse_cur(Span file, CursorFrame* out, bool icon_allowed) {
    if (!file.has(0, 6) || rd16(file.data) != 0) return false;
    const std::uint16_t type = rd16(file.data + 2);
    if (type != 2 && !(type == 1 && icon_allowed)) return false;
    const std::uint16_t count = rd16(file.data + 4);
    if (count == 0 || !file.has(6, 16)) return false;
    const std::uint8_t* entry = file.data + 6;
    // In an icon entry these two fields hold other data than a hot spot, so they are read for
    // cursors only.
    const int hot_x = type == 2 ? rd16(entry + 4) : 0, hot_y = type == 2 ? rd16(entry + 6) : 0;
    const std::uint32_t bytes = rd32(entry + 8), offset = rd32(entry + 12);
    if (!file.has(offset, bytes)) return false;
    return decode_dib({file.data + offset, bytes}, hot_x, hot_y, out);
}

// Walks the RIFF chunks, gathers header, rates, sequence and pictures, and builds the list of
// steps only at the end because the chunks may come in any order. It can fail with frames already
// added; parse_cursor_file then empties out.
bool parse_ani(Span file, CursorData* out) {
    if (!file.has(0, 12) || std::memcmp(file.data, "RIFF", 4) != 0 || std::memcmp(file.data + 8, "ACON", 4) != 0)
        return false;
    // The RIFF size leaves out its own 8-byte header. Bytes after that size are ignored, and a
    // size larger than the file is cut down to the file.
    const std::size_t end = std::min<std::size_t>(file.size, std::size_t(rd32(file.data + 4)) + 8);
    std::uint32_t frames = 0, steps = 0, jiffies = 0;
    bool have_header = false;
    std::vector<std::uint32_t> rates, sequence;
    std::size_t pos = 12;
    while (pos + 8 <= end) {
        const std::uint8_t* chunk = file.data + pos;
        const std::uint32_t size = rd32(chunk + 4);
        if (size > end - pos - 8) return false;
        const Span body{chunk + 8, size};
        if (std::memcmp(chunk, "anih", 4) == 0) {
            if (size < 36) return false;
            frames = rd32(body.data + 4);
            steps = rd32(body.data + 8);
            jiffies = rd32(body.data + 28);
            have_header = true;
        } else if (std::memcmp(chunk, "rate", 4) == 0 || std::memcmp(chunk, "seq ", 4) == 0) {
            std::vector<std::uint32_t>& v = chunk[0] == 'r' ? rates : sequence;
            for (std::size_t i = 0; i + 4 <= size && v.size() < MAX_ANI_STEPS; i += 4) v.push_back(rd32(body.data + i));
        } else if (std::memcmp(chunk, "LIST", 4) == 0 && size >= 4 && std::memcmp(body.data, "fram", 4) == 0) {
            // Skips the four-byte list type, after which the pictures follow as chunks of their
            // own.
            std::size_t p = 4;
            while (p + 8 <= size) {
                const std::uint32_t n = rd32(body.data + p + 4);
                if (n > size - p - 8) return false;
                if (std::memcmp(body.data + p, "icon", 4) == 0) {
                    CursorFrame f;
                    if (!parse_cur({body.data + p + 8, n}, &f, true)) return false;
                    out->frames.push_back(std::move(f));
                }
                // Chunks start at even offsets, so one of 5 bytes takes 8 + 5 + 1 = 14.
                p += 8 + n + (n & 1);
            }
        }
        pos += 8 + std::size_t(size) + (size & 1);
    }
    if (!have_header || out->frames.empty() || frames != out->frames.size()) return false;
    if (steps == 0) steps = frames;
    if (steps > MAX_ANI_STEPS) return false;
    for (std::uint32_t s = 0; s < steps; ++s) {
        // Without a sequence the steps run through the frames in order. A sequence shorter than
        // the step count gives an index that is out of range, and the file is refused on the next
        // line.
        const std::uint32_t frame = s < sequence.size() ? sequence[s] : (sequence.empty() ? s % frames : 0xFFFFFFFFu);
        if (frame >= frames) return false;
        const std::uint32_t j = s < rates.size() ? rates[s] : jiffies;
        out->step_frames.push_back(frame);
        // Rates count sixtieths of a second: 10 becomes 166 ms. A rate of 0 is raised to 1, which
        // gives 16 ms.
        out->step_ms.push_back((j ? j : 1) * 1000 / 60);
    }
    return true;
}

struct FileCursor {
    std::uint32_t magic = 0x43555246;  // tells our handles from the window layer's
    CursorData data;
    // One SDL cursor per frame, made when the frame is first shown.
    std::vector<SDL_Surface*> surfaces;
    std::vector<SDL_Cursor*> sdl;
};

std::mutex g_cursor_lock;
std::vector<FileCursor*> g_cursors;
HCURSOR g_current = nullptr;
std::atomic<int> g_show_count{0};
// The animation of the current cursor: its step and when that step began.
std::size_t g_step = 0;
DWORD g_step_started = 0;

// Compares addresses and never follows h, so a null, foreign or already destroyed handle just
// yields null. Callers hold g_cursor_lock.
FileCursor* lookup(HCURSOR h) {
    for (FileCursor* c : g_cursors)
        if (reinterpret_cast<HCURSOR>(c) == h) return c;
    return nullptr;
}

// SDL cursor calls need the video system and the UI thread. Elsewhere the functions below still
// update their own state and leave SDL alone.
bool sdl_usable() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && window::on_ui_thread(); }

// Shows one frame, or the default cursor when c is null or has no such frame. SDL cursors are
// built on first use and kept, so an animation does not build them again on each cycle. If
// building fails, the cursor on screen stays as it was.
void apply_sdl(FileCursor* c, std::size_t frame = 0) {
    if (!sdl_usable()) return;
    if (!c || frame >= c->data.frames.size()) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        return;
    }
    c->surfaces.resize(c->data.frames.size(), nullptr);
    c->sdl.resize(c->data.frames.size(), nullptr);
    if (!c->sdl[frame]) {
        CursorFrame& f = c->data.frames[frame];
        // The surface uses the pixels of f.argb in place without copying them, so that vector must
        // not be resized or freed while the surface exists.
        if (!c->surfaces[frame])
            c->surfaces[frame] = SDL_CreateRGBSurfaceWithFormatFrom(f.argb.data(), f.width, f.height, 32, f.width * 4,
                                                                    SDL_PIXELFORMAT_ARGB8888);
        if (c->surfaces[frame]) c->sdl[frame] = SDL_CreateColorCursor(c->surfaces[frame], f.hot_x, f.hot_y);
    }
    if (c->sdl[frame]) SDL_SetCursor(c->sdl[frame]);
}

void free_sdl(FileCursor* c) {
    for (SDL_Cursor* s : c->sdl)
        if (s) SDL_FreeCursor(s);
    for (SDL_Surface* s : c->surfaces)
        if (s) SDL_FreeSurface(s);
    c->sdl.clear();
    c->surfaces.clear();
}

// An animated cursor: more than one step, each of some length.
bool animated(const FileCursor* c) {
    if (!c || c->data.step_ms.size() < 2) return false;
    // animate_cursor divides by the sum of the steps and loops while time is left, so a step of 0
    // ms is ruled out here.
    for (std::uint32_t ms : c->data.step_ms)
        if (ms == 0) return false;
    return true;
}

}  // namespace

bool parse_cursor_file(const std::uint8_t* data, std::size_t size, CursorData* out) {
    *out = CursorData{};
    if (!data || size > MAX_CURSOR_FILE) return false;
    const Span file{data, size};
    if (file.has(0, 4) && std::memcmp(data, "RIFF", 4) == 0) {
        if (parse_ani(file, out)) return true;
        *out = CursorData{};
        return false;
    }
    // A still cursor is stored as one step of 0 ms, which animated() rejects, so it never asks for
    // a timer.
    CursorFrame frame;
    if (!parse_cur(file, &frame, false)) return false;
    out->frames.push_back(std::move(frame));
    out->step_frames.push_back(0);
    out->step_ms.push_back(0);
    return true;
}

HCURSOR LoadCursorFromFileA(const char* path) {
    if (!path) return nullptr;
    std::ifstream in(fs::native_path(path), std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // Reading stops once the limit is passed, at most one buffer beyond it. parse_cursor_file then
    // refuses the oversized data, so a huge file is never loaded whole.
    while (in && bytes.size() <= MAX_CURSOR_FILE) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    auto* c = new FileCursor;
    if (!parse_cursor_file(bytes.data(), bytes.size(), &c->data)) {
        delete c;
        return nullptr;
    }
    std::lock_guard lock(g_cursor_lock);
    g_cursors.push_back(c);
    return reinterpret_cast<HCURSOR>(c);
}

// The lock covers the lookup only. The pointer returned is good until DestroyFileCursor deletes
// that cursor.
const CursorData* file_cursor_data(HCURSOR cursor) {
    std::lock_guard lock(g_cursor_lock);
    FileCursor* c = lookup(cursor);
    return c ? &c->data : nullptr;
}

BOOL DestroyFileCursor(HCURSOR cursor) {
    std::lock_guard lock(g_cursor_lock);
    FileCursor* c = lookup(cursor);
    if (!c) return FALSE;
    // A cursor in use is replaced by the default one before its SDL objects are freed. Clearing
    // g_current also makes a later cursor at the same address count as new, so its animation
    // starts at step 0.
    if (g_current == cursor) {
        g_current = nullptr;
        apply_sdl(nullptr);
    }
    free_sdl(c);
    std::erase(g_cursors, c);
    delete c;
    return TRUE;
}

// Any handle is remembered and later returned as the previous one, even null or one not loaded
// here; those show the default cursor.
HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard lock(g_cursor_lock);
    HCURSOR previous = g_current;
    g_current = cursor;
    FileCursor* c = lookup(cursor);
    // Setting the same cursor again must not restart its animation, so the step and its start time
    // change only with the handle.
    if (cursor != previous) {
        g_step = 0;
        g_step_started = timeGetTime();
    }
    apply_sdl(c, c && g_step < c->data.step_frames.size() ? c->data.step_frames[g_step] : 0);
    return previous;
}

// Moves the animation to the step that belongs to now and returns the milliseconds until the next
// change, or -1 when the current cursor is not animated.
int animate_cursor(DWORD now) {
    std::lock_guard lock(g_cursor_lock);
    FileCursor* c = lookup(g_current);
    if (!animated(c)) return -1;
    const std::vector<std::uint32_t>& ms = c->data.step_ms;
    const std::size_t before = g_step;
    // Unsigned subtraction gives the right interval even after the millisecond clock has wrapped.
    DWORD elapsed = now - g_step_started;
    if (elapsed >= ms[g_step]) {
        // After a long pause the animation goes on where the time puts it, without stepping through
        // every cycle it missed.
        std::uint64_t cycle = 0;
        for (std::uint32_t m : ms) cycle += m;
        std::uint64_t into = elapsed - ms[g_step];
        g_step_started += ms[g_step];
        g_step = (g_step + 1) % ms.size();
        // Whole cycles are dropped in one go. With steps of 100 and 200 ms begun at 0, now = 1050
        // leaves 950 after the first step; 900 are skipped, step 1 begins at 1000 and the function
        // returns 150.
        const std::uint64_t skipped = into / cycle * cycle;
        g_step_started += DWORD(skipped);
        into -= skipped;
        while (into >= ms[g_step]) {
            into -= ms[g_step];
            g_step_started += ms[g_step];
            g_step = (g_step + 1) % ms.size();
        }
        elapsed = now - g_step_started;
    }
    // Different steps may show the same frame, and then SDL is not called.
    if (g_step != before && c->data.step_frames[g_step] != c->data.step_frames[before])
        apply_sdl(c, c->data.step_frames[g_step]);
    return int(ms[g_step] - elapsed);
}

std::uint32_t shown_cursor_frame() {
    std::lock_guard lock(g_cursor_lock);
    FileCursor* c = lookup(g_current);
    return c && g_step < c->data.step_frames.size() ? c->data.step_frames[g_step] : 0;
}

int ShowCursor(BOOL show) {
    // The fetch functions return the old value, so the change is applied again to get the new
    // count. The cursor is visible from 0 upwards: two hides need two shows.
    const int count = show ? g_show_count.fetch_add(1) + 1 : g_show_count.fetch_sub(1) - 1;
    if (sdl_usable()) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

}  // namespace pf
