/*
 * Keeps message text in two places: a byte ring that past pages are read back from, and a line
 * buffer with the current message for a save. Appending writes both, and a page can be read once
 * history_end_page has written its mark and raised the page count. Lookup goes backwards from the
 * write index over the page-end marks, then forwards to collect text and voice. history_clear has
 * to run before the first page, since it writes the mark that page is found by.
 */
#include "scene/history_ring.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "save/quick_save.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

u8 g_history_ring[HISTORY_RING_SIZE];
u16 g_history_write_index = 0;
u8 g_history_page_open = 0;
u8 g_history_wrapped = 0;
char g_history_line[HISTORY_LINE_SIZE];
i32 g_history_line_pos = 0;

namespace {

constexpr i32 LINE_LAST = HISTORY_LINE_SIZE - 1;  // the terminating 0

// Guards g_history_line: the script thread writes it, the UI thread copies it for a save.
std::mutex g_history_line_mutex;

bool thread_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }
bool history_off() { return script_var(SV_HISTORY_OFF) != 0; }

void ring_put(u8 b) { g_history_ring[history_take_index()] = b; }

// Every line write goes through here: the position wraps before the terminating byte, which
// stays 0.
void line_put(u8 b) {
    if (g_history_line_pos < 0 || g_history_line_pos >= LINE_LAST) g_history_line_pos = 0;
    g_history_line[g_history_line_pos++] = static_cast<char>(b);
    if (g_history_line_pos >= LINE_LAST) g_history_line_pos = 0;
}

bool is_pair(u16 i, char a, char b) {
    return g_history_ring[i] == static_cast<u8>(a) && g_history_ring[history_index_forward(i)] == static_cast<u8>(b);
}

// The page end that opens page n, scanning back from the newest byte; false after one full turn.
bool find_page_start(u16 n, u16& start) {
    u16 p = history_index_back(g_history_write_index);
    u32 count = 0;
    for (u32 steps = 0; steps < HISTORY_RING_SIZE; ++steps, p = history_index_back(p)) {
        if (!is_pair(history_index_back(p), 'e', 'p')) continue;
        // The newest mark closes page 0, so page n opens at the mark met after n + 1 others: for n
        // = 0 the first mark raises count to 1 and the second one matches. start is that mark's
        // 'p', so reading begins one byte further on.
        if (count == u32(n) + 1) {
            start = p;
            return true;
        }
        ++count;
    }
    return false;
}

const char* line_for_save() {
    // Each thread has its own copy, and the returned pointer holds that text until the same thread
    // asks again.
    thread_local char copy[HISTORY_LINE_SIZE];
    history_line_copy(copy);
    return copy;
}

}  // namespace

void history_clear() {
    std::memset(g_history_ring, 0, sizeof g_history_ring);
    g_history_write_index = 0;
    g_history_page_open = 0;
    g_history_wrapped = 0;
    script_set_var(SV_HISTORY_PAGES, 0);
    history_line_clear();
    ring_put('e');
    ring_put('p');
}

u16 history_take_index() {
    if (g_history_write_index < HISTORY_RING_SIZE) return g_history_write_index++;
    // Asks the text run being written, or the next one, to put a stop byte where new bytes meet
    // old ones.
    g_history_wrapped = 1;
    g_history_write_index = 1;
    script_set_var(SV_HISTORY_PAGES, 0);
    return 0;
}

// A write index standing at the ring size steps back to 24575, which is then the newest byte.
u16 history_index_back(u16 i) { return i == 0 || i > HISTORY_RING_SIZE ? u16(HISTORY_RING_SIZE - 1) : u16(i - 1); }
u16 history_index_forward(u16 i) { return u32(i) + 1 >= HISTORY_RING_SIZE ? u16(0) : u16(i + 1); }

void history_append_text(const u8* start, const u8* end) {
    if (history_off() || start == nullptr || end < start) return;
    // A leading colour code goes to the ring but not to the line buffer: "#07Hi" is kept whole in
    // the ring and as "Hi" in the line.
    u32 skip = *start == '#' && end > start ? 3 : 0;
    {
        std::lock_guard lock(g_history_line_mutex);
        for (const u8* c = start; c < end && thread_alive(); ++c) {
            ring_put(*c);
            if (skip == 0)
                line_put(*c);
            else
                --skip;
        }
        line_put('\n');
    }
    ring_put('@');
    if (g_history_wrapped) {
        g_history_wrapped = 0;
        // The 0 is stored without advancing the write index, so the next write replaces it.
        if (g_history_write_index < HISTORY_RING_SIZE) g_history_ring[g_history_write_index] = 0;
    }
    g_history_page_open = 1;
}

