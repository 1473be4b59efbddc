/*
 * Turns spans of script text into glyphs and shows them at the message speed. A message picks its
 * colour, cParser expands the span into a ring queue, and text_put commits the result; text_update
 * then takes glyphs out as they fall due, has them placed and moves the cursor. The cursor and
 * layout of the current window live in script variables 31..38, with a copy per window in
 * g_message_windows. Commands that define or select a window drain the queue first, because
 * pending glyphs move those same variables.
 */
#include "script/text_engine.h"

#include "core/env_config.h"
#include "platform/os/clock.h"
#include "script/game_services.h"
#include "script/services.h"
#include "script/vm.h"

// The parser advances the write index, while the output side sees glyphs up to the committed
// index. Read equal to committed means empty, so one slot stays unused to tell a full queue from
// an empty one.
u16 g_glyph_write = 0;
u16 g_glyph_committed = 0;
u16 g_glyph_read = 0;
u16 g_text_color = 1;
u16 g_text_color2 = 0;
cNumberFormat g_number_format = {'0', 5};
u16 g_text_pad_length = 0;
cScriptWindow g_message_windows[MESSAGE_WINDOW_COUNT];
u16 g_current_window = 0;
cTextHooks g_text_hooks;

namespace {

// Variables of the current window and of the text engine.
enum : u32 {
    VAR_CHAR_COLOUR = 11,
    VAR_CURSOR_X = 31,
    VAR_CURSOR_Y = 32,
    VAR_ORIGIN_X = 33,
    VAR_ORIGIN_Y = 34,
    VAR_WIDTH = 35,
    VAR_HEIGHT = 36,
    VAR_CHAR_PITCH = 37,
    VAR_LINE_PITCH = 38,
    VAR_VERTICAL = 39,
    VAR_DEFINED = 40,
    VAR_44 = 44,
    VAR_NO_GLYPH_WAIT = 47,
    VAR_READ_BEFORE = 58,
    VAR_BUTTON_PICTURE = 77,
};

// Masking replaces a modulo, which requires GLYPH_QUEUE_SIZE to be a power of two.
constexpr u16 QUEUE_MASK = GLYPH_QUEUE_SIZE - 1;

// Delay that follows the glyph shown last, in units of 10 ms; 0 means the next glyph is due now.
u32 g_glyph_delay = 1;
u32 g_last_glyph_time = 0;
bool g_clock_started = false;
i32 g_stored_message_speed = 0;  // kept by WINDOWDEF; nothing reads it

u16 var(u32 n) { return script_var(n); }
void set_var(u32 n, u16 v) { script_set_var(n, v); }

// Without a hook the thread counts as alive, and the waits end on their own conditions alone.
bool thread_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }

// The skip variables are set from the UI thread as well (menu and keys): read them as shared.
bool skip_active() { return is_skip_active(); }

// The mask also makes "write index - 1" work at index 0, where it wraps to the last slot.
cGlyphEntry* entry(u16 i) { return g_glyph_queue ? &g_glyph_queue[i & QUEUE_MASK] : nullptr; }

// The parser's state over one span.
struct cParser {
    const u8* p;
    const u8* end;
    bool overflow = false;

    bool at_end() const { return p >= end; }

    // Takes n places whatever the input holds. A character that is not a hex digit is consumed and
    // counts as 0, and so does a place past the end: two places from "1G" or from a final "1" both
    // give 16.
    u32 hex_digits(int n) {
        u32 value = 0;
        for (int i = 0; i < n; ++i) {
            u32 d = 0;
            if (!at_end()) {
                u8 c = *p++;
                d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
            }
            value = value * 16 + d;
        }
        return value;
    }

