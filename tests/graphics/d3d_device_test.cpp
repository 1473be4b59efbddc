/*
 * Tests the Direct3D 8 device manager on a simulated adapter: device creation with its fallbacks,
 * texture formats, window and full-screen switches, error texts and recovery of a lost device. In
 * all tests but the last, create() puts a new manager into g_d3d_manager, and the results are read
 * from the globals, the error code and the recorded boxes and frames. Adapter profiles and
 * injected failures steer which path is taken. The last test runs a render thread against Reset on
 * the main thread.
 */
#include "graphics/d3d_device.h"

#include <atomic>
#include <thread>

#include "device_fixture.h"
#include "graphics/d3d_device_window.h"
#include "platform/gfx/display_modes.h"

using namespace pf;
using namespace pf::gfx;

namespace {

// Replaces the real window: calls that change it are logged as text in call order, and queries
// answer from the fields. The desktop is fixed at 1280 x 1024, from which the centred positions in
// the tests follow.
class RecordingWindow : public cD3DWindowCalls {
public:
    pf::RECT client{0, 0, 640, 480};
    std::vector<std::string> log;
    bool menu_handle = true;  // the main menu was loaded
    bool attached = true;     // the window shows it
    void GetScreenCaps(u32& w, u32& h, u32& bits, u32& refresh) override {
        w = 1280, h = 1024, bits = 32, refresh = 75;
    }
    pf::RECT GetClientRect() override { return client; }
    bool HasMenu() override { return attached; }
    void SetStyle(u32 style) override { log.push_back("style " + std::to_string(style)); }
    void AttachMenu(bool attach) override {
        attached = attach && menu_handle;
        log.push_back(attach ? "menu" : "no menu");
    }
    // A 20-pixel menu strip above the client area.
    pf::RECT AdjustWindowRect(const pf::RECT& c, u32, bool menu) override {
        return {c.left, c.top - (menu ? 20 : 0), c.right, c.bottom};
    }
    void SetWindowPos(bool topmost, i32 x, i32 y, i32 w, i32 h) override {
        log.push_back((topmost ? "topmost " : "notopmost ") + std::to_string(x) + "," + std::to_string(y) + " " +
                      std::to_string(w) + "x" + std::to_string(h));
    }
    void EnableIME(bool on) override { log.push_back(on ? "ime on" : "ime off"); }
};

// `types` lists the device types that pass the check; `refused` lists pairs of type and behaviour
// flags whose creation fails even so.
AdapterProfile profile_with(std::vector<D3DDEVTYPE> types, std::vector<std::pair<D3DDEVTYPE, DWORD>> refused) {
    AdapterProfile p;
    p.device_types = std::move(types);
    p.refused_devices = std::move(refused);
    return p;
}

}  // namespace

using D3DManager = DeviceTest;

TEST_F(D3DManager, CreatesTheDeviceInTheOrderOfTypesAndVertexProcessing) {
    struct Case {
        const char* name;
        AdapterProfile profile;
        u32 vertex_processing;
        bool ok;
        D3DDEVTYPE type;
        DWORD flags;
        u32 error;
    };
    // With setting 0 the tries go HAL with 0x44 (hardware vertex processing), HAL with 0x24
    // (software), then the reference type; each refused pair pushes the choice one step on. A
    // setting of 32 or 64 asks for one kind of processing, and "asked once" shows that refusing it
    // gives error 6 with no second try at 0x44.
    const Case cases[] = {
        {"automatic", profile_with({D3DDEVTYPE_HAL}, {}), 0, true, D3DDEVTYPE_HAL, 0x44, 0},
        {"no hardware vp", profile_with({D3DDEVTYPE_HAL}, {{D3DDEVTYPE_HAL, 0x44}}), 0, true, D3DDEVTYPE_HAL, 0x24, 0},
        {"reference last", profile_with({D3DDEVTYPE_HAL, D3DDEVTYPE_REF}, {{D3DDEVTYPE_HAL, 0x44}, {D3DDEVTYPE_HAL, 0x24}}),
         0, true, D3DDEVTYPE_REF, 0x44, 0},
        {"software vp asked", profile_with({D3DDEVTYPE_HAL}, {}), 32, true, D3DDEVTYPE_HAL, 0x24, 0},
        {"asked once", profile_with({D3DDEVTYPE_HAL}, {{D3DDEVTYPE_HAL, 0x24}}), 32, false, 0, 0, 6},
        {"checked type used", profile_with({D3DDEVTYPE_REF}, {}), 64, true, D3DDEVTYPE_REF, 0x44, 0},
        {"no type passes", profile_with({}, {}), 0, false, 0, 0, 6},  // creation failed as a whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_adapter_profile(c.profile);
        EXPECT_EQ(create(c.vertex_processing), c.ok);
        EXPECT_EQ(g_d3d_manager->GetErrorCode(), c.error);
        if (c.ok) {
            D3DDEVICE_CREATION_PARAMETERS cp{};
            ASSERT_EQ(g_d3d_device->GetCreationParameters(&cp), D3D_OK);
            EXPECT_EQ(cp.DeviceType, c.type);
            EXPECT_EQ(cp.BehaviorFlags, c.flags);
        } else {
            EXPECT_EQ(g_d3d_device, nullptr);
        }
        // create() overwrites g_d3d_manager without deleting the old one, and TearDown deletes
        // whatever it finds, so each round deletes the manager and clears the pointer. The
        // Direct3D object has to go with it.
        delete g_d3d_manager;
        g_d3d_manager = nullptr;
        EXPECT_EQ(g_direct3d, nullptr);
    }
}

