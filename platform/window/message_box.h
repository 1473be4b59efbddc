#pragma once
// MessageBoxA. Texts are UTF-8 (the engine's own texts are UTF-8 literals); a text that is not
// valid UTF-8 is taken as GBK. A box may be asked for from any thread: it is shown by the UI
// thread and the caller waits for the answer. Every box is also written to stderr.
//
// Where a box goes: to the test hook when one is set; otherwise a modal box drawn over the main
// window, or a small window of its own before the main window exists; with nobody to answer it
// (SDL's dummy and offscreen drivers, tests) it answers at once: Cancel, No, or OK when OK is its
// only button. While a box is up the main window is inactive and gets no input.
#include <functional>
#include <string>

#include "platform/types.h"

namespace pf {

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONHAND = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

struct MSGBOXPARAMSA {
    UINT cbSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpszText;
    const char* lpszCaption;
    DWORD dwStyle;
    const char* lpszIcon;
    DWORD_PTR dwContextHelpId;
    void* lpfnMsgBoxCallback;
    DWORD dwLanguageId;
};

int MessageBoxIndirectA(const MSGBOXPARAMSA* params);

struct MessageBoxCall {
    HWND owner;
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    UINT type;
};

// While set, every MessageBoxA goes to the hook instead of the screen; its result is the answer.
// The hook runs where the box would: on the UI thread once a window exists.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void set_message_box_hook(MessageBoxHook hook);

// The answer of a box nobody can see.
int default_message_box_answer(UINT type);

}  // namespace pf
