/*
 * Takes the program from its first checks to its exit code. cStartup::Run calls the steps in a
 * fixed order, and the first one that returns false ends the run with 0; otherwise the message
 * loop runs and shutdown_game follows it. create_game_threads builds the game half and publishes
 * the thread table in g_game_threads, and release_game_threads, called from shutdown_game, takes
 * it down again. The configuration is loaded early because the graphics, sound and display steps
 * read it and failing steps write to it.
 */
#include "core/startup.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/shutdown.h"
#include "core/subsystems.h"
#include "core/thread_table.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "platform/window/message_box.h"

// Set by take_instance_lock; shutdown_game closes it and sets it back to null, so a second
// shutdown does not close it twice.
pf::HANDLE g_instance_mutex = nullptr;

namespace {

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
// Equals the step() calls of a complete start: 1 on opening, 2 input, 3 save data, 1 cursor, 2
// menus, 4 Direct3D, 3 DirectInput, 2 DirectSound, 2 game half, 20 in all. Change it together with
// those calls.
constexpr u16 INIT_DIALOG_STEPS = 20;
constexpr u32 D3DFMT_A8R8G8B8 = 21;
constexpr u32 D3DFMT_A4R4G4B4 = 26;
// The same ids stand in SHORTCUT_ITEMS at positions 9 and 10, which the two SHORTCUT_ constants
// name; the four values and the table must agree.
constexpr u32 IDM_WINDOWED = 1045;
constexpr u32 IDM_FULL_SCREEN = 1046;
constexpr int SHORTCUT_WINDOWED = 9;
constexpr int SHORTCUT_FULL_SCREEN = 10;
constexpr u32 DISPLAY_MENU_POSITION = 1;

constexpr const char* QUICK_LOAD_TEXT = "空白存档            ";
constexpr const char* ERROR_CAPTION = "错误  ";

// Table order is the order of the calls, while `position` is the place in the menu, so place 4 is
// filled before place 3. create_popup_menus tells a separator by its null text alone: the row at
// position 3 has id 0 too, but its text makes it an item.
struct cPopupItem {
    int position;
    u32 id;  // 0 with no text: a separator
    const char* text;
    bool quick_load_child;
};

// The shortcut menu, in the order it is filled; position 20 stays empty.
constexpr cPopupItem SHORTCUT_ITEMS[] = {
    {0, 40013, "读取  ", false},
    {1, 40014, "保  存", false},
    {2, 0, nullptr, false},
    {4, 40037, "クイックセーブ", false},
    {3, 0, "クイックロード", true},
    {5, 0, nullptr, false},
    {6, 40018, "詳細設定", false},
    {7, 40033, "環境設定", false},
    {8, 0, nullptr, false},
    {9, 1045, "ウィンドウモード", false},
    {10, 1046, "フルスクリーンモード", false},
    {11, 0, nullptr, false},
    {12, 2030, "文章履歷", false},
    {13, 2031, "カレンダー", false},
    {14, 2032, "ウィンドウの開閉", false},
    {15, 0, nullptr, false},
    {16, 2024, "スキップ", false},
    {17, 2025, "オートモード", false},
    {18, 40035, "タイトルに戾る", false},
    {19, 40004, "ゲーム終了", false},
};

// Indexed by menu position, and the ids do not ascend: position 2 has 40043 and position 3 has
// 40041.
constexpr u32 QUICK_LOAD_IDS[] = {40039, 40040, 40043, 40041, 40042};

// The start-up sequence. Each step returns whether start-up goes on; a step that ends it has
// already taken its way out: an error exit (message, shutdown), a silent exit (shutdown only) or
// an immediate exit (nothing; the objects are left to the end of the process).
class cStartup {
public:
    // Binds the subsystems once for the whole run, so a replacement must be installed before
    // run_game is called.
    cStartup(pf::HINSTANCE instance, int show) : m_instance(instance), m_show(show), m_s(subsystems()) {}

