#pragma once
// MessageBoxA. Texts are UTF-8 (the engine's own texts are UTF-8 literals; data texts are converted
// by the caller). Tests install a hook that records each box and gives scripted answers.
#include <functional>
#include <string>

#include "platform/types.h"

namespace pf {

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// While set, every MessageBoxA goes to the hook instead of the screen; its result is the answer.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void set_message_box_hook(MessageBoxHook hook);

}  // namespace pf
