#pragma once
// The state behind the DirectInput devices: which keys are down (by DirectInput key code), the
// attached game pads with their axes, buttons and hat, and whether the program has the focus.
// The window layer feeds it every SDL event on the UI thread; readers on any thread take copies
// under one lock. Tests set the state through the test seam instead of SDL.
#include <SDL_events.h>

#include <string>
#include <vector>

#include "platform/types.h"

namespace pf::input {

inline constexpr int PAD_AXES = 6;      // lX, lY, lZ, lRx, lRy, lRz
inline constexpr int PAD_BUTTONS = 32;
inline constexpr DWORD POV_CENTERED = 0xFFFFFFFFu;

struct PadInfo {
    int id;  // stable while the pad stays attached
    std::string name;
};

struct PadSnapshot {
    int axis[PAD_AXES];  // -32768..32767, 0 centred
    bool button[PAD_BUTTONS];
    DWORD pov;  // hundredths of a degree clockwise from north, POV_CENTERED when released
};

// Takes one SDL event: keys, focus changes, controller and joystick events (UI thread).
void feed_event(const SDL_Event& event);

void key_state(BYTE out[256]);
bool key_down(BYTE dik);
// True once for each key that went down since the last call for that key.
bool take_key_pressed(BYTE dik);

// The program has the focus; the generation counts focus losses, so a device acquired before a
// loss can tell that it lost its input.
bool foreground();
DWORD focus_generation();

std::vector<PadInfo> pads();
// False when no pad with this id is attached.
bool pad_state(int id, PadSnapshot* out);

// Opens SDL's game controllers and joysticks when a real window system runs (UI thread); the
// count of users keeps them open until the last stop.
void start_pads();
void stop_pads();

namespace test {
// SDL's game controllers without a window system (SDL's virtual joysticks in tests).
bool start_sdl_pads();
void stop_sdl_pads();
// Everything released, in the foreground, no pads; SDL's pads stay unused until the process ends.
void reset();
void set_key(BYTE dik, bool down);
void set_foreground(bool on);
// A pad named as one removed before comes back with that pad's id, as a device plugged in again.
int add_pad(const char* name);
void remove_pad(int id);
void set_pad_axis(int id, int axis, int value);
void set_pad_button(int id, int button, bool down);
void set_pad_pov(int id, DWORD pov);
}  // namespace test

}  // namespace pf::input

namespace pf {
// 0x8000 while the key is down, bit 0 when it went down since the previous call for that key.
SHORT GetAsyncKeyState(int virtual_key);
// Moves the pointer, in desktop coordinates. A test hook, when set, receives the move instead.
BOOL SetCursorPos(int x, int y);
using SetCursorPosHook = void (*)(int x, int y);
void set_cursor_pos_hook(SetCursorPosHook hook);
}  // namespace pf
