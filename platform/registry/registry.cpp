/*
 * Serves the registry calls from one in-memory store that is loaded from a text file and written
 * back to it. A call locks the mutex of the single State, turns its handle into a key path and
 * looks that path up in the store; calls that read or change keys or values run ensure_loaded
 * first. A change only sets the dirty flag, and the file is written later: on a close or flush,
 * when the store path changes, or when State is destroyed. GBK names and strings become UTF-8 on
 * the way in, and string data becomes GBK again on the way out.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "platform/os/atomic_file.h"
#include "platform/registry/registry_store.h"
#include "platform/text/codepage.h"

namespace pf {

// What an open handle points to. It holds a path, not a pointer into the store, so it stays usable
// after the store is cleared and loaded again.
struct RegistryKeyObject {
    std::string path;  // UTF-8, normalized
    // Rights asked for at open time. The query, set and delete calls test them; opening or
    // creating a subkey does not.
    REGSAM access;
};

namespace {

using registry::Store;
using registry::StoredKey;
using registry::StoredValue;

// Larger files are not a registry the engine wrote; refuse them rather than read them whole.
constexpr off_t MAX_STORE_BYTES = 16 * 1024 * 1024;

// Tries HOME, then the password database, then the current directory. An empty HOME counts as
// unset. The strings in entry point into buffer, so the result has to be copied into a std::string
// before returning.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return ".";
}

// Only an absolute XDG_CONFIG_HOME is used; a relative one falls back to ~/.config. With /tmp/x
// the result is /tmp/x/trk/registry.ini. It is computed afresh at each call, which is how
// ensure_loaded notices a changed environment.
std::string current_store_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : home_folder() + "/.config";
    return base + "/trk/registry.ini";
}

// Missing is kept apart from Failed because a first run without a file is normal and must not be
// reported or moved aside.
enum class ReadResult { Ok, Missing, Failed };

ReadResult read_whole_file(const std::string& path, std::string& out, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        error = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    ReadResult result = ReadResult::Ok;
    // The type and size are checked on the open descriptor, so they describe the very file that is
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        result = ReadResult::Failed;
    } else if (st.st_size > MAX_STORE_BYTES) {
        error = "too large";
        result = ReadResult::Failed;
    } else {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // One read may return fewer bytes than asked for, so done accumulates until the buffer is
        // full. An interrupted read is simply repeated.
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
    }
    ::close(fd);
    return result;
}

// The state behind all calls. Its methods do not lock, apart from the destructor: callers hold
// mutex while they use any member.
class State {
public:
    ~State() {
        std::lock_guard lock(mutex);
        if (dirty) save();
        // Handles the program never closed are still owned by this set and are freed here.
        for (HKEY h : handles) delete h;
    }

    // Loads the store of the current environment, writing out the previous one first if it
    // changed (the environment only changes under tests).
    void ensure_loaded() {
        std::string path = current_store_path();
        if (loaded && path == loaded_path) return;
        // Has to come before load, which clears the store and replaces loaded_path; save writes to
        // the old loaded_path.
        if (loaded && dirty) save();
        load(path);
    }

    // Writes the whole store to loaded_path. On failure dirty stays set, so a later close or flush
    // tries again.
    bool save() {
        std::string text = store.serialize();
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(loaded_path).parent_path(), ec);
        if (!fs::replace_file_atomic(loaded_path, text.data(), text.size())) {
            std::fprintf(stderr, "registry: cannot write %s\n", loaded_path.c_str());
            return false;
        }
        dirty = false;
        return true;
    }

    // Resolves a handle to the path of its key; false for a handle that is not open.
    bool resolve(HKEY key, std::string& path, REGSAM& access) const {
        // The predefined key is a constant, not an allocated object, so it must be handled before
        // anything dereferences the handle. Its path is empty, which stands for the root.
        if (key == HKEY_CURRENT_USER) {
            path.clear();
            access = KEY_ALL_ACCESS;
            return true;
        }
        // Membership in the set is tested before the pointer is followed, so an unknown value is
        // refused without reading through it.
        if (!key || !handles.count(key)) return false;
        path = key->path;
        access = key->access;
        return true;
    }

    std::mutex mutex;
    Store store;
    bool loaded = false;
    std::string loaded_path;
    bool dirty = false;
    // Owns the key objects: open_handle adds them, RegCloseKey removes and deletes them.
    std::unordered_set<HKEY> handles;

private:
    // Leaves the store loaded in every case, if only empty, so a bad file is not read again at
    // each call.
    void load(const std::string& path) {
        store.clear();
        loaded = true;
        loaded_path = path;
        dirty = false;
        std::string text;
        std::string error;
        switch (read_whole_file(path, text, error)) {
        case ReadResult::Missing: return;
        case ReadResult::Ok:
            if (store.parse(text, error)) return;
            break;
        case ReadResult::Failed: break;
        }
        // Reached by a failed read as well as a failed parse. The file is renamed because the next
        // save would otherwise replace its contents with the new, nearly empty store.
        std::string aside = path + ".bad";
        std::fprintf(stderr, "registry: %s is malformed (%s); kept aside as %s, starting empty\n", path.c_str(),
                     error.c_str(), aside.c_str());
        if (std::rename(path.c_str(), aside.c_str()) != 0)
            std::fprintf(stderr, "registry: cannot move %s aside: %s\n", path.c_str(), std::strerror(errno));
    }
};

// Constructed at the first call, and destroyed at normal program exit, which writes changes that
// are still pending.
State& state() {
    static State s;
    return s;
}

// Null and the empty string both give an empty name, so a null value name addresses the value
// whose name is empty.
bool gbk_to_utf8(const char* gbk, std::string& out) {
    out.clear();
    if (!gbk || !*gbk) return true;
    return text::to_utf8(text::CodePage::GBK, gbk, out);
}

// The full path of `subkey` below the key `base`; false for a name that cannot be stored.
bool child_path(const std::string& base, const char* subkey, std::string& out) {
    std::string sub;
    if (!gbk_to_utf8(subkey, sub)) return false;
    // Empty components are dropped by the normalization, so joining needs no special cases: the
    // root with "A" gives "\A" and then "A", and "A" with an empty subkey gives "A\" and then "A".
    return registry::normalize_key_path(base + "\\" + sub, out);
}

// Each open makes a new object, even for a path that is already open, so every handle needs its
// own RegCloseKey.
LONG open_handle(State& s, const std::string& path, REGSAM access, HKEY* result) {
    HKEY h = new RegistryKeyObject{path, access};
    s.handles.insert(h);
    *result = h;
    return ERROR_SUCCESS;
}

LONG write_if_dirty(State& s) {
    if (s.dirty && !s.save()) return static_cast<LONG>(ERROR_WRITE_FAULT);
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subkey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ensure_loaded();
    std::string base, path;
    REGSAM parent_access;
    if (!s.resolve(key, base, parent_access)) return ERROR_INVALID_HANDLE;
    if (!child_path(base, subkey, path)) return ERROR_INVALID_PARAMETER;
    // The root always opens, because the store may hold no entry for it.
    if (!path.empty() && !s.store.find(path)) return ERROR_FILE_NOT_FOUND;
    return open_handle(s, path, access, result);
}

LONG RegCreateKeyExA(HKEY key, const char* subkey, DWORD, char*, DWORD, REGSAM access, void*, HKEY* result,
                     DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ensure_loaded();
    std::string base, path;
    REGSAM parent_access;
    if (!s.resolve(key, base, parent_access)) return ERROR_INVALID_HANDLE;
    if (!child_path(base, subkey, path)) return ERROR_INVALID_PARAMETER;
    bool created = false;
    // The root is never created here, so it is reported as an existing key.
    if (!path.empty()) s.store.create(path, &created);
    if (created) s.dirty = true;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return open_handle(s, path, access, result);
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ensure_loaded();
    std::string path, value_name;
    REGSAM access;
    if (!s.resolve(key, path, access)) return ERROR_INVALID_HANDLE;
    if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!gbk_to_utf8(name, value_name)) return ERROR_FILE_NOT_FOUND;
    const StoredKey* k = s.store.find(path);
    const StoredValue* v = k ? k->find(value_name) : nullptr;
    if (!v) return ERROR_FILE_NOT_FOUND;

    std::string bytes;
    // Numbers go out lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
    if (v->type == REG_DWORD) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v->number >> (8 * i)) & 0xFF);
    } else {
        // The size is counted on the GBK bytes, not the stored UTF-8, plus the NUL: "abc" needs 4.
        bytes = text::utf8_to_gbk(v->text);
        bytes += '\0';
    }
    if (type) *type = v->type;
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    // size cannot be null here, as data without size was refused at the top. Nothing is copied
    // into a buffer that is too small, but type has already been set.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // The value is fully checked and converted before the lock is taken, so bad input changes
    // nothing.
    StoredValue value;
    value.type = type;
    if (!gbk_to_utf8(name, value.name)) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD) {
        if (!data || size != 4) return ERROR_INVALID_PARAMETER;
        value.number = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    } else if (type == REG_SZ) {
        if (!data && size) return ERROR_INVALID_PARAMETER;
        std::string gbk;
        // strnlen keeps the scan within size when the data has no NUL. The five bytes "ab", NUL,
        // "cd" store "ab".
        if (data) gbk.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
        if (!gbk_to_utf8(gbk.c_str(), value.text)) return ERROR_INVALID_PARAMETER;
    } else {
        return ERROR_INVALID_PARAMETER;
    }

    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ensure_loaded();
    std::string path;
    REGSAM access;
    if (!s.resolve(key, path, access)) return ERROR_INVALID_HANDLE;
    if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // Creates the key if needed: the root may have no entry yet, and a handle's key may be gone
    // after a reload.
    StoredKey& k = s.store.create(path, nullptr);
    const StoredValue* old = k.find(value.name);
    // Setting an equal value leaves dirty alone, so closing the key afterwards does not rewrite
    // the file.
    if (old && old->type == value.type && old->number == value.number && old->text == value.text) return ERROR_SUCCESS;
    k.set(std::move(value));
    s.dirty = true;
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ensure_loaded();
    std::string path, value_name;
    REGSAM access;
    if (!s.resolve(key, path, access)) return ERROR_INVALID_HANDLE;
    if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // A name that cannot be converted cannot be in the store either, hence not found rather than a
    // bad parameter.
    if (!gbk_to_utf8(name, value_name)) return ERROR_FILE_NOT_FOUND;
    StoredKey* k = s.store.find(path);
    if (!k || !k->erase(value_name)) return ERROR_FILE_NOT_FOUND;
    s.dirty = true;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The predefined key is never freed, but closing it still writes pending changes.
    if (key != HKEY_CURRENT_USER) {
        auto it = s.handles.find(key);
        if (!key || it == s.handles.end()) return ERROR_INVALID_HANDLE;
        s.handles.erase(it);
        delete key;
    }
    // Does not load the store: if nothing is loaded, nothing can be pending.
    return s.loaded ? write_if_dirty(s) : ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::string path;
    REGSAM access;
    if (!s.resolve(key, path, access)) return ERROR_INVALID_HANDLE;
    return s.loaded ? write_if_dirty(s) : ERROR_SUCCESS;
}

namespace registry {

std::string store_path() { return current_store_path(); }

std::string export_text() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ensure_loaded();
    return s.store.serialize();
}

bool flush() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return !s.loaded || write_if_dirty(s) == ERROR_SUCCESS;
}

// Open handles are kept. Clearing dirty matters as well, or the destructor would write the emptied
// store over the file.
void discard_cache() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.store.clear();
    s.loaded = false;
    s.dirty = false;
}

}  // namespace registry

}  // namespace pf
