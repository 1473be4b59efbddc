/*
 * Runs the real WinMain against RecordingSubsystems and compares the calls it logged with the
 * expected sequences. STARTUP_ORDER and SHUTDOWN_ORDER describe a complete run; the other tests
 * change one condition, such as a failing call, a setting or the screen, and check how the run
 * departs from it. Many tests loop over cases with a single fake, so each pass ends by clearing
 * the log and, in most loops, the game thread state, while config values stay as the last pass
 * left them. The last test checks the expected pop-up items against the menu resource without
 * starting anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/game_threads.h"
#include "core/startup.h"
#include "core/ui_loop.h"
#include "app/winmain.h"
#include "platform/os/clock.h"
#include "platform/window/resources.h"
#include "resources/resources.h"
#include "tests/core/recording_subsystems.h"

namespace {

using trk_test::RecordingSubsystems;
using Log = std::vector<std::string>;

// The trailing spaces belong to the item text. Entries are compared whole, so losing one here
// would break the five quick-load entries.
const std::string QUICK = "空白存档            ";

// Everything a successful start does before the message loop, in order.
const Log STARTUP_ORDER = {
    "SeedRandom", "IsStartedFromCdRom", "CreateInstanceMutex", "TakeScreenDC", "HasImaAdpcmCodec", "HasWmaRuntime",
    "LoadMainIcon", "LoadMainMenu", "CreateMainWindow", "CreateConfig", "LoadConfig",
    "CreateInitDialog 20", "Step",
    "CreateInputIF", "Step", "AddInputBinding 0", "AddInputBinding 1", "AddInputBinding 2", "Step",
    "CreateSaveData", "Step", "ScriptAlloc", "Step", "SetSaveFlagAreas", "Step",
    "InitSaveData 200 2 0 pac\\vis.pac", "RegisterSaveBlocks",
    "CreateCursorSet", "InitCursorSet", "Step",
    "CreatePopup quick", "CreatePopup shortcut", "Step", "InitPopup quick 5", "InitPopup shortcut 21", "Step",
    "PopupSetItem quick 0 40039 " + QUICK, "PopupSetItem quick 1 40040 " + QUICK, "PopupSetItem quick 2 40043 " + QUICK,
    "PopupSetItem quick 3 40041 " + QUICK, "PopupSetItem quick 4 40042 " + QUICK,
    "PopupSetItem shortcut 0 40013 读取  ", "PopupSetItem shortcut 1 40014 保  存", "PopupSetSeparator shortcut 2",
    "PopupSetItem shortcut 4 40037 クイックセーブ", "PopupSetItem shortcut 3 0 クイックロード +child",
    "PopupSetSeparator shortcut 5", "PopupSetItem shortcut 6 40018 詳細設定", "PopupSetItem shortcut 7 40033 環境設定",
    "PopupSetSeparator shortcut 8", "PopupSetItem shortcut 9 1045 ウィンドウモード",
    "PopupSetItem shortcut 10 1046 フルスクリーンモード", "PopupSetSeparator shortcut 11",
    "PopupSetItem shortcut 12 2030 文章履歷", "PopupSetItem shortcut 13 2031 カレンダー",
    "PopupSetItem shortcut 14 2032 ウィンドウの開閉", "PopupSetSeparator shortcut 15",
    "PopupSetItem shortcut 16 2024 スキップ", "PopupSetItem shortcut 17 2025 オートモード",
    "PopupSetItem shortcut 18 40035 タイトルに戾る", "PopupSetItem shortcut 19 40004 ゲーム終了",
    "PopupSetCheck shortcut 9 on",
    "InitText Direct3D", "Step", "CreateD3DManager", "Step", "D3DCreate", "Step", "D3DSetTextureFormat 21", "Step",
    "D3DCanDrawTlVertex",
    "InitText DirectInput", "Step", "CreateDInput", "Step", "DInputCreate", "Step", "DInputCreateKeyboard",
    "DInputCreateJoysticks", "DInputCreateKeyboard",
    "InitText DirectSound", "Step", "InitDirectSound", "Step",
    "InitText 应用设置中.....", "Step", "HistoryClear", "QuickSaveRingClear", "OpenResourceArchives", "InitGraphics",
    "InitMedia", "InitMoviePlayer", "ScriptLoadDefault", "CopySettingsToVariables", "Step",
    "InitText 游戏初始化完毕。",
    "CloseInitDialog", "ShowMainWindow",
    "CheckMainMenuItem 1045 on", "CheckMainMenuItem 1046 off", "PopupSetCheck shortcut 9 on",
    "PopupSetCheck shortcut 10 off",
    "ReleaseScreenDC", "SetForegroundMainWindow", "ShowMainWindowNormal",
};

// The shutdown, in order, when everything exists.
const Log SHUTDOWN_ORDER = {
    "ReleaseMoviePlayer", "CloseResourceArchives", "ReleaseGraphics", "ReleaseMedia", "DeleteCursorSet",
    "DeletePopup quick", "DeletePopup shortcut", "ReleaseD3DManager", "ReleaseDInput", "ReleaseDirectSound",
    "SaveConfig", "DeleteConfig", "DeleteSaveData", "DeleteInputIF", "Tim2FreeColorMap", "DestroyMainWindow",
    "CloseInstanceMutex", "QuickSaveRingFree", "ScriptFree", "InvalidateDesktop",
};

// Gives each test a fresh fake and clean global state. The fake is a member, so it is already
// installed when the constructor body runs and still installed while the destructor body resets
// the state.
class Startup : public ::testing::Test {
protected:
    Startup() {
        reset_game_thread_state();
        reset_ui_loop_state();
        // The base case is a start in window mode; the expected order depends on it, as it has
        // item 9 checked and item 10 unchecked.
        fake.config[cfg_index::TRK_DISPMODE] = 1;
        fake.config[cfg_index::TRK_DSSAMPLE] = 44100;
    }
    ~Startup() override {
        reset_game_thread_state();
        reset_ui_loop_state();
    }
    int run() { return WinMain(nullptr, nullptr, "", 1); }
    bool logged(const std::string& entry) const {
        Log log = fake.log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    // Gives an empty string when no box was shown, which is what cases without a message compare
    // with.
    std::string last_box() const {
        auto boxes = fake.boxes();
        return boxes.empty() ? std::string() : boxes.back();
    }
    // The shutdown entries of the log keep the shutdown's order, and nothing exists afterwards.
    void expect_ordered_shutdown() const {
        // Works for partial starts as well: entries may be missing, but those present must keep
        // their order.
        Log log = fake.log();
        auto first = std::find(log.begin(), log.end(), "ReleaseMoviePlayer");
        // An ASSERT in a helper leaves only the helper, so the calling test goes on after this
        // failure. It also ensures that the log is not empty for the back() call below.
        ASSERT_NE(first, log.end()) << "no shutdown";
        std::size_t next = 0;
        for (auto it = first; it != log.end(); ++it) {
            // The search starts after the last match, so a repeated or late entry is not found.
            // After "DeleteConfig" (index 11) next is 12, and a following "DeleteCursorSet" (index
            // 4) is reported, while "DeleteInputIF" (13) passes with "DeleteSaveData" skipped.
            auto pos = std::find(SHUTDOWN_ORDER.begin() + next, SHUTDOWN_ORDER.end(), *it);
            if (pos == SHUTDOWN_ORDER.end()) {
                // The screen DC is released outside the ordered list. A full start does it before
                // the loop, a failed one after the shutdown, so it is accepted at any point.
                EXPECT_TRUE(*it == "ReleaseScreenDC") << "out of order in shutdown: " << *it;
                continue;
            }
            next = static_cast<std::size_t>(pos - SHUTDOWN_ORDER.begin()) + 1;
        }
        // Looks one entry back when the DC release comes last. That entry exists, because
        // "ReleaseMoviePlayer" was found earlier in the log.
        EXPECT_EQ(log.back() == "ReleaseScreenDC" ? log[log.size() - 2] : log.back(), "InvalidateDesktop");
        EXPECT_TRUE(fake.existing().empty());
    }

    pf::clock::ManualClock clock{1000};
    RecordingSubsystems fake;
};

TEST_F(Startup, RecordedOrderOfAFullRun) {
    EXPECT_EQ(run(), 0);
    Log log = fake.log();
    // Has to stop the test here: with a shorter log, the iterators below would run past its end.
    ASSERT_GE(log.size(), STARTUP_ORDER.size());
    Log head(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(STARTUP_ORDER.size()));
    EXPECT_EQ(head, STARTUP_ORDER);
    // Equals the step count given to CreateInitDialog, so the progress bar is exactly full when
    // the start is done.
    EXPECT_EQ(fake.count("Step"), 20);
    // The loop takes WM_QUIT, runs the frame work once more, then everything is shut down.
    Log tail(log.begin() + static_cast<std::ptrdiff_t>(STARTUP_ORDER.size()), log.end());
    // The queue is empty, so the fake supplies WM_QUIT (18) on the first Peek.
    Log expected_tail = {"Peek 18", "UpdateMovie", "UpdateBgmFade"};
    expected_tail.insert(expected_tail.end(), SHUTDOWN_ORDER.begin(), SHUTDOWN_ORDER.end());
    EXPECT_EQ(tail, expected_tail);
    EXPECT_TRUE(fake.boxes().empty());
    // The game threads object must be gone once WinMain has returned.
    EXPECT_EQ(g_game_threads.load(), nullptr);
}

TEST_F(Startup, EveryFailedStepEndsItsOwnWay) {
    // Error and Silent both go through the ordered shutdown and differ in whether a box is shown.
    // Immediate skips that shutdown, so the config is not saved, though a box may still appear, as
    // for InitCursorSet.
    enum Exit { Error, Silent, Immediate };
    struct Case {
        const char* fail;
        Exit exit;
        const char* box;  // the last message shown, or null
    };
    const Case cases[] = {
        {"CreateMainWindow", Error, "ウィンドウの作成 : メモリが不足しています。"},
        {"CreateConfig", Error, "環境設定の初期化 : メモリが不足しています。"},
        {"LoadConfig", Silent, nullptr},
        {"CreateInputIF", Error, "ユーザー入力インターフェースの初期化 : メモリが不足しています。"},
        {"AddInputBinding 1", Immediate, nullptr},
        {"CreateSaveData", Error, "セーブデータ管理の初期化 : メモリが不足しています。"},
        {"InitSaveData", Immediate, nullptr},
        {"CreateCursorSet", Error, "マウスカーソルの初期化 : メモリが不足しています。(P1)"},
        {"InitCursorSet", Immediate, "マウスカーソルの初期化 : メモリが不足しています。(P2)"},
        {"CreatePopup quick", Error, "ショートカットメニューの初期化 : メモリが不足しています。(P1)"},
        {"CreatePopup shortcut", Error, "ショートカットメニューの初期化 : メモリが不足しています。(P2)"},
        {"InitPopup quick 5", Error, "ショートカットメニューの初期化 : ショートカットメニューの作成に失敗しました。(P1)"},
        {"InitPopup shortcut 21", Error, "ショートカットメニューの初期化 : ショートカットメニューの作成に失敗しました。(P2)"},
        {"CreateD3DManager", Error, "Direct3Dの初期化 : メモリが足りません。"},
        {"D3DCreate", Silent, nullptr},
        {"CreateDInput", Error, "DirectInputの初期化 : メモリが不足しています。"},
        {"DInputCreate", Error, "DirectInputの初期化 : DirectXが正常にインストールされていない可能性があります。"},
        {"DInputCreateKeyboard", Silent, nullptr},
        {"OpenResourceArchives", Silent, nullptr},
        {"InitGraphics", Silent, nullptr},
        {"InitMedia", Silent, nullptr},
        {"InitMoviePlayer", Silent, nullptr},
        {"ScriptLoadDefault", Silent, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        // Replaces the whole set, so the previous case's failure does not carry over. A bare name
        // such as "InitSaveData" matches whatever the arguments are.
        fake.fail = {c.fail};
        EXPECT_EQ(run(), 0);
        EXPECT_FALSE(logged("ShowMainWindow"));
        EXPECT_EQ(last_box(), c.box ? c.box : "");
        if (c.exit == Immediate) {
            EXPECT_FALSE(logged("InvalidateDesktop"));
            EXPECT_FALSE(logged("SaveConfig"));
        } else {
            expect_ordered_shutdown();
            // On these paths the screen DC outlives the shutdown and is released as the very last
            // call.
            EXPECT_EQ(fake.log().back(), "ReleaseScreenDC");
        }
        if (std::string(c.fail) == "DInputCreateKeyboard") {
            EXPECT_TRUE(logged("DInputShowError"));
        }
        // The objects an Immediate case leaves behind are not cleared, so they are still in the
        // fake when the next case runs, and its shutdown check demands that they are gone too.
        fake.clear_log();
        reset_game_thread_state();
    }
}

TEST_F(Startup, Direct3DFailuresLeaveTheAbnormalExitMark) {
    for (const char* fail : {"D3DCreate", "D3DSetTextureFormat"}) {
        SCOPED_TRACE(fail);
        fake.fail = {fail};
        // Set again on each pass, because the pass before left a 1 in the config and the check
        // below would then prove nothing.
        fake.config[cfg_index::TRK_NORM] = 0;
        EXPECT_EQ(run(), 0);
        // Read from the saved copy: the mark has to be set before the shutdown's SaveConfig, or it
        // would be lost.
        EXPECT_EQ(fake.saved_config[cfg_index::TRK_NORM], 1);
        expect_ordered_shutdown();
        fake.clear_log();
    }
    EXPECT_EQ(last_box(), "");
}

TEST_F(Startup, RefusedFromCdRomCreatesNothing) {
    fake.cd_rom = true;
    EXPECT_EQ(run(), 0);
    // Comparing the whole log also shows that neither the instance mutex nor the screen DC was
    // taken.
    EXPECT_EQ(fake.log(), (Log{"SeedRandom", "IsStartedFromCdRom", "Box 错误  |CD-ROMドライブからの起動はできません。"}));
}

TEST_F(Startup, SecondInstanceRaisesTheFirstAndLeaves) {
    fake.instance_exists = true;
    EXPECT_EQ(run(), 0);
    // The start ends right after raising the other window: no message box, no screen DC and no
    // shutdown sequence.
    EXPECT_EQ(fake.log(), (Log{"SeedRandom", "IsStartedFromCdRom", "CreateInstanceMutex", "RaiseOtherInstance"}));
}

TEST_F(Startup, ColourDepth) {
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        fake.bits_per_pixel = bits;
        EXPECT_EQ(run(), 0);
        // 16 and 32 bits start normally. 8 and 24 are refused before the main window is created.
        const bool refused = bits == 8 || bits == 24;
        EXPECT_EQ(logged("CreateMainWindow"), !refused);
        if (refused) {
            const std::string text = "畫面の設定が" + std::to_string(bits) +
                                     "Bit色に設定されています。\n「Moon Harbor Tale 中文版 V0.9」を起動するには"
                                     "畫面の設定を16Bit(High Color)、32Bit(TRUE COLOR)に設定してください。";
            EXPECT_EQ(last_box(), text);
            Log log = fake.log();
            auto released = std::find(log.begin(), log.end(), "ReleaseScreenDC");
            auto invalidated = std::find(log.begin(), log.end(), "InvalidateDesktop");
            // Here the DC is released ahead of the shutdown's last call, unlike after a later
            // failed step, where it comes at the very end.
            EXPECT_LT(released, invalidated);
            EXPECT_TRUE(logged("CloseInstanceMutex"));
        }
        fake.clear_log();
        reset_game_thread_state();
    }
}

TEST_F(Startup, DisplayModeFromDesktopSizeAndSetting) {
    struct Case {
        // A setting of 1 asks for window mode and 0 for full screen. A desktop 480 high overrides
        // it: 800x480 with setting 1 still starts in full screen, with the mode choice greyed out.
        int width, height, dispmode;
        bool window, greyed;
    };
    const Case cases[] = {
        {1920, 1080, 1, true, false},
        {1920, 1080, 0, false, false},
        {640, 480, 1, false, true},
        {800, 480, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        fake.screen_width = c.width;
        fake.screen_height = c.height;
        fake.config[cfg_index::TRK_DISPMODE] = c.dispmode;
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(logged(c.window ? "CheckMainMenuItem 1045 on" : "CheckMainMenuItem 1046 on"));
        EXPECT_TRUE(logged(c.window ? "PopupSetCheck shortcut 10 off" : "PopupSetCheck shortcut 9 off"));
        EXPECT_EQ(logged("GreyMainMenuPosition 1"), c.greyed);
        EXPECT_EQ(logged("PopupEnable shortcut 9 off") && logged("PopupEnable shortcut 10 off"), c.greyed);
        EXPECT_EQ(g_mode_switch_possible.load(), c.greyed ? 0 : 1);
        // Starting windowed, a request for window mode changes nothing; full screen is requested.
        EXPECT_EQ(g_mode_switch_target.load(), 0);
        // Full screen passes in either state, with the switch still pending or with display mode 0
        // already set; a windowed start must show neither.
        EXPECT_EQ(g_mode_switch_pending.load() || g_display_mode.load() == 0, !c.window);
        fake.clear_log();
        reset_game_thread_state();
    }
}

TEST_F(Startup, CodecQuestionsTurnSoundOffOnYes) {
    for (int answer : {pf::IDYES, pf::IDNO}) {
        SCOPED_TRACE(answer);
        fake.fail = {"HasWmaRuntime"};
        // Only the start of the question is given, which is enough for the fake's prefix match.
        fake.box_answer = {{"このコンピューターの環境ではＢＧＭ", answer}};
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(fake.boxes().size(), 1u);
        Log log = fake.log();
        auto loaded = std::find(log.begin(), log.end(), "LoadConfig");
        auto sound_off = std::find(log.begin(), log.end(), "SetConfig 15=0");
        EXPECT_EQ(sound_off != log.end(), answer == pf::IDYES);
        if (answer == pf::IDYES) {
            // The question is asked before the config exists, so the answer has to be kept and
            // applied after LoadConfig; applied earlier, it would be overwritten by the loaded
            // values.
            EXPECT_LT(loaded, sound_off);
            EXPECT_TRUE(logged("SetConfig 14=0"));
        }
        EXPECT_TRUE(logged("ShowMainWindow"));
        fake.clear_log();
        reset_game_thread_state();
    }
}

TEST_F(Startup, DirectSoundOutcomeSetsTheSoundEntries) {
    // The first row is recovery: an earlier error is cleared and sound is switched on again.
    // Without that error, sound that is off stays off. A failure is recorded and reported only if
    // sound was on, and it leaves the sound setting at 1.
    struct Case {
        bool fails;
        i32 snderr, sndon;
        i32 snderr_after, sndon_after;
        bool message;
    };
    const Case cases[] = {
        {false, 1, 0, 0, 1, false},
        {false, 0, 0, 0, 0, false},
        {true, 0, 1, 1, 1, true},
        {true, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fails) + " " + std::to_string(c.snderr) + " " + std::to_string(c.sndon));
        fake.fail = c.fails ? std::set<std::string>{"InitDirectSound"} : std::set<std::string>{};
        fake.config[cfg_index::TRK_SNDERR] = c.snderr;
        fake.config[cfg_index::TRK_SNDON] = c.sndon;
        EXPECT_EQ(run(), 0);
        // Checks the saved values, so the changes must have been made before the shutdown wrote
        // the config.
        EXPECT_EQ(fake.saved_config[cfg_index::TRK_SNDERR], c.snderr_after);
        EXPECT_EQ(fake.saved_config[cfg_index::TRK_SNDON], c.sndon_after);
        EXPECT_EQ(logged("ShowDirectSoundError"), c.message);
        EXPECT_EQ(last_box(), c.message ? "DirectSoundの初期化 : DirectSound8の初期化に失敗しているため、一切のサウンド"
                                          "を非再生狀態にします。"
                                        : "");
        // A DirectSound failure does not stop the start, unlike the Direct3D and DirectInput
        // failures above.
        EXPECT_TRUE(logged("ShowMainWindow"));
        fake.clear_log();
        reset_game_thread_state();
    }
}

TEST_F(Startup, TextureFormatBySetting) {
    // Settings 0 and 3 choose automatically, trying format 21 and, for 0 in the second row, 26
    // once 21 is refused. Setting 1 asks for 26 alone: when that fails there is no second try, and
    // the start ends with a message.
    struct Case {
        i32 setting;
        const char* fail;
        Log tried;
        bool starts;
    };
    const Case cases[] = {
        {0, "", {"D3DSetTextureFormat 21"}, true},
        {0, "D3DSetTextureFormat 21", {"D3DSetTextureFormat 21", "D3DSetTextureFormat 26"}, true},
        {1, "", {"D3DSetTextureFormat 26"}, true},
        {2, "", {"D3DSetTextureFormat 21"}, true},
        // Any other value chooses automatically.
        {3, "", {"D3DSetTextureFormat 21"}, true},
        {1, "D3DSetTextureFormat 26", {"D3DSetTextureFormat 26"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + c.fail);
        fake.fail = {c.fail};
        fake.config[cfg_index::TRK_TEXFORMAT] = c.setting;
        EXPECT_EQ(run(), 0);
        // Collects the attempts in order, so both the choice of format and the fallback are
        // checked.
        Log tried;
        for (const std::string& e : fake.log())
            if (e.rfind("D3DSetTextureFormat", 0) == 0) tried.push_back(e);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(logged("ShowMainWindow"), c.starts);
        if (!c.starts) {
            EXPECT_EQ(last_box(), "Direct3Dの初期化 : 指定された畫像フォーマット(16Bit畫像フォーマット)は對應していません。\n"
                                  "詳細設定の「畫像の解像度」を變更してください。");
        }
        fake.clear_log();
        reset_game_thread_state();
    }
}

TEST_F(Startup, TransparencyQuestionCancelEndsTheStart) {
    fake.fail = {"D3DCanDrawTlVertex"};
    // The fake would answer with OK or Yes by default, so Cancel has to be given explicitly.
    fake.box_answer = {{"Direct3Dの初期化 : このビデオカード", pf::IDCANCEL}};
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(logged("ShowMainWindow"));
    expect_ordered_shutdown();
}

TEST_F(Startup, RequestQuitSetsTheFlag) {
    // No run is needed, as the call only has to set the flag; the fixture's destructor resets the
    // state for later tests.
    request_quit();
    EXPECT_EQ(g_quit_request.load(), 1);
}

// The pop-up items carry the command ids of menu 101 (the shortcut-only ones aside), and the
// quick-load items the ids of menu 101's quick-load sub-menu at the same positions.
TEST(StartupPopupItems, CommandsAreThoseOfTheMainMenu) {
    // Reads the real menu resource, so changing an id there without changing the pop-up set-up
    // fails here.
    const pf::MenuResource* menu = trk_resources().menu(101);
    ASSERT_NE(menu, nullptr);
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> quick_load;
    for (const pf::MenuResourceItem& top : menu->items) {
        // Takes the top-level ids and one level of sub-items; deeper levels are not collected.
        ids.push_back(top.id);
        for (const pf::MenuResourceItem& it : top.popup) ids.push_back(it.id);
        if (top.text == "快速读取(&L)")
            for (const pf::MenuResourceItem& it : top.popup) quick_load.push_back(it.id);
    }
    const std::vector<std::uint32_t> shortcut_only = {2024, 2025, 2030, 2031, 2032};
    int shortcut_items = 0, quick_items = 0;
    // The expected order doubles as the list of items. RecordedOrderOfAFullRun ties it to what the
    // start-up really does, so the two tests together cover the code.
    for (const std::string& line : STARTUP_ORDER) {
        char which[16] = {};
        int position = 0;
        unsigned id = 0;
        // Other entries, such as "PopupSetSeparator shortcut 2", fail at the literal text and are
        // skipped. The width of 15 leaves room for the terminating zero in which.
        if (std::sscanf(line.c_str(), "PopupSetItem %15s %d %u", which, &position, &id) != 3) continue;
        SCOPED_TRACE(line);
        if (std::string(which) == "quick") {
            ASSERT_LT(std::size_t(position), quick_load.size());
            // Compared by position, since the ids are not in rising order: position 2 must hold
            // 40043, between 40040 and 40041.
            EXPECT_EQ(id, quick_load[std::size_t(position)]);
            ++quick_items;
        } else if (id != 0) {
            // Id 0 never gets here: it belongs to the item that opens the quick-load sub-menu and
            // is no command.
            const bool known = std::count(ids.begin(), ids.end(), id) || std::count(shortcut_only.begin(), shortcut_only.end(), id);
            EXPECT_TRUE(known);
            ++shortcut_items;
        }
    }
    // The totals guard against the loop matching too little, for example after a change in the
    // entry format. The shortcut menu has 15 items, of which the sub-menu one is not counted.
    EXPECT_EQ(quick_items, 5);
    EXPECT_EQ(shortcut_items, 14);
}

}  // namespace
