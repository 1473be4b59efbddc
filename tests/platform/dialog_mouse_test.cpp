// A modal dialog drawn over the window and used with the mouse and the keyboard through the fake
// backend's events: the drawn controls report what the user did.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;
using trk_test::message_log;

INT_PTR mouse_dialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before IDOK ends the dialog, so the closing click is in the list too.
    if (message == WM_COMMAND || message == WM_HSCROLL) message_log().add({hwnd, message, wParam, lParam});
    if (message == WM_INITDIALOG) {
        for (const char* s : {"一", "二", "三"}) SendDlgItemMessageA(hwnd, 41, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // The first entry is selected at the start, so that choosing the second later is a real
        // change.
        SendDlgItemMessageA(hwnd, 41, CB_SETCURSEL, 0, 0);
    }
    // The 9 becomes the result of run_modal_dialog and shows that the dialog closed through OK.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(hwnd, 9);
    return message == WM_INITDIALOG;
}

class DialogMouse : public trk_test::WindowTest {
protected:
    HWND main = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        fake->set_interactive(true);
        main = make_window(0x00CA0000, 640, 480);
        ShowWindow(main, SW_SHOWNORMAL);
        drain();
    }
    void TearDown() override {
        // The idle callback holds steps that point at this fixture, so it is removed before the
        // window and backend are taken down.
        fake->set_idle(nullptr);
        WindowTest::TearDown();
    }
    // The canvas point at the middle of control `id` of the open dialog, `dy` pixels lower.
    bool centre(int id, int dy, int* x, int* y) {
        HWND dlg = ui::innermost_modal_dialog();
        RECT d{}, m{}, c{};
        // False while no dialog is open; click then tries again at the next wait, so a script may
        // begin before the dialog exists.
        if (!dlg || !GetWindowRect(dlg, &d) || !GetWindowRect(main, &m)) return false;
        // The control's rectangle is relative to the dialog's content. The caption height and the
        // dialog's offset from the main window are added to reach canvas coordinates.
        window::WindowRecord r;
        if (!window::table_get(GetDlgItem(dlg, id), &r)) return false;
        c = r.rect;
        *x = int(d.left - m.left) + (c.left + c.right) / 2;
        *y = int(d.top - m.top) + ui::kDialogCaptionHeight + (c.top + c.bottom) / 2 + dy;
        return true;
    }
    SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // SDL keeps motion and button data in different members of one union, so only the member
        // that matches the type is filled.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.windowID = native(main);
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
            e.button.clicks = 1;
            e.button.windowID = native(main);
        }
        return e;
    }
    // The pointer moves over the control, a frame passes, then the button goes down and up.
    std::function<bool()> click(int id, int dy = 0) {
        // The count is shared, since the callable is const and may be copied, and has to last from
        // one wait to the next.
        auto moved = std::make_shared<int>(0);
        return [this, id, dy, moved] {
            int x = 0, y = 0;
            if (!centre(id, dy, &x, &y)) return false;
            if (*moved == 0) {
                fake->inject(mouse(SDL_MOUSEMOTION, x, y));
                *moved = 1;
                return false;
            }
            // The first call moves the pointer, the second and third only wait, and the fourth
            // presses and releases. At 17 ms a wait, about 51 ms pass in between for the hover to
            // be drawn.
            if (++*moved < 4) return false;
            fake->inject(mouse(SDL_MOUSEBUTTONDOWN, x, y));
            fake->inject(mouse(SDL_MOUSEBUTTONUP, x, y));
            return true;
        };
    }
    std::function<bool()> key(SDL_Scancode sc) {
        return [this, sc] {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = sc;
            e.key.windowID = native(main);
            fake->inject(e);
            // The same event is sent again as the release. Only the scancode is set, not the key
            // symbol.
            e.type = SDL_KEYUP;
            fake->inject(e);
            return true;
        };
    }
    // A still dialog presents only when it changes: a few idle waits (17 ms each) let the
    // frames that the last input asked for be drawn.
    std::function<bool()> frames(int n) {
        auto left = std::make_shared<int>(n);
        // Done at the n-th call: frames(4) takes four waits, about 68 ms. Values of 0 and 1 both
        // take one.
        return [left] { return --*left <= 0; };
    }
    void script(std::vector<std::function<bool()>> steps) {
        auto remaining = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
        auto at = std::make_shared<std::size_t>(0);
        auto overrun = std::make_shared<int>(0);
        fake->set_idle([remaining, at, overrun] {
            std::this_thread::sleep_for(std::chrono::milliseconds(17));
            if (*at < remaining->size()) {
                // A step that returns false stays current and runs again at the next wait; true
                // moves on to the next.
                if ((*remaining)[*at]()) ++*at;
            } else if (++*overrun > 300) {
                ADD_FAILURE() << "the dialog is still open after its script";
                // Reached at the 301st wait after the last step, roughly five seconds. The result
                // -2 can't be mistaken for the 9 that OK gives.
                if (HWND top = ui::innermost_modal_dialog()) EndDialog(top, -2);
            }
        });
    }
};

TEST_F(DialogMouse, ClicksAndKeysReachTheDialog) {
    ui::DialogTemplate t;
    t.caption = "鼠标";
    t.w = 200;
    t.h = 120;
    // The dialog is centred, so the script names controls and lets centre() work out the points.
    t.style = WS_POPUP | WS_CAPTION | ui::DS_CENTER;
    t.controls = {
        {40, ui::ControlKind::CheckBox, "选项", 10, 10, 80, 12, 0, ""},
        {41, ui::ControlKind::ComboBox, "", 10, 30, 100, 12, CBS_DROPDOWNLIST, ""},
        {IDOK, ui::ControlKind::Button, "确定", 130, 95, 60, 16, ui::BS_DEFPUSHBUTTON, ""},
    };
    // The pauses let the dialog redraw after each input, so that the open list is on screen before
    // its entry is clicked.
    script({frames(6), click(40), frames(4), click(41), frames(4),
            click(41, 44),  // the second entry of the open list, below the box
            frames(3), key(SDL_SCANCODE_RETURN), frames(2)});
    EXPECT_EQ(ui::run_modal_dialog(t, main, mouse_dialog, 0), 9);
    std::vector<WPARAM> commands;
    for (const auto& r : message_log().of(WM_COMMAND)) commands.push_back(r.wParam);
    // Choosing from the list reports the new selection before the list closes. Return then presses
    // the default button, though the focus was last on the combo box.
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(40, BN_CLICKED), MAKEWPARAM(41, CBN_DROPDOWN),
                                             MAKEWPARAM(41, CBN_SELCHANGE), MAKEWPARAM(41, CBN_CLOSEUP),
                                             MAKEWPARAM(IDOK, BN_CLICKED)}));
}

}  // namespace
