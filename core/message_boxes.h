#pragma once
// The two routines that carry every message the engine shows outside its dialogs, and the
// placement of the engine's dialogs over the main window. Texts are UTF-8. Callable from any
// thread: the box is shown by the UI thread and the caller waits for it.
#include "platform/types.h"

// Reports an error to the user on top of the main window, closing the start-up progress dialog
// first; always returns 1.
int error_box(const char* text);
// Asks an OK/Cancel question with the caption "Information"; returns IDOK or IDCANCEL.
int info_box(const char* text);
// A box described by a MSGBOXPARAMSA record owned by the main window.
int show_message_box(const char* caption, const char* text, pf::UINT style);
// Places a dialog over the main window (over the screen without one) and shows it.
void center_dialog(pf::HWND dialog);