    // Letters stand for 10 to 19, so one place can exceed 9 and carry into the next: "C5" gives 12
    // * 10 + 5 = 125. A bad character or the end of the span is reported and counts as 0.
    u32 counted_digits(int n) {
        u32 value = 0;
        for (int i = 0; i < n; ++i) {
            u32 d = 0;
            u8 c = at_end() ? 0 : *p++;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'j') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'J') d = c - 'A' + 10;
            else script_error("数が変");
            value = value * 10 + d;
        }
        return value;
    }

    // Having no digits is not an error and gives 0, so a bare 'C' or 'H' code reads variable 0.
    u32 decimal_run() {
        u32 value = 0;
        while (!at_end() && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
        return value;
    }

    // Queues one glyph; a full queue stops queuing for the rest of the span with one error, so
    // glyphs not yet shown are never overwritten.
    void queue(u16 code, bool line_break) {
        if (overflow || !g_glyph_queue) return;
        if (((g_glyph_write + 1) & QUEUE_MASK) == g_glyph_read) {
            overflow = true;
            script_error("文字が多すぎて表示できません。");
            return;
        }
        cGlyphEntry& e = g_glyph_queue[g_glyph_write & QUEUE_MASK];
        e.sprite = g_text_hooks.new_text_sprite ? g_text_hooks.new_text_sprite(code) : 0;
        e.code = code;
        e.colour = static_cast<u8>(g_text_color);
        e.colour2 = static_cast<u8>(g_text_color2);
        // Speed and colours are fixed when the glyph is queued; a later change of the settings
        // does not touch glyphs already waiting. The line-break flag shares this byte, hence the
        // mask on the speed.
        e.timing = static_cast<u8>(g_env_config.GetMesSpeed() & GLYPH_DELAY_MASK);
        if (line_break) e.timing |= GLYPH_LINE_BREAK;
        e.spare = 0;
        g_glyph_write = (g_glyph_write + 1) & QUEUE_MASK;
    }

    // Digits are collected from the lowest up and queued in reverse. With value 42 and width 5,
    // mode 'Z' gives 00042, '-' puts three spaces before the number and '+' puts them after; other
    // modes do not pad. A number wider than the field is shown whole.
    void insert_number(u16 value) {
        u16 digits[5];
        int n = 0;
        // The body runs at least once so that 0 yields one digit; a 16-bit value needs at most the
        // five places.
        do {
            digits[n++] = value % 10;
            value /= 10;
        } while (value);
        int width = g_number_format.width;
        u8 mode = g_number_format.mode;
        int pad = width > n && (mode == '+' || mode == '-' || mode == 'Z') ? width - n : 0;
        int total = n + pad, k = 0;
        bool brk = at_end();
        // When the number closes the span, the last glyph of the padded field carries the line
        // break, which may be a trailing space.
        auto put = [&](u16 code) { queue(code, brk && ++k == total); };
        if (mode == '-' || mode == 'Z')
            for (int i = 0; i < pad; ++i) put(mode == 'Z' ? GLYPH_DIGIT_ZERO : GLYPH_SPACE);
        for (int i = n - 1; i >= 0; --i) put(static_cast<u16>(GLYPH_DIGIT_ZERO + digits[i]));
        if (mode == '+')
            for (int i = 0; i < pad; ++i) put(GLYPH_SPACE);
    }

    void insert_name(u16 record) {
        if (!g_name_table || record >= NAME_TABLE_SIZE) return;
        const TextNameRecord& r = g_name_table[record];
        if (r.marker == 0xFFFF) return;
        bool brk = at_end();
        // Stays 16 for a name that fills the record; an ended name replaces it with the index of
        // its last character.
        u32 c = 16;
        for (u32 k = 0; k < 16; ++k) {
            u16 code = static_cast<u16>(r.chars[2 * k] << 8 | r.chars[2 * k + 1]);
            // The end mark is looked for after the current character, so the first character is
            // queued in any case.
            bool ends = r.chars[2 * k + 2] == 0xFF;
            // The last character is not counted, so an ended name's field is one wider.
            queue(code, ends && brk && k >= g_text_pad_length);
            if (ends) {
                c = k;
                break;
            }
        }
        // A three-character name ends with c = 2; with a pad length of 5 the loop adds three
        // spaces, for c = 3, 4 and 5, and the last one takes the line break.
        while (c < g_text_pad_length) {
            ++c;
            queue(GLYPH_SPACE, brk && c == g_text_pad_length);
        }
    }

    // Reads one of three forms after the '#' code: a second '#' with two 2-digit hex values, 'H'
    // with a three-place variable number, or two single hex digits. The colours are globals, so
    // they hold for later spans until something sets them again.
    void colour_code() {
        if (!at_end() && *p == '#') {
            ++p;
            g_text_color = static_cast<u16>(hex_digits(2));
            g_text_color2 = static_cast<u16>(hex_digits(2));
        } else if (!at_end() && *p == 'H') {
            ++p;
            // One variable carries both colours: 0x051B gives 27 from the low byte and 5 from the
            // high byte.
            u16 v = var(counted_digits(3));
            g_text_color = v & 0xFF;
            g_text_color2 = v >> 8;
        } else {
            g_text_color = static_cast<u16>(hex_digits(1));
            g_text_color2 = static_cast<u16>(hex_digits(1));
        }
    }

    // Returns false when the span asks that its last glyph keep no line break.
    bool run() {
        bool keep_break = true;
        while (!at_end()) {
            u8 b = *p++;
            if (b >= 0x80) {
                if (at_end()) {
                    script_error("文字列をスタックに積めません");  // a lead byte without its trail
                    break;
                }
                u16 code = static_cast<u16>(b << 8 | *p++);
                // The end is tested after the trail byte is taken, so a character that closes the
                // span gets the line break. If a control code follows it, that automatic break is
                // absent.
                queue(code, at_end());
                continue;
            }
            switch (b) {
            case ';': keep_break = false; break;
            // The digit is read just to step over it.
            case '!': counted_digits(1); break;
            case '#': colour_code(); break;
            case '%':
                // The format outlives the span. "%Z5H12" sets zero padding to five places and then
                // shows variable 12, and later numbers use the same format.
                g_number_format.mode = at_end() ? '0' : *p++;
                g_number_format.width = static_cast<u16>(counted_digits(1));
                break;
            case '*': case '+': case '-': case 'E': case 'e': break;
            // Forces a new line after the glyph queued just before, so it acts on an entry that is
            // already in the queue.
            case '@':
                if (cGlyphEntry* e = entry(g_glyph_write - 1)) e->timing |= GLYPH_LINE_BREAK;
                break;
            case 'C': insert_name(var(decimal_run())); break;
            case 'H': insert_number(var(decimal_run())); break;
            case '^': g_text_pad_length = static_cast<u16>(counted_digits(2)); break;
            default: script_error("文字列をスタックに積めません"); break;
            }
        }
        // A span cut short by a full queue still ends its line.
        if (overflow && keep_break)
            if (cGlyphEntry* e = entry(g_glyph_write - 1)) e->timing |= GLYPH_LINE_BREAK;
        return keep_break;
    }
};

