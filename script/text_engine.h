#pragma once
// The message text engine: text codes parsed into the glyph queue, the timed step that shows the
// queued glyphs at the text cursor of the current message window, and the four message windows.
// Everything runs on the script thread. The current window's first eight fields live in game
// variables 31..38 (cursor x, y, origin x, y, width, height, extra character and line pitch);
// variable 39 chooses vertical text, 40 holds the defined windows, 47 shows glyphs without delay.
#include "core/types.h"
#include "script/script_memory.h"

struct cScriptWindow {
    u16 cursor_x;
    u16 cursor_y;
    u16 origin_x;  // 0xFFFF: undefined
    u16 origin_y;
    u16 width;
    u16 height;
    u16 char_pitch;  // added to the 26-pixel cell
    u16 line_pitch;
    u16 spare;
};

struct cNumberFormat {
    u8 mode;  // '+' pad after, '-' pad before, 'Z' zeros before, anything else none
    u16 width;
};

inline constexpr u32 MESSAGE_WINDOW_COUNT = 4;
inline constexpr u16 WINDOW_UNDEFINED = 0xFFFF;
inline constexpr i32 GLYPH_CELL = 26;

// The engine's own full-width glyphs, in GBK like the message text.
inline constexpr u16 GLYPH_DIGIT_ZERO = 0xA3B0;
inline constexpr u16 GLYPH_SPACE = 0xA1A1;
inline constexpr u16 GLYPH_NO_WRAP_COMMA = 0xA1A2;
inline constexpr u16 GLYPH_NO_WRAP_STOP = 0xA1A3;

inline constexpr u8 GLYPH_LINE_BREAK = 0x80;
inline constexpr u8 GLYPH_DELAY_MASK = 0x7F;

extern u16 g_glyph_write;
extern u16 g_glyph_committed;
extern u16 g_glyph_read;
extern u16 g_text_color;
extern u16 g_text_color2;
extern cNumberFormat g_number_format;
extern u16 g_text_pad_length;
extern cScriptWindow g_message_windows[MESSAGE_WINDOW_COUNT];
extern u16 g_current_window;

// What the engine asks of the text sprites, the message window, the history and the thread
// table. Each is installed by its subsystem; a null entry does nothing (new_text_sprite gives 0,
// thread_alive true).
struct cTextHooks {
    u8 (*new_text_sprite)(u16 code) = nullptr;
    void (*place_text_sprite)(const cGlyphEntry& entry) = nullptr;
    void (*clear_window_text)() = nullptr;
    void (*show_window_text)(u16 window, bool show) = nullptr;
    void (*message_window_hide_commit)() = nullptr;
    void (*button_picture_show)(u16 n) = nullptr;
    bool (*thread_alive)() = nullptr;
    void (*history_append)(const u8* start, const u8* end) = nullptr;
    void (*history_page_end)() = nullptr;
    void (*history_show)(u16 n) = nullptr;
    void (*history_clear)() = nullptr;
    void (*history_line_clear)() = nullptr;
};
extern cTextHooks g_text_hooks;

// Back to the state at start: queue empty, default colours and formats, windows undefined.
void text_engine_reset();
// script_load_default's part: colours 1 and 0, every window undefined.
void text_reset_for_default();

void text_put(const u8* start, const u8* end);
void text_parse(const u8* start, const u8* end);
void text_update(u32 wait);
// One step of the engine for the waiting loops of the commands; always 1.
i32 text_output_step(u32 wait);
void text_wait();
void text_flush();
bool text_queue_empty();
// Milliseconds from `now` until text_update shows its next glyph: 0 when one is due, TEXT_NOT_DUE
// when the queue is empty.
inline constexpr u32 TEXT_NOT_DUE = 0xFFFFFFFFu;
u32 text_ms_to_next_glyph(u32 now);
// Shows every queued glyph at once, then shows or hides window w's text.
void text_show_window(u16 w, bool show);

void script_message(const u8* start, const u8* end);
void script_wait_frames(u16 n);
void msgwin_define(u16 n, u16 x, u16 y, u16 w, u16 h);
void msgwin_define_select(u16 n, u16 x, u16 y, u16 w, u16 h);
void msgwin_reset_default();
void msgwin_windowdef();
void msgwin_select(u16 n);
void msgwin_new_page();
void msgwin_reset();

// Installs the engine as the VM's text interface (g_script_text).
void text_engine_install();
