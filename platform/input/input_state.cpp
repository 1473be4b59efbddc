/*
 * Turns SDL events into a keyboard, focus and controller state that other threads can read as
 * snapshots. feed_event sorts the events to the key, focus and pad handlers, which write under
 * g_lock; the readers copy out under the same lock. Controllers are opened by the first start_pads
 * and closed by the last stop_pads, and pad events are ignored outside that span. The test
 * functions write the same state without SDL devices. GetAsyncKeyState and SetCursorPos at the end
 * build the Windows calls on top.
 */
#include "platform/input/input_state.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/input/key_codes.h"

namespace pf::input {

namespace {

// One attached controller. An SDL pad holds either controller or joystick, a test pad neither. The
// handles are not closed by destruction, so close_sdl must run before an SDL pad is erased.
struct Pad {
    int id = 0;
    std::string name;
    std::string key;  // tells the device apart when it comes back: SDL's GUID, a test pad's name
    SDL_JoystickID sdl_id = -1;  // -1: a test pad
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // a joystick SDL knows no mapping for
    PadSnapshot state{};
};

// Guards the key tables, the pad list, the id counter and g_away. Pointers from find_sdl and
// find_id stay valid only while it is held, since adding or erasing a pad moves the others.
std::mutex g_lock;
BYTE g_keys[256] = {};
// Set when a key goes from up to down and cleared when read, so a tap that begins and ends between
// two polls is still seen.
bool g_pressed[256] = {};
std::vector<Pad> g_pads;
int g_next_pad_id = 1;
// Pads unplugged while the program runs, by key and id: one plugged back in takes its old id, so
// that a device opened on it reads again.
std::vector<std::pair<std::string, int>> g_away;
constexpr std::size_t AWAY_LIMIT = 16;
std::atomic<bool> g_foreground{true};
// Counts focus losses, not gains; a device remembers the value at Acquire to detect a loss later.
std::atomic<DWORD> g_generation{0};
int g_pad_users = 0;      // UI thread
bool g_sdl_pads = false;  // SDL's controller subsystem is ours to use
bool g_test_mode = false;

// Pads of the same model can share a key; then the one unplugged first gives its id first. The
// entry is removed so that no two attached pads get the same id.
int pad_id_for(const std::string& key) {
    auto it = std::find_if(g_away.begin(), g_away.end(), [&](const auto& a) { return a.first == key; });
    if (it == g_away.end()) return g_next_pad_id++;
    const int id = it->second;
    g_away.erase(it);
    return id;
}

void note_away(const Pad& p) {
    // Drops the oldest entry when the list is full; that pad gets a new id if it returns.
    if (g_away.size() >= AWAY_LIMIT) g_away.erase(g_away.begin());
    g_away.emplace_back(p.key, p.id);
}

Pad blank_pad(std::string name, std::string key) {
    Pad p;
    // The id must be looked up before key is moved from below.
    p.id = pad_id_for(key);
    p.name = std::move(name);
    p.key = std::move(key);
    p.state.pov = POV_CENTERED;
    return p;
}

// Test pads all carry -1, so a negative id must match nothing.
Pad* find_sdl(SDL_JoystickID sdl_id) {
    for (Pad& p : g_pads)
        if (p.sdl_id == sdl_id && sdl_id >= 0) return &p;
    return nullptr;
}

Pad* find_id(int id) {
    for (Pad& p : g_pads)
        if (p.id == id) return &p;
    return nullptr;
}

void close_sdl(Pad& p) {
    if (p.controller) SDL_GameControllerClose(p.controller);
    if (p.joystick) SDL_JoystickClose(p.joystick);
    // Cleared so that a second call does not close the same handle again.
    p.controller = nullptr;
    p.joystick = nullptr;
}

// Opens SDL device index `index` unless it is attached already (lock held).
void open_sdl(int index) {
    // A device index shifts as devices come and go, while the instance id stays with the device
    // and is what later events carry.
    const SDL_JoystickID sdl_id = SDL_JoystickGetDeviceInstanceID(index);
    // The scan at start and an added event can both name the same device; the second is dropped
    // here.
    if (sdl_id < 0 || find_sdl(sdl_id)) return;
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    Pad p = blank_pad("", guid);
    p.sdl_id = sdl_id;
    if (SDL_IsGameController(index)) {
        p.controller = SDL_GameControllerOpen(index);
        if (!p.controller) return;
        const char* name = SDL_GameControllerName(p.controller);
        p.name = name ? name : "Game controller";
    } else {
        p.joystick = SDL_JoystickOpen(index);
        if (!p.joystick) return;
        const char* name = SDL_JoystickName(p.joystick);
        p.name = name ? name : "Joystick";
    }
    g_pads.push_back(std::move(p));
}

void remove_sdl(SDL_JoystickID sdl_id) {
    auto it = std::find_if(g_pads.begin(), g_pads.end(), [&](const Pad& p) { return p.sdl_id == sdl_id && sdl_id >= 0; });
    // SDL reports the removal of a controller both as a controller and as a joystick event, so the
    // second one finds nothing.
    if (it == g_pads.end()) return;
    close_sdl(*it);
    note_away(*it);
    g_pads.erase(it);
}

// The DirectInput button order of an XInput-style controller.
int controller_button(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return 0;
    case SDL_CONTROLLER_BUTTON_B: return 1;
    case SDL_CONTROLLER_BUTTON_X: return 2;
    case SDL_CONTROLLER_BUTTON_Y: return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
    case SDL_CONTROLLER_BUTTON_BACK: return 6;
    case SDL_CONTROLLER_BUTTON_START: return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 9;
    case SDL_CONTROLLER_BUTTON_GUIDE: return 10;
    // The D-pad buttons land here as well; they become the hat direction in controller_dpad.
    default: return -1;
    }
}

// The indices follow the DIJOYSTATE2 order lX, lY, lZ, lRx, lRy, lRz, which puts the triggers at 2
// and 5.
int controller_axis(Uint8 a) {
    switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return 0;
    case SDL_CONTROLLER_AXIS_LEFTY: return 1;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return 2;
    case SDL_CONTROLLER_AXIS_RIGHTX: return 3;
    case SDL_CONTROLLER_AXIS_RIGHTY: return 4;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return 5;
    default: return -1;
    }
}