// Horizontal text returns to the left origin and moves down by the cell plus the line pitch.
// Vertical text returns to the top and moves right by the cell plus the character pitch.
void new_line() {
    if (var(VAR_VERTICAL) == 0) {
        set_var(VAR_CURSOR_X, var(VAR_ORIGIN_X));
        set_var(VAR_CURSOR_Y, static_cast<u16>(var(VAR_CURSOR_Y) + GLYPH_CELL + var(VAR_LINE_PITCH)));
    } else {
        set_var(VAR_CURSOR_Y, var(VAR_ORIGIN_Y));
        set_var(VAR_CURSOR_X, static_cast<u16>(var(VAR_CURSOR_X) + GLYPH_CELL + var(VAR_CHAR_PITCH)));
    }
}

void advance_cursor() {
    if (var(VAR_VERTICAL) == 0)
        set_var(VAR_CURSOR_X, static_cast<u16>(var(VAR_CURSOR_X) + GLYPH_CELL + var(VAR_CHAR_PITCH)));
    else
        set_var(VAR_CURSOR_Y, static_cast<u16>(var(VAR_CURSOR_Y) + GLYPH_CELL));
}

// Runs after the cursor has moved past the shown glyph. An explicit break wins over everything;
// otherwise a comma or full stop coming next is kept on this line even beyond the edge, and the
// wrap is decided again once it has been shown.
void line_end(const cGlyphEntry& shown, u16 next_code) {
    if (shown.timing & GLYPH_LINE_BREAK) {
        new_line();
        return;
    }
    if (next_code == GLYPH_NO_WRAP_COMMA || next_code == GLYPH_NO_WRAP_STOP) return;
    if (var(VAR_VERTICAL) == 0) {
        // With origin 25, width 572, a 26-pixel cell and no pitch the limit is 571. After 21
        // glyphs the cursor is at 571 and stays; after 22 it is at 597 and wraps.
        if (i32(var(VAR_CURSOR_X)) > i32(var(VAR_ORIGIN_X)) + var(VAR_WIDTH) - GLYPH_CELL) new_line();
    } else {
        if (i32(var(VAR_CURSOR_Y)) > i32(var(VAR_ORIGIN_Y)) + var(VAR_HEIGHT) - GLYPH_CELL) new_line();
    }
}

