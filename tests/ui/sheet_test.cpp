// The settings sheet as the player drives it: which pages are made and applied, Apply's state,
// Cancel, centring, a display change, the colour chooser inside a page, the layout of every
// page, and a golden contact sheet of all eight pages.
//
// The golden image is regenerated on purpose only:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_ui --gtest_filter=ConfigSheet.GoldenContactSheet
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>

#include "graphics/glyph_font.h"
#include "platform/window/compositor.h"
#include "platform/window/png_writer.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace pf;

// One step each time a modal loop waits; a step answering false is tried again at the next wait.
// Running out of steps fails the test and cancels the dialog on top instead of hanging.
class ScriptedUser {
public:
    ScriptedUser(window::FakeBackend* fake, std::deque<std::function<bool()>> steps)
        : m_fake(fake), m_steps(std::move(steps)) {
        // The hook captures this object by pointer, so a ScriptedUser has to outlive the modal
        // loop it drives. The tests declare it before the call that opens the dialog.
        m_fake->set_idle([this] {
            // The short pause keeps a step that is being retried from spinning at full speed while
            // it waits for a new frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (m_steps.empty()) {
                // The failure is reported at the first overrun only, but Escape is sent at each
                // later wait as well, so dialogs stacked on one another are closed one by one from
                // the top.
                if (++m_overrun == 1) ADD_FAILURE() << "the scripted user ran out of steps";
                if (HWND top = ui::innermost_modal_dialog()) ui::user_key(top, VK_ESCAPE);
                return;
            }
            // The step is copied and taken off the queue before it runs, because a step may open
            // another modal loop whose waits enter this same hook. The nested wait must find the
            // following step in front, not the one still running. A step that answers false goes
            // back to the front, so the order is kept.
            auto step = m_steps.front();
            m_steps.pop_front();
            if (!step()) m_steps.push_front(step);
        });
    }
    // Clearing the hook drops the captured pointer before the object is gone.
    ~ScriptedUser() { m_fake->set_idle(nullptr); }

private:
    window::FakeBackend* m_fake;
    std::deque<std::function<bool()>> m_steps;
    int m_overrun = 0;
};

// These helpers look the window up on each call, so a step written before the sheet exists still
// finds it when it runs.
HWND sheet() { return g_config_sheet_window; }
HWND tabs() { return GetDlgItem(sheet(), IDC_SHEET_TABS); }
// Page numbers start at 1 and are not tab positions: tab 1 shows page 2, but tab 6 shows page 10.
// Null is returned while no sheet exists.
HWND page_window(i32 page) { return g_config_sheet ? g_config_sheet->PageWindow(page) : nullptr; }
HWND page_item(i32 page, int id) { return GetDlgItem(page_window(page), id); }
bool made(i32 page) { return g_config_sheet && g_config_sheet->Exists(page); }

// Wraps an action that needs no retry: it runs once and reports success, so the queue moves on.
std::function<bool()> act(std::function<void()> f) {
    return [f] {
        f();
        return true;
    };
}

class ConfigSheet : public trk_test::PageTest {
protected:
    // The base fixture builds a host dialog and a sheet object for tests of single pages. Here
    // open_config_sheet makes the real ones, so both are removed first. The pointers are set to
    // null because the base TearDown tests host_dialog and deletes g_config_sheet again.
    void SetUp() override {
        PageTest::SetUp();
        // The sheet makes its own g_config_sheet.
        delete g_config_sheet;
        g_config_sheet = nullptr;
        DestroyWindow(host_dialog);
        host_dialog = nullptr;
    }
};

TEST_F(ConfigSheet, CancelAtOnceMakesOnlyThePageShownAndWritesNothing) {
    g_env_config.SetMesSpeed(4);
    bool only_first = false;
    ScriptedUser user(fake, {act([&] {
                          only_first = made(1);
                          for (i32 p = 2; p <= 11; ++p) only_first = only_first && !made(p);
                          // The slider goes to 0 while the stored speed is 4, so a Cancel that
                          // wrote the page back would show in the last check.
                          ui::user_track(page_item(1, 1167), 0, TB_THUMBPOSITION);
                          ui::user_click(GetDlgItem(sheet(), IDCANCEL));
                      })});
    // The call runs the modal loop and returns once the sheet has closed, so the locals captured
    // by reference are still alive in the steps and can be checked afterwards.
    open_config_sheet();
    EXPECT_TRUE(only_first);
    EXPECT_EQ(g_config_sheet, nullptr);
    EXPECT_EQ(g_env_config.GetMesSpeed(), 4);
}

