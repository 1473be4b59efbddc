/*
 * Presents the shared keyboard and pad state as DirectInput 8 objects. DirectInput8Create hands
 * out a DirectInput, which starts the pads, enumerates them and creates devices by GUID. The
 * Device base keeps the common rules: a data format must be set before Acquire, and a read
 * succeeds while the device is acquired and neither its focus nor its pad is lost. Keyboard, Mouse
 * and Pad then fill the caller's buffer. A device calls into the input state while holding its own
 * m_lock, so the input state must not call back into devices.
 */
#include "platform/input/dinput.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/input/input_state.h"

namespace pf {

// Our own identifiers: only their identity matters.
const GUID IID_IDirectInput8A = {0x7544a94d, 0x5c2a, 0x4c1e, {0x9a, 0x2e, 0x18, 0x0e, 0x80, 0x7a, 0x01, 0x08}};
const GUID GUID_SysKeyboard = {0x7544a94d, 0x5c2a, 0x4c1e, {0x9a, 0x2e, 0x18, 0x0e, 0x80, 0x7a, 0x02, 0x01}};
const GUID GUID_SysMouse = {0x7544a94d, 0x5c2a, 0x4c1e, {0x9a, 0x2e, 0x18, 0x0e, 0x80, 0x7a, 0x02, 0x02}};
const GUID DIPROP_BUFFERSIZE = {1, 0, 0, {}};
const GUID DIPROP_RANGE = {4, 0, 0, {}};

// Devices compare formats by address, so a copy with equal fields is refused. The object tables
// stay empty because each GetDeviceState writes a fixed layout.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 0, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 0, 0, 16, 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIJOYSTATE2), 0, nullptr};

namespace {

// A pad instance GUID carries the pad's id, so CreateDevice finds the pad again.
GUID pad_guid(int id) {
    GUID g = {0x7544a94d, 0x5c2a, 0x4c1e, {0x9a, 0x2e, 0x18, 0x0e, 0x80, 0x7a, 0x03, 0x00}};
    // The id is split over three fields: 0x00010203 gives Data2 = 1, Data4[6] = 2 and Data4[7] =
    // 3.
    g.Data4[6] = static_cast<BYTE>(id >> 8);
    g.Data4[7] = static_cast<BYTE>(id);
    g.Data2 = static_cast<WORD>(id >> 16);
    return g;
}

// Copies the id-carrying fields of g into a blank pad GUID, so that the comparison tests the
// remaining fields alone. On false, *id is left untouched.
bool pad_id_of(const GUID& g, int* id) {
    GUID base = pad_guid(0);
    base.Data2 = g.Data2;
    base.Data4[6] = g.Data4[6];
    base.Data4[7] = g.Data4[7];
    if (!(base == g)) return false;
    *id = (int(g.Data2) << 16) | (int(g.Data4[6]) << 8) | g.Data4[7];
    return true;
}

// Acquisition, cooperative level and the focus rule shared by every device.
class Device : public IDirectInputDevice8A {
public:
    explicit Device(const DIDATAFORMAT* format) : m_format(format) {}

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        std::lock_guard lock(m_lock);
        if (m_acquired) return DIERR_INVALIDPARAM;
        if (format != m_format) return DIERR_INVALIDPARAM;
        m_format_set = true;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const bool excl = flags & DISCL_EXCLUSIVE, nonexcl = flags & DISCL_NONEXCLUSIVE;
        const bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
        // Exactly one flag of each pair must be given: both or neither makes the two bools equal.
        // Foreground use also needs a window, which is tested for null but not stored.
        if (excl == nonexcl || fore == back || (fore && !window)) return DIERR_INVALIDPARAM;
        std::lock_guard lock(m_lock);
        m_foreground_only = fore;
        return DI_OK;
    }
    HRESULT Acquire() override {
        std::lock_guard lock(m_lock);
        if (!m_format_set) return DIERR_INVALIDPARAM;
        if (m_foreground_only && !input::foreground()) return DIERR_OTHERAPPHASPRIO;
        if (!attached()) return DIERR_INPUTLOST;
        // Must be worked out before m_generation is overwritten, since lost() compares against it.
        // A device whose loss has not been reported yet counts as newly acquired and gets DI_OK,
        // not DI_NOEFFECT.
        const bool was = m_acquired && !lost();
        m_acquired = true;
        m_generation = input::focus_generation();
        return was ? DI_NOEFFECT : DI_OK;
    }
    HRESULT Unacquire() override {
        std::lock_guard lock(m_lock);
        if (!m_acquired) return DI_NOEFFECT;
        m_acquired = false;
        return DI_OK;
    }
    // No events are buffered, so the count comes back as zero and the result just tells whether
    // the device is still acquired.
    HRESULT GetDeviceData(DWORD, DIDEVICEOBJECTDATA*, DWORD* count, DWORD) override {
        if (!count) return DIERR_INVALIDPARAM;
        *count = 0;
        std::lock_guard lock(m_lock);
        return check_acquired();
    }
    HRESULT Poll() override {
        std::lock_guard lock(m_lock);
        return check_acquired();
    }
    HRESULT SetProperty(const GUID& property, const DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        if (property == DIPROP_BUFFERSIZE) {
            // Only the form of the request is checked; dwData is not read, as GetDeviceData keeps
            // no buffer to size.
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            return DI_OK;
        }
        // Called without m_lock, so an override that touches shared fields has to take the lock
        // itself.
        return SetOtherProperty(property, header);
    }
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, void*, DWORD) override { return DI_OK; }
    HRESULT SetEventNotification(HANDLE) override { return DI_OK; }
    // There is no reference count: the first Release destroys the device, and no other thread may
    // be inside one of its methods then.
    ULONG Release() override {
        delete this;
        return 0;
    }

protected:
    virtual bool attached() const { return true; }
    virtual HRESULT SetOtherProperty(const GUID&, const DIPROPHEADER*) { return DIERR_INVALIDPARAM; }