// Gives the angle in hundredths of a degree, clockwise from up. Opposite directions cancel out. Up
// and right give dx = 1 and dy = -1, so row 0, column 2: 4500. Up, down and left give dx = -1 and
// dy = 0, so row 1, column 0: 27000.
DWORD pov_from_directions(bool up, bool right, bool down, bool left) {
    const int dx = (right ? 1 : 0) - (left ? 1 : 0);
    const int dy = (down ? 1 : 0) - (up ? 1 : 0);
    if (dx == 0 && dy == 0) return POV_CENTERED;
    static constexpr DWORD kAngles[3][3] = {{31500, 0, 4500}, {27000, POV_CENTERED, 9000}, {22500, 18000, 13500}};
    return kAngles[dy + 1][dx + 1];
}

DWORD pov_from_hat(Uint8 hat) {
    return pov_from_directions(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
}

// Asks SDL for all four directions, because a button event names just one and a diagonal needs
// two.
void controller_dpad(Pad& p) {
    if (!p.controller) return;
    auto held = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(p.controller, b) != 0; };
    p.state.pov = pov_from_directions(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                                      held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
}

void on_key(const SDL_KeyboardEvent& k) {
    const BYTE dik = dik_from_scancode(k.keysym.scancode);
    // Zero means the key has no DirectInput code.
    if (dik == 0) return;
    std::lock_guard lock(g_lock);
    const bool down = k.type == SDL_KEYDOWN;
    // Must come before g_keys is updated: SDL repeats the down event while a key is held, and the
    // old state tells a repeat from a new press.
    if (down && !g_keys[dik]) g_pressed[dik] = true;
    g_keys[dik] = down ? 0x80 : 0;
}

void on_focus(bool gained) {
    if (gained) {
        g_foreground = true;
        return;
    }
    std::lock_guard lock(g_lock);
    g_foreground = false;
    g_generation.fetch_add(1);
    // The release of a key held now goes to another window, so it would otherwise stay down here.
    // Pads keep their state.
    std::memset(g_keys, 0, sizeof g_keys);
}

void on_pad_event(const SDL_Event& e) {
    std::lock_guard lock(g_lock);
    switch (e.type) {
    // For an added device, which is a device index; for a removed one it is the instance id.
    case SDL_CONTROLLERDEVICEADDED: open_sdl(e.cdevice.which); return;
    case SDL_JOYDEVICEADDED:
        // SDL announces a controller as a joystick too; that case is left to the controller event.
        if (!SDL_IsGameController(e.jdevice.which)) open_sdl(e.jdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMOVED: remove_sdl(e.cdevice.which); return;
    case SDL_JOYDEVICEREMOVED: remove_sdl(e.jdevice.which); return;
    case SDL_CONTROLLERAXISMOTION:
        // SDL also sends raw joystick events for an opened controller. Testing controller here and
        // joystick below keeps each pad to one kind of event, or raw numbering would overwrite the
        // mapped values.
        if (Pad* p = find_sdl(e.caxis.which); p && p->controller)
            if (int a = controller_axis(e.caxis.axis); a >= 0) p->state.axis[a] = e.caxis.value;
        return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Pad* p = find_sdl(e.cbutton.which); p && p->controller) {
            if (int b = controller_button(e.cbutton.button); b >= 0) p->state.button[b] = e.cbutton.state == SDL_PRESSED;
            controller_dpad(*p);
        }
        return;
    case SDL_JOYAXISMOTION:
        if (Pad* p = find_sdl(e.jaxis.which); p && p->joystick && e.jaxis.axis < PAD_AXES)
            p->state.axis[e.jaxis.axis] = e.jaxis.value;
        return;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (Pad* p = find_sdl(e.jbutton.which); p && p->joystick && e.jbutton.button < PAD_BUTTONS)
            p->state.button[e.jbutton.button] = e.jbutton.state == SDL_PRESSED;
        return;
    case SDL_JOYHATMOTION:
        // PadSnapshot has room for one direction, so hats after the first are ignored.
        if (Pad* p = find_sdl(e.jhat.which); p && p->joystick && e.jhat.hat == 0) p->state.pov = pov_from_hat(e.jhat.value);
        return;
    default: return;
    }
}

}  // namespace

