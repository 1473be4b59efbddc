/*
 * Shows the message history as a scrollable page with selectable entries, voice playback and an
 * automatic replay. backlog_screen_run opens the screen, then on each pass runs either one replay
 * step or the input handling, redraws the highlight, frame and thumb, and finally closes. The
 * state is shared in g_backlog: position 0 is the newest page and larger values are older, and
 * current is the selected row or -1. backlog_draw_page records where each entry landed, and the
 * highlight, the mouse and the voices rely on that record, so every change of position must redraw
 * the page.
 */
#include "scene/backlog_screen.h"

#include <string>

#include "input/input_bind.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "scene/graphics_setup.h"
#include "scene/history_ring.h"
#include "scene/script_scene.h"
#include "scene/sprite_records.h"
#include "scene/system_screen.h"
#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"
#include "sound/media.h"

cBacklogState g_backlog;
// Each entry that is set replaces the real voice call of its wrapper below; a null one falls
// through to the sound code.
cBacklogVoiceOps g_backlog_voice_ops;

namespace {

// Script layers of the screen.
constexpr i32 L_FRAME = 20;
constexpr i32 L_HIGHLIGHT = 21;
constexpr i32 L_UP = 22;
constexpr i32 L_DOWN = 23;
constexpr i32 L_THUMB = 24;
constexpr i32 L_CLOSE = 25;
constexpr i32 L_REPLAY = 26;

constexpr u16 SLOT = BACKLOG_PARTS_SLOT;
constexpr i32 LINE_HEIGHT = GLYPH_CELL;
constexpr i32 THUMB_BOTTOM = 370;
constexpr float THUMB_TRAVEL = 290.0f;
constexpr i32 LAST_ENTRY = BACKLOG_ENTRY_COUNT - 1;

constexpr cScreenBox CLOSE_AREA{509, 405, 605, 431};
constexpr cScreenBox REPLAY_AREA{385, 405, 505, 431};

u16 g_window_before = 0;

i32 rec(i32 layer) { return layer_record(layer); }
i32 page_count() { return script_var(SV_HISTORY_PAGES); }
// A page starts at history page position + 1, so the last useful position is two below the count.
// With two pages or fewer it is 0 or negative, and scroll_older does nothing.
i32 oldest_position() { return page_count() - 2; }
bool newly(u32 bits) { return (g_input_pressed.load() & bits) != 0; }
bool from_mouse() { return (g_input_devices.load() & INPUT_DEVICE_MOUSE) != 0; }
bool mouse_held() { return (g_input_held.load() & BUTTON_CONFIRM) != 0 && from_mouse(); }

void voice_stop() {
    if (g_backlog_voice_ops.stop) g_backlog_voice_ops.stop();
    else stop_voice();
}
bool voice_audible(u16 voice) {
    return g_backlog_voice_ops.audible ? g_backlog_voice_ops.audible(voice) : apply_voice_volume_by_id(voice);
}
void voice_play(u16 voice) {
    if (g_backlog_voice_ops.play) g_backlog_voice_ops.play(voice);
    else play_voice(voice);
}
void voice_replay(u16 voice) {
    if (g_backlog_voice_ops.replay) g_backlog_voice_ops.replay(voice);
    else script_voice_play(voice);
}
bool voice_done() { return g_backlog_voice_ops.done ? g_backlog_voice_ops.done() : is_voice_done(); }

// An entry that was drawn; the positions past the drawn ones have none.
const cBacklogEntry* entry(i32 i) { return i >= 0 && i < g_backlog.drawn ? &g_backlog.entries[i] : nullptr; }
u16 entry_voice(i32 i) {
    const cBacklogEntry* e = entry(i);
    return e ? e->voice : HISTORY_NO_VOICE;
}

// With 12 pages the unit is 290 / 10 = 29: position 0 puts the thumb at 370 and the oldest
// position, 10, at 80.
i32 thumb_y_at(i32 position) { return THUMB_BOTTOM - static_cast<i32>(static_cast<float>(position) * g_backlog.unit); }
i32 thumb_y() { return thumb_y_at(g_backlog.position); }

void part(i32 layer, i32 x, i32 y, i32 w, i32 h, i32 sx, i32 sy) {
    set_sprite(rec(layer), x, y, w, h, SLOT, sx, sy);
    set_sprite_colour(rec(layer), 100, 128, 128, 128);
}

// Does not check the range; callers keep position between 0 and the oldest one.
void scroll_to(i32 position) {
    g_backlog.position = position;
    backlog_draw_page(position);
}
void scroll_older() {
    if (g_backlog.position < oldest_position()) scroll_to(g_backlog.position + 1);
}
void scroll_newer() {
    if (g_backlog.position > 0) scroll_to(g_backlog.position - 1);
}

// Selects the drawn entry under the cursor, or -1 for none. Both vertical edges are excluded, so
// an entry of zero height is never hit.
void follow_mouse(i32 x, i32 y) {
    g_backlog.current = -1;
    if (x < 26 || x >= 583) return;
    for (i32 i = 0; i < g_backlog.drawn; ++i) {
        const cBacklogEntry& e = g_backlog.entries[i];
        if (y > e.y && y < e.y + e.height) {
            g_backlog.current = i;
            return;
        }
    }
}

void up_arrow(i32 x, i32 y) {
    // The arrow itself or the track above the thumb counts. It tests the held button, not a new
    // press, so holding scrolls one position per pass until the thumb reaches the cursor or the
    // oldest page.
    const bool on_bar = x >= 609 && x < 624 && ((y >= 65 && y < 80) || (y >= 81 && y < thumb_y()));
    if (mouse_held() && on_bar) {
        scroll_older();
        part(L_UP, 608, 64, 16, 16, 16, 390);
    } else {
        part(L_UP, 608, 64, 16, 16, 16, 374);
    }
}

void down_arrow(i32 x, i32 y) {
    const i32 thumb = thumb_y();
    const bool on_bar = x >= 609 && x < 624 && ((y >= 387 && y < 402) || (y > thumb + 16 && y < 386));
    if (mouse_held() && on_bar) {
        scroll_newer();
        part(L_DOWN, 608, 386, 16, 16, 32, 390);
    } else {
        part(L_DOWN, 608, 386, 16, 16, 32, 374);
    }
}

// Past the last entry, one page newer; false once the newest pages are passed.
bool next_entry() {
    if (g_backlog.current < LAST_ENTRY) {
        ++g_backlog.current;
        return true;
    }
    if (g_backlog.position == 0) return false;
    // The selection stays on the last row: after scrolling by one, that same row shows the page
    // one newer.
    scroll_to(g_backlog.position - 1);
    return g_backlog.position > 0;
}

void autoplay_advance() {
    if (!next_entry()) g_backlog.replay = 0;
}

}  // namespace