void clear_window_text() {
    if (g_text_hooks.clear_window_text) g_text_hooks.clear_window_text();
}

bool window_ok(u16 n) {
    if (n < MESSAGE_WINDOW_COUNT) return true;
    script_error("ウィンドウの番号が範囲外です。");
    return false;
}

void load_window_vars(const cScriptWindow& w) {
    // The order must match the consecutive variables 31..38, and store_window_vars must use the
    // same order, or fields would be exchanged when windows are switched.
    const u16 fields[8] = {w.cursor_x, w.cursor_y, w.origin_x, w.origin_y, w.width, w.height, w.char_pitch, w.line_pitch};
    for (u32 i = 0; i < 8; ++i) set_var(VAR_CURSOR_X + i, fields[i]);
}

void store_window_vars(cScriptWindow& w) {
    u16* fields[8] = {&w.cursor_x, &w.cursor_y, &w.origin_x, &w.origin_y, &w.width, &w.height, &w.char_pitch, &w.line_pitch};
    for (u32 i = 0; i < 8; ++i) *fields[i] = var(VAR_CURSOR_X + i);
}

// msgwin_define without the drain and the defined-windows bit.
void write_window(u16 n, u16 x, u16 y, u16 w, u16 h) {
    // The window that was current is not stored first, unlike in msgwin_select. Variables and
    // record are written together so that both describe window n, and the pitches come from the
    // variables, so callers must set those beforehand.
    g_current_window = n;
    set_var(VAR_CURSOR_X, x);
    set_var(VAR_ORIGIN_X, x);
    set_var(VAR_CURSOR_Y, y);
    set_var(VAR_ORIGIN_Y, y);
    set_var(VAR_WIDTH, w);
    set_var(VAR_HEIGHT, h);
    cScriptWindow& r = g_message_windows[n];
    r.cursor_x = r.origin_x = x;
    r.cursor_y = r.origin_y = y;
    r.width = w;
    r.height = h;
    r.char_pitch = var(VAR_CHAR_PITCH);
    r.line_pitch = var(VAR_LINE_PITCH);
}

}  // namespace

void text_reset_for_default() {
    g_text_color = 1;
    g_text_color2 = 0;
    // An origin x of WINDOW_UNDEFINED marks the record as unused; msgwin_select tests for it.
    for (cScriptWindow& w : g_message_windows) w.origin_x = WINDOW_UNDEFINED;
}

void text_engine_reset() {
    g_glyph_write = g_glyph_committed = g_glyph_read = 0;
    g_number_format = {'0', 5};
    g_text_pad_length = 0;
    g_glyph_delay = 1;
    g_last_glyph_time = 0;
    g_clock_started = false;
    g_current_window = 0;
    // Blanking comes before text_reset_for_default so that the undefined marks it writes remain.
    for (cScriptWindow& w : g_message_windows) w = cScriptWindow{};
    text_reset_for_default();
}

// Queues the span without committing it. A ';' in the span takes the line break off the glyph
// queued last, so that the next text continues on the same line.
void text_parse(const u8* start, const u8* end) {
    if (!start || !end || end <= start) return;
    cParser parser{start, end};
    if (!parser.run())
        if (cGlyphEntry* e = entry(g_glyph_write - 1)) e->timing &= static_cast<u8>(~GLYPH_LINE_BREAK);
}

void text_put(const u8* start, const u8* end) {
    // Writing restarts at the committed index, which drops glyphs that were parsed but not
    // committed. Moving the committed index at the end releases the whole span at once.
    g_glyph_write = g_glyph_committed;
    text_parse(start, end);
    g_glyph_committed = g_glyph_write;
}

bool text_queue_empty() { return g_glyph_read == g_glyph_committed; }