void feed_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: on_key(e.key); return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) on_focus(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) on_focus(false);
        return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
        if (g_sdl_pads) on_pad_event(e);
        return;
    default: return;
    }
}

void key_state(BYTE out[256]) {
    std::lock_guard lock(g_lock);
    std::memcpy(out, g_keys, 256);
}

bool key_down(BYTE dik) {
    std::lock_guard lock(g_lock);
    return g_keys[dik] != 0;
}

// Reads and clears under one lock, so a press is handed to just one caller.
bool take_key_pressed(BYTE dik) {
    std::lock_guard lock(g_lock);
    const bool was = g_pressed[dik];
    g_pressed[dik] = false;
    return was;
}

bool foreground() { return g_foreground.load(); }
DWORD focus_generation() { return g_generation.load(); }

// Returns copies, so the caller can walk the list without the lock while pads come and go.
std::vector<PadInfo> pads() {
    std::lock_guard lock(g_lock);
    std::vector<PadInfo> out;
    for (const Pad& p : g_pads) out.push_back({p.id, p.name});
    return out;
}

// Also serves as the test for whether a pad is attached; on false, *out is left unchanged.
bool pad_state(int id, PadSnapshot* out) {
    std::lock_guard lock(g_lock);
    const Pad* p = find_id(id);
    if (!p) return false;
    *out = p->state;
    return true;
}

namespace {

bool open_sdl_pads() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    std::lock_guard lock(g_lock);
    g_sdl_pads = true;
    // Picks up devices that were plugged in before the subsystem started.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) open_sdl(i);
    return true;
}

}  // namespace

void start_pads() {
    // The count rises even when nothing is opened, so each start needs its stop. Later starts do
    // not try again until the count has returned to zero.
    if (g_pad_users++ != 0 || g_test_mode) return;
    // Only next to a real window system: the headless layers have no devices to offer.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    open_sdl_pads();
}

