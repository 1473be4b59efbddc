#include "platform/os/console_ctrl.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace pf {

namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};

std::atomic<PHANDLER_ROUTINE> g_handler{nullptr};
// The signal handler only writes the signal's number here; the watcher thread reads it.
int g_pipe[2] = {-1, -1};
std::once_flag g_started;

DWORD ctrl_type_of(int signal) {
    switch (signal) {
    case SIGINT: return CTRL_C_EVENT;
    case SIGHUP: return CTRL_CLOSE_EVENT;
    default: return CTRL_SHUTDOWN_EVENT;
    }
}

void on_signal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Ends the process the way the signal would have without a handler.
[[noreturn]] void die_of(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// A zero byte (no signal has the number 0) ends the watcher.
void watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || byte == 0) return;
        PHANDLER_ROUTINE handler = g_handler.load();
        if (handler == nullptr || !handler(ctrl_type_of(byte))) die_of(byte);
    }
}

// The watcher thread, stopped and joined when the process exits: the signals get their usual
// meaning back first, so nothing is left waiting on the pipe.
class Watcher {
public:
    bool Start() {
        if (::pipe(g_pipe) != 0) return false;
        m_thread = std::thread(watch);
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kSignals) ::sigaction(s, &action, nullptr);
        return true;
    }
    ~Watcher() {
        if (!m_thread.joinable()) return;
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int s : kSignals) ::sigaction(s, &plain, nullptr);
        // A handler that ends the process from the watcher itself cannot wait for it.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
            return;
        }
        const unsigned char stop = 0;
        if (::write(g_pipe[1], &stop, 1) == 1) {
            m_thread.join();
        } else {
            m_thread.detach();
        }
    }

private:
    std::thread m_thread;
};

bool start_watching() {
    static Watcher watcher;
    return watcher.Start();
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    static bool watching = false;
    std::call_once(g_started, [] { watching = start_watching(); });
    if (!watching) return FALSE;
    if (add)
        g_handler.store(handler);
    else if (g_handler.load() == handler || handler == nullptr)
        g_handler.store(nullptr);
    return TRUE;
}

}  // namespace pf
