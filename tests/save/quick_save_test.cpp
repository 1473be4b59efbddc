// The quick-save ring, the quick and slot load requests served on the script side, the reload of
// the script after a load, and RESUME.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/env_config.h"
#include "core/game_threads.h"
#include "core/ui_loop.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "save_fixture.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

// Script files served from memory: a two-label file of 64 bytes for each number listed.
std::map<u16, std::vector<u8>>& files() {
    static std::map<u16, std::vector<u8>> f;
    return f;
}

// Returns the number of bytes copied, or 0 when the number is not listed or the file does not fit.
// Nothing is written to dest in the failing cases, and a test gets a missing script simply by
// using a number SetUp did not add, such as 42.
u32 read_file(u16 n, u8* dest, u32 capacity) {
    auto it = files().find(n);
    if (it == files().end() || it->second.size() > capacity) return 0;
    std::memcpy(dest, it->second.data(), it->second.size());
    return static_cast<u32>(it->second.size());
}

// Calls made by the hooks, oldest first. The hook lambdas capture nothing, so they report through
// this list, and tests clear it just before the step whose calls they want to see.
std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
}

bool g_thumbnail_ok = true;

class QuickSave : public trk_test::SaveFixture {
protected:
    // Puts every global the quick-save code touches into a known state, since the ring, hooks,
    // title and flags outlive a single test. Script memory is allocated first because the tests
    // write straight into its variables and flags.
    void SetUp() override {
        SaveFixture::SetUp();
        ASSERT_TRUE(script_alloc());
        files().clear();
        std::vector<u8> file(64, 0);
        file[0] = 4;  // label 0 at offset 4, label 1 at offset 8
        file[2] = 8;
        files()[5] = file;
        files()[9] = file;
        script_set_file_reader(read_file);
        log().clear();
        g_thumbnail_ok = true;
        g_quick_save_hooks = cQuickSaveHooks{};
        g_quick_save_hooks.thumbnail = [](u8* out) {
            log().push_back("thumbnail");
            if (g_thumbnail_ok) std::memset(out, 0x7F, SLOT_THUMB_BYTES);
            return g_thumbnail_ok;
        };
        g_quick_save_hooks.history_line = [] { return "the line"; };
        g_quick_save_hooks.history_clear = [] { log().push_back("history_clear"); };
        g_quick_save_hooks.menu_set_text = [](u32 id, const char* t) {
            log().push_back("menu " + std::to_string(id) + " " + t);
        };
        g_quick_save_hooks.close_window = [](pf::HWND) { log().push_back("close"); };
        g_sound_ops = cSoundOps{};
        g_sound_ops.stop_bgm = [] { log().push_back("stop_bgm"); };
        g_sound_ops.stop_se = [] { log().push_back("stop_se"); };
        g_sound_ops.stop_voice = [] { log().push_back("stop_voice"); };
        quick_save_ring_clear();
        reset_ui_loop_state();
        set_script_enabled(1);
        save_title_set(reinterpret_cast<const u8*>("Title A"), reinterpret_cast<const u8*>("Title A") + 7);
        // Both automatic saves start switched off, so commands 0 and 1 do nothing until a test
        // turns them on.
        g_env_config.SetChoiceAutoSave(0);
        g_env_config.SetDayAutoSave(0);
    }
    // g_save_data may still point to a manager that was local to the test body and is destroyed by
    // now, so it is cleared along with the hooks. The base fixture goes last, the reverse of
    // SetUp.
    void TearDown() override {
        g_quick_save_hooks = cQuickSaveHooks{};
        g_sound_ops = cSoundOps{};
        g_save_data = nullptr;
        script_set_file_reader(nullptr);
        script_free();
        save_title_reset();
        reset_ui_loop_state();
        SaveFixture::TearDown();
    }
    // Looks for an exact entry anywhere in the log; the order of calls is not checked.
    bool Logged(const std::string& s) const {
        for (const auto& l : log()) {
            if (l == s) return true;
        }
        return false;
    }
};