// Shows the glyphs that are due. With wait 0, skip mode or variable 47 set, it empties the queue
// in one call; otherwise it stops as soon as a glyph with a delay of its own has been shown.
void text_update(u32 wait) {
    u32 now = pf::timeGetTime();
    if (!g_clock_started) {
        g_clock_started = true;
        g_last_glyph_time = now;
    }
    if (text_queue_empty() || !g_glyph_queue) return;
    // The comparison is strict: with delay 3 a glyph is not due at 30 ms but is at 31. The
    // unsigned difference stays right when the clock wraps.
    if (now - g_last_glyph_time > g_glyph_delay * 10) g_glyph_delay = 0;
    for (;;) {
        if (g_glyph_delay != 0 && var(VAR_NO_GLYPH_WAIT) == 0 && !skip_active() && wait != 0) return;
        g_last_glyph_time = now;
        const cGlyphEntry& shown = *entry(g_glyph_read);
        if (g_text_hooks.place_text_sprite) g_text_hooks.place_text_sprite(shown);
        // The delay belongs to the glyph just placed and holds back the one after it, so a run of
        // glyphs with delay 0 appears together.
        g_glyph_delay = shown.timing & GLYPH_DELAY_MASK;
        // The cursor moves first because line_end compares the new position with the window's
        // edge.
        advance_cursor();
        line_end(shown, entry(g_glyph_read + 1)->code);
        g_glyph_read = (g_glyph_read + 1) & QUEUE_MASK;
        if (text_queue_empty()) return;
    }
}

i32 text_output_step(u32 wait) {
    text_update(wait);
    return 1;
}

// Must apply the same conditions as text_update, or text_wait would sleep too long or wake for
// nothing. With delay 3 and 10 ms elapsed the answer is 21.
u32 text_ms_to_next_glyph(u32 now) {
    if (text_queue_empty() || !g_glyph_queue) return TEXT_NOT_DUE;
    if (!g_clock_started || g_glyph_delay == 0 || var(VAR_NO_GLYPH_WAIT) != 0 || skip_active()) return 0;
    // Due once more than delay x 10 ms have passed since the last glyph.
    const u32 elapsed = now - g_last_glyph_time;
    const u32 wait = g_glyph_delay * 10;
    return elapsed > wait ? 0 : wait + 1 - elapsed;
}

void text_wait() {
    // Sleeps until the next glyph is due: at least 1 ms, so the thread never spins, and at most
    // 15 ms, so that skip mode switched on meanwhile takes effect at once.
    while (!text_queue_empty() && thread_alive()) {
        text_update(1);
        // Tested again so that no sleep follows the last glyph.
        if (text_queue_empty()) break;
        const u32 due = text_ms_to_next_glyph(pf::timeGetTime());
        pf::Sleep(due == 0 || due == TEXT_NOT_DUE ? 1 : due < 15 ? due : 15);
    }
}

void text_flush() {
    while (!text_queue_empty() && thread_alive()) text_update(0);
}

void text_show_window(u16 w, bool show) {
    text_flush();
    if (g_text_hooks.show_window_text) g_text_hooks.show_window_text(w, show);
}

void script_message(const u8* start, const u8* end) {
    // The history gets the raw span, control codes included, before anything is queued.
    if (g_text_hooks.history_append) g_text_hooks.history_append(start, end);
    // The colour for read text takes precedence over the speaker's colour in variable 11. Both are
    // set before parsing, so colour codes inside the span can still override them.
    if (var(VAR_READ_BEFORE) != 0 && !g_env_config.GetKeepReadColor()) {
        g_text_color = 27;
        g_text_color2 = 0;
    } else if (u16 who = var(VAR_CHAR_COLOUR)) {
        g_text_color = g_env_config.GetCommonTextColor() ? 23 : static_cast<u16>(16 + who);
        g_text_color2 = 0;
    }
    text_put(start, end);
}

void script_wait_frames(u16 n) {
    if (n == 0 || n == 0xFFFF || g_env_config.GetAutoMode()) return;
    for (u16 i = 0; i < n && thread_alive(); ++i) text_output_step(1);
}

void msgwin_define(u16 n, u16 x, u16 y, u16 w, u16 h) {
    // Draining happens even when the number is then refused.
    text_wait();
    if (!window_ok(n)) return;
    set_var(VAR_DEFINED, static_cast<u16>(var(VAR_DEFINED) | (1u << n)));
    write_window(n, x, y, w, h);
}

