/*
 * Gives save tests a real save manager whose files, message boxes and game data can be inspected
 * from the test. SetUp writes the key file and hooks the message boxes, and a test then calls
 * Start on its own manager, fills the snapshot arrays if it needs known values, and saves. The
 * manager works on arrays owned by the fixture, while the files land in its temporary folder,
 * where the byte helpers read or damage them. The box hook and the save hooks are global, so both
 * are put back in TearDown.
 */
#pragma once
// A save manager over a temporary game folder: a generated key file, the four registered blocks
// of this game in test-owned arrays, and message boxes answered from a script and recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "save/save_data.h"
#include "tests/support/temp_dir.h"

namespace trk_test {

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Key file of `size` bytes, byte i = (i * 131 + 7) & 0xFF.
inline std::string key_file_bytes(std::size_t size) {
    std::string s(size, '\0');
    // The factor 131 is odd, so 256 neighbouring bytes all differ and then the pattern repeats.
    // Bytes 0, 1 and 2 are 7, 138 and 13.
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("pac/vis.pac", key_file_bytes(4096));
        key_path = dir.file("pac/vis.pac");
        pf::set_message_box_hook([this](const pf::MessageBoxCall& c) {
            boxes.push_back(c.text);
            // With no scripted answer left, the box gets the default for its type, so an unplanned
            // box is recorded without stalling the test.
            if (answers.empty()) return pf::default_message_box_answer(c.type);
            int a = answers.front();
            answers.pop_front();
            return a;
        });
        g_save_hooks = cSaveHooks{};
    }
    void TearDown() override {
        // The hook captures this, so it must go before the fixture is destroyed.
        pf::set_message_box_hook(nullptr);
        g_save_hooks = cSaveHooks{};
    }

    // A manager as start-up makes it: flag areas, Init(200, 2), the four blocks.
    bool Start(cTRKSaveData& m) {
        m.SetFolder(dir.path());
        m.SetFlagArea1(read_bits, sizeof read_bits);
        m.SetFlagArea2(flags_b, sizeof flags_b);
        if (!m.Init(200, 2, 0, key_path.c_str())) return false;
        // Sizes are in bytes: 2048 u16 values make a block of 4096, followed by one of 256. Group
        // 0 points at the snapshot arrays and group 1 at the live ones.
        m.RegisterBlock(0, 0, reinterpret_cast<u8*>(snap_vars), 0, sizeof snap_vars);
        m.RegisterBlock(0, 1, snap_flags, 0, sizeof snap_flags);
        m.RegisterBlock(1, 0, reinterpret_cast<u8*>(live_vars), 0, sizeof live_vars);
        m.RegisterBlock(1, 1, live_flags, 0, sizeof live_flags);
        return true;
    }

    void FillSnapshot() {
        // The largest value is 2047 * 3 = 6141, so nothing wraps in 16 bits.
        for (u32 i = 0; i < 2048; ++i) snap_vars[i] = static_cast<u16>(i * 3);
        std::memset(snap_flags, 0x5A, sizeof snap_flags);
    }

    std::string SlotPath(int slot) const {
        char name[32];
        std::snprintf(name, sizeof name, "sdata/S%05d.TRK", slot);
        return dir.file(name);
    }

    bool SawBox(const std::string& text) const {
        for (const auto& b : boxes) {
            if (b.find(text) != std::string::npos) return true;
        }
        return false;
    }

    TempDir dir;
    std::string key_path;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    u8 read_bits[3750] = {};
    u8 flags_b[256] = {};
    u16 snap_vars[2048] = {};
    u8 snap_flags[256] = {};
    u16 live_vars[2048] = {};
    u8 live_flags[256] = {};
};

}  // namespace trk_test
