#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "script/script_memory.h"
#include "script/sys_vars.h"

namespace {

// The UI thread writes a settings copy and reads the music flag while the script thread keeps
// changing both; every read sees a whole value one of the threads wrote.
TEST(ThreadScriptVars, SharedVariablesAcrossThreads) {
    ASSERT_TRUE(script_alloc());
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        for (u16 k = 0; k < 20000; ++k) {
            script_set_var_shared(SV_WINDOW_ALPHA, k);
            u16 v = script_var_shared(SV_BGM_PLAYING);
            EXPECT_TRUE(v == 0 || v == 0xFFFF);
        }
        stop = true;
    });
    u16 flip = 0;
    while (!stop) {
        flip = static_cast<u16>(~flip);
        script_set_var_shared(SV_BGM_PLAYING, flip);
        (void)script_var_shared(SV_WINDOW_ALPHA);
    }
    ui.join();
    EXPECT_EQ(script_var_shared(SV_WINDOW_ALPHA), 19999);
    EXPECT_EQ(script_var_shared(SCRIPT_VAR_COUNT), 0);
    script_set_var_shared(SCRIPT_VAR_COUNT, 1);  // dropped
    script_free();
}

}  // namespace
