// The colour chooser: 48 basic colours, the caller's 16 custom colours, red, green and blue
// track bars with a preview, "add to custom colours", OK and Cancel. Built from the same
// controls as every dialog.
#include <array>
#include <cstdio>

#include "platform/font/gdi.h"
#include "platform/ui/controls.h"
#include "platform/window/message_box.h"
#include "platform/ui/dialog.h"

namespace pf {

namespace {

// The id ranges must stay apart, because chooser_proc recognises a swatch by its range and gets
// its index by subtracting the first id.
constexpr int kBasicFirst = 3000;   // 48 basic swatches
constexpr int kCustomFirst = 3100;  // 16 custom swatches
constexpr int kPreview = 3200;
constexpr int kTrackFirst = 3210;   // red, green, blue
constexpr int kValueFirst = 3220;
constexpr int kAddCustom = 3230;

// Laid out row by row, eight to a row; the index here is also the offset from kBasicFirst.
constexpr std::array<COLORREF, 48> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),   RGB(128, 255, 255), RGB(0, 128, 255),
    RGB(255, 128, 192), RGB(255, 128, 255), RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),   RGB(128, 64, 64),   RGB(255, 128, 64),
    RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),    RGB(0, 0, 255),     RGB(0, 0, 160),
    RGB(128, 0, 128),   RGB(128, 0, 255),   RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),    RGB(0, 0, 0),       RGB(128, 128, 0),
    RGB(128, 128, 64),  RGB(128, 128, 128), RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// The working state of one open chooser. It holds copies of the caller's colours, so that Cancel
// can drop every change.
struct Chooser {
    CHOOSECOLORA* cc = nullptr;
    COLORREF colour = 0;
    std::array<COLORREF, 16> custom{};
    // The entry the next "add" overwrites; it starts at 0 each time the chooser opens.
    int next_custom = 0;
    // Slots 0 to 47 are the basic swatches, 48 to 63 the custom ones and 64 the preview. The
    // brushes are owned here and deleted by ChooseColorA.
    std::array<HBRUSH, 48 + 16 + 1> brushes{};
};

ui::DialogTemplate chooser_template() {
    using ui::ControlKind;
    ui::DialogTemplate t;
    t.caption = "颜色";
    t.w = 300;
    t.h = 196;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | ui::DS_CENTER | ui::DS_MODALFRAME;
    t.controls.push_back({0, ControlKind::Static, "基本颜色(&B):", 6, 4, 140, 9, 0, ""});
    // Column i % 8, row i / 8: swatch 10 lands at x = 6 + 2 * 17 = 40, y = 15 + 13 = 28. SS_NOTIFY
    // makes a static report clicks through WM_COMMAND.
    for (int i = 0; i < 48; ++i)
        t.controls.push_back({kBasicFirst + i, ControlKind::Static, "", 6 + (i % 8) * 17, 15 + (i / 8) * 13, 14, 10, ui::SS_NOTIFY, ""});
    t.controls.push_back({0, ControlKind::Static, "自定义颜色(&C):", 6, 96, 140, 9, 0, ""});
    for (int i = 0; i < 16; ++i)
        t.controls.push_back({kCustomFirst + i, ControlKind::Static, "", 6 + (i % 8) * 17, 107 + (i / 8) * 13, 14, 10, ui::SS_NOTIFY, ""});
    t.controls.push_back({kAddCustom, ControlKind::Button, "添加到自定义颜色(&A)", 6, 138, 134, 14, 0, ""});
    t.controls.push_back({kPreview, ControlKind::Static, "", 156, 15, 138, 40, 0, ""});
    static const char* const kNames[3] = {"红(&R):", "绿(&G):", "蓝(&U):"};
    // One row for each channel, 22 units apart, in the order channel() counts them: red, green,
    // blue.
    for (int i = 0; i < 3; ++i) {
        t.controls.push_back({0, ControlKind::Static, kNames[i], 156, 66 + i * 22, 30, 9, 0, ""});
        t.controls.push_back({kTrackFirst + i, ControlKind::TrackBar, "", 184, 62 + i * 22, 84, 16, 0x10 /* no ticks */, ""});
        t.controls.push_back({kValueFirst + i, ControlKind::Static, "0", 272, 66 + i * 22, 22, 9, 0, ""});
    }
    t.controls.push_back({IDOK, ControlKind::Button, "确定", 156, 174, 66, 15, ui::BS_DEFPUSHBUTTON, ""});
    t.controls.push_back({IDCANCEL, ControlKind::Button, "取消", 228, 174, 66, 15, 0, ""});
    return t;
}

BYTE channel(COLORREF c, int i) { return i == 0 ? GetRValue(c) : i == 1 ? GetGValue(c) : GetBValue(c); }

// Brings the track bars and numbers in line with s.colour. track_message only stores the position
// and sends no WM_HSCROLL back, so this does not feed into the scroll handler.
void show_colour(HWND dlg, Chooser& s) {
    for (int i = 0; i < 3; ++i) {
        SendDlgItemMessageA(dlg, kTrackFirst + i, TBM_SETPOS, TRUE, channel(s.colour, i));
        char text[8];
        std::snprintf(text, sizeof text, "%d", channel(s.colour, i));
        SetDlgItemTextA(dlg, kValueFirst + i, text);
    }
    InvalidateRect(dlg, nullptr, FALSE);
}

