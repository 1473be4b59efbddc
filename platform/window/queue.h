#pragma once
// The UI thread's queue: posted messages, messages sent from other threads, tasks posted to the UI
// thread, and the quit flag. Any thread may add; only the UI thread takes.
#include <functional>
#include <optional>
#include <thread>

#include "platform/window/window.h"

namespace pf::window {

// Makes the calling thread the UI thread unless one is already known.
void claim_ui_thread();
bool ui_thread_known();

void queue_post(const MSG& msg);
// The oldest posted message; when `remove` is false it stays queued.
std::optional<MSG> queue_take(bool remove);
bool queue_has_posted();
void queue_post_quit(int code);
// The pending WM_QUIT code; `remove` clears it.
std::optional<int> queue_take_quit(bool remove);

// Sends from another thread: blocks until the UI thread has run the procedure, the window is
// destroyed, or the queue is reset; returns the procedure's result or 0.
LRESULT queue_send_and_wait(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs `call` on the UI thread and waits for its result; 0 when the queue is reset first.
LRESULT queue_call_on_ui(std::function<LRESULT()> call);
// Serves every waiting send and task (UI thread). Returns whether anything was served.
bool queue_serve();
// Answers 0 to every waiting send addressed to `hwnd`.
void queue_cancel_sends(HWND hwnd);
void queue_post_task(std::function<void()> task);

// Wakes the UI thread if it waits.
void queue_wake();
// Drops everything and forgets the UI thread; waiting senders get 0.
void queue_reset();

}  // namespace pf::window
