/*
 * Lets one process claim a name and lets other processes reach the one that did. CreateMutexA maps
 * the name to a lock file and takes a flock on it, so the kernel decides between processes and
 * drops the claim when the descriptor closes, even after a crash. serve_instance_raise listens on
 * a Unix socket derived from the same name, with one background thread that runs the callback and
 * answers. request_instance_raise and probe_instance_raise connect to that socket, send one line
 * and wait for the reply. Lock and socket work independently: neither checks the other.
 */
#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/os/thread.h"

namespace pf {

namespace {

constexpr int kReplyTimeoutMs = 2000;
constexpr int kRequestTimeoutMs = 1000;
// The newline belongs to each message: read_line stops at it but keeps it, and receivers compare
// the whole buffer with strcmp.
constexpr char kRaise[] = "raise\n";
constexpr char kPing[] = "ping\n";
constexpr char kOk[] = "ok\n";

std::uint64_t fnv1a(const char* text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Bytes are read unsigned, so 0x80 and above enter the XOR as 128..255 instead of being
    // sign-extended into the high bits.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        hash ^= *p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string runtime_folder() {
    // Processes find each other only if they arrive at the same folder here; a different
    // XDG_RUNTIME_DIR gives a separate set of names.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime != nullptr && runtime[0] != '\0' && std::filesystem::is_directory(runtime, ec)) return runtime;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

// Mutex names may hold any bytes; the hash gives a file name that is always safe.
std::string instance_base(const char* name) {
    // Sixteen hex digits for a 64-bit hash, zero-padded, plus the terminator.
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    return runtime_folder() + "/trk-instance-" + hex;
}

// RAII for a file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // The source is left at -1, so exactly one Fd closes the descriptor.
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class MutexObject final : public KernelObject {
public:
    MutexObject(Fd lock, DWORD owner) : m_lock(std::move(lock)), m_owner(owner) {}

    // Gives up thread ownership only. m_lock stays open, so the name remains taken until
    // CloseHandle destroys the object.
    BOOL Release() {
        std::lock_guard guard(m_mutex);
        if (m_owner == 0 || m_owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        m_owner = 0;
        return TRUE;
    }

private:
    Fd m_lock;  // holds the flock while this handle owns the name; closing it frees the name
    std::mutex m_mutex;
    DWORD m_owner;  // thread that owns the mutex, 0 for none
};

bool make_socket_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The terminator must fit too: with Linux's 108-byte sun_path, the longest path accepted has
    // 107 characters.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool wait_readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Reads one short line; false on time-out, error, or a line longer than `capacity` allows.
bool read_line(int fd, char* line, std::size_t capacity, int timeout_ms) {
    std::size_t used = 0;
    while (used + 1 < capacity) {
        // The time-out starts afresh for each chunk, so it limits the silence between chunks, not
        // the time for the whole line.
        if (!wait_readable(fd, timeout_ms)) return false;
        ssize_t got = ::recv(fd, line + used, capacity - 1 - used, 0);
        // Zero means the peer closed before sending a newline, which counts as failure.
        if (got <= 0) return false;
        used += static_cast<std::size_t>(got);
        line[used] = '\0';
        if (std::memchr(line, '\n', used) != nullptr) return true;
    }
    return false;
}

bool send_all(int fd, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
        // process. A partial send continues with the remaining bytes.
        ssize_t sent = ::send(fd, text, length, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        text += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

Fd connect_to(const std::string& path) {
    sockaddr_un address{};
    if (!make_socket_address(path, address)) return Fd();
    Fd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_fd.valid()) return Fd();
    if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return Fd();
    return socket_fd;
}

bool send_request(const char* name, const char* request) {
    if (name == nullptr) return false;
    Fd connection = connect_to(instance_socket_path(name));
    if (!connection.valid() || !send_all(connection.get(), request)) return false;
    char reply[8];
    return read_line(connection.get(), reply, sizeof(reply), kReplyTimeoutMs) && std::strcmp(reply, kOk) == 0;
}

// The one listener of this process.
class RaiseServer {
public:
    // Runs at exit for the global server; destroying a std::thread that is still joinable would
    // call std::terminate.
    ~RaiseServer() { Stop(); }

    bool Start(const char* name, std::function<void()> on_raise) {
        std::lock_guard guard(m_mutex);
        // A joinable thread marks the server as started, so a second Start fails until Stop has
        // joined the first, even if Listen has already returned.
        if (m_thread.joinable() || name == nullptr) return false;
        std::string path = instance_socket_path(name);
        Fd listener = bind_listener(path);
        if (!listener.valid()) return false;
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            ::unlink(path.c_str());
            return false;
        }
        m_wake_read = Fd(pipe_fds[0]);
        m_wake_write = Fd(pipe_fds[1]);
        // Every member that Listen reads is set before the thread starts, because Listen takes no
        // lock.
        m_listener = std::move(listener);
        m_path = std::move(path);
        m_on_raise = std::move(on_raise);
        try {
            m_thread = std::thread([this] { Listen(); });
        } catch (...) {
            Close();
            return false;
        }
        return true;
    }

    void Stop() {
        std::lock_guard guard(m_mutex);
        if (!m_thread.joinable()) return;
        const char wake = 1;
        // The byte makes the pipe readable, which ends the poll in Listen that otherwise waits
        // without limit. Closing comes after the join, so the thread never polls a descriptor that
        // has been closed or reused.
        [[maybe_unused]] ssize_t written = ::write(m_wake_write.get(), &wake, 1);
        m_thread.join();
        Close();
    }

private:
    // A socket file left by an instance that died is taken over; a live one is not.
    static Fd bind_listener(const std::string& path) {
        sockaddr_un address{};
        if (!make_socket_address(path, address)) return Fd();
        // Two rounds: the first may meet a leftover file, where bind gives EADDRINUSE and nobody
        // accepts a connection; the file is removed and the second round binds anew.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (!listener.valid()) return Fd();
            if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                ::chmod(path.c_str(), 0600);
                if (::listen(listener.get(), 4) != 0) {
                    ::unlink(path.c_str());
                    return Fd();
                }
                return listener;
            }
            if (errno != EADDRINUSE || connect_to(path).valid()) return Fd();
            ::unlink(path.c_str());
        }
        return Fd();
    }

    void Close() {
        m_listener.reset();
        m_wake_read.reset();
        m_wake_write.reset();
        // m_path is set only after a successful bind, so this removes the file this server
        // created.
        if (!m_path.empty()) ::unlink(m_path.c_str());
        m_path.clear();
        m_on_raise = nullptr;
    }

    void Listen() {
        for (;;) {
            pollfd entries[2] = {{m_listener.get(), POLLIN, 0}, {m_wake_read.get(), POLLIN, 0}};
            int ready = ::poll(entries, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            // The wake pipe is checked before the listener, so a stop wins over a connection that
            // is waiting at the same moment.
            if (ready < 0 || entries[1].revents != 0) return;
            if (entries[0].revents & POLLIN) {
                Fd connection(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (connection.valid()) Answer(connection.get());
            }
        }
    }

    // A request is one short line; anything else is dropped unanswered.
    void Answer(int connection) {
        char line[16];
        if (!read_line(connection, line, sizeof(line), kRequestTimeoutMs)) return;
        if (std::strcmp(line, kRaise) == 0) {
            // Runs on the listener thread before the reply is sent. A callback slower than
            // kReplyTimeoutMs makes request_instance_raise return false, and it must not call
            // stop_instance_raise, which joins this very thread.
            if (m_on_raise) m_on_raise();
        } else if (std::strcmp(line, kPing) != 0) {
            return;
        }
        send_all(connection, kOk);
    }

    std::mutex m_mutex;  // serialises Start and Stop
    std::thread m_thread;
    Fd m_listener;
    Fd m_wake_read;
    Fd m_wake_write;
    std::string m_path;
    std::function<void()> m_on_raise;  // set before the thread starts, cleared after it ends
};

RaiseServer g_raise_server;

}  // namespace

std::string instance_lock_path(const char* name) { return instance_base(name) + ".lock"; }
std::string instance_socket_path(const char* name) { return instance_base(name) + ".sock"; }

HANDLE CreateMutexA(void* security, BOOL initial_owner, const char* name) {
    const DWORD owner = initial_owner ? GetCurrentThreadId() : 0;
    if (name == nullptr) {
        // Success is recorded explicitly because callers tell a new mutex from an existing name by
        // GetLastError, not by the handle.
        SetLastError(ERROR_SUCCESS);
        return new MutexObject(Fd(), owner);
    }
    const std::string path = instance_lock_path(name);
    // The file's existence means nothing, since O_CREAT also opens one left from an earlier run;
    // only the flock marks the name as taken.
    Fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int locked = 0;
    do {
        // LOCK_NB reports a held name at once instead of waiting. Each open gets its own flock, so
        // a second call with the same name in this process also ends in ERROR_ALREADY_EXISTS.
        locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno != EWOULDBLOCK) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Someone holds the name: hand back a handle that neither owns nor holds it.
        SetLastError(ERROR_ALREADY_EXISTS);
        // Owner is 0 even when initial_owner was requested, so ReleaseMutex on this handle fails
        // with ERROR_NOT_OWNER.
        return new MutexObject(Fd(), 0);
    }
    SetLastError(ERROR_SUCCESS);
    return new MutexObject(std::move(lock), owner);
}

BOOL ReleaseMutex(HANDLE mutex) {
    // The validity test comes first because dynamic_cast would read through INVALID_HANDLE_VALUE;
    // the cast then gives null for handles of other kinds.
    auto* object = is_valid_handle(mutex) ? dynamic_cast<MutexObject*>(mutex) : nullptr;
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return object->Release();
}

bool serve_instance_raise(const char* name, std::function<void()> on_raise) {
    return g_raise_server.Start(name, std::move(on_raise));
}

void stop_instance_raise() { g_raise_server.Stop(); }

bool request_instance_raise(const char* name) { return send_request(name, kRaise); }
// A ping gets the same reply as a raise, but the callback does not run.
bool probe_instance_raise(const char* name) { return send_request(name, kPing); }

}  // namespace pf
