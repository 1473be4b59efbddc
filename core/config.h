#pragma once
// cTRKConfig: the configuration manager. It reads the five archive path prefixes of the
// installation, loads the configuration table from the registry at start-up (missing values are
// created from the defaults), copies it into the settings record and writes it back at exit.
//
// "TRK_NORM" is 1 in the registry from start-up on and 0 in memory, so a normal exit writes 0 and
// a run that never reaches the exit leaves 1: the next start then asks whether to open the
// system-settings dialog.
#include "core/config_table.h"
#include "core/env_config.h"
#include "core/types.h"

inline constexpr i32 INSTALL_PATH_SIZE = 128;

class cTRKConfig {
public:
    cTRKConfig();

    // The start-up load: install paths, then the table with the abnormal-exit question, then the
    // record. False when the game is not installed (the table is still loaded quietly, so the
    // exit keeps the user's values).
    bool LoadAll(cTRKEnvConfig* record);
    void LoadQuiet();
    bool ReadInstallPaths();
    bool Load(u8 ask);
    bool Write();
    // CollectSettings, then Write.
    bool Save();

    // Index 0..102; Get gives 0 and the setters do nothing outside it.
    i32 Get(i32 index) const;
    void Set(i32 index, i32 value);
    // Takes effect when the table is written at exit, that is from the next start on.
    void SetPending(i32 index, i32 value);
    void ApplyPending();
    void CollectSettings();
    void ApplySettings();

    // The table as the file "ttrkD_Config.cfg" in the current directory: 103 little-endian i32.
    bool ReadCfgFile();
    bool WriteCfgFile();

    // The archive prefixes ("pac\tak." and so on); "hed" and "pac" are appended to them.
    const char* GetTakPath() const { return m_tak_path; }
    const char* GetVisPath() const { return m_vis_path; }
    const char* GetSePath() const { return m_se_path; }
    const char* GetSoundPath() const { return m_sound_path; }
    const char* GetVoicePath() const { return m_voice_path; }

private:
    cTRKEnvConfig* record() const;
    void AskAbnormalExit();

    cTRKEnvConfig* m_env = nullptr;
    char m_tak_path[INSTALL_PATH_SIZE];
    char m_vis_path[INSTALL_PATH_SIZE];
    char m_se_path[INSTALL_PATH_SIZE];
    char m_sound_path[INSTALL_PATH_SIZE];
    char m_voice_path[INSTALL_PATH_SIZE];
};

// Created by WinMain at start-up, freed at shutdown after Save.
extern cTRKConfig* g_config;

// Registry keys below HKEY_CURRENT_USER.
inline constexpr const char* INSTALL_KEY = "SOFTWARE\\NorthQuill\\Harbor";
inline constexpr const char* CONFIG_KEY = "SOFTWARE\\NorthQuill\\Harbor\\TTRK_CONFIG";
inline constexpr const char* CONFIG_FILE = "ttrkD_Config.cfg";