// Counts '@' line ends in two-byte text, where 0x40 can also be the second byte of a character.
// Only an '@' at a character start counts: even offsets at first, odd after a leading 3-byte tag,
// and the other parity after each counted '@'. In "#10", 0x81, 0x40, '@' the byte at offset 4 is
// skipped and the one at 5 counted.
i32 backlog_count_lines(const char* text) {
    i32 lines = 0;
    u32 parity = text[0] == '#' ? 1 : 0;
    for (u32 i = 0; text[i] != '\0'; ++i) {
        if (text[i] != '@' || (i & 1) != parity) continue;
        ++lines;
        parity ^= 1;
    }
    return lines;
}

void backlog_draw_page(i32 position) {
    msgwin_select(2);
    msgwin_new_page();
    msgwin_define(2, 25, 117, 610, 260);
    const i32 n = page_count();
    // k is one past the oldest page to show, and the loop counts down towards the newest, page 0.
    // With 5 pages, position 0 starts at page 1 and position 3 at page 4. With one or two pages
    // position is ignored; an empty history still asks for page 0.
    i32 k = n == 0 ? 1 : n > 2 ? position + 2 : n;
    g_backlog.drawn = 0;
    for (cBacklogEntry& e : g_backlog.entries) e = {0, 0, HISTORY_NO_VOICE};
    std::string text;
    while (g_backlog.drawn < BACKLOG_ENTRY_COUNT && k > 0) {
        --k;
        u16 voice = HISTORY_NO_VOICE;
        history_find_page(static_cast<u16>(k), text, voice);
        const i32 lines = backlog_count_lines(text.c_str());
        // The cursor is read before the text is put, so y is the entry's top. Lines are counted
        // without the tag added below, since the count allows for just one leading tag.
        g_backlog.entries[g_backlog.drawn++] = {script_var(SV_CURSOR_Y), static_cast<u16>(lines * LINE_HEIGHT), voice};
        const std::string shown = (voice != HISTORY_NO_VOICE ? "#D0" : "#10") + text;
        const u8* bytes = reinterpret_cast<const u8*>(shown.data());
        text_put(bytes, bytes + shown.size());
        text_flush();
        script_set_var(SV_CURSOR_Y, static_cast<u16>(script_var(SV_CURSOR_Y) + LINE_HEIGHT));
    }
}

void backlog_draw_frame() {
    set_sprite(rec(L_FRAME), 9, 53, 622, 374, SLOT, 0, 0);
    set_sprite_colour(rec(L_FRAME), 100, 128, 128, 128);
}

void backlog_highlight_entry(i32 i) {
    const cBacklogEntry* e = entry(i);
    if (e == nullptr) {
        reset_sprite(rec(L_HIGHLIGHT));
        return;
    }
    set_sprite_colour_rect(rec(L_HIGHLIGHT), 25, e->y, 572, e->height, 128, 128, 128, 64);
}

void backlog_draw_scroll_thumb(i32 position) {
    part(L_THUMB, 608, thumb_y_at(position), 16, 16, 0, 374);
}

