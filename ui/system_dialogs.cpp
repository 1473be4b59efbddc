/*
 * Runs two modal dialogs owned by g_main_hwnd. The settings dialog loads its controls from
 * g_config when it starts and writes them back only when applied, through a helper that either
 * sets entries at once or leaves them pending. Applying and cancelling both record an outcome in a
 * global and then send WM_CLOSE, where the dialog ends; the opener reads that outcome once the
 * modal call returns and clears it. The information dialog changes no settings: it formats what
 * the host, the Direct3D device and the configuration report.
 */
#include "ui/system_dialogs.h"

#include <cstdio>
#include <string>

#include "core/config.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "graphics/d3d_device.h"
#include "platform/os/system.h"
#include "platform/ui/commctrl.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "platform/window/resources.h"
#include "resources/resources.h"
#include "resources/system_dialogs.h"

// Must be set before the dialog runs, as write() picks Set (nonzero) or SetPending (zero) from it
// on each call.
u8 g_main_config_immediate = 0;
// 0 while undecided, 1 after applying, 2 after cancelling.
u8 g_main_config_result = 0;

namespace {

// Indexed by combo box row, so the order must match the labels given to fill() in
// init_main_config; row 1 is 22050 in both.
constexpr i32 kSampleRates[3] = {44100, 22050, 11025};
constexpr i32 kStreamSizes[3] = {131072, 262144, 524288};

// Without a configuration table an entry reads as 0, which callers can't tell from a stored 0.
i32 get(i32 entry) { return g_config ? g_config->Get(entry) : 0; }

void write(i32 entry, i32 value) {
    if (!g_config) return;
    if (g_main_config_immediate) g_config->Set(entry, value);
    else g_config->SetPending(entry, value);
}

pf::LRESULT send(pf::HWND d, int id, pf::UINT m, pf::WPARAM w = 0, pf::LPARAM l = 0) {
    return pf::SendDlgItemMessageA(d, id, m, w, l);
}
bool checked(pf::HWND d, int id) { return send(d, id, pf::BM_GETCHECK) == pf::BST_CHECKED; }
void check(pf::HWND d, int id, bool on) { send(d, id, pf::BM_SETCHECK, on ? pf::BST_CHECKED : pf::BST_UNCHECKED); }
void enable(pf::HWND d, int id, bool on) {
    if (pf::HWND c = pf::GetDlgItem(d, id)) pf::EnableWindow(c, on ? pf::TRUE : pf::FALSE);
}
// Gives -1 (CB_ERR) when no row is selected, so a result used as an array index needs a range
// check first.
int selection(pf::HWND d, int id) { return int(send(d, id, pf::CB_GETCURSEL)); }

// Appends to the box without clearing it, so it should run once per box. A select of -1 leaves the
// box with no selection.
void fill(pf::HWND d, int id, std::initializer_list<const char*> items, int select) {
    for (const char* t : items) send(d, id, pf::CB_ADDSTRING, 0, reinterpret_cast<pf::LPARAM>(t));
    send(d, id, pf::CB_SETCURSEL, pf::WPARAM(select));
}

void init_main_config(pf::HWND d) {
    pf::SetFocus(d);
    center_dialog(d);
    // Automatic mode has no entry of its own: it is entries 1 and 2 both being 0, which is what
    // apply_main_config stores for it.
    if (get(1) == 0 && get(2) == 0) check(d, IDC_MAINCFG_AUTO, true);
    // Entry 1 is the row plus one, keeping 0 for automatic: a stored 2 selects row 1, "HEL".
    fill(d, IDC_MAINCFG_DEVTYPE, {"HAL(最適)", "HEL"}, get(1) ? get(1) - 1 : 0);
    if (!get(1)) enable(d, IDC_MAINCFG_DEVTYPE, false);
    const i32 vp = get(2);
    fill(d, IDC_MAINCFG_VPROC, {"ハードウェア(最適)", "ソフトウェア"}, vp == 32 ? 1 : 0);
    if (vp != 64 && vp != 32) enable(d, IDC_MAINCFG_VPROC, false);
    fill(d, IDC_MAINCFG_TEXFORMAT, {"起動時の表示色でのフォーマット", "16ビット画像フォーマット", "32ビット画像フォーマット"}, get(27));
    check(d, IDC_MAINCFG_VERTEXVR, get(4) != 0);
    check(d, IDC_MAINCFG_VSYNC, get(5) != 0);
    const bool sound = get(15) != 0;
    const i32 rate = get(8);
    fill(d, IDC_MAINCFG_SAMPLE, {"CD(44100Hz)", "ラジオ(22050Hz)", "電話(11025Hz)"},
         !sound ? 0 : rate == 44100 ? 0 : rate == 22050 ? 1 : 2);
    // Stays -1 for a size not in the table. With sound on, the box then shows no selection and
    // applying leaves entry 9 as it was.
    int size = -1;
    for (int i = 0; i < 3; ++i)
        if (get(9) == kStreamSizes[i]) size = i;
    fill(d, IDC_MAINCFG_STREAM, {"最速設定(131kバイト)", "標準設定(262kバイト)", "低速設定(524kバイト)"}, sound ? size : 0);
    enable(d, IDC_MAINCFG_SAMPLE, sound);
    enable(d, IDC_MAINCFG_STREAM, sound);
    check(d, IDC_MAINCFG_SOUND, sound);
    check(d, IDC_MAINCFG_DSHOW, get(7) != 0);
    check(d, IDC_MAINCFG_MCI, get(7) == 0);
    check(d, IDC_MAINCFG_FRON, get(10) != 0);
}

// Reads the controls back into the entries, undoing the mappings of init_main_config, then closes
// the dialog as applied.
void apply_main_config(pf::HWND d) {
    if (checked(d, IDC_MAINCFG_AUTO)) {
        write(1, 0);
        write(2, 0);
        write(3, 0);
    } else {
        write(1, selection(d, IDC_MAINCFG_DEVTYPE) + 1);
        write(2, selection(d, IDC_MAINCFG_VPROC) != 0 ? 32 : 64);
        write(3, 80);
    }
    // A stored format outside the list leaves no selection: the entry keeps its value then, as an
    // unlisted -1 would leave texture creation without a format at the next start.
    const int format = selection(d, IDC_MAINCFG_TEXFORMAT);
    if (format >= 0) write(27, format);
    write(4, checked(d, IDC_MAINCFG_VERTEXVR) ? 1 : 0);
    write(5, checked(d, IDC_MAINCFG_VSYNC) ? 1 : 0);
    if (checked(d, IDC_MAINCFG_SOUND)) {
        write(15, 1);
    } else {
        write(15, 0);
        // Turning sound off also clears entry 14; the branch for sound on leaves that entry alone.
        write(14, 0);
    }
    const int rate = selection(d, IDC_MAINCFG_SAMPLE);
    if (rate >= 0 && rate < 3) write(8, kSampleRates[rate]);
    const int size = selection(d, IDC_MAINCFG_STREAM);
    if (size >= 0 && size < 3) write(9, kStreamSizes[size]);
    write(10, checked(d, IDC_MAINCFG_FRON) ? 1 : 0);
    // Entry 7 drives two opposite buttons, so reading one of them back is enough.
    write(7, checked(d, IDC_MAINCFG_MCI) ? 0 : 1);
    // Stored before the close so that it is in place when DialogBoxParamA returns.
    g_main_config_result = 1;
    pf::SendMessageA(d, pf::WM_CLOSE, 0, 0);
}

void cancel(pf::HWND d) {
    g_main_config_result = 2;
    pf::SendMessageA(d, pf::WM_CLOSE, 0, 0);
}

}  // namespace