    // Compares generations instead of asking for the current focus, so a loss followed by a quick
    // return is still noticed. Acquired at generation 3, a loss makes it 4, and the device stays
    // lost until Acquire stores 4. Background devices are not affected by focus.
    bool lost() const { return m_foreground_only && m_generation != input::focus_generation(); }

    // DI_OK while acquired and not lost; a loss is reported once, then the device is unacquired.
    HRESULT check_acquired() {
        // The caller must hold m_lock, because m_acquired may be cleared below.
        if (!m_acquired) return DIERR_NOTACQUIRED;
        if (lost() || !attached()) {
            m_acquired = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    std::mutex m_lock;

private:
    const DIDATAFORMAT* m_format;
    bool m_format_set = false;
    bool m_foreground_only = false;
    bool m_acquired = false;
    DWORD m_generation = 0;
};

class Keyboard final : public Device {
public:
    Keyboard() : Device(&c_dfDIKeyboard) {}
    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data || size != 256) return DIERR_INVALIDPARAM;
        std::lock_guard lock(m_lock);
        if (HRESULT hr = check_acquired(); hr != DI_OK) return hr;
        input::key_state(static_cast<BYTE*>(data));
        return DI_OK;
    }
};

// The mouse is read from window messages; this device only answers as an idle mouse would.
class Mouse final : public Device {
public:
    Mouse() : Device(&c_dfDIMouse) {}
    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data || size != 16) return DIERR_INVALIDPARAM;
        std::lock_guard lock(m_lock);
        if (HRESULT hr = check_acquired(); hr != DI_OK) return hr;
        std::memset(data, 0, size);
        return DI_OK;
    }
};

// A controller named by its id, not by a pointer, so the object outlives an unplugged pad and can
// be acquired again once a pad with that id is back.
class Pad final : public Device {
public:
    explicit Pad(int id) : Device(&c_dfDIJoystick2), m_id(id) {
        for (Range& r : m_range) r = {0, 65535};
    }

    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data || size != sizeof(DIJOYSTATE2)) return DIERR_INVALIDPARAM;
        std::lock_guard lock(m_lock);
        if (HRESULT hr = check_acquired(); hr != DI_OK) return hr;
        input::PadSnapshot s{};
        // The pad can be unplugged between the check above and this read, hence the second test.
        if (!input::pad_state(m_id, &s)) return DIERR_INPUTLOST;
        DIJOYSTATE2 out{};
        // The order must match the axis indices filled in by the input state and the offsets 4 * a
        // reported by EnumObjects.
        LONG* axes[input::PAD_AXES] = {&out.lX, &out.lY, &out.lZ, &out.lRx, &out.lRy, &out.lRz};
        for (int a = 0; a < input::PAD_AXES; ++a) *axes[a] = scale(s.axis[a], m_range[a]);
        for (int b = 0; b < input::PAD_BUTTONS; ++b) out.rgbButtons[b] = s.button[b] ? 0x80 : 0;
        out.rgdwPOV[0] = s.pov;
        // Zero would mean a hat held up, so the three hats a pad does not have are set to centred.
        out.rgdwPOV[1] = out.rgdwPOV[2] = out.rgdwPOV[3] = input::POV_CENTERED;
        std::memcpy(data, &out, sizeof out);
        return DI_OK;
    }

    // Describes the objects at their DIJOYSTATE2 offsets: axes at 0 to 20, the hat at 32, buttons
    // from 48. The callback runs without m_lock, so it may set a range on this same device.
    // Stopping early still returns DI_OK.
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // DIDFT_ALL is 0, so it can't be found with a bit test.
        const bool all = flags == DIDFT_ALL;
        if (all || (flags & DIDFT_AXIS))
            for (int a = 0; a < input::PAD_AXES; ++a)
                if (!report(callback, ref, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(a), DWORD(4 * a), "Axis %d", a))
                    return DI_OK;
        if (all || (flags & DIDFT_BUTTON))
            for (int b = 0; b < input::PAD_BUTTONS; ++b)
                if (!report(callback, ref, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(b), DWORD(48 + b), "Button %d", b))
                    return DI_OK;
        if (all || (flags & DIDFT_POV)) report(callback, ref, DIDFT_POV | DIDFT_MAKEINSTANCE(0), 32, "Hat %d", 0);
        return DI_OK;
    }