// 31 saves go once round the 30 records and six times round the 5 menu positions. Save 30 lands in
// record 29 at position 4; save 31 wraps to record 0 at position 0.
TEST_F(QuickSave, RingAndMenuPositionsWrap) {
    for (int i = 1; i <= 31; ++i) {
        log().clear();
        // Stamps each save with its own number, so record 0 holding 31 at the end proves that the
        // first save was overwritten.
        g_script_vars_snapshot[0] = static_cast<u16>(i);
        quick_save();
        const int record = (i - 1) % 30;
        const int position = (i - 1) % 5;
        EXPECT_EQ(g_quick_save_last, record) << i;
        EXPECT_EQ(g_quick_save_recent[position], record) << i;
        EXPECT_TRUE(Logged("menu " + std::to_string(QUICK_LOAD_MENU_IDS[position]) + " Title A")) << i;
    }
    EXPECT_EQ(g_quick_save_ring[0].variables[0], 31);
    EXPECT_EQ(g_quick_save_ring[29].variables[0], 30);
    EXPECT_STREQ(g_quick_save_ring[0].line, "the line");
    EXPECT_EQ(g_quick_save_ring[0].thumbnail[0], 0x7F);
    // No thumbnail in time: the record is kept with a blank one.
    g_thumbnail_ok = false;
    // This is save 32 and goes to record 1, whose thumbnail was 0x7F since save 2. Reading 0
    // afterwards shows that the old picture was wiped and not left behind.
    quick_save();
    EXPECT_EQ(g_quick_save_ring[1].valid, 1);
    EXPECT_EQ(g_quick_save_ring[1].thumbnail[0], 0);
}

// Commands 0 and 1 save only while the choice and day settings are on, 2 saves regardless of them,
// and 3 loads the newest record. An empty ring gives a message and queues nothing.
TEST_F(QuickSave, CommandValues) {
    quick_save_command(3);
    EXPECT_TRUE(SawBox("数据不存在。"));
    EXPECT_FALSE(is_quick_load_busy());
    // Serving with nothing queued must leave the script running.
    run_quick_load_request();
    EXPECT_EQ(g_script_enabled.load(), 1);

    quick_save_command(0);
    quick_save_command(1);
    // -1 means that nothing has been saved yet, so both commands were ignored.
    EXPECT_EQ(g_quick_save_last, -1);
    g_env_config.SetChoiceAutoSave(1);
    quick_save_command(0);
    EXPECT_EQ(g_quick_save_last, 0);
    g_env_config.SetDayAutoSave(1);
    quick_save_command(1);
    quick_save_command(2);
    // One save each from commands 0, 1 and 2 fills records 0, 1 and 2.
    EXPECT_EQ(g_quick_save_last, 2);

    // While flag 22 of set A is on, saving and loading are both refused without a message: the
    // last record stays 2 and no box appears.
    script_set_flag_a(22, true);
    boxes.clear();
    quick_save_command(2);
    quick_save_command(3);
    EXPECT_EQ(g_quick_save_last, 2);
    EXPECT_TRUE(boxes.empty());
    script_set_flag_a(22, false);

    quick_save_command(7);
    EXPECT_TRUE(SawBox("QUICKSAVEの値が異常です。"));
    // Records outside the ring are refused like empty ones.
    for (int record : {-1, 30, 1000}) {
        // Cleared for each record, so every refusal has to show its own message.
        boxes.clear();
        EXPECT_FALSE(confirm_quick_load(nullptr, record, 0));
        EXPECT_TRUE(SawBox("数据不存在。"));
    }
}