pf::INT_PTR main_config_dialog_proc(pf::HWND d, pf::UINT message, pf::WPARAM wParam, pf::LPARAM) {
    switch (message) {
    case pf::WM_INITDIALOG: init_main_config(d); return pf::TRUE;
    case pf::WM_COMMAND:
        // The whole wParam is compared, not just its low word, so only notifications with code 0,
        // such as a button click, match. A combo box selection change carries a nonzero high word
        // and falls to default.
        switch (wParam) {
        case IDC_MAINCFG_AUTO: {
            const bool automatic = checked(d, IDC_MAINCFG_AUTO);
            for (int id : {IDC_MAINCFG_DEVTYPE, IDC_MAINCFG_VPROC, IDC_MAINCFG_STENCIL}) enable(d, id, !automatic);
            break;
        }
        case IDC_MAINCFG_SOUND:
            enable(d, IDC_MAINCFG_SAMPLE, checked(d, IDC_MAINCFG_SOUND));
            enable(d, IDC_MAINCFG_STREAM, checked(d, IDC_MAINCFG_SOUND));
            break;
        case IDC_MAINCFG_APPLY: apply_main_config(d); break;
        case IDC_MAINCFG_CANCEL:
        // Escape arrives as IDCANCEL and takes the same path as the cancel button.
        case pf::IDCANCEL: cancel(d); break;
        default: break;
        }
        return pf::TRUE;
    // A WM_CLOSE that comes from neither apply nor cancel leaves the result at 0, so nothing is
    // written and no notice appears.
    case pf::WM_CLOSE: pf::EndDialog(d, 0); return pf::TRUE;
    case pf::WM_DISPLAYCHANGE: cancel(d); return pf::TRUE;
    case pf::WM_NOTIFY: return pf::TRUE;
    default: return pf::FALSE;
    }
}

