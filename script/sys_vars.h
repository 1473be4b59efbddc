#pragma once
// The fixed game-variable indices: the contract between the script engine and every subsystem that
// reads or writes game state at a known place. Values in brackets are the defaults that
// script_load_default sets; every other variable starts at 0. From index 100 up the variables
// belong to the scripts.
#include "core/types.h"

enum SysVar : u16 {
    SV_SKIP_STAGE = 1,          // 1 skip unread text too, 2 read text only, 0 off
    SV_AUTO_MODE = 2,
    SV_VOICE_OFF = 4,           // VOICE does not play while non-zero
    SV_WINDOW_ALPHA = 7,        // message-window alpha from the settings, halved
    SV_WINDOW_RED = 8,          // message-window colour from the settings [1, 1, 1]
    SV_WINDOW_GREEN = 9,
    SV_WINDOW_BLUE = 10,
    SV_TEXT_COLOUR = 11,        // 0 keeps the colour; n selects 16 + n (23 with the common colour)
    SV_HISTORY_PAGES = 13,
    SV_HISTORY_OFF = 14,
    SV_EFFECTS = 15,
    SV_BALLOON = 16,
    SV_HISTORY_VOICE = 17,      // voice of the history page shown last
    SV_DEFAULT_18 = 18,         // [1]; read by scripts only
    SV_CLICK_WAIT_CONTROL = 20,
    SV_BGM_LOOP = 21,           // loop flag of the next BGM [1]
    SV_RESET_FILE = 22,         // file the scene reset enters at label 0 [1]
    SV_LOAD_FILE = 23,          // file a loaded game enters [0xFFFF]
    SV_DEFAULT_25 = 25,         // 25..27 [255]; read by scripts only
    SV_KEEP_CHOICE_COLOUR = 28,
    SV_CURSOR_X = 31,           // 31..38: the current message window
    SV_CURSOR_Y = 32,
    SV_ORIGIN_X = 33,
    SV_ORIGIN_Y = 34,
    SV_WINDOW_WIDTH = 35,
    SV_WINDOW_HEIGHT = 36,
    SV_CHAR_PITCH = 37,         // added to the 26-pixel cell
    SV_LINE_PITCH = 38,         // [2]
    SV_VERTICAL_TEXT = 39,
    SV_DEFINED_WINDOWS = 40,    // bit n: window n defined
    SV_VOICE_MUTED = 42,
    SV_BGM_PLAYING = 43,        // read by the UI thread
    SV_VAR_44 = 44,             // cleared by WINDOWDEF and the click-wait
    SV_SKIP_ON = 46,
    SV_NO_GLYPH_WAIT = 47,
    SV_MESSAGE = 48,            // number of the current message
    SV_CURRENT_FILE = 49,
    SV_VOICE_PLAYING = 52,      // [0xFFFF] none
    SV_VOICE_54 = 54,           // cleared by every VOICE
    SV_BGM_NUMBER = 55,         // 0xFFFF none
    SV_SE_NUMBER = 56,          // [0xFFFF] none
    SV_SE_LOOP_NUMBER = 57,     // [0xFFFF] none
    SV_READ_BEFORE = 58,        // the current message was read before
    SV_SAVE_DEPTH = 59,         // 59..61: call depth, file and pc at the last MSGID
    SV_SAVE_FILE = 60,
    SV_SAVE_PC = 61,
    SV_FACE_PLATE = 62,         // 62..67
    SV_SAVED_EFFECT = 68,       // 68..71: effect + 20 and its three parameters, or the overlay mode
    SV_BACKGROUND = 72,
    SV_CHAR0_PICTURE = 73,
    SV_CHAR1_PICTURE = 74,
    SV_CHAR0_POSITION = 75,
    SV_CHAR1_POSITION = 76,
    SV_BUTTON_PICTURE = 77,
    SV_SETV78 = 78,             // read by the UI thread (comment dialog)
    SV_BUTTON_PICTURE_COPY = 79,
    SV_CALENDAR = 81,
    SV_SKIP_SHOWN = 96,
};

// The variables the UI thread reads or writes while the script thread runs (43, 78 and the
// settings copies) go through these on both threads: each access is one whole 16-bit value.
// Out-of-range numbers read 0 and drop the write, without a report.
u16 script_var_shared(u32 n);
void script_set_var_shared(u32 n, u16 value);