// A record carries the variables and the A flags, but not the B flags. B is 0xAA when saving and
// 0x55 afterwards, and the load must leave it at 0x55.
TEST_F(QuickSave, QuickLoadRestoresVariablesAndFlagsAButNotB) {
    g_script_vars_snapshot[SV_LOAD_FILE] = 5;
    g_script_vars_snapshot[200] = 77;
    g_script_flags_a_snapshot[3] = 0x0F;
    g_script_flags_b[4] = 0xAA;
    quick_save();
    // Changed after the save, so finding "Title A" again proves the title came out of the record.
    save_title_set(reinterpret_cast<const u8*>("Later"), reinterpret_cast<const u8*>("Later") + 5);
    g_script_vars[200] = 1;
    g_script_flags_a[3] = 0;
    g_script_flags_b[4] = 0x55;

    answers = {pf::IDOK};
    // The result is false even though the request was accepted; is_quick_load_busy is what shows
    // that it is queued. Nothing is restored until run_quick_load_request serves it.
    EXPECT_FALSE(request_quick_load(nullptr, 0, 0, 1));
    EXPECT_TRUE(SawBox("确定要快速读取吗？"));
    EXPECT_TRUE(is_quick_load_busy());
    // Drops what the save and the request logged, so the calls checked below come from serving the
    // load.
    log().clear();
    run_quick_load_request();
    EXPECT_FALSE(is_quick_load_busy());
    EXPECT_EQ(g_script_vars[200], 77);
    EXPECT_EQ(g_script_flags_a[3], 0x0F);
    EXPECT_EQ(g_script_flags_b[4], 0x55);
    EXPECT_STREQ(g_save_title, "Title A");
    EXPECT_EQ(script_var(SV_CURRENT_FILE), 5);
    // The script restarts at label 0 of file 5, which its table puts at offset 4, with an empty
    // call stack.
    EXPECT_EQ(g_script_pc, 4);
    EXPECT_EQ(g_script_call_depth, 0u);
    for (const char* s : {"close", "history_clear", "stop_bgm", "stop_se", "stop_voice"}) EXPECT_TRUE(Logged(s)) << s;
    EXPECT_EQ(g_script_enabled.load(), 1);

    // The newest asks its own question; Cancel queues nothing.
    boxes.clear();
    answers = {pf::IDCANCEL};
    quick_save_command(3);
    EXPECT_TRUE(SawBox("确定要读取最新的快速存档的数据吗？"));
    EXPECT_FALSE(is_quick_load_busy());
}

TEST_F(QuickSave, SlotLoadFromTheDialog) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    g_save_data = &m;
    snap_vars[SV_LOAD_FILE] = 9;
    snap_vars[300] = 1234;
    ASSERT_TRUE(m.Save(nullptr, 0, 12, "slot twelve", "", "", nullptr));
    ASSERT_TRUE(m.ScanSlots());
    // The manager's kind-1 blocks are the fixture's; the reload reads variable 23 of the VM.
    g_script_vars[SV_LOAD_FILE] = 9;

    // The request stops the script at once and stays pending until run_load_request serves it, so
    // no script step changes the variables in between.
    request_load_slot(nullptr, 12, 1, 1);
    EXPECT_EQ(g_script_enabled.load(), 0);
    EXPECT_TRUE(is_load_request_pending());
    run_load_request();
    EXPECT_FALSE(is_load_request_pending());
    EXPECT_EQ(live_vars[300], 1234);
    EXPECT_STREQ(g_save_title, "slot twelve");
    EXPECT_TRUE(Logged("close"));
    EXPECT_TRUE(Logged("history_clear"));
    EXPECT_EQ(script_var(SV_CURRENT_FILE), 9);
    EXPECT_EQ(g_script_enabled.load(), 1);
    EXPECT_EQ(g_mode_switch_enabled.load(), 1);

    // A failed load: the state stays, the dialog stays open, the script and the switch come back.
    std::string bytes = trk_test::file_bytes(SlotPath(12));
    // Byte 20000 lies inside the first data block, so one flipped bit is enough for its sum to
    // fail.
    bytes[20000] ^= 1;
    trk_test::put_bytes(SlotPath(12), bytes);
    live_vars[300] = 5;
    log().clear();
    // OK closes the error message and Cancel declines the offer to delete the damaged slot.
    answers = {pf::IDOK, pf::IDCANCEL};
    request_load_slot(nullptr, 12, 1, 0);
    run_load_request();
    EXPECT_EQ(live_vars[300], 5);
    EXPECT_FALSE(Logged("close"));
    EXPECT_EQ(g_script_enabled.load(), 1);
    EXPECT_EQ(g_mode_switch_enabled.load(), 1);
}