void open_main_config_dialog(u8 immediate) {
    g_main_config_immediate = immediate;
    pf::DialogBoxParamA(nullptr, "DLG_TRKMAINCFG", g_main_hwnd, main_config_dialog_proc, 0);
    // The notice that settings take effect at the next start is shown only for applied, pending
    // changes.
    if (!immediate && g_main_config_result == 1)
        pf::MessageBoxA(g_main_hwnd, "设定将在下次启动时生效", "Information", pf::MB_OK);
    // Cleared so that a later run closed without a choice doesn't inherit an old 1. Callers
    // therefore find 0 here whatever the user did.
    g_main_config_result = 0;
}

pf::INT_PTR system_info_dialog_proc(pf::HWND d, pf::UINT message, pf::WPARAM, pf::LPARAM) {
    switch (message) {
    case pf::WM_INITDIALOG: {
        center_dialog(d);
        pf::SetDlgItemTextA(d, IDC_SYSINFO_VERSION, "Moon Harbor Tale 中文版 V0.9");
        if (pf::HICON icon = pf::LoadIconA(pf::GetModuleHandleA(nullptr), pf::MAKEINTRESOURCEA(IDI_MAIN_ICON)))
            pf::SendDlgItemMessageA(d, IDC_SYSINFO_ICON, pf::STM_SETICON, reinterpret_cast<pf::WPARAM>(icon), 0);
        // The machine as it is (the game itself is told 5.1 by GetVersionExA).
        pf::SetDlgItemTextA(d, IDC_SYSINFO_OS, pf::host_system_description().c_str());
        pf::gfx::D3DDEVICE_CREATION_PARAMETERS p{};
        // With no device, or if the query fails, the device type and vertex processing fields both
        // read as unknown.
        const bool known = g_d3d_device && g_d3d_device->GetCreationParameters(&p) == pf::gfx::D3D_OK;
        // With the display and the sound output SDL drives, where it has started them.
        std::string device = known && p.DeviceType == pf::gfx::D3DDEVTYPE_HAL ? "ハードウェアデバイス" : "不明";
        if (const std::string display = pf::host_display_description(); !display.empty()) device += " (" + display + ")";
        pf::SetDlgItemTextA(d, IDC_SYSINFO_DEVTYPE, device.c_str());
        const char* vp = "不明";
        if (known && (p.BehaviorFlags & pf::gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING)) vp = "Direct3Dハードウェアレンダリング";
        else if (known && (p.BehaviorFlags & pf::gfx::D3DCREATE_SOFTWARE_VERTEXPROCESSING)) vp = "Direct3Dソフトウェアレンダリング";
        pf::SetDlgItemTextA(d, IDC_SYSINFO_VPROC, vp);
        char text[64];
        std::snprintf(text, sizeof text, "%3.1f KHz", double(float(get(8)) * 0.001f));
        std::string rate = text;
        if (const std::string audio = pf::host_audio_description(); !audio.empty()) rate += " (" + audio + ")";
        pf::SetDlgItemTextA(d, IDC_SYSINFO_SAMPLE, rate.c_str());
        // Divides by 1000, not 1024, to agree with the settings dialog's labels: 131072 shows as
        // 131.
        std::snprintf(text, sizeof text, "%d KByte", get(9) / 1000);
        pf::SetDlgItemTextA(d, IDC_SYSINFO_STREAM, text);
        return pf::TRUE;
    }
    case pf::WM_CLOSE: {
        // The icon was loaded for this dialog alone.
        const pf::LRESULT icon = pf::SendDlgItemMessageA(d, IDC_SYSINFO_ICON, pf::STM_SETICON, 0, 0);
        if (icon) pf::DestroyIcon(reinterpret_cast<pf::HICON>(icon));
        pf::EndDialog(d, 0);
        return pf::TRUE;
    }
    case pf::WM_DISPLAYCHANGE: pf::SendMessageA(d, pf::WM_CLOSE, 0, 0); return pf::TRUE;
    default: return pf::FALSE;
    }
}

void open_system_info_dialog() {
    pf::DialogBoxParamA(nullptr, "DLG_TRKSYSTEM", g_main_hwnd, system_info_dialog_proc, 0);
}