TEST_F(D3DManager, PresentParametersFollowTheVsyncSetting) {
    for (u8 vsync : {0, 1}) {
        ASSERT_TRUE(create(0, vsync));
        for (int pass = 0; pass < 2; ++pass) {  // after Create and after a Reset
            EXPECT_EQ(g_present_params.SwapEffect, vsync ? D3DSWAPEFFECT_COPY_VSYNC : D3DSWAPEFFECT_DISCARD);
            EXPECT_EQ(g_present_params.Windowed, TRUE);
            EXPECT_EQ(g_present_params.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
            EXPECT_EQ(g_present_params.BackBufferWidth, 640u);
            EXPECT_EQ(g_present_params.BackBufferFormat, D3DFMT_X8R8G8B8);
            g_d3d_manager->Reset();
        }
        delete g_d3d_manager;
        g_d3d_manager = nullptr;
    }
}

TEST_F(D3DManager, AsksBeforeFallingBackToTheReferenceDevice) {
    AdapterProfile p;
    // Without HAL caps the manager asks before using the reference device: cancel fails with code
    // 0, so ShowError adds no second box, and OK creates the device.
    p.hal_caps = false;
    p.device_types = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    set_adapter_profile(p);
    answer = IDCANCEL;
    EXPECT_FALSE(create());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("このまま続行しますか"), std::string::npos);
    EXPECT_EQ(g_d3d_manager->GetErrorCode(), 0u);  // the user's choice: nothing more is shown
    g_d3d_manager->ShowError();
    EXPECT_EQ(boxes.size(), 1u);
    delete g_d3d_manager;
    g_d3d_manager = nullptr;

    answer = IDOK;
    EXPECT_TRUE(create());
    EXPECT_EQ(g_d3d_manager->GetCaps().DeviceType, D3DDEVTYPE_REF);
    delete g_d3d_manager;
    g_d3d_manager = nullptr;

    // The answer is still OK, but with neither type giving caps there is nothing left to create:
    // error 12.
    p.ref_caps = false;
    set_adapter_profile(p);
    EXPECT_FALSE(create());
    EXPECT_EQ(g_d3d_manager->GetErrorCode(), 12u);
}