void msgwin_define_select(u16 n, u16 x, u16 y, u16 w, u16 h) {
    msgwin_define(n, x, y, w, h);
    // msgwin_define returns nothing on refusal, so the range is tested again to keep a bad number
    // from clearing the text.
    if (n < MESSAGE_WINDOW_COUNT) clear_window_text();
}

void msgwin_reset_default() {
    // Selecting first stores the cursor of the window being left. The direct write that follows
    // does not set the bit in variable 40, whereas msgwin_windowdef sets it through msgwin_define.
    msgwin_select(0);
    clear_window_text();
    write_window(0, 25, 355, 572, 104);
}

void msgwin_windowdef() {
    g_stored_message_speed = g_env_config.GetMesSpeed();
    set_var(VAR_44, 0);
    msgwin_define(0, 25, 355, 572, 104);
}

void msgwin_select(u16 n) {
    text_wait();
    if (!window_ok(n)) return;
    // An undefined window is not stored, since the variables would overwrite its mark and make it
    // look defined.
    if (g_message_windows[g_current_window].origin_x != WINDOW_UNDEFINED)
        store_window_vars(g_message_windows[g_current_window]);
    g_current_window = n;
    load_window_vars(g_message_windows[n]);
}

void msgwin_new_page() {
    text_wait();
    clear_window_text();
    const cScriptWindow& w = g_message_windows[g_current_window];
    // The cursor returns to the origin in the window's record, not to the one in variables 33 and
    // 34.
    set_var(VAR_CURSOR_X, w.origin_x);
    set_var(VAR_CURSOR_Y, w.origin_y);
    if (g_text_hooks.history_page_end) g_text_hooks.history_page_end();
}

// Does not wait for queued glyphs, and leaves the window records and variables 31..38 as they are.
void msgwin_reset() {
    g_current_window = 0;
    clear_window_text();
    if (g_text_hooks.message_window_hide_commit) g_text_hooks.message_window_hide_commit();
}

namespace {

// The VM's text interface, acting through the engine above.
class cTextEngine : public cScriptText {
public:
    void ResetForDefault() override { text_reset_for_default(); }
    void Drain() override { text_wait(); }
    void Wait(u16 n) override { script_wait_frames(n); }
    void WaitText() override { text_wait(); }
    void FlushText() override { text_flush(); }
    // A window number out of range refuses the whole command, pitches included.
    void Window(u16 n, u16 x, u16 y, u16 w, u16 h, u16 p, u16 q) override {
        if (!window_ok(n)) return;
        // The pitches must be set before the definition, which copies them from the variables into
        // the window's record.
        set_var(VAR_CHAR_PITCH, p);
        set_var(VAR_LINE_PITCH, q);
        msgwin_define(n, x, y, w, h);
    }
    void WindowSel(u16 n, u16 x, u16 y, u16 w, u16 h, u16 p, u16 q) override {
        if (!window_ok(n)) return;
        set_var(VAR_CHAR_PITCH, p);
        set_var(VAR_LINE_PITCH, q);
        msgwin_define_select(n, x, y, w, h);
    }
    void Page() override { msgwin_new_page(); }
    void WinSel(u16 n) override { msgwin_select(n); }
    void WinReset() override {
        if (g_text_hooks.button_picture_show) g_text_hooks.button_picture_show(0);
        set_var(VAR_BUTTON_PICTURE, 0);
        msgwin_reset();
    }
    void Message(const u8* start, const u8* end) override { script_message(start, end); }
    void WindowDef() override { msgwin_windowdef(); }
    void WindowInit() override { msgwin_reset_default(); }
    void History(u16 n) override {
        if (g_text_hooks.history_show) g_text_hooks.history_show(n);
    }
    void TextShow(u16 w, u16 on) override { text_show_window(w, on != 0); }
    void LogClear() override {
        if (g_text_hooks.history_clear) g_text_hooks.history_clear();
    }
    void HistoryLineClear() override {
        if (g_text_hooks.history_line_clear) g_text_hooks.history_line_clear();
    }
};

cTextEngine g_text_engine;

}  // namespace

void text_engine_install() { g_script_text = &g_text_engine; }