void history_append_voice(u16 voice) {
    if (history_off()) return;
    ring_put('v');
    ring_put('p');
    ring_put(static_cast<u8>(voice >> 8));
    ring_put(static_cast<u8>(voice & 0xFF));
}

void history_end_page() {
    if (history_off() || !g_history_page_open) return;
    ring_put('e');
    ring_put('p');
    // Counted after the mark is written: if the mark wraps the ring, the count drops to 0 first
    // and this page then makes it 1.
    script_set_var(SV_HISTORY_PAGES, static_cast<u16>(script_var(SV_HISTORY_PAGES) + 1));
    g_history_page_open = 0;
}

void history_find_page(u16 n, std::string& text, u16& voice) {
    voice = HISTORY_NO_VOICE;
    text.clear();
    u16 p = 0;
    // Only the pages counted since the last clear or wrap can be shown.
    if (n >= script_var(SV_HISTORY_PAGES) || !find_page_start(n, p)) return;
    // Read forward to the page end, at most one turn; a 0 is where the recorded bytes stop.
    p = history_index_forward(p);
    for (u32 steps = 0; steps < HISTORY_RING_SIZE; ++steps) {
        const u8 b = g_history_ring[p];
        if (b == 0 || is_pair(p, 'e', 'p')) break;
        if (is_pair(p, 'v', 'p')) {
            const u16 hi = history_index_forward(history_index_forward(p));
            // Bytes 0x01 0x2C give voice 300. The mark is stepped over as a whole, so a 0 inside
            // the number does not end the page; with several marks the last one counts.
            voice = static_cast<u16>(g_history_ring[hi] << 8 | g_history_ring[history_index_forward(hi)]);
            p = history_index_forward(history_index_forward(hi));
            steps += 3;
            continue;
        }
        text.push_back(static_cast<char>(b));
        p = history_index_forward(p);
    }
}

void history_show_page(u16 n) {
    std::string text;
    u16 voice = HISTORY_NO_VOICE;
    history_find_page(n, text, voice);
    script_set_var(SV_HISTORY_VOICE, voice);
    if (text.size() < 2) return;
    const u8* s = reinterpret_cast<const u8*>(text.data());
    // The end passed on is the final '@', so "Hi@" goes out as "Hi".
    text_put(s, s + text.size() - 1);
}

void history_line_clear() {
    std::lock_guard lock(g_history_line_mutex);
    std::memset(g_history_line, 0, sizeof g_history_line);
    g_history_line_pos = 0;
}

i32 text_line_append(i32 position, const u8* start, const u8* end) {
    std::lock_guard lock(g_history_line_mutex);
    i32 pos = position < 0 ? 0 : position > LINE_LAST ? LINE_LAST : position;
    const i32 first = pos;
    if (start != nullptr && end - start > 3) {
        // Stops at index 254 to leave room for the line feed. With position 10 and "abcYes#07",
        // "Yes#07" lands at 10 to 15, the code at 13 to 15 turns to blanks, the line feed goes to
        // 16 and 17 is returned.
        for (const u8* c = start + 3; c < end && pos < LINE_LAST - 1 && thread_alive(); ++c)
            g_history_line[pos++] = static_cast<char>(*c);
    }
    if (pos - first >= 3 && g_history_line[pos - 3] == '#') std::memset(g_history_line + pos - 3, ' ', 3);
    if (pos < LINE_LAST) g_history_line[pos++] = '\n';
    g_history_line[LINE_LAST] = 0;
    return pos;
}

void history_line_copy(char out[HISTORY_LINE_SIZE]) {
    std::lock_guard lock(g_history_line_mutex);
    std::memcpy(out, g_history_line, HISTORY_LINE_SIZE);
    out[LINE_LAST] = 0;
}

bool history_dump(const char* name) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(g_history_ring, 1, sizeof g_history_ring, f) == sizeof g_history_ring;
    // fclose stands first so that the file is closed after a short write too, and an error while
    // flushing counts as a failure.
    return std::fclose(f) == 0 && ok;
}

void history_ring_install() {
    g_text_hooks.history_append = history_append_text;
    g_text_hooks.history_page_end = history_end_page;
    g_text_hooks.history_show = history_show_page;
    g_text_hooks.history_clear = history_clear;
    g_text_hooks.history_line_clear = history_line_clear;
    g_script_sound_hooks.history_voice_mark = history_append_voice;
    g_game_service_hooks.history_clear = history_clear;
    g_quick_save_hooks.history_line = line_for_save;
    g_quick_save_hooks.history_clear = history_clear;
}
