#pragma once
// The two routines that carry every message the engine shows outside its dialogs.
// Texts are UTF-8.

// Reports an error to the user on the main window; always returns 1.
int error_box(const char* text);
// Asks an OK/Cancel question with the caption "Information"; returns IDOK or IDCANCEL.
int info_box(const char* text);