void backlog_screen_open() {
    g_backlog = {};
    // Kept before backlog_draw_page selects window 2, so that closing can select the old window
    // again.
    g_window_before = g_current_window;
    // With fewer than three pages there is nothing to scroll: the thumb stays at the bottom.
    const i32 n = page_count();
    g_backlog.unit = n > 2 ? THUMB_TRAVEL / static_cast<float>(n - 2) : 0.0f;
    vbank_load(SLOT, BACKLOG_PARTS_PICTURE);
    backlog_draw_frame();
    backlog_draw_scroll_thumb(0);
    script_frame();
    backlog_draw_page(0);
    g_backlog.replay = g_backlog.playing = 0;
    g_backlog.position = 0;
    g_backlog.current = 0;
}

// Returns 0 to close the screen and 1 to stay. While a cursor position is reported, the mouse sets
// the selection and the up button is not looked at.
i32 backlog_handle_input() {
    i32 x = 0, y = 0;
    if (system_screen_cursor(&x, &y)) {
        follow_mouse(x, y);
    } else if (newly(BUTTON_UP)) {
        if (g_backlog.current == 0) scroll_older();
        else if (g_backlog.current == -1) g_backlog.current = LAST_ENTRY;
        else --g_backlog.current;
    }
    up_arrow(x, y);
    if (newly(BUTTON_DOWN)) {
        // From -1 this selects row 0. On the last row it scrolls newer, and at the newest page a
        // down from the mouse closes the screen while other devices do nothing.
        if (g_backlog.current < LAST_ENTRY) ++g_backlog.current;
        else if (g_backlog.position > 0) scroll_newer();
        else if (from_mouse()) return 0;
    }
    down_arrow(x, y);
    if (CLOSE_AREA.contains(x, y)) {
        part(L_CLOSE, 505, 400, 98, 28, 128, 406);
        if (newly(BUTTON_CONFIRM)) return 0;
    } else {
        reset_sprite(rec(L_CLOSE));
    }
    if (REPLAY_AREA.contains(x, y)) {
        part(L_REPLAY, 381, 400, 128, 28, 0, 406);
        if (from_mouse()) {
            // Over the replay button the mouse either starts the replay or does nothing but
            // cancel; a confirm from another device does not start it.
            if (!newly(BUTTON_CONFIRM)) return newly(BUTTON_CANCEL) ? 0 : 1;
            g_backlog.replay = 1;
        }
    } else {
        reset_sprite(rec(L_REPLAY));
    }
    if (newly(BUTTON_CONFIRM) && x >= 15 && x < 605 && y >= 64 && y < 403) {
        const u16 voice = entry_voice(g_backlog.current);
        if (voice != HISTORY_NO_VOICE) {
            voice_stop();
            if (voice_audible(voice)) voice_play(voice);
        }
    }
    return newly(BUTTON_CANCEL) ? 0 : 1;
}

// Runs once per pass while replay is set. The playing flag splits a voiced entry over several
// passes: the first starts the voice, later ones wait for voice_done and then advance. An entry
// without a voice advances at once, so a start from -1 moves straight to row 0.
void backlog_autoplay_step() {
    if (g_backlog.position == 0 && g_backlog.current >= LAST_ENTRY) {
        g_backlog.replay = 0;
        return;
    }
    if (page_count() > g_backlog.current) {
        const u16 voice = entry_voice(g_backlog.current);
        if (voice == HISTORY_NO_VOICE) {
            if (!g_backlog.playing) autoplay_advance();
        } else if (!g_backlog.playing) {
            g_backlog.playing = 1;
            if (voice_audible(voice)) voice_replay(voice);
        } else if (voice_done()) {
            g_backlog.playing = 0;
            autoplay_advance();
        }
    } else {
        g_backlog.replay = 0;
    }
    if (newly(BUTTON_CANCEL)) g_backlog.replay = 0;
}

void backlog_screen_close() {
    // A plain byte array has no terminating zero, so sizeof is the exact text length. It starts
    // with the tag of voiceless entries, so that of a voiced one does not stay in force.
    static const u8 CLEAR[] = {'#', '1', '0', 0x81, 0x40};
    msgwin_select(2);
    text_put(CLEAR, CLEAR + sizeof CLEAR);
    text_flush();
    msgwin_new_page();
    // Relies on the layer numbers running without a gap from L_FRAME to L_REPLAY.
    for (i32 layer = L_FRAME; layer <= L_REPLAY; ++layer) reset_sprite(rec(layer));
    if (system_screen_alive()) script_frame();
    voice_stop();
    // Released only after the layers that draw from this slot have been reset.
    release_slot(SLOT);
    if (g_window_before != g_current_window) msgwin_select(g_window_before);
}

void backlog_screen_run() {
    cSystemScreenScope scope;
    backlog_screen_open();
    while (system_screen_alive()) {
        system_screen_poll();
        if (g_backlog.replay)
            backlog_autoplay_step();
        else if (backlog_handle_input() == 0)
            break;
        backlog_highlight_entry(g_backlog.current);
        backlog_draw_frame();
        backlog_draw_scroll_thumb(g_backlog.position);
        script_frame();
        pf::Sleep(10);
    }
    backlog_screen_close();
}
