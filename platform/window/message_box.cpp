#include "platform/window/message_box.h"

#include <cstdio>
#include <mutex>

namespace pf {

namespace {
std::mutex g_hook_mutex;
MessageBoxHook g_hook;
}  // namespace

void set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    MessageBoxCall call{owner, text ? text : "", caption ? caption : "", type};
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook) return hook(call);
    std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text.c_str());
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

}  // namespace pf
