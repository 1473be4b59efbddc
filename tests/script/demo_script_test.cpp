// The demo game's scripts on the virtual machine, with a clock that runs and a player who clicks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/ui_loop.h"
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

// Every clock read moves time on by 4 ms; the player clicks at every 25th poll, and points at the
// choice's box `box` (its hit-map code) all the time.
class Player : public RecordingHost {
public:
    std::vector<u16> message_ids;  // variable 48 at each MESSAGE
    u16 box = 1;

    u32 Clock() override { return clock += 4; }
    u16 Click() override { return ++polls % 25 == 0 ? 1 : 0; }
    u16 HitCode() override { return box; }
    // Each frame is news to the polls that follow: with this clock no poll loop rests in real time.
    void Frame() override {
        RecordingHost::Frame();
        g_script_wake.Notify();
    }
    u16 WaitState(u16 v) override { return static_cast<u16>(v | 1); }  // the text is shown at once
    void Message(const u8* start, const u8* end) override {
        RecordingHost::Message(start, end);
        message_ids.push_back(script_var(48));
    }

private:
    int polls = 0;
};

struct Branch;

class DemoScript : public ScriptTest {
protected:
    // Plays from the boot through the title and the scene, choosing `branch.box`, back to the
    // title, and checks what it did.
    void PlayBranch(const Branch& branch);

    void SetUp() override {
        ScriptTest::SetUp();
        g_script_text = &player;
        g_script_scene = &player;
        g_script_sound = &player;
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

// Both branches of the choice, each from the boot through the title and the scene back to the
// title: the pier (box 1) and the moon with its movie (box 2).
struct Branch {
    u16 box;
    std::vector<u16> messages;  // the save points of the scene's messages, in order
    const char* background;     // the branch's own background
    bool movie;
};

void DemoScript::PlayBranch(const Branch& b) {
    player.box = b.box;
    Boot();
    std::size_t seen = 0;
    int title_loads = 0;
    auto back_at_the_title = [&] {
        for (; seen < player.calls.size(); ++seen) title_loads += player.calls[seen] == "VbLoad(4,10000)";
        return title_loads == 2;
    };
    ASSERT_TRUE(RunUntil(back_at_the_title)) << "halted: " << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(script_var(22), 1);
    EXPECT_EQ(script_var(23), 2);
    EXPECT_EQ(script_var(130), b.box);

    // The title's three texts, the save title, then the scene's messages with their save
    // points; the choice's two box texts come with the question (message 5).
    std::vector<u16> ids;
    for (std::size_t i = 3; i < player.message_ids.size(); ++i)
        if (ids.empty() || player.message_ids[i] != ids.back()) ids.push_back(player.message_ids[i]);
    EXPECT_EQ(ids, b.messages);
    ASSERT_EQ(player.messages.size(), 4 + b.messages.size() + 2);
    EXPECT_EQ(player.messages[0], gbk("#50月港物语"));
    EXPECT_EQ(player.messages[3], gbk("月港之夜"));
    EXPECT_EQ(player.messages[4], gbk("#10夜色降临，港口的灯一盏一盏亮了起来。"));
    EXPECT_EQ(player.messages[9], gbk("#10去码头看看"));
    EXPECT_EQ(player.messages[10], gbk("#10等月亮升起"));
    for (u16 n : b.messages) EXPECT_TRUE(script_read_bit(n)) << n;

    // The scene loads its pictures, shows the window base from slot 9, moves and fades both
    // characters; the choice loads its boxes and hit map and frees them.
    auto called = [&](const std::string& call) {
        return std::find(player.calls.begin(), player.calls.end(), call) != player.calls.end();
    };
    for (const char* call : {"VbLoad(9,65000)", "VbLoad(1,20000)", "VbLoad(2,20001)", "Layer(9,0,320,640,160,9,0,119)",
                             "Layer(2,65456,0,512,480,1,0,0)",  // Xiaoyue ends her slide at x -80
                             "LayerColor(2,128,128,128,128)", "LayerColor(4,0,128,128,128)", "Title()",
                             "VbLoad(5,30000)", "HitMap(30100)", "HitMapFree()", b.background})
        EXPECT_TRUE(called(call)) << call;
    EXPECT_GT(player.count("LayerMove"), 0);
    EXPECT_EQ(called("Movie(1)"), b.movie);
}

TEST_F(DemoScript, BootTitleAndSceneRunThroughThePierBranchBackToTheTitle) {
    PlayBranch({1, {1, 2, 3, 4, 5, 6, 7, 8, 12}, "VbLoad(4,10002)", false});
}

TEST_F(DemoScript, BootTitleAndSceneRunThroughTheMoonBranchAndItsMovieBackToTheTitle) {
    PlayBranch({2, {1, 2, 3, 4, 5, 9, 10, 11, 12}, "VbLoad(4,10003)", true});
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
