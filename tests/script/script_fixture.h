#pragma once
// A script engine on fresh memory blocks, with files served from memory, recorded error boxes and
// recording stand-ins for the subsystems the commands reach.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace trk_test {

// Records the calls the tests look at; everything else does what the base does.
class RecordingHost : public cScriptText, public cScriptInput, public cScriptServices {
public:
    std::vector<std::string> calls;
    std::vector<std::string> messages;  // text spans of MESSAGE, as bytes
    u16 click_value = 0;
    u32 clock = 0;
    u16 rand_value = 0;

    void Drain() override { calls.push_back("Drain"); }
    void Message(const u8* start, const u8* end) override {
        messages.emplace_back(reinterpret_cast<const char*>(start), end - start);
    }
    void HistoryLineClear() override { calls.push_back("HistoryLineClear"); }
    u16 Click() override { return click_value; }
    u32 Clock() override { return clock; }
    u16 Rand() override { return rand_value; }
    void CopySettingsToVariables() override { calls.push_back("CopySettings"); }

    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& c : calls) n += c == name;
        return n;
    }
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles `source` as script file n.
    void AddFile(u16 n, const std::string& source);
    void AddBytes(u16 n, std::vector<u8> bytes) { files()[n] = std::move(bytes); }
    // Prepares the engine and enters file 0.
    void Boot() { ASSERT_TRUE(script_load_default()); }
    // Runs n commands; stops early when interpretation halts.
    void Run(int n = 1);
    // The offset of code label `name` in file n (assembled by AddFile).
    u16 Label(u16 n, const std::string& name) { return labels()[{n, name}]; }

public:
    static std::map<u16, std::vector<u8>>& files();
    static std::map<u16, int>& reads();  // reader calls per file
    static std::map<std::pair<u16, std::string>, u16>& labels();

protected:
    std::vector<std::string> boxes;
    RecordingHost host;
};

}  // namespace trk_test
