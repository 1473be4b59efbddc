// The system-settings dialog over the configuration table (what it shows, what apply writes, the
// message after a pending apply) and the system-information dialog's lines.
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_table.h"
#include "core/main_window.h"
#include "platform/ui/commctrl.h"
#include "platform/window/compositor.h"
#include "platform/window/message_box.h"
#include "resources/system_dialogs.h"
#include "tests/ui/golden_png.h"
#include "tests/ui/modal_player.h"
#include "tests/ui/ui_fixture.h"
#include "ui/system_dialogs.h"

namespace {

using namespace pf;
using trk_test::act;
using trk_test::Player;

HWND top() { return ui::innermost_modal_dialog(); }
HWND ctl(int id) { return GetDlgItem(top(), id); }
// CB_GETCURSEL answers -1 when nothing is selected, which the first test relies on.
int sel(int id) { return int(SendMessageA(ctl(id), CB_GETCURSEL, 0, 0)); }
bool on(int id) { return SendMessageA(ctl(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
std::string text_of(int id) {
    char t[256] = {};
    GetDlgItemTextA(top(), id, t, sizeof t);
    return t;
}

class SystemDialogs : public trk_test::PageTest {
protected:
    // The dialogs under test open over the main window, so the host dialog is removed and the two
    // globals they work with are pointed at this fixture.
    void SetUp() override {
        PageTest::SetUp();
        DestroyWindow(host_dialog);
        host_dialog = nullptr;
        g_main_hwnd = main;
        g_config = &config;
        // The hook stands in for the message box: it keeps the text and answers OK at once, so no
        // box waits for a player.
        set_message_box_hook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
    }
    // g_config points at a member of this fixture, so it is cleared before the object goes away.
    void TearDown() override {
        g_config = nullptr;
        g_main_hwnd = nullptr;
        PageTest::TearDown();
    }
    cTRKConfig config;
    std::vector<std::string> boxes;
};

TEST_F(SystemDialogs, FreshTableShowsAutomaticDevicesAndApplyWritesThem) {
    for (int e : {1, 2}) config.Set(e, 0);
    config.Set(15, 0);
    config.Set(9, 100000);
    // The value 7 matches no entry of the format list, so the list shows no selection.
    config.Set(27, 7);
    struct {
        bool automatic, dev_enabled, rate_enabled;
        int dev, format, stream;
    } seen{};
    Player player(fake, {act([&] {
                             // The state is copied out before Apply is clicked, as the controls
                             // can be read only while the dialog is open.
                             seen = {on(IDC_MAINCFG_AUTO), IsWindowEnabled(ctl(IDC_MAINCFG_DEVTYPE)) != 0,
                                     IsWindowEnabled(ctl(IDC_MAINCFG_SAMPLE)) != 0, sel(IDC_MAINCFG_DEVTYPE),
                                     sel(IDC_MAINCFG_TEXFORMAT), sel(IDC_MAINCFG_STREAM)};
                             ui::user_click(ctl(IDC_MAINCFG_APPLY));
                         })});
    // The argument 1 takes the first-run path, where values are written at once. The other tests
    // pass 0, where they wait for the next start.
    open_main_config_dialog(1);
    EXPECT_TRUE(seen.automatic);
    EXPECT_FALSE(seen.dev_enabled);
    EXPECT_FALSE(seen.rate_enabled);
    EXPECT_EQ(seen.dev, 0);
    EXPECT_EQ(seen.format, -1);
    EXPECT_EQ(seen.stream, 0);
    EXPECT_EQ(config.Get(1), 0);
    EXPECT_EQ(config.Get(3), 0);
    EXPECT_EQ(config.Get(27), 7);  // no selection: the stored value stays
    EXPECT_EQ(config.Get(15), 0);
    EXPECT_EQ(config.Get(14), 0);
    EXPECT_TRUE(boxes.empty());  // the first-run path applies at once, silently
}

TEST_F(SystemDialogs, ManualDevicesAndSoundFromTheMenuArePendingWithOneMessage) {
    config.Set(1, 0);
    config.Set(2, 0);
    config.Set(15, 0);
    Player player(fake, {act([] {
                             // The automatic setting starts on because entries 1 and 2 are 0. It
                             // is switched off first, since the device lists are disabled while it
                             // is on.
                             ui::user_click(ctl(IDC_MAINCFG_AUTO));
                             ui::user_select(ctl(IDC_MAINCFG_DEVTYPE), 1);
                             ui::user_select(ctl(IDC_MAINCFG_VPROC), 1);
                             // Switching sound on must enable the rate list, which is checked
                             // inside the step while the dialog is still there.
                             ui::user_click(ctl(IDC_MAINCFG_SOUND));
                             EXPECT_TRUE(IsWindowEnabled(ctl(IDC_MAINCFG_SAMPLE)));
                             ui::user_click(ctl(IDC_MAINCFG_APPLY));
                         })});
    open_main_config_dialog(0);
    EXPECT_EQ(config.Get(1), 0);  // pending until the next start
    // Until this call Get still answers the old value. Afterwards the chosen entries appear: index
    // 1 of the device list is stored as 2, and index 1 of the second list as 32.
    config.ApplyPending();
    EXPECT_EQ(config.Get(1), 2);
    EXPECT_EQ(config.Get(2), 32);
    EXPECT_EQ(config.Get(3), 80);
    EXPECT_EQ(config.Get(15), 1);
    EXPECT_EQ(config.Get(8), 44100);
    EXPECT_EQ(config.Get(9), 131072);
    // Comparing the whole vector checks the number of messages as well as the text, so a second
    // box would fail here.
    EXPECT_EQ(boxes, std::vector<std::string>{"设定将在下次启动时生效"});
}

TEST_F(SystemDialogs, CancelShowsNoMessage) {
    Player player(fake, {act([] { ui::user_click(ctl(IDC_MAINCFG_CANCEL)); })});
    open_main_config_dialog(0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(g_main_config_result, 0);
}

TEST_F(SystemDialogs, InformationShowsThisMachineAndTheSoundSettings) {
    config.Set(8, 44100);
    config.Set(9, 262144);
    std::string os, rate, stream, device;
    bool has_icon = false;
    Player player(fake, {act([&] {
                             os = text_of(IDC_SYSINFO_OS);
                             rate = text_of(IDC_SYSINFO_SAMPLE);
                             stream = text_of(IDC_SYSINFO_STREAM);
                             device = text_of(IDC_SYSINFO_DEVTYPE);
                             const auto icon = ui::control_state(GetDlgItem(top(), IDC_SYSINFO_ICON));
                             has_icon = icon && icon->icon != nullptr;
                             ui::user_close(top());
                         })});
    open_system_info_dialog();
    // rfind with position 0 can match only at the start, so this tests a prefix. The rest of the
    // line depends on the machine.
    EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
    EXPECT_EQ(rate, "44.1 KHz");
    // A KByte here is 1000 bytes: 262144 / 1000 gives 262, where 1024 would give 256.
    EXPECT_EQ(stream, "262 KByte");
    EXPECT_EQ(device, "不明");  // no device and no SDL display in this test
    EXPECT_TRUE(has_icon);
}

// What the player sees: the system-settings dialog and the information dialog, side by side. The
// information lines that describe this machine are given fixed texts so the picture is the same
// on every machine.
TEST_F(SystemDialogs, GoldenSettingsAndInformation) {
    config.Set(8, 44100);
    config.Set(9, 262144);
    fake->set_interactive(true);
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF305070u);
        return true;
    });
    std::vector<std::uint32_t> shots[2];
    int sw = 0, sh = 0;
    // Builds the steps for one picture: prepare the dialog, wait for three presents, capture,
    // close. The fixed texts are set by the first step, so the presents that follow include them.
    auto shoot = [&](int i, std::function<void()> prepare) {
        auto start = std::make_shared<int>(-1);
        return std::deque<std::function<bool()>>{
            act(std::move(prepare)),
            [this, start] {
                const int now = fake->present_count(native(main));
                if (*start < 0) *start = now;
                return now - *start >= 3;
            },
            [&, i] { return window::compositor_capture(main, &shots[i], &sw, &sh); },
            act([] { ui::user_close(top()); }),
        };
    };
    {
        // Each block ends its Player before the next one is made, so the two scripts never drive
        // the same backend together.
        Player player(fake, shoot(0, [] {}));
        open_main_config_dialog(0);
    }
    {
        Player player(fake, shoot(1, [] {
            SetDlgItemTextA(top(), IDC_SYSINFO_OS, "Linux 6.1.0 x86_64, 4 CPUs, 8192 MB");
            SetDlgItemTextA(top(), IDC_SYSINFO_DEVTYPE, "Xvfb 640 x 480");
            SetDlgItemTextA(top(), IDC_SYSINFO_VPROC, "SDL software");
        }));
        open_system_info_dialog();
    }
    // The frame source is taken away before the first ASSERT, since an early return would leave it
    // in place for later tests.
    window::set_frame_source(nullptr);
    ASSERT_GT(sw, 0);
    std::vector<std::uint32_t> both(std::size_t(sw) * 2 * std::size_t(sh));
    // Each output row holds a row of both pictures: row 1 of picture 1 starts at pixel (1 * 2 + 1)
    // * sw = 3 * sw.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(shots[i].size(), std::size_t(sw) * std::size_t(sh));
        for (int y = 0; y < sh; ++y)
            std::memcpy(&both[(std::size_t(y) * 2 + std::size_t(i)) * std::size_t(sw)],
                        &shots[i][std::size_t(y) * std::size_t(sw)], std::size_t(sw) * 4);
    }
    trk_test::expect_golden("system_dialogs.png", both, sw * 2, sh);
}

}  // namespace