    // The codec questions come before the configuration exists, so their answer waits in
    // m_codec_yes. The window is shown only after the progress dialog has closed, and the display
    // mode is chosen after that, just before the loop starts.
    int Run() {
        m_s.SeedRandom(static_cast<u32>(std::time(nullptr)));
        if (!refuse_cd_rom() || !take_instance_lock() || !check_colour_depth()) return 0;
        ask_codec_questions();
        if (!create_window() || !load_configuration()) return 0;
        open_progress();
        if (!create_input() || !create_save_data() || !create_cursor_set() || !create_popup_menus()) return 0;
        if (!start_direct3d() || !start_direct_input()) return 0;
        start_direct_sound();
        if (!start_game_half()) return 0;
        wait_one_second();
        m_s.CloseInitDialog();
        m_s.ShowMainWindow(m_show);
        choose_display_mode();
        release_dc();
        m_s.SetForegroundMainWindow();
        m_s.ShowMainWindowNormal();
        const int result = run_message_loop();
        shutdown_game();
        return result;
    }

private:
    // Returns false like silent_exit, so a step can end with `return error_exit(...)`. The box
    // comes first, while the objects still exist.
    bool error_exit(const char* text) {
        error_box(text);
        return silent_exit();
    }
    bool silent_exit() {
        shutdown_game();
        release_dc();
        return false;
    }
    // Does nothing unless the DC is held, so the failing exits and the normal path can each call
    // it without tracking who released it.
    void release_dc() {
        if (!m_dc_taken) return;
        m_s.ReleaseScreenDC();
        m_dc_taken = false;
    }
    void step() { m_s.StepInitDialog(); }
    void config_set(i32 index, i32 value) { m_s.SetConfig(index, value); }
    i32 config(i32 index) { return m_s.GetConfig(index); }

    bool refuse_cd_rom() {
        if (!m_s.IsStartedFromCdRom()) return true;
        pf::MessageBoxA(nullptr, "CD-ROMドライブからの起動はできません。", ERROR_CAPTION, pf::MB_ICONERROR);
        return false;
    }

    // CreateMutexA also returns a handle when the name is already taken, so `exists` decides here
    // and not the handle.
    bool take_instance_lock() {
        bool exists = false;
        g_instance_mutex = m_s.CreateInstanceMutex(GAME_TITLE, &exists);
        if (!exists) return true;
        m_s.RaiseOtherInstance(GAME_TITLE);
        return false;
    }

    // Refuses exactly 8 and 24 bits; 16, 32 and other depths pass. The DC taken for this query
    // stays held until an exit path or the end of start-up releases it.
    bool check_colour_depth() {
        m_s.TakeScreenDC();
        m_dc_taken = true;
        const int bits = m_s.ScreenBitsPerPixel();
        if (bits != 8 && bits != 24) return true;
        char text[512];
        std::snprintf(text, sizeof text,
                      "畫面の設定が%dBit色に設定されています。\n「%s」を起動するには畫面の設定を16Bit(High Color)、"
                      "32Bit(TRUE COLOR)に設定してください。",
                      bits, GAME_TITLE);
        error_box(text);
        release_dc();
        shutdown_game();
        return false;
    }

    // A yes to either question sets the one flag. Neither answer ends start-up here.
    void ask_codec_questions() {
        if (!m_s.HasImaAdpcmCodec() &&
            pf::MessageBoxA(nullptr,
                            "このコンピューターの環境では效果音及び、ボイスは再生できません。\nこのままゲームを實行しますか。",
                            "Information", pf::MB_YESNO) == pf::IDYES) {
            m_codec_yes = true;
        }
        if (!m_s.HasWmaRuntime() &&
            pf::MessageBoxA(nullptr, "このコンピューターの環境ではＢＧＭを再生することができません。\nこのままゲームを實行しますか。",
                            "Information", pf::MB_YESNO) == pf::IDYES) {
            m_codec_yes = true;
        }
    }

    bool create_window() {
        pf::HICON icon = m_s.LoadMainIcon();
        pf::HMENU menu = m_s.LoadMainMenu();
        if (m_s.CreateMainWindow(MAIN_WINDOW_CLASS, GAME_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT, m_show, m_instance, menu,
                                 icon)) {
            return true;
        }
        return error_exit("ウィンドウの作成 : メモリが不足しています。");
    }

    // A failed LoadConfig exits without a box from this step, since the engine's own
    // implementation shows one itself.
    bool load_configuration() {
        if (!m_s.CreateConfig()) return error_exit("環境設定の初期化 : メモリが不足しています。");
        if (!m_s.LoadConfig()) return silent_exit();
        // The user chose to play without the sounds that cannot be decoded: start with sound off.
        // TRK_SNDERR would be undone when DirectSound starts, so only TRK_SNDON keeps it off; the
        // system-settings dialog can switch it on again.
        if (m_codec_yes) {
            config_set(cfg_index::TRK_SNDERR, 0);
            config_set(cfg_index::TRK_SNDON, 0);
        }
        return true;
    }

