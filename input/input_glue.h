#pragma once
// The routines through which the game reads input: the per-frame poll, clicks, the mouse position,
// key codes, and a direct read of the keyboard. All run on the script thread.
#include "core/types.h"

// Key codes.
inline constexpr u16 KEY_NONE = 0;
inline constexpr u16 KEY_UP = 1;
inline constexpr u16 KEY_DOWN = 2;
inline constexpr u16 KEY_LEFT = 3;
inline constexpr u16 KEY_RIGHT = 4;
inline constexpr u16 KEY_CONFIRM = 5;
inline constexpr u16 KEY_CANCEL = 6;
inline constexpr u16 KEY_SKIP = 7;

// `take_click` has reported the current press.
extern u8 g_click_latch;

// Polls the input interface while the window is active and no menu is open, else clears the
// words; then the pad slot follows TRK_JOYFLAG.
void poll_input();
// The window procedure's button code once per press; the click that closes a menu gives 0.
i32 take_click();
i32 get_active_click();
// The pointer in client coordinates; true when the mouse moved since the previous call.
bool get_cursor_client_pos(i32* x, i32* y);
// The key code of the held word (mode 0), the pressed word (mode 1) or of `mode` itself.
void get_input_key_code(u16* out, u32 mode);
// The key code of the keyboard (and of the pad's first two buttons) read directly.
void poll_input_keys(u16* out);
// The key code of one mask; 0 unless it is exactly one of the seven buttons.
u16 key_code_of_mask(u32 mask);

// Latches and remembered positions back to their start (tests, a new game thread).
void input_glue_reset();