// The brush of a swatch or of the preview, made again when its colour changed.
HBRUSH brush_for(Chooser& s, int slot, COLORREF colour) {
    // Read only after brush_colour has returned true and filled it in.
    COLORREF have;
    if (s.brushes[std::size_t(slot)] && brush_colour(s.brushes[std::size_t(slot)], &have) && have == colour)
        return s.brushes[std::size_t(slot)];
    // The slot owns its brush, so the old one goes before it is replaced; whoever receives the
    // returned brush must not delete it.
    if (s.brushes[std::size_t(slot)]) DeleteObject(s.brushes[std::size_t(slot)]);
    s.brushes[std::size_t(slot)] = CreateSolidBrush(colour);
    return s.brushes[std::size_t(slot)];
}

INT_PTR chooser_proc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, hence the checks in the other cases.
    auto* s = reinterpret_cast<Chooser*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Chooser*>(lParam);
        SetWindowLongPtrA(dlg, GWLP_USERDATA, lParam);
        // The ranges go in before show_colour sets the positions, because clamp_track holds a
        // position to the range in force at that moment.
        for (int i = 0; i < 3; ++i) SendDlgItemMessageA(dlg, kTrackFirst + i, TBM_SETRANGE, FALSE, MAKELPARAM(0, 255));
        show_colour(dlg, *s);
        // The hook runs once the controls are filled in and is called for this message only. It
        // gets the caller's CHOOSECOLORA in lParam, and its result is ignored.
        if ((s->cc->Flags & CC_ENABLEHOOK) && s->cc->lpfnHook)
            s->cc->lpfnHook(dlg, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(s->cc));
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        if (!s) return FALSE;
        // The id picks both the colour and the brush slot: custom swatch 3105 uses custom[5] and
        // slot 48 + 5 = 53. Labels match no range and keep the default look.
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id >= kBasicFirst && id < kBasicFirst + 48)
            return reinterpret_cast<INT_PTR>(brush_for(*s, id - kBasicFirst, kBasic[std::size_t(id - kBasicFirst)]));
        if (id >= kCustomFirst && id < kCustomFirst + 16)
            return reinterpret_cast<INT_PTR>(brush_for(*s, 48 + id - kCustomFirst, s->custom[std::size_t(id - kCustomFirst)]));
        if (id == kPreview) return reinterpret_cast<INT_PTR>(brush_for(*s, 64, s->colour));
        return FALSE;
    }
    case WM_HSCROLL: {
        if (!s) return FALSE;
        // All three bars are read whichever one moved, so the message's own parameters are not
        // needed.
        const BYTE r = BYTE(SendDlgItemMessageA(dlg, kTrackFirst, TBM_GETPOS, 0, 0));
        const BYTE g = BYTE(SendDlgItemMessageA(dlg, kTrackFirst + 1, TBM_GETPOS, 0, 0));
        const BYTE b = BYTE(SendDlgItemMessageA(dlg, kTrackFirst + 2, TBM_GETPOS, 0, 0));
        s->colour = RGB(r, g, b);
        show_colour(dlg, *s);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!s) return FALSE;
        // The notification code in the high word is not looked at; a swatch reacts to whatever
        // notification it sends.
        const int id = LOWORD(wParam);
        if (id >= kBasicFirst && id < kBasicFirst + 48) s->colour = kBasic[std::size_t(id - kBasicFirst)];
        else if (id >= kCustomFirst && id < kCustomFirst + 16) s->colour = s->custom[std::size_t(id - kCustomFirst)];
        else if (id == kAddCustom) {
            // Entries are filled in a circle: after entry 15 the next addition replaces entry 0.
            s->custom[std::size_t(s->next_custom)] = s->colour;
            s->next_custom = (s->next_custom + 1) % 16;
        } else if (id == IDOK || id == IDCANCEL) {
            // The id becomes the result of run_modal_dialog, which ChooseColorA compares with
            // IDOK.
            EndDialog(dlg, id);
            return TRUE;
        } else {
            return FALSE;
        }
        show_colour(dlg, *s);
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

BOOL ChooseColorA(CHOOSECOLORA* cc) {
    if (!cc) return FALSE;
    Chooser s;
    s.cc = cc;
    // Keeps the three colour bytes, so that the comparison in brush_for is not upset by a stray
    // high byte. Without CC_RGBINIT the chooser starts at black.
    s.colour = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0x00FFFFFFu : 0;
    // Without a caller's array the custom swatches start black and additions last only as long as
    // the dialog.
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) s.custom[std::size_t(i)] = cc->lpCustColors[i] & 0x00FFFFFFu;
    // Runs until the dialog closes, which is why the address of a local can be handed to it.
    const INT_PTR result = ui::run_modal_dialog(chooser_template(), cc->hwndOwner, chooser_proc, reinterpret_cast<LPARAM>(&s));
    // Only now, with the dialog closed, are the brushes no longer needed for painting.
    for (HBRUSH b : s.brushes)
        if (b) DeleteObject(b);
    // Cancel and a dialog that did not open leave the caller's record and custom colours as they
    // were.
    if (result != IDOK) return FALSE;
    cc->rgbResult = s.colour;
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = s.custom[std::size_t(i)];
    return TRUE;
}

}  // namespace pf
