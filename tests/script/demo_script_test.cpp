// The demo game's scripts on the virtual machine, with a clock that runs and a player who clicks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/text/codepage.h"
#include "script_fixture.h"

namespace trk_test {
namespace {

std::string demo_script(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/demo/scripts/t%05d.txt", n);
    // TRK_TEST_DATA is SOURCE/tests/data, which need not exist.
    const std::string data = TRK_TEST_DATA;
    std::ifstream in(data.substr(0, data.rfind("/tests/")) + name);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string gbk(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(pf::text::from_utf8(pf::text::CodePage::GBK, utf8, out));
    return out;
}

// Every clock read moves time on by 4 ms; the player clicks at every 25th poll.
class Player : public RecordingHost {
public:
    std::vector<u16> message_ids;  // variable 48 at each MESSAGE

    u32 Clock() override { return clock += 4; }
    u16 Click() override { return ++polls % 25 == 0 ? 1 : 0; }
    u16 WaitState(u16 v) override { return static_cast<u16>(v | 1); }  // the text is shown at once
    void Message(const u8* start, const u8* end) override {
        RecordingHost::Message(start, end);
        message_ids.push_back(script_var(48));
    }

private:
    int polls = 0;
};

class DemoScript : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_script_text = &player;
        g_script_scene = &player;
        g_script_input = &player;
        g_script_save = &player;
        g_script_services = &player;
        for (int n = 0; n <= 2; ++n) AddFile(static_cast<u16>(n), demo_script(n));
    }
    // Runs until `done` holds, at most `limit` commands.
    template <typename Done>
    bool RunUntil(Done done, int limit = 400000) {
        for (int k = 0; k < limit; ++k) {
            if (done()) return true;
            if (!script_execute_command()) return false;
        }
        return false;
    }

    Player player;
};

TEST_F(DemoScript, BootTitleAndSceneRunThroughEveryMessageBackToTheTitle) {
    Boot();
    auto title_loads = [&] {
        int n = 0;
        for (const std::string& c : player.calls) n += c == "VbLoad(4,10000)";
        return n;
    };
    ASSERT_TRUE(RunUntil([&] { return title_loads() == 2; })) << "halted: " << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(script_var(22), 1);
    EXPECT_EQ(script_var(23), 2);

    // The title's three texts, the save title, then the scene's seven messages with their save
    // points.
    ASSERT_EQ(player.messages.size(), 11u);
    EXPECT_EQ(player.messages[0], gbk("#50月港物语"));
    EXPECT_EQ(player.messages[3], gbk("月港之夜"));
    EXPECT_EQ(player.messages[4], gbk("#10夜色降临，港口的灯一盏一盏亮了起来。"));
    EXPECT_EQ(std::vector<u16>(player.message_ids.begin() + 3, player.message_ids.end()),
              (std::vector<u16>{1, 2, 3, 4, 5, 6, 7}));
    for (u32 n = 1; n <= 7; ++n) EXPECT_TRUE(script_read_bit(n)) << n;

    // The scene loads its pictures, shows the window base from slot 9, moves and fades both
    // characters.
    auto called = [&](const std::string& call) {
        return std::find(player.calls.begin(), player.calls.end(), call) != player.calls.end();
    };
    EXPECT_TRUE(called("VbLoad(9,65000)"));
    EXPECT_TRUE(called("VbLoad(1,20000)"));
    EXPECT_TRUE(called("VbLoad(2,20001)"));
    EXPECT_TRUE(called("Layer(9,0,320,640,160,9,0,119)"));
    EXPECT_TRUE(called("Layer(2,65456,0,512,480,1,0,0)"));  // Xiaoyue ends her slide at x -80
    EXPECT_TRUE(called("LayerColor(2,128,128,128,128)"));
    EXPECT_TRUE(called("LayerColor(4,0,128,128,128)"));
    EXPECT_GT(player.count("LayerMove"), 0);
    EXPECT_TRUE(called("Title()"));
    EXPECT_EQ(script_var(123), u16(-40));  // after her step to the right
}

TEST_F(DemoScript, ResumeFileRebuildsTheSceneAndContinuesAtTheSavedMessage) {
    Boot();
    // Play to the third message, keep its save point, then play on to the end of the scene.
    ASSERT_TRUE(RunUntil([&] { return player.message_ids.size() == 6; }));  // message 3 was just queued
    const std::vector<u16> saved(g_script_vars_snapshot, g_script_vars_snapshot + 2048);
    const std::string third = player.messages.back();
    ASSERT_TRUE(RunUntil([&] { return player.message_ids.size() == 10; }));

    // A load puts the snapshot back and enters the file of variable 23 at label 0.
    std::copy(saved.begin(), saved.end(), g_script_vars);
    player.calls.clear();
    script_jump_far(script_var(23), 0);
    ASSERT_TRUE(RunUntil([&] { return player.message_ids.size() == 11; }));
    EXPECT_EQ(player.messages.back(), third);
    EXPECT_EQ(player.message_ids.back(), 3);
    EXPECT_EQ(script_var(58), 1);  // read before
    for (const char* call : {"VbLoad(4,10001)", "Layer(0,0,0,640,480,4,0,0)", "Layer(2,65456,0,512,480,1,0,0)",
                             "Layer(4,208,0,512,480,2,0,0)", "Layer(9,0,320,640,160,9,0,119)"})
        EXPECT_NE(std::find(player.calls.begin(), player.calls.end(), call), player.calls.end()) << call;
}

}  // namespace
}  // namespace trk_test