protected:
    bool attached() const override {
        input::PadSnapshot s;
        return input::pad_state(m_id, &s);
    }

    HRESULT SetOtherProperty(const GUID& property, const DIPROPHEADER* h) override {
        // The size has to be checked before the cast below, which reads lMin and lMax behind the
        // header.
        if (!(property == DIPROP_RANGE) || h->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
        const auto* r = reinterpret_cast<const DIPROPRANGE*>(h);
        if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
        int first = 0, last = input::PAD_AXES - 1;
        // Both ways of naming an object lead to an axis index: for axis 3 the id 0x302 holds
        // instance 3 in bits 8 to 23, and the offset 12 divided by 4 is 3. DIPH_DEVICE keeps the
        // full span from first to last.
        if (h->dwHow == DIPH_BYID) {
            if ((h->dwObj & DIDFT_AXIS) == 0 || DIDFT_GETINSTANCE(h->dwObj) >= DWORD(input::PAD_AXES))
                return DIERR_INVALIDPARAM;
            first = last = int(DIDFT_GETINSTANCE(h->dwObj));
        } else if (h->dwHow == DIPH_BYOFFSET) {
            if (h->dwObj % 4 != 0 || h->dwObj / 4 >= DWORD(input::PAD_AXES)) return DIERR_INVALIDPARAM;
            first = last = int(h->dwObj / 4);
        } else if (h->dwHow != DIPH_DEVICE) {
            return DIERR_INVALIDPARAM;
        }
        std::lock_guard lock(m_lock);
        for (int a = first; a <= last; ++a) m_range[a] = {r->lMin, r->lMax};
        return DI_OK;
    }

private:
    struct Range {
        LONG min, max;
    };

    // -32768..32767 spread over [min, max], truncated: both ends reach the range's ends and the
    // centre its middle (-32..32: -1 gives -1, 0 gives 0, 1023 still 0).
    static LONG scale(int v, Range r) {
        // 64 bits are needed: the span can reach 4294967295 and is then multiplied by up to 65535.
        // With -1000..1000 and v = 16384, 49152 * 2000 / 65535 gives 1500, so the result is 500.
        const long long span = (long long)r.max - r.min;
        return static_cast<LONG>(r.min + ((long long)(v + 32768) * span) / 65535);
    }

    // Passes one object to the callback and returns false when it asks to stop. The name is a
    // format string taking one int; the description lives just for the call.
    static bool report(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD type, DWORD offset,
                       const char* name, int n) {
        DIDEVICEOBJECTINSTANCEA o{};
        o.dwSize = sizeof o;
        o.dwOfs = offset;
        o.dwType = type;
        std::snprintf(o.tszName, sizeof o.tszName, name, n);
        return callback(&o, ref) != DIENUM_STOP;
    }

    int m_id;
    Range m_range[input::PAD_AXES];
};

class DirectInput final : public IDirectInput8A {
public:
    // Starts and stops are counted by the input state without a lock, so these objects belong on
    // the UI thread. After the last one goes, a Pad device still held finds its SDL pad gone and
    // reports DIERR_INPUTLOST.
    DirectInput() { input::start_pads(); }
    ~DirectInput() override { input::stop_pads(); }

    HRESULT CreateDevice(const GUID& guid, IDirectInputDevice8A** device, void*) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        int id = 0;
        // The two fixed GUIDs must be tested before pad_id_of: they differ from a pad's GUID just
        // in the fields that carry the id, so it would accept them too.
        if (guid == GUID_SysKeyboard) {
            *device = new Keyboard;
        } else if (guid == GUID_SysMouse) {
            *device = new Mouse;
        } else if (pad_id_of(guid, &id)) {
            input::PadSnapshot s;
            if (!input::pad_state(id, &s)) return DIERR_DEVICENOTREG;
            *device = new Pad(id);
        } else {
            return DIERR_DEVICENOTREG;
        }
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD device_class, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // The keyboard and mouse are not listed, even for DI8DEVCLASS_ALL; callers create them by
        // their fixed GUIDs.
        if (device_class != DI8DEVCLASS_GAMECTRL && device_class != DI8DEVCLASS_ALL) return DI_OK;
        // pads() returns a copy, so no lock is held during the callback and it may call
        // CreateDevice.
        for (const input::PadInfo& p : input::pads()) {
            DIDEVICEINSTANCEA d{};
            d.dwSize = sizeof d;
            d.guidInstance = pad_guid(p.id);
            d.guidProduct = d.guidInstance;
            d.dwDevType = 0x15;  // a game controller
            std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "%s", p.name.c_str());
            std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", p.name.c_str());
            if (callback(&d, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    ULONG Release() override {
        delete this;
        return 0;
    }
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, const GUID& iid, void** out, void*) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!(iid == IID_IDirectInput8A)) return DIERR_INVALIDPARAM;
    // Newer versions pass; the cast below goes to the interface first, because the caller turns
    // the void pointer back into an IDirectInput8A pointer.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    *out = static_cast<IDirectInput8A*>(new DirectInput);
    return DI_OK;
}

}  // namespace pf