TEST_F(D3DManager, FailuresThatUsedToBeSilentAreReported) {
    struct Case { const char* name; AdapterProfile profile; u32 error; const char* text; };
    AdapterProfile no_mode;
    no_mode.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
    AdapterProfile no_display;
    no_display.display_mode_ok = false;
    AdapterProfile no_alpha;
    no_alpha.texture_formats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    const Case cases[] = {
        {"no 640 x 480 mode", no_mode, 4, "Direct3D初期化時のパラメータの設定に失敗しました。"},
        {"no display mode", no_display, 4, "Direct3D初期化時のパラメータの設定に失敗しました。"},
        {"no alpha format", no_alpha, 12, "現在のマシン環境でDirect3Dが正常に動作できていません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        set_adapter_profile(c.profile);
        EXPECT_FALSE(create());
        EXPECT_EQ(g_d3d_manager->GetErrorCode(), c.error);
        g_d3d_manager->ShowError();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(c.text, 0), 0u) << boxes[0];
        delete g_d3d_manager;
        g_d3d_manager = nullptr;
    }
    // The last case's profile is still set; dropping it leaves the viewport call as the sole
    // failure, which is reported as a failed device creation.
    reset_test_hooks();
    inject_failure(Call::SetViewport, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(create());
    EXPECT_EQ(g_d3d_manager->GetErrorCode(), 6u);
}

TEST_F(D3DManager, TextureFormatsComeFromTheCardAndTheSetting) {
    ASSERT_TRUE(create());
    ASSERT_EQ(g_d3d_manager->GetTextureFormatCount(), 3u);  // 16 bits or more, with alpha, in table order
    EXPECT_EQ(g_d3d_manager->GetTextureFormats()[0].format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(g_d3d_manager->GetTextureFormats()[1].format, D3DFMT_A4R4G4B4);
    EXPECT_STREQ(g_d3d_manager->GetTextureFormats()[2].name, "D3DFMT_A1R5G5B5");
    EXPECT_FALSE(g_d3d_manager->SetTextureFormat(D3DFMT_X8R8G8B8));
    EXPECT_EQ(g_texture_format, D3DFMT_UNKNOWN);

    struct Case { i32 setting; D3DFORMAT want; };
    // Setting 1 picks the 16-bit format and 2 the 32-bit one; 0 and values out of range give
    // A8R8G8B8. A null return means success, otherwise it is the message to show.
    const Case cases[] = {{0, D3DFMT_A8R8G8B8}, {1, D3DFMT_A4R4G4B4}, {2, D3DFMT_A8R8G8B8},
                          {3, D3DFMT_A8R8G8B8}, {-1, D3DFMT_A8R8G8B8}};  // out of range: automatic
    for (const Case& c : cases) {
        // Four of the five cases want the same format, so it is cleared to keep an earlier choice
        // from passing for this one.
        g_texture_format = D3DFMT_UNKNOWN;
        EXPECT_EQ(choose_texture_format(*g_d3d_manager, c.setting), nullptr) << c.setting;
        EXPECT_EQ(g_texture_format, c.want) << c.setting;
    }
    delete g_d3d_manager;
    g_d3d_manager = nullptr;

    // A card with A8R3G3B2 as its only alpha format passes Create and fails the choice.
    AdapterProfile p;
    // A8R3G3B2 has 8 + 3 + 3 + 2 = 16 bits with alpha, which is enough for the format list, but no
    // setting accepts it.
    p.texture_formats = {D3DFMT_A8R3G3B2, D3DFMT_X8R8G8B8};
    set_adapter_profile(p);
    g_texture_format = D3DFMT_UNKNOWN;
    ASSERT_TRUE(create());
    for (i32 setting : {0, 1, 2, 7}) {
        const char* message = choose_texture_format(*g_d3d_manager, setting);
        ASSERT_NE(message, nullptr);
        EXPECT_NE(std::string(message).find(setting == 1 ? "16Bit" : setting == 2 ? "32Bit" : "サポートしている"),
                  std::string::npos);
    }
    EXPECT_EQ(g_texture_format, D3DFMT_UNKNOWN);
}

TEST_F(D3DManager, CapsWithoutTransformedVerticesAskTheQuestion) {
    D3DCAPS8 caps{};
    caps.DevCaps = D3DDEVCAPS_DRAWPRIMTLVERTEX;
    EXPECT_TRUE(confirm_device_caps(caps));
    EXPECT_TRUE(boxes.empty());
    caps.DevCaps = 0;
    answer = IDCANCEL;
    EXPECT_FALSE(confirm_device_caps(caps));
    answer = IDOK;
    EXPECT_TRUE(confirm_device_caps(caps));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("透過處理"), std::string::npos);
}

TEST_F(D3DManager, PresentsOneToOneOnlyAtTheBackBufferSize) {
    RecordingWindow window;
    set_d3d_window_calls(&window);
    create_ready();
    struct Case { pf::RECT client; bool stretch; };
    // The third area ends at 500 but starts at 20, so it is 480 high: the size decides, not the
    // right and bottom edges.
    const Case cases[] = {{{0, 0, 640, 480}, false}, {{0, 0, 800, 600}, true}, {{0, 20, 640, 500}, false}};
    for (const Case& c : cases) {
        window.client = c.client;
        ASSERT_TRUE(g_d3d_manager->BeginFrame());
        g_d3d_manager->EndFrame();
        EXPECT_EQ(sink.last().info.stretch, c.stretch);
    }
    EXPECT_EQ(sink.count(), 3u);
    // `window` dies with this test body, while the manager lives until TearDown, so the pointer
    // must be withdrawn here.
    set_d3d_window_calls(nullptr);
}

TEST_F(D3DManager, SwitchesBetweenWindowAndFullScreen) {
    RecordingWindow window;
    set_d3d_window_calls(&window);
    create_ready();
    g_d3d_manager->SetWindowed(1);  // already a window: nothing happens
    EXPECT_EQ(g_d3d_manager->GetErrorCode(), 0u);
    EXPECT_TRUE(window.log.empty());

    // The display mode changes before the window is touched: when that fails, error 9 is set, the
    // manager stays windowed and the log stays empty. The next successful switch sets the code
    // back to 0.
    pf::display::fail_mode_changes(1);
    g_d3d_manager->SetWindowed(0);
    EXPECT_EQ(g_d3d_manager->GetErrorCode(), 9u);
    EXPECT_EQ(g_d3d_manager->IsWindowed(), 1);
    EXPECT_TRUE(window.log.empty());

    g_d3d_manager->SetWindowed(0);
    EXPECT_EQ(g_d3d_manager->GetErrorCode(), 0u);
    EXPECT_EQ(g_d3d_manager->IsWindowed(), 0);
    EXPECT_EQ(pf::display::current_mode().dmPelsWidth, 640u);
    const std::vector<std::string> full = {"style 2147483648", "no menu", "topmost 0,0 640x480", "ime off"};
    EXPECT_EQ(window.log, full);

    window.log.clear();
    g_d3d_manager->SetWindowed(1);
    // Centred on the 1280 x 1024 desktop, with the menu back above the client area.
    const std::vector<std::string> back = {"style 13238272", "menu", "notopmost 320,252 640x500", "ime on"};
    EXPECT_EQ(window.log, back);
    EXPECT_TRUE(window.attached);

    // Without a menu handle the window comes back without a strip.
    window.menu_handle = false;
    g_d3d_manager->SetWindowed(0);
    window.log.clear();
    g_d3d_manager->SetWindowed(1);
    EXPECT_EQ(window.log[2], "notopmost 320,272 640x480");
    EXPECT_FALSE(window.attached);
    set_d3d_window_calls(nullptr);
}

TEST_F(D3DManager, RecordedStateBlockIsAppliedEachFrameAndNotLeaked) {
    create_ready();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(g_d3d_manager->BeginStateBlock());
        g_d3d_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_TRUE(g_d3d_manager->EndStateBlock());
    }
    // Three recordings leave one block, so each new recording frees the block before it.
    EXPECT_EQ(g_d3d_device->state_block_count(), 1u);
    ASSERT_TRUE(g_d3d_manager->BeginFrame());
    DWORD cull = 0;
    g_d3d_device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, D3DCULL_NONE);
    g_d3d_manager->EndFrame();

    inject_failure(Call::CreateStateBlock, 1, E_OUTOFMEMORY);
    EXPECT_FALSE(g_d3d_manager->BeginStateBlock());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ステートブロックも作成に失敗しました。");
    // The earlier block is given up even though its replacement could not be created, so none is
    // left after the failure.
    EXPECT_EQ(g_d3d_device->state_block_count(), 0u);
}

