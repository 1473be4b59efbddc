/*
 * Carries work from any thread to the UI thread. Producers add to one of the containers under
 * g_mutex, release it and wake the backend; the UI thread runs sends and tasks in queue_serve and
 * takes posted messages and the quit code separately. Posting returns at once, whereas a sender
 * sleeps on g_done until its item is marked done. Callbacks run with the mutex released, so they
 * may use the queue themselves.
 */
#include "platform/window/queue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/window/backend.h"
#include "platform/window/window_table.h"

namespace pf::window {

namespace {

// Lives on the waiting sender's stack while g_sent holds a bare pointer, so the sender must not
// return before `done` is set.
struct SentItem {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::function<LRESULT()> call;  // work to run on the UI thread in place of a procedure
};

using Task = std::function<void()>;

std::mutex g_mutex;
// Shared by all waiting senders. Each checks its own item, so waking must use notify_all:
// notify_one could wake the wrong one.
std::condition_variable g_done;
std::deque<MSG> g_posted;
std::deque<SentItem*> g_sent;
std::deque<Task> g_tasks;
std::optional<int> g_quit;
std::thread::id g_ui_thread;
std::atomic<bool> g_ui_known{false};

// The caller holds g_mutex. Once it is released the sender may return, and the item must not be
// touched again.
void finish(SentItem* item, LRESULT result) {
    item->result = result;
    item->done = true;
}

}  // namespace

// The first caller wins; later claims are ignored until queue_reset.
void claim_ui_thread() {
    std::lock_guard lock(g_mutex);
    if (g_ui_known.load(std::memory_order_relaxed)) return;
    g_ui_thread = std::this_thread::get_id();
    g_ui_known.store(true, std::memory_order_release);
}

bool ui_thread_known() { return g_ui_known.load(std::memory_order_acquire); }

// Before a UI thread is claimed every thread gets true.
bool on_ui_thread() {
    if (!g_ui_known.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(g_mutex);
    return g_ui_thread == std::this_thread::get_id();
}

void queue_post(const MSG& msg) {
    {
        std::lock_guard lock(g_mutex);
        g_posted.push_back(msg);
    }
    queue_wake();
}

std::optional<MSG> queue_take(bool remove) {
    std::lock_guard lock(g_mutex);
    if (g_posted.empty()) return std::nullopt;
    MSG msg = g_posted.front();
    if (remove) g_posted.pop_front();
    return msg;
}

bool queue_has_posted() {
    std::lock_guard lock(g_mutex);
    return !g_posted.empty();
}

void queue_post_quit(int code) {
    {
        std::lock_guard lock(g_mutex);
        // A later quit replaces a code not yet taken.
        g_quit = code;
    }
    queue_wake();
}

std::optional<int> queue_take_quit(bool remove) {
    std::lock_guard lock(g_mutex);
    std::optional<int> q = g_quit;
    if (remove) g_quit.reset();
    return q;
}

// Calling this on the UI thread would block it on an item that it alone can serve.
LRESULT queue_send_and_wait(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    SentItem item{hwnd, message, wParam, lParam, 0, false, nullptr};
    {
        std::lock_guard lock(g_mutex);
        // Without a UI thread nobody would answer, so give 0 instead of waiting.
        if (!g_ui_known.load(std::memory_order_relaxed)) return 0;
        g_sent.push_back(&item);
    }
    // A window destroyed between the caller's check and the push above must still answer.
    if (!table_alive(hwnd)) queue_cancel_sends(hwnd);
    queue_wake();
    std::unique_lock lock(g_mutex);
    g_done.wait(lock, [&] { return item.done; });
    return item.result;
}

LRESULT queue_call_on_ui(std::function<LRESULT()> call) {
    SentItem item{nullptr, 0, 0, 0, 0, false, nullptr};
    item.call = std::move(call);
    {
        std::lock_guard lock(g_mutex);
        if (!g_ui_known.load(std::memory_order_relaxed)) return 0;
        g_sent.push_back(&item);
    }
    queue_wake();
    std::unique_lock lock(g_mutex);
    g_done.wait(lock, [&] { return item.done; });
    return item.result;
}

// Tasks go before sends, and the loop ends only when both are empty. An item is removed before it
// runs, so a nested call from a procedure cannot run it twice, and queue_cancel_sends no longer
// reaches it.
bool queue_serve() {
    bool served = false;
    for (;;) {
        SentItem* item = nullptr;
        Task task;
        {
            std::lock_guard lock(g_mutex);
            if (!g_tasks.empty()) {
                task = g_tasks.front();
                g_tasks.pop_front();
            } else if (!g_sent.empty()) {
                item = g_sent.front();
                g_sent.pop_front();
            } else {
                return served;
            }
        }
        served = true;
        if (task) {
            task();
            continue;
        }
        // Stays 0 when the window has no procedure any more.
        LRESULT result = 0;
        if (item->call) {
            result = item->call();
        } else if (WNDPROC proc = window_procedure(item->hwnd)) {
            result = proc(item->hwnd, item->message, item->wParam, item->lParam);
        }
        {
            std::lock_guard lock(g_mutex);
            finish(item, result);
        }
        g_done.notify_all();
    }
}

void queue_cancel_sends(HWND hwnd) {
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_sent.begin(); it != g_sent.end();) {
            // Items with a `call` belong to no window and are kept, even if `hwnd` is null.
            if ((*it)->hwnd == hwnd && !(*it)->call) {
                finish(*it, 0);
                it = g_sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    g_done.notify_all();
}

void queue_post_task(std::function<void()> task) {
    {
        std::lock_guard lock(g_mutex);
        g_tasks.push_back(std::move(task));
    }
    queue_wake();
}

void queue_wake() { backend().wake(); }

void queue_reset() {
    {
        std::lock_guard lock(g_mutex);
        // Answer the senders before the pointers are dropped, or they would wait forever.
        for (SentItem* item : g_sent) finish(item, 0);
        g_sent.clear();
        g_posted.clear();
        g_tasks.clear();
        g_quit.reset();
        g_ui_known.store(false, std::memory_order_release);
        g_ui_thread = std::thread::id();
    }
    g_done.notify_all();
}

}  // namespace pf::window
