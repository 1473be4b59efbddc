#pragma once
// The backlog screen: three pages of the message history at a time in message window 2, scrolled
// with keys, wheel, the scroll arrows and the track; a clicked page replays its voice, and a replay
// mode plays the shown pages' voices one after another. Opened by the message-window button bar;
// runs as a loop on the script thread until it is closed or the thread is asked to end.
#include "core/types.h"

inline constexpr u16 BACKLOG_PARTS_SLOT = 10;
inline constexpr u16 BACKLOG_PARTS_PICTURE = 42500;
inline constexpr i32 BACKLOG_ENTRY_COUNT = 3;

struct cBacklogEntry {
    u16 y;       // screen y of the entry's first line
    u16 height;  // lines x 26
    u16 voice;   // 0xFFFF none
};

struct cBacklogState {
    cBacklogEntry entries[BACKLOG_ENTRY_COUNT];
    i32 drawn;     // entries drawn by the last backlog_draw_page
    i32 current;   // -1 none, else 0..2
    i32 position;  // pages scrolled back from the newest set
    float unit;     // thumb travel per page; 0 with fewer than three pages
    u8 replay;
    u8 playing;
};
extern cBacklogState g_backlog;

// The voice calls of the screen; a null entry takes the sound glue's (`stop_voice`,
// `apply_voice_volume_by_id`, `play_voice`, `script_voice_play`, `is_voice_done`).
struct cBacklogVoiceOps {
    void (*stop)() = nullptr;
    bool (*audible)(i32 voice) = nullptr;
    void (*play)(u16 voice) = nullptr;    // a clicked entry
    void (*replay)(u16 voice) = nullptr;  // the replay mode
    bool (*done)() = nullptr;
};
extern cBacklogVoiceOps g_backlog_voice_ops;

void backlog_screen_run();
void backlog_screen_open();
void backlog_screen_close();
void backlog_draw_frame();
void backlog_highlight_entry(i32 entry);
void backlog_draw_scroll_thumb(i32 position);
void backlog_draw_page(i32 position);
// 0 closes the screen.
i32 backlog_handle_input();
void backlog_autoplay_step();
// The number of lines of a history page: its '@' run ends on character boundaries.
i32 backlog_count_lines(const char* text);