void stop_pads() {
    // The tests run in this order: an unmatched stop must not take the count below zero, and the
    // count must drop even when no SDL pads were opened.
    if (g_pad_users == 0 || --g_pad_users != 0 || !g_sdl_pads) return;
    std::lock_guard lock(g_lock);
    for (auto it = g_pads.begin(); it != g_pads.end();) {
        // Test pads have no SDL handle and stay in the list. The others must be closed before the
        // subsystem quits below.
        if (it->sdl_id < 0) {
            ++it;
            continue;
        }
        close_sdl(*it);
        it = g_pads.erase(it);
    }
    g_sdl_pads = false;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

namespace test {

// Opens real devices regardless of test mode and the video check. The user is counted even when
// this returns false, so stop_sdl_pads is still due.
bool start_sdl_pads() {
    ++g_pad_users;
    return open_sdl_pads();
}

void stop_sdl_pads() { stop_pads(); }

void reset() {
    std::lock_guard lock(g_lock);
    // Stays set for the rest of the run, so start_pads no longer opens real devices. The id
    // counter and the focus generation are not reset either.
    g_test_mode = true;
    std::memset(g_keys, 0, sizeof g_keys);
    std::memset(g_pressed, 0, sizeof g_pressed);
    std::erase_if(g_pads, [](const Pad& p) { return p.sdl_id < 0; });
    g_away.clear();
    g_foreground = true;
}

void set_key(BYTE dik, bool down) {
    std::lock_guard lock(g_lock);
    if (down && !g_keys[dik]) g_pressed[dik] = true;
    g_keys[dik] = down ? 0x80 : 0;
}

void set_foreground(bool on) { on_focus(on); }

int add_pad(const char* name) {
    std::lock_guard lock(g_lock);
    // The name doubles as the key, so adding a pad with the name of a removed one gives it the old
    // id, as replugging does.
    g_pads.push_back(blank_pad(name ? name : "", name ? name : ""));
    return g_pads.back().id;
}

void remove_pad(int id) {
    std::lock_guard lock(g_lock);
    if (Pad* p = find_id(id)) note_away(*p);
    std::erase_if(g_pads, [&](const Pad& p) { return p.id == id; });
}

void set_pad_axis(int id, int axis, int value) {
    std::lock_guard lock(g_lock);
    // The clamp keeps the value in the 16-bit range that the scaling of pad axes relies on.
    if (Pad* p = find_id(id); p && axis >= 0 && axis < PAD_AXES) p->state.axis[axis] = std::clamp(value, -32768, 32767);
}

void set_pad_button(int id, int button, bool down) {
    std::lock_guard lock(g_lock);
    if (Pad* p = find_id(id); p && button >= 0 && button < PAD_BUTTONS) p->state.button[button] = down;
}

void set_pad_pov(int id, DWORD pov) {
    std::lock_guard lock(g_lock);
    if (Pad* p = find_id(id)) p->state.pov = pov;
}

}  // namespace test

}  // namespace pf::input

namespace pf {

namespace {
std::atomic<SetCursorPosHook> g_cursor_hook{nullptr};
}

// Bit 15 tells that the key is down now, bit 0 that it was pressed since the last call. A key
// tapped and released in between gives 1. A virtual key can stand for two codes, and either one
// counts.
SHORT GetAsyncKeyState(int virtual_key) {
    BYTE codes[2] = {};
    const int n = dik_from_virtual_key(virtual_key, codes);
    bool down = false, pressed = false;
    for (int i = 0; i < n; ++i) {
        down = input::key_down(codes[i]) || down;
        // The call stands left of the || so that it runs for each code; the other way round, a
        // press on the first would leave the second one's flag set for a later call.
        pressed = input::take_key_pressed(codes[i]) || pressed;
    }
    return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

BOOL SetCursorPos(int x, int y) {
    // The hook is loaded once, so the pointer tested is the one called even if it is changed
    // meanwhile. It replaces the SDL move entirely.
    if (SetCursorPosHook hook = g_cursor_hook.load()) {
        hook(x, y);
        return TRUE;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return FALSE;
    // SDL returns 0 on success and a negative value where the platform can't move the pointer.
    return SDL_WarpMouseGlobal(x, y) == 0 ? TRUE : FALSE;
}

// Passing null takes the hook out and returns SetCursorPos to SDL.
void set_cursor_pos_hook(SetCursorPosHook hook) { g_cursor_hook.store(hook); }

}  // namespace pf
