/*
 * Runs one modeless progress dialog whose handle is kept in an atomic. Creation stores the title
 * and step count in statics, the dialog procedure reads them while the dialog is being built, and
 * the later calls load the handle and do nothing when it is null. The picture is a bitmap owned
 * here: close, destroy and re-creation each delete it if it is still set and then null the
 * pointer, so it is deleted once.
 */
#include "core/init_dialog.h"

#include <string>

#include "core/main_window.h"
#include "platform/ui/dialog.h"
#include "platform/window/resources.h"
#include "resources/resources.h"

std::atomic<pf::HWND> g_init_dialog{nullptr};

namespace {

std::string g_title;
u16 g_steps = 0;
pf::HBITMAP g_picture = nullptr;

void put_picture(pf::HWND dialog) {
    pf::SendDlgItemMessageA(dialog, IDC_INIT_PICTURE, pf::STM_SETIMAGE, pf::IMAGE_BITMAP,
                            reinterpret_cast<pf::LPARAM>(g_picture));
}

}  // namespace

void create_init_dialog(pf::HWND, const char* title, u16 steps) {
    if (pf::HWND old = g_init_dialog.load()) {
        pf::DestroyWindow(old);
        g_init_dialog = nullptr;
        if (g_picture) pf::DeleteObject(g_picture);
        g_picture = nullptr;
    }
    // Both statics must be set before the call below, because CreateDialogParamA sends
    // WM_INITDIALOG before it returns.
    g_steps = steps;
    g_title = title ? title : "";
    g_init_dialog = pf::CreateDialogParamA(g_instance, "DLG_TRKINIT", nullptr, init_dialog_proc, 0);
}

void set_init_dialog_text(const char* text) {
    if (pf::HWND dialog = g_init_dialog.load()) pf::SetDlgItemTextA(dialog, IDC_INIT_TEXT, text);
}

void step_init_dialog() {
    if (pf::HWND dialog = g_init_dialog.load()) pf::SendDlgItemMessageA(dialog, IDC_INIT_PROGRESS, pf::PBM_STEPIT, 0, 0);
}

void close_init_dialog() {
    if (pf::HWND dialog = g_init_dialog.load()) pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
}

std::intptr_t init_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM, pf::LPARAM) {
    switch (message) {
    case pf::WM_INITDIALOG:
        g_picture = pf::LoadBitmapA(g_instance, pf::MAKEINTRESOURCEA(IDB_INIT_PICTURE));
        put_picture(dialog);
        pf::SetWindowTextA(dialog, g_title.c_str());
        pf::SendDlgItemMessageA(dialog, IDC_INIT_PROGRESS, pf::PBM_SETBARCOLOR, 0, pf::LPARAM(pf::RGB(64, 64, 255)));
        // The bar runs from 0 to g_steps and moves by 1, so with 5 steps the fifth
        // step_init_dialog call fills it.
        pf::SendDlgItemMessageA(dialog, IDC_INIT_PROGRESS, pf::PBM_SETRANGE, 0, pf::MAKELPARAM(0, g_steps));
        pf::SendDlgItemMessageA(dialog, IDC_INIT_PROGRESS, pf::PBM_SETPOS, 0, 0);
        pf::SendDlgItemMessageA(dialog, IDC_INIT_PROGRESS, pf::PBM_SETSTEP, 1, 0);
        return pf::TRUE;
    case pf::WM_PAINT: put_picture(dialog); return pf::TRUE;
    case pf::WM_DESTROY:
        // Destroyed without being closed (a second dialog replaces it, or shutdown).
        pf::SendDlgItemMessageA(dialog, IDC_INIT_PICTURE, pf::STM_SETIMAGE, pf::IMAGE_BITMAP, 0);
        if (g_picture) pf::DeleteObject(g_picture);
        g_picture = nullptr;
        return pf::FALSE;
    case pf::WM_CLOSE: {
        pf::SendDlgItemMessageA(dialog, IDC_INIT_PICTURE, pf::STM_SETIMAGE, pf::IMAGE_BITMAP, 0);
        if (g_picture) pf::DeleteObject(g_picture);
        g_picture = nullptr;
        // DestroyWindow sends WM_DESTROY at once; g_picture is already null by then, so that case
        // deletes nothing a second time.
        pf::DestroyWindow(dialog);
        pf::HWND expected = dialog;
        // Clears the handle only while it still names this dialog, so the handle of a newer one
        // would be kept.
        g_init_dialog.compare_exchange_strong(expected, nullptr);
        return pf::TRUE;
    }
    default: return pf::FALSE;
    }
}
