#pragma once
// A game folder as current directory, a registry store of its own, recorded message boxes and a
// recorded settings dialog; the configuration table starts at its defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_hooks.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"
#include "tests/support/temp_dir.h"

namespace config_test {

inline const char* const NOT_INSTALLED = "ゲームが正常にインストールされていません。";
inline const char* const ABNORMAL_EXIT = "初回起動もしくは、前回正常終了してません。\n設定ダイアログを開きますか。";

inline std::vector<int>& dialog_calls() {
    static std::vector<int> calls;
    return calls;
}

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pf::registry::discard_cache();
        reset_config_table();
        dialog_calls().clear();
        install_open_main_config_dialog([](u8 immediate) { dialog_calls().push_back(immediate); });
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
            boxes.push_back(call);
            return answer;
        });
    }
    void TearDown() override {
        pf::set_message_box_hook(nullptr);
        install_open_main_config_dialog(nullptr);
        pf::registry::discard_cache();
        reset_config_table();
    }

    // The install values and the first movie, as an installation leaves them.
    void install() {
        dir.write("config/trk/registry.ini",
                  "[HKEY_CURRENT_USER\\SOFTWARE\\NorthQuill\\Harbor]\n"
                  "\"TAK_PATH\"=\"pac\\\\tak.\"\n"
                  "\"VIS_PATH\"=\"pac\\\\vis.\"\n"
                  "\"SE_PATH\"=\"pac\\\\se.\"\n"
                  "\"SOUND_PATH\"=\"pac\\\\snd.\"\n"
                  "\"VOICE_PATH\"=\"pac\\\\voice.\"\n");
        dir.write("game/movie/m00001.mpg", "movie");
    }

    // A new process: the store is read from its file again and the table starts at its defaults.
    void restart() {
        pf::registry::discard_cache();
        reset_config_table();
    }

    // A value of the TTRK_CONFIG key as stored; -12345 when missing or not a DWORD.
    static long stored(const char* name) {
        pf::HKEY key = nullptr;
        if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, CONFIG_KEY, 0, pf::KEY_READ, &key) != pf::ERROR_SUCCESS)
            return -12345;
        pf::DWORD v = 0, type = 0, size = 4;
        long result = -12345;
        if (pf::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<pf::BYTE*>(&v), &size) ==
                pf::ERROR_SUCCESS &&
            type == pf::REG_DWORD)
            result = static_cast<pf::LONG>(v);
        pf::RegCloseKey(key);
        return result;
    }

    static std::string folder(const trk_test::TempDir& d, const char* name) {
        std::filesystem::create_directories(d.file(name));
        return d.file(name);
    }

    int questions() const {
        int n = 0;
        for (const auto& b : boxes) n += b.text == ABNORMAL_EXIT;
        return n;
    }

    trk_test::TempDir dir;
    trk_test::ScopedEnv xdg{"XDG_CONFIG_HOME", dir.file("config").c_str()};
    trk_test::ScopedCwd cwd{folder(dir, "game")};
    std::vector<pf::MessageBoxCall> boxes;
    int answer = pf::IDCANCEL;
};

}  // namespace config_test
