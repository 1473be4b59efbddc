#include "core/message_boxes.h"

#include "core/main_window.h"
#include "platform/window/message_box.h"

int error_box(const char* text) {
    pf::MessageBoxA(g_main_hwnd, text, "错误  ", pf::MB_OK | pf::MB_ICONERROR);
    return 1;
}

int info_box(const char* text) {
    return pf::MessageBoxA(g_main_hwnd, text, "Information", pf::MB_OKCANCEL | pf::MB_SETFOREGROUND);
}