    void open_progress() {
        m_s.CreateInitDialog("只今、システムの初期化中です...", INIT_DIALOG_STEPS);
        step();
    }

    // The bindings pair devices 0, 1 and 2 with the single bits 1, 2 and 4. A refused binding
    // takes the immediate exit, without a message or a shutdown.
    bool create_input() {
        if (!m_s.CreateInputIF()) return error_exit("ユーザー入力インターフェースの初期化 : メモリが不足しています。");
        step();
        // Keyboard, mouse and game pad.
        if (!m_s.AddInputBinding(0, 1) || !m_s.AddInputBinding(1, 2) || !m_s.AddInputBinding(2, 4)) return false;
        step();
        return true;
    }

    bool create_save_data() {
        if (!m_s.CreateSaveData()) return error_exit("セーブデータ管理の初期化 : メモリが不足しています。");
        step();
        m_s.ScriptAlloc();
        step();
        m_s.SetSaveFlagAreas();
        step();
        // Prefix plus "pac" is the naming rule of the archives' data files, so the save data gets
        // the path of the picture archive's data file. snprintf cuts a longer path at 299
        // characters.
        char key_path[300];
        std::snprintf(key_path, sizeof key_path, "%spac", m_s.VisPathPrefix());
        if (!m_s.InitSaveData(200, 2, 0, key_path)) return false;
        m_s.RegisterSaveBlocks();
        return true;
    }

    bool create_cursor_set() {
        if (!m_s.CreateCursorSet()) return error_exit("マウスカーソルの初期化 : メモリが不足しています。(P1)");
        // Unlike a failed creation, a failed initialisation shows its message and then leaves
        // immediately, without shutdown_game.
        if (!m_s.InitCursorSet(5)) {
            error_box("マウスカーソルの初期化 : メモリが不足しています。(P2)");
            return false;
        }
        step();
        return true;
    }

    // Both menus are created and sized before either is filled. The quick-load menu gets 5 places,
    // one for each id; the shortcut menu gets 21, for positions 0 to 20.
    bool create_popup_menus() {
        if (!m_s.CreatePopup(ePopup::QuickLoad))
            return error_exit("ショートカットメニューの初期化 : メモリが不足しています。(P1)");
        if (!m_s.CreatePopup(ePopup::Shortcut))
            return error_exit("ショートカットメニューの初期化 : メモリが不足しています。(P2)");
        step();
        if (!m_s.InitPopup(ePopup::QuickLoad, 5))
            return error_exit("ショートカットメニューの初期化 : ショートカットメニューの作成に失敗しました。(P1)");
        if (!m_s.InitPopup(ePopup::Shortcut, 21))
            return error_exit("ショートカットメニューの初期化 : ショートカットメニューの作成に失敗しました。(P2)");
        step();
        for (int i = 0; i < 5; ++i) m_s.PopupSetItem(ePopup::QuickLoad, QUICK_LOAD_IDS[i], i, QUICK_LOAD_TEXT, false);
        for (const cPopupItem& item : SHORTCUT_ITEMS) {
            if (item.text == nullptr) {
                m_s.PopupSetSeparator(ePopup::Shortcut, item.position);
            } else {
                m_s.PopupSetItem(ePopup::Shortcut, item.id, item.position, item.text, item.quick_load_child);
            }
        }
        // A starting value only; choose_display_mode later sets both check marks to match the mode
        // it requests.
        m_s.PopupSetCheck(ePopup::Shortcut, SHORTCUT_WINDOWED, true);
        return true;
    }

    // The setting must be written before silent_exit, because shutdown_game saves the
    // configuration and then deletes it. A value set afterwards would not reach the saved file.
    bool direct3d_failed_exit() {
        // The next start asks whether to open the settings dialog.
        config_set(cfg_index::TRK_NORM, 1);
        return silent_exit();
    }

