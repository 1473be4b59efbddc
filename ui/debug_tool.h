#pragma once
// The developer's debug tool: four modeless windows that watch the game while it runs: a main
// window of switches, the flag bits (ON or OFF), the 16-bit variables, and a message log that is
// written to numbered files "log_%.3d.txt" every 10000 lines. The window positions are kept under
// HKEY_CURRENT_USER\SOFTWARE\WENK_DEB_TOOL. Nothing in the game calls it. UI thread.
#include <string>

#include "core/types.h"
#include "platform/ui/dialog.h"

inline constexpr int IDC_DEBUG_SHOW_FLAGS = 1198;
inline constexpr int IDC_DEBUG_SHOW_LOG = 1199;
inline constexpr int IDC_DEBUG_SHOW_VARS = 1154;
inline constexpr int IDC_DEBUG_FOLLOW = 1162;
inline constexpr int IDC_DEBUG_FLAG_LIST = 1195;
inline constexpr int IDC_DEBUG_VAR_LIST = 1200;
inline constexpr int IDC_DEBUG_LOG_LIST = 1196;

inline constexpr u32 DEBUG_FLAG_ROWS = 2048;
inline constexpr u32 DEBUG_LOG_LINES_PER_FILE = 10000;
inline constexpr u32 DEBUG_LOG_FILES = 999;

class cDebugFlagView {
public:
    void Set(const u8* bits, u16 count) {
        m_bits = bits;
        m_count = count;
    }
    // Rows shown: the flags the view was given, at most 2048.
    u32 Rows() const { return m_bits ? (m_count < DEBUG_FLAG_ROWS ? m_count : DEBUG_FLAG_ROWS) : 0; }
    bool IsSet(u32 f) const { return f < Rows() && (m_bits[f >> 3] >> (f & 7) & 1) != 0; }

private:
    u16 m_count = 0;
    const u8* m_bits = nullptr;
};

class cDebugVarView {
public:
    void Set(const u16* values, u16 bytes) {
        m_values = values;
        m_bytes = bytes;
    }
    u32 Rows() const { return m_values && m_bytes > 1 ? m_bytes / 2u : 0; }
    u16 Value(u32 i) const { return i < Rows() ? m_values[i] : 0; }

private:
    u16 m_bytes = 0;
    const u16* m_values = nullptr;
};

class cDebugMessageLog {
public:
    u32 Lines() const { return m_lines; }
    u32 FileNumber() const { return m_file_number; }
    bool Follow() const { return m_follow != 0; }
    void SetFollow(bool on) { m_follow = on ? 1 : 0; }
    // Continues with file `number` (kept inside 0..998).
    void SetFileNumber(u32 number) { m_file_number = number < DEBUG_LOG_FILES ? number : 0; }
    // Adds one line to the window's list; writes the list out after every 10000th.
    void Add(pf::HWND window, const char* text);

private:
    void write_file(pf::HWND window);

    u32 m_lines = 0;
    u32 m_file_number = 0;
    u8 m_follow = 0;
};

bool debug_tool_init(pf::HWND parent, pf::HINSTANCE instance, const u16* variables, u16 variable_bytes,
                     const u8* flags, u16 flag_count);
void debug_tool_exit();
void debug_tool_on_var_changed(int index);
void debug_tool_on_flag_set(int index);
void debug_tool_on_flag_reset(int index);
void debug_tool_log(const char* text);

// The windows, for tests: null while closed.
pf::HWND debug_tool_main_window();
pf::HWND debug_tool_flag_window();
pf::HWND debug_tool_var_window();
pf::HWND debug_tool_log_window();
const cDebugMessageLog* debug_tool_message_log();

pf::INT_PTR talk_main_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
pf::INT_PTR talk_bit_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
pf::INT_PTR talk_var_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
pf::INT_PTR prog_mes_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