// The variables are restored before the script file is read, so a missing file is found too late
// to go back. The message names the file number, a quit is requested, and the script is left
// disabled because it has nothing to run.
TEST_F(QuickSave, MissingScriptAfterLoadQuitsWithTheScriptDisabled) {
    g_script_vars_snapshot[SV_LOAD_FILE] = 42;
    quick_save();
    answers = {pf::IDOK};
    request_quick_load(nullptr, 0, 0, 0);
    run_quick_load_request();
    EXPECT_TRUE(SawBox("ロード先のスクリプトファイルの読み込みに失敗しました。[42]"));
    EXPECT_EQ(g_quit_request.load(), 1);
    EXPECT_EQ(g_script_enabled.load(), 0);
}

// The save point stores position 20 of file 5 in the snapshot. Moving to file 9 at 30 then gives
// RESUME something to undo. SV_READ_BEFORE is 0 on the first visit to the point and 1 after the
// return.
TEST_F(QuickSave, ResumeReturnsToTheSavePoint) {
    ASSERT_TRUE(script_load_file(5));
    ASSERT_TRUE(script_set_pc(20));
    script_save_point(7);
    EXPECT_EQ(script_var(SV_READ_BEFORE), 0);
    EXPECT_EQ(g_script_vars_snapshot[SV_SAVE_PC], 20);
    ASSERT_TRUE(script_load_file(9));
    ASSERT_TRUE(script_set_pc(30));
    script_resume();
    EXPECT_EQ(script_var(SV_CURRENT_FILE), 5);
    EXPECT_EQ(g_script_pc, 20);
    EXPECT_EQ(script_var(SV_READ_BEFORE), 1);
}

// The UI thread asks; the script thread serves the request at its next pass.
class ThreadQuickSave : public QuickSave {};

// wanted counts passes asked for and done counts passes finished, both guarded by mu. The test
// thread touches the game state only while the two are equal, so it never runs alongside a load
// being served.
TEST_F(ThreadQuickSave, LoadRequestServedAtTheNextPass) {
    g_script_vars_snapshot[SV_LOAD_FILE] = 5;
    g_script_vars_snapshot[301] = 99;
    quick_save();
    std::mutex mu;
    std::condition_variable cv;
    int wanted = 0, done = 0;
    bool stop = false;
    std::thread script([&] {
        std::unique_lock<std::mutex> lock(mu);
        for (;;) {
            cv.wait(lock, [&] { return stop || wanted > done; });
            if (stop) return;
            // The requests are served without holding the lock; mu protects the counters and stop,
            // not the game state.
            lock.unlock();
            run_quick_load_request();
            run_load_request();
            lock.lock();
            ++done;
            cv.notify_all();
        }
    });
    // Blocks until the pass has finished. Taking the lock again also makes everything the script
    // thread wrote visible to the checks that follow.
    auto one_pass = [&] {
        std::unique_lock<std::mutex> lock(mu);
        ++wanted;
        cv.notify_all();
        cv.wait(lock, [&] { return done == wanted; });
    };
    // A pass before any request must change nothing, so 99 can only arrive with the second pass.
    one_pass();
    EXPECT_NE(g_script_vars[301], 99);
    answers = {pf::IDOK};
    request_quick_load(nullptr, 0, 0, 0);
    one_pass();
    {
        // Set under the lock, so the change cannot slip in between the script thread's test of
        // stop and its going to sleep, which would lose the wake-up and hang the join.
        std::lock_guard<std::mutex> lock(mu);
        stop = true;
    }
    cv.notify_all();
    script.join();
    EXPECT_EQ(g_script_vars[301], 99);
    EXPECT_FALSE(is_quick_load_busy());
}

}  // namespace