TEST_F(ConfigSheet, ApplyOncePerPressOnlyMadePagesThenDisabled) {
    u16 vars[64] = {};
    u16* saved = g_script_vars;
    // The global points at a local array for the length of the dialog. It has to be put back
    // before this function returns, or it would dangle.
    g_script_vars = vars;
    vars[43] = 1;
    g_env_config.SetBgmOn(1);
    g_env_config.SetChoiceAutoSave(1);
    // The record's colour and the palette entry differ on purpose: red is 9 in one and 1 in the
    // other, so a copy made by applying the window page would be visible.
    g_env_config.SetCharTextColor(0, 9, 9, 9);
    text_palette_set(16, 1, 2, 3);
    bool apply_on = false, apply_off_after = true, still_open = false;
    ScriptedUser user(fake, {
        act([] { ui::user_track(page_item(1, 1167), 5, TB_THUMBPOSITION); }),
        act([] { ui::user_select(tabs(), 1); }),
        act([] {
            // Two clicks bring the box back to its first state, yet the page counts as changed,
            // because a change is noted per click and not by comparing values.
            ui::user_click(page_item(2, 1203));  // music off and on again: the page changed
            ui::user_click(page_item(2, 1203));
        }),
        act([] { ui::user_select(tabs(), 6); }),  // the window page is shown but not changed
        act([&] {
            // The button is read right before and right after the press, in one step, so nothing
            // else can alter it in between.
            apply_on = IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW));
            ui::user_click(GetDlgItem(sheet(), ID_APPLY_NOW));
            apply_off_after = !IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW));
            // Pages 1, 2 and 10 were visited and must survive Apply. Page 11 was not visited and
            // must not have been made.
            still_open = made(1) && made(2) && made(10) && !made(11);
        }),
        act([] { ui::user_key(sheet(), VK_ESCAPE); }),
    });
    open_config_sheet();
    g_script_vars = saved;
    EXPECT_TRUE(apply_on);
    EXPECT_TRUE(apply_off_after);
    EXPECT_TRUE(still_open);
    // Slider position 5 is stored as speed 10. Escape came after Apply, so leaving the sheet does
    // not take back what was applied.
    EXPECT_EQ(g_env_config.GetMesSpeed(), 10);
    // Page 2 applied once: one restart of the music for the one press.
    EXPECT_EQ(std::count(sound.calls.begin(), sound.calls.end(), "ReplayBgm"), 1);
    EXPECT_EQ(g_env_config.GetChoiceAutoSave(), 1);
    // The window page, shown but unchanged, was not applied: the palette keeps its colour.
    EXPECT_EQ(text_palette_colour(16, false).r, 1);
}

TEST_F(ConfigSheet, CentredOnceAndKeptInsideTheWindow) {
    RECT first{}, moved{}, window{};
    ScriptedUser user(fake, {
        act([&] {
            GetWindowRect(sheet(), &first);
            // SWP_NOSIZE makes the two zeros for width and height irrelevant. The sheet is moved
            // by 10 each way and then made to change page, which would undo the move if centring
            // ran again.
            SetWindowPos(sheet(), nullptr, first.left - 10, first.top - 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            ui::user_select(tabs(), 3);
            GetWindowRect(sheet(), &moved);
        }),
        act([] { ui::user_key(sheet(), VK_RETURN); }),
    });
    GetWindowRect(main, &window);
    open_config_sheet();
    EXPECT_EQ((first.left + first.right) / 2, (window.left + window.right) / 2);
    EXPECT_EQ((first.top + first.bottom) / 2, (window.top + window.bottom) / 2);
    EXPECT_EQ(moved.left, first.left - 10);
    // The whole sheet, its buttons included, fits a 640 x 480 picture.
    EXPECT_LE(first.right - first.left, 640);
    EXPECT_LE(first.bottom - first.top, 480);
}

TEST_F(ConfigSheet, DisplayChangeClosesWithoutApplying) {
    g_env_config.SetMesSpeed(4);
    ScriptedUser user(fake, {act([] {
                          ui::user_track(page_item(1, 1167), 0, TB_THUMBPOSITION);
                          // The message is the script's last step, so the sheet has to close by
                          // itself. If it stayed open, the next wait would find no steps and fail
                          // the test. The arguments are the colour depth and the packed width and
                          // height.
                          SendMessageA(sheet(), WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480));
                      })});
    open_config_sheet();
    EXPECT_EQ(g_config_sheet, nullptr);
    EXPECT_EQ(g_env_config.GetMesSpeed(), 4);
}

