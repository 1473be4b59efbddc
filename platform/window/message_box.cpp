#include "platform/window/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/window/backend.h"
#include "platform/window/box_view.h"
#include "platform/window/display_text.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"

namespace pf {

namespace {

std::mutex g_hook_mutex;
MessageBoxHook g_hook;

MessageBoxHook current_hook() {
    std::lock_guard lock(g_hook_mutex);
    return g_hook;
}

// On the UI thread (or before there is one): the owner is deactivated while the box is up.
int show_here(const MessageBoxCall& call) {
    // An ending session asks nothing: every box takes its default answer.
    if (window::session_ui_ended()) return default_message_box_answer(call.type);
    window::begin_modal(call.owner);
    int answer;
    if (MessageBoxHook hook = current_hook())
        answer = hook(call);
    else if (window::backend().interactive())
        answer = window::run_message_box(call);
    else
        answer = default_message_box_answer(call.type);
    window::end_modal();
    return answer;
}

}  // namespace

void set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

int default_message_box_answer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    MessageBoxCall call{owner, window::display_utf8(text ? text : ""), window::display_utf8(caption ? caption : ""),
                        type};
    std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text.c_str());
    // A box that reaches the display is always drawn by the UI thread, also when the main window
    // is gone: only that thread pumps the events that answer it.
    const bool marshal = window::main_window() ||
                         (window::ui_thread_known() && !current_hook() && window::backend().interactive());
    if (!window::on_ui_thread() && marshal) {
        const LRESULT answer = window::queue_call_on_ui([call] { return LRESULT(show_here(call)); });
        return answer ? int(answer) : default_message_box_answer(type);
    }
    return show_here(call);
}

int MessageBoxIndirectA(const MSGBOXPARAMSA* params) {
    if (!params) return 0;
    return MessageBoxA(params->hwndOwner, params->lpszText, params->lpszCaption, params->dwStyle);
}

}  // namespace pf