    // An explicit choice, 1 for 16 bit or 2 for 32 bit, is not replaced by the other format when
    // it fails: the user is told to change the setting. The automatic case tries 32 bit first and
    // falls back to 16 bit.
    bool choose_texture_format() {
        switch (config(cfg_index::TRK_TEXFORMAT)) {
        case 1:
            if (m_s.D3DSetTextureFormat(D3DFMT_A4R4G4B4)) return true;
            error_box("Direct3Dの初期化 : 指定された畫像フォーマット(16Bit畫像フォーマット)は對應していません。\n"
                      "詳細設定の「畫像の解像度」を變更してください。");
            return false;
        case 2:
            if (m_s.D3DSetTextureFormat(D3DFMT_A8R8G8B8)) return true;
            error_box("Direct3Dの初期化 : 指定された畫像フォーマット(32Bit畫像フォーマット)は對應していません。\n"
                      "詳細設定の「畫像の解像度」を變更してください。");
            return false;
        default:
            // Any other value is automatic: without a format no texture could be created later.
            if (m_s.D3DSetTextureFormat(D3DFMT_A8R8G8B8) || m_s.D3DSetTextureFormat(D3DFMT_A4R4G4B4)) return true;
            error_box("Direct3Dの初期化 : サポートしているテクスチャフォーマットが見つかりませんでした。\n"
                      "使用しているビデオカード、ビデオチップ、ビデオドライバがDirectX8に對應していない可能性があります。");
            return false;
        }
    }

    // Device and texture format failures go through direct3d_failed_exit, so the next start offers
    // the settings. Running out of memory, or cancelling the transparency warning, leaves TRK_NORM
    // unmarked.
    bool start_direct3d() {
        m_s.SetInitDialogText("Direct3D");
        step();
        if (!m_s.CreateD3DManager()) return error_exit("Direct3Dの初期化 : メモリが足りません。");
        step();
        if (!m_s.D3DCreate(1, SCREEN_WIDTH, SCREEN_HEIGHT, config(cfg_index::TRK_D3DDEVTYPE),
                           config(cfg_index::TRK_D3DVPROC), 0, config(cfg_index::TRK_VSYNC) != 0)) {
            m_s.D3DShowError();
            return direct3d_failed_exit();
        }
        step();
        if (!choose_texture_format()) return direct3d_failed_exit();
        step();
        if (!m_s.D3DCanDrawTlVertex() &&
            pf::MessageBoxA(g_main_hwnd,
                            "Direct3Dの初期化 : このビデオカード、ビデオチップでは正常に透過處理が行えません。"
                            "このままゲームを続けますか。",
                            "Information", pf::MB_OKCANCEL) == pf::IDCANCEL) {
            return silent_exit();
        }
        return true;
    }

    bool start_direct_input() {
        m_s.SetInitDialogText("DirectInput");
        step();
        if (!m_s.CreateDInput()) return error_exit("DirectInputの初期化 : メモリが不足しています。");
        step();
        if (!m_s.DInputCreate())
            return error_exit("DirectInputの初期化 : DirectXが正常にインストールされていない可能性があります。");
        step();
        // The keyboard is required: without it start-up ends.
        if (!m_s.DInputCreateKeyboard()) {
            m_s.DInputShowError();
            return silent_exit();
        }
        // Gives no result, so missing game pads cannot stop start-up.
        m_s.DInputCreateJoysticks(2);
        m_s.DInputCreateKeyboard();
        return true;
    }

    // Cannot stop start-up. A failure while sound is on stores TRK_SNDERR 1 and TRK_SNDON 1; at
    // the next start that succeeds, TRK_SNDERR goes from 1 to 0 and sound is on again. With both
    // at 0, the user's choice of no sound, a failure shows no message and a success leaves sound
    // off.
    void start_direct_sound() {
        m_s.SetInitDialogText("DirectSound");
        step();
        if (m_s.InitDirectSound(2, config(cfg_index::TRK_DSSAMPLE), 16)) {
            if (config(cfg_index::TRK_SNDERR) != 0) {
                config_set(cfg_index::TRK_SNDERR, 0);
                config_set(cfg_index::TRK_SNDON, 1);
            }
        } else if (config(cfg_index::TRK_SNDON) != 0 || config(cfg_index::TRK_SNDERR) != 0) {
            m_s.ShowDirectSoundError();
            error_box("DirectSoundの初期化 : DirectSound8の初期化に失敗しているため、一切のサウンドを非再生狀態にします。");
            config_set(cfg_index::TRK_SNDERR, 1);
            config_set(cfg_index::TRK_SNDON, 1);
        }
        step();
    }

    // Exits without a message of its own, because create_game_threads reports a failed thread
    // table itself.
    bool start_game_half() {
        m_s.SetInitDialogText("应用设置中.....");
        step();
        if (!create_game_threads()) return silent_exit();
        step();
        m_s.SetInitDialogText("游戏初始化完毕。");
        return true;
    }

    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512.
    void wait_one_second() {
        // The first clock value that ends the wait lies more than 1000 ms after its start.
        const u32 start = pf::timeGetTime();
        while (pf::timeGetTime() - start <= 1000) pf::Sleep(1);
    }