TEST_F(D3DManager, ShowErrorIsSilentForNoError) {
    create_ready();
    g_d3d_manager->ShowError();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(D3DManager, ShowErrorGivesEachCodeItsText) {
    create_ready();
    struct Case { u32 code; const char* start; const char* end; };
    // Start and end are checked apart, so the middle of a text is free to differ. Null marks the
    // codes without a text, 0 and 13, for which no box may appear.
    const Case cases[] = {
        {1, "-現在の画面モードの取得", "(Direct3D P1)"},
        {2, "画面モード一覧からの取得", "(Direct3D P1)"},
        {3, "Direct3D  初期化失败。          \n", "(Direct3D P1)"},
        {4, "Direct3D初期化時のパラメータの設定", "(Direct3D P1)"},
        {5, "Direct3D初期化時パラメータによるデバイスのチェック", "(Direct3D P1)"},
        {6, "Direct3Dのデバイスの作成", "設定を変更する必要があります。\n(Direct3D P1)"},
        {7, "使用できるテクスチャフォーマット一覧", "(Direct3D P1)"},
        {8, "ウィンドウモードの切り替え", "(API P1)"},
        {9, "フルスクリーンモードの切り替え", "(API P1)"},
        {10, "画面モード変更時の初期化時のパラメータ", "(Direct3D P1)"},
        {11, "画面モードの切り替えに失敗しました。", "(Direct3D P1)"},
        {12, "現在のマシン環境でDirect3Dが正常に動作できていません。", "DirectyX8.1を再度インストールしてください。\n"},
        {0, nullptr, nullptr},
        {13, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.clear();
        g_d3d_manager->SetErrorCode(c.code);
        g_d3d_manager->ShowError();
        if (!c.start) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        const std::string& text = boxes[0];
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        const std::string end = c.end;
        // Without this check the unsigned subtraction below would wrap for a text shorter than the
        // ending, and compare would throw.
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0) << text;
        EXPECT_EQ(g_d3d_manager->GetErrorCode(), c.code);  // showing does not clear the code
    }
}

TEST_F(D3DManager, LostDeviceSkipsFramesBeforeClearingUntilResetSucceeds) {
    create_ready();
    // The device refuses one Reset after the loss. BeginFrame still succeeds, since the loss is
    // only noticed when EndFrame presents; from then on IsReady is 0 and frames are skipped until
    // a Reset succeeds.
    g_d3d_device->lose(1);
    ASSERT_TRUE(g_d3d_manager->BeginFrame());
    g_d3d_manager->EndFrame();  // Present fails: lost
    EXPECT_EQ(g_d3d_manager->IsReady(), 0);
    EXPECT_EQ(sink.count(), 0u);
    // The armed failure works as a probe: a call to Clear would use it up, so finding it still
    // armed shows that BeginFrame returned before clearing.
    inject_failure(Call::Clear, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(g_d3d_manager->BeginFrame());
    EXPECT_EQ(injected_failure(Call::Clear), D3DERR_INVALIDCALL);  // Clear was never called
    g_d3d_manager->Reset();  // refused once
    EXPECT_EQ(g_d3d_manager->IsReady(), 0);
    g_d3d_manager->Reset();
    EXPECT_EQ(g_d3d_manager->IsReady(), 1);
    EXPECT_EQ(g_present_params.Windowed, TRUE);
    EXPECT_EQ(g_present_params.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    ASSERT_TRUE(g_d3d_manager->BeginFrame());
    g_d3d_manager->EndFrame();
    EXPECT_EQ(sink.count(), 1u);
}

TEST(ThreadD3DManager, LostDeviceRecoversThroughResetWhileTheRenderThreadSkipsFrames) {
    reset_test_hooks();
    MemorySink sink;
    set_frame_sink(&sink);
    cD3DDevice manager;
    ASSERT_TRUE(manager.Create(1, 640, 480, 0, 0, 0, 0));
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0}, skipped{0};
    // No ASSERT may stand between here and join(): it would return with the thread still running,
    // and destroying a joinable std::thread ends the program.
    std::thread render([&] {
        while (!stop.load()) {
            if (manager.BeginFrame()) {
                manager.EndFrame();
                drawn.fetch_add(1);
            } else {
                skipped.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    while (drawn.load() < 5) std::this_thread::yield();
    g_d3d_device->lose(3);
    // The UI thread's frame: Reset while not ready, until the device comes back.
    while (manager.IsReady()) std::this_thread::yield();  // until a Present fails
    while (skipped.load() == 0) std::this_thread::yield();  // the render thread meets the lost device
    // Resetting starts only after both waits: before a Present has failed IsReady is still 1, and
    // this loop would end without a single Reset. Only this thread calls Reset, which makes the
    // count below exact.
    int resets = 0;
    while (!manager.IsReady()) {
        manager.Reset();
        ++resets;
        std::this_thread::yield();
    }
    int before = drawn.load();
    while (drawn.load() < before + 5) std::this_thread::yield();
    stop = true;
    // The render thread uses `manager`, so it must have ended before Release.
    render.join();
    EXPECT_EQ(resets, 4);  // three refused, the fourth succeeds
    EXPECT_GT(skipped.load(), 0);
    EXPECT_EQ(manager.IsReady(), 1);
    manager.Release();
    set_frame_sink(nullptr);
}