TEST_F(ConfigSheet, ColourChooserOnTheWindowPage) {
    // All eight colours start equal, so the one changed by the chooser stands out from the others.
    for (i32 k = 0; k < 8; ++k) g_env_config.SetCharTextColor(k, 1, 1, 1);
    g_env_config.SetCommonTextColor(1);
    bool changed_after_cancel = true, changed_after_ok = false;
    ScriptedUser user(fake, {
        act([] { ui::user_select(tabs(), 6); }),
        act([] { ui::user_click(page_item(10, 1192)); }),                       // opens the chooser
        act([] { ui::user_click(GetDlgItem(ui::innermost_modal_dialog(), IDCANCEL)); }),
        act([&] {
            // Apply must still be off after the cancelled chooser. This is read before the button
            // is clicked again, since that click opens the second chooser.
            changed_after_cancel = IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW));
            ui::user_click(page_item(10, 1192));
        }),
        act([] { ui::user_click(GetDlgItem(ui::innermost_modal_dialog(), 3000 + 8)); }),  // basic red
        act([] { ui::user_key(ui::innermost_modal_dialog(), VK_RETURN); }),
        act([&] {
            changed_after_ok = IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW));
            ui::user_click(GetDlgItem(sheet(), IDOK));
        }),
    });
    open_config_sheet();
    EXPECT_FALSE(changed_after_cancel);
    EXPECT_TRUE(changed_after_ok);
    const cEnvColor c7 = g_env_config.GetCharTextColor(7), c0 = g_env_config.GetCharTextColor(0);
    // Comparing vectors checks the three channels together and prints them all on a mismatch.
    EXPECT_EQ((std::vector<int>{c7.red, c7.green, c7.blue}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(c0.red, 1);
}

// The choosers' hook writes R 128, G 128, B 255 into the result at WM_INITDIALOG, after the
// chooser took its first colour: neither what it shows, nor what OK gives, nor the colour kept
// after Cancel is that colour.
TEST_F(ConfigSheet, ColourHookWritesAResultNobodyReads) {
    CHOOSECOLORA cc{};
    cc.rgbResult = RGB(1, 2, 3);
    // The hook is called directly, without a dialog. Another message must leave the result alone,
    // and a return of 0 leaves the message to the dialog's own handling.
    EXPECT_EQ(choose_color_hook(nullptr, WM_COMMAND, 0, reinterpret_cast<LPARAM>(&cc)), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_EQ(choose_color_hook(nullptr, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&cc)), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(128, 128, 255));

    // Reads the three sliders 3210, 3211 and 3212 of the open chooser as red, green and blue.
    auto shown = [] {
        const HWND d = ui::innermost_modal_dialog();
        std::vector<int> rgb;
        for (int i = 0; i < 3; ++i) rgb.push_back(int(SendDlgItemMessageA(d, 3210 + i, TBM_GETPOS, 0, 0)));
        return rgb;
    };
    std::vector<int> first, second;
    // One script serves the three Choose calls below: one step cancels the first, two pick red and
    // confirm the second, and the last confirms the third unchanged.
    ScriptedUser user(fake, {
        act([&] {
            first = shown();
            ui::user_click(GetDlgItem(ui::innermost_modal_dialog(), IDCANCEL));
        }),
        act([] { ui::user_click(GetDlgItem(ui::innermost_modal_dialog(), 3000 + 8)); }),  // basic red
        act([] { ui::user_key(ui::innermost_modal_dialog(), VK_RETURN); }),
        act([&] {
            second = shown();
            ui::user_key(ui::innermost_modal_dialog(), VK_RETURN);
        }),
    });
    cPageColorChooser chooser;
    // The value 9 is neither black, red nor the hook's colour, so an untouched result can be told
    // from a written one.
    cRgb out{9, 9, 9};
    EXPECT_FALSE(chooser.Choose(main, 0, &out));
    EXPECT_EQ(out.r, 9);  // cancelled: nothing given
    ASSERT_TRUE(chooser.Choose(main, 0, &out));
    EXPECT_EQ((std::vector<int>{out.r, out.g, out.b}), (std::vector<int>{255, 0, 0}));
    ASSERT_TRUE(chooser.Choose(main, 0, &out));  // OK at once gives the kept colour
    EXPECT_EQ((std::vector<int>{out.r, out.g, out.b}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(first, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(second, (std::vector<int>{255, 0, 0}));
}

// Every control of every page lies inside its page, and none overlaps another (frames aside).
TEST_F(ConfigSheet, PageLayoutsFit) {
    for (int id : {119, 120, 121, 122, 123, 124, 125, 127, 128, 129}) {
        SCOPED_TRACE(id);
        const ui::DialogTemplate* t = trk_resources().dialog("#" + std::to_string(id));
        ASSERT_NE(t, nullptr);
        for (std::size_t i = 0; i < t->controls.size(); ++i) {
            const ui::ControlTemplate& a = t->controls[i];
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            // Position and size are in the template's own units, as are t->w and t->h. A control
            // may end exactly on the page's edge.
            EXPECT_LE(a.x + a.w, t->w) << a.id;
            EXPECT_LE(a.y + a.h, t->h) << a.id;
            // This comes after the bounds checks, so frames and hidden controls must still lie
            // inside the page. Only the overlap test leaves them out.
            if (a.kind == ui::ControlKind::GroupBox || a.hidden) continue;
            // Starting at i + 1 looks at each pair once and never compares a control with itself.
            for (std::size_t k = i + 1; k < t->controls.size(); ++k) {
                const ui::ControlTemplate& b = t->controls[k];
                if (b.kind == ui::ControlKind::GroupBox || b.hidden) continue;
                // Touching edges count as apart: with a.x 10 and a.w 20, a neighbour at x 30
                // passes, while one at 29 in the same rows overlaps.
                const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << a.id << " overlaps " << b.id;
            }
        }
    }
}

// Returns false when the file cannot be opened or decoded. On success out holds w * h pixels, row
// by row without padding.
bool read_png(const std::string& path, std::vector<std::uint32_t>& out, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after the header is read, since that call fills the field with the file's
    // own. BGRA bytes read as little-endian words give 0xAARRGGBB, the layout of the captured
    // pixels.
    image.format = PNG_FORMAT_BGRA;
    w = int(image.width);
    h = int(image.height);
    out.resize(std::size_t(w) * std::size_t(h));
    const bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

TEST_F(ConfigSheet, GoldenContactSheet) {
    fake->set_interactive(true);
    // The font page lists three faces of the machine's fallback font.
    g_glyph_font = new cGlyphFont;
    cFontList* list = g_glyph_font->GetList();
    // The list is filled by hand: count must agree with the number of SLOT-sized pieces in names,
    // because the names lie at fixed distances and not one after another.
    list->count = 3;
    list->names = std::make_unique<char[]>(3 * cFontList::SLOT);
    for (int i = 0; i < 3; ++i) std::snprintf(list->names.get() + i * cFontList::SLOT, cFontList::NAME, "WenQuanYi Micro Hei %d", i + 1);
    // A constant picture behind the sheet keeps the captures the same from run to run.
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF305070u);
        return true;
    });
    std::vector<std::vector<std::uint32_t>> shots(8);
    RECT sheet_rect{}, main_rect{};
    int shot_w = 0, shot_h = 0;
    std::deque<std::function<bool()>> steps;
    for (int i = 0; i < 8; ++i) {
        steps.push_back(act([i] { ui::user_select(tabs(), i); }));
        // The start value is shared, because the queue copies the step out and back on each retry.
        // It is -1 until the first try reads the counter.
        auto start = std::make_shared<int>(-1);
        steps.push_back([this, start] {
            const int now = fake->present_count(native(main));
            if (*start < 0) *start = now;
            // Three more presents must follow the tab change before the capture: if the first try
            // reads 40, the step goes on at 43.
            return now - *start >= 3;
        });
        // The index is copied because the loop has ended by the time the step runs. A capture that
        // answers false is tried again at the next wait.
        steps.push_back([&, i] {
            GetWindowRect(sheet(), &sheet_rect);
            return window::compositor_capture(main, &shots[std::size_t(i)], &shot_w, &shot_h);
        });
    }
    steps.push_back(act([] { ui::user_click(GetDlgItem(sheet(), IDCANCEL)); }));
    ScriptedUser user(fake, std::move(steps));
    GetWindowRect(main, &main_rect);
    open_config_sheet();
    // The globals are put back before the first ASSERT, which would leave the function early and
    // pass them on to the next test.
    window::set_frame_source(nullptr);
    delete g_glyph_font;
    g_glyph_font = nullptr;
    ASSERT_GT(shot_w, 0);
    // The sheet's part of each capture (its title bar included), four across and two down.
    // The canvas starts at the main window's top-left (its menu bar included).
    const int x0 = std::max(0, int(sheet_rect.left - main_rect.left)), y0 = std::max(0, int(sheet_rect.top - main_rect.top));
    // The size is cut so that x0 + cw stays within the capture: with a capture 640 wide and x0 at
    // 500, a sheet 200 wide gives 140.
    const int cw = std::min(int(sheet_rect.right - sheet_rect.left), shot_w - x0);
    const int ch = std::min(int(sheet_rect.bottom - sheet_rect.top), shot_h - y0);
    ASSERT_GT(cw, 100);
    ASSERT_GT(ch, 100);
    const int W = cw * 4, H = ch * 2;
    std::vector<std::uint32_t> contact(std::size_t(W) * std::size_t(H), 0xFF000000u);
    for (int i = 0; i < 8; ++i) {
        // shot_w and shot_h hold the size of the last capture only, so each picture is checked
        // against them before it is indexed.
        ASSERT_EQ(shots[std::size_t(i)].size(), std::size_t(shot_w) * std::size_t(shot_h));
        // Picture 5 has row 5 / 4 = 1 and column 5 % 4 = 1, so its top-left pixel lands at (cw,
        // ch).
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                contact[std::size_t((i / 4) * ch + y) * std::size_t(W) + std::size_t((i % 4) * cw + x)] =
                    shots[std::size_t(i)][std::size_t(y0 + y) * std::size_t(shot_w) + std::size_t(x0 + x)];
    }
    // The picture is written before the comparison, so it is there to look at even when the test
    // fails.
    if (const char* dir = std::getenv("TRK_TEST_CAPTURE"))
        window::write_png((std::string(dir) + "/settings_sheet.png").c_str(), contact.data(), W, H);
    std::string golden = TRK_TEST_DATA;
    // The last part of the data path is replaced: a path ending in /data leads to
    // /golden/settings_sheet.png beside it.
    golden = golden.substr(0, golden.rfind('/')) + "/golden/settings_sheet.png";
    if (std::getenv("TRK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(window::write_png(golden.c_str(), contact.data(), W, H));
    }
    std::vector<std::uint32_t> want;
    int gw = 0, gh = 0;
    ASSERT_TRUE(read_png(golden, want, gw, gh)) << golden;
    ASSERT_EQ(gw, W);
    ASSERT_EQ(gh, H);
    int differing = 0;
    for (std::size_t i = 0; i < contact.size(); ++i) {
        // The shifts 0, 8 and 16 compare blue, green and red, leaving alpha out. A difference of 8
        // passes and 9 counts, and the break counts a pixel once however many channels differ.
        for (int s = 0; s < 24; s += 8) {
            if (std::abs(int((contact[i] >> s) & 0xFF) - int((want[i] >> s) & 0xFF)) > 8) {
                ++differing;
                break;
            }
        }
    }
    // Fewer than one pixel in 200 may differ: a sheet of 1600 x 800 has 1280000 pixels, so 6399
    // pass and 6400 fail.
    EXPECT_LT(differing, int(contact.size() / 200)) << "differing pixels: " << differing;
}

}  // namespace