    // The desktop must be larger than 640x480 in both directions: 800x600 allows a window, while
    // 640x480 and 800x480 do not. Any nonzero TRK_DISPMODE then asks for the window. The main menu
    // and the shortcut menu carry the same pair of check marks and must change together.
    void choose_display_mode() {
        const int width = m_s.ScreenWidth();
        const int height = m_s.ScreenHeight();
        const bool window_fits = width > SCREEN_WIDTH && height > SCREEN_HEIGHT;
        if (window_fits && config(cfg_index::TRK_DISPMODE) != 0) {
            request_mode_switch(1);
            m_s.CheckMainMenuItem(IDM_WINDOWED, true);
            m_s.CheckMainMenuItem(IDM_FULL_SCREEN, false);
            m_s.PopupSetCheck(ePopup::Shortcut, SHORTCUT_WINDOWED, true);
            m_s.PopupSetCheck(ePopup::Shortcut, SHORTCUT_FULL_SCREEN, false);
            return;
        }
        request_mode_switch(0);
        m_s.CheckMainMenuItem(IDM_FULL_SCREEN, true);
        m_s.CheckMainMenuItem(IDM_WINDOWED, false);
        m_s.PopupSetCheck(ePopup::Shortcut, SHORTCUT_FULL_SCREEN, true);
        m_s.PopupSetCheck(ePopup::Shortcut, SHORTCUT_WINDOWED, false);
        if (!window_fits) {
            // Only full screen fits this desktop: nothing to switch to.
            g_mode_switch_possible.store(0, std::memory_order_relaxed);
            m_s.GreyMainMenuPosition(DISPLAY_MENU_POSITION);
            m_s.PopupEnable(ePopup::Shortcut, SHORTCUT_WINDOWED, false);
            m_s.PopupEnable(ePopup::Shortcut, SHORTCUT_FULL_SCREEN, false);
        }
    }

    pf::HINSTANCE m_instance;
    int m_show;
    cSubsystems& m_s;
    bool m_dc_taken = false;
    // Set by ask_codec_questions and read once by load_configuration.
    bool m_codec_yes = false;
};

}  // namespace

int run_game(pf::HINSTANCE instance, int show_command) { return cStartup(instance, show_command).Run(); }

// The chain stops at the first part that fails and leaves the earlier parts open; the caller's
// shutdown releases them through release_game_threads. Opening the archives comes first, and the
// default script is loaded last.
bool create_game_threads() {
    cSubsystems& s = subsystems();
    s.HistoryClear();
    s.QuickSaveRingClear();
    if (!s.OpenResourceArchives() || !s.InitGraphics() || !s.InitMedia() || !s.InitMoviePlayer() ||
        !s.ScriptLoadDefault()) {
        return false;
    }
    // Runs before the thread table exists, so no game thread of this table can see the variables
    // half copied.
    s.CopySettingsToVariables();
    cHThread* table = new (std::nothrow) cHThread;
    if (table == nullptr) {
        error_box("ゲームスレッドを作成するためのメモリが足りません。");
        return false;
    }
    // Published before Init, so that a failed Init still leaves the table where
    // release_game_threads finds and deletes it.
    g_game_threads.store(table, std::memory_order_release);
    if (!table->Init(2)) {
        error_box("ゲームスレッドの作成に失敗しました。");
        return false;
    }
    setup_game_threads(-1);
    return true;
}

// Ends both threads before the table and the resources they may use are released. The pointer
// becomes null before the delete, so a later load does not get the freed table. Without a table
// only the four releases run; they are called unconditionally and must accept parts that were
// never initialised.
void release_game_threads() {
    cSubsystems& s = subsystems();
    if (cHThread* table = g_game_threads.load(std::memory_order_acquire)) {
        table->End(SCRIPT_THREAD_SLOT);
        table->End(RENDER_THREAD_SLOT);
        g_game_threads.store(nullptr, std::memory_order_release);
        delete table;
    }
    s.ReleaseMoviePlayer();
    s.CloseResourceArchives();
    s.ReleaseGraphics();
    s.ReleaseMedia();
}

// Only raises a flag and publishes no other data, so relaxed order is enough. It does not wake a
// waiting loop; on_session_end posts a message for that.
void request_quit() { g_quit_request.store(1, std::memory_order_relaxed); }
