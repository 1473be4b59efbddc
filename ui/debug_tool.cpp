/*
 * Keeps a small set of debug windows: a main window with check boxes, a list of variables, a list
 * of flags and a message log. All state is in g_tool. debug_tool_init reads the stored window
 * positions, opens the main window and sets up the views; the check boxes then open and close the
 * other three windows. The host reports changes through the debug_tool_on_ functions, which update
 * a single row and only while the window concerned is open. debug_tool_exit stores the positions
 * and frees everything.
 */
#include "ui/debug_tool.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/font/gdi.h"
#include "platform/registry/registry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/list_view.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "ui/dlg_item.h"

namespace {

// Under HKEY_CURRENT_USER; error also puts it into its messages.
constexpr const char* KEY = "SOFTWARE\\WENK_DEB_TOOL";
// Screen positions of the main, variable, flag and message windows, as stored.
constexpr const char* POSITION_NAMES[8] = {"TalkMain_wx", "TalkMain_wy", "TalkVar_wx",  "TalkVar_wy",
                                           "TalkBit_wx",  "TalkBit_wy",  "TalkPMes_wx", "TalkPMes_wy"};
// Index of a window's x in the positions; its y is the entry after it. The flag window, at 4, uses
// entries 4 and 5.
enum { MAIN_POS = 0, VAR_POS = 2, BIT_POS = 4, LOG_POS = 6 };

// A window handle is null while its window does not exist. A shown byte can be 1 with a null
// handle, when the creation failed, so users test both. The three objects at the end belong to
// this struct, from debug_tool_init to debug_tool_exit.
struct cDebugTool {
    pf::HWND parent = nullptr;
    pf::HINSTANCE instance = nullptr;
    pf::HWND main = nullptr, flags = nullptr, vars = nullptr, log = nullptr;
    u8 flags_shown = 0, vars_shown = 0, log_shown = 0;
    // The state of the follow check box, kept here so that it can be handed to the message log
    // each time its window opens.
    u8 follow = 0;
    // Signed screen coordinates in unsigned form: a left edge of -20 is stored as 4294967276 and
    // becomes -20 again through the int cast in place.
    pf::DWORD positions[8] = {};
    cDebugVarView* var_view = nullptr;
    cDebugFlagView* flag_view = nullptr;
    cDebugMessageLog* message_log = nullptr;
};

cDebugTool g_tool;

// The key must have been opened for writing.
void write_positions(pf::HKEY key) {
    for (int i = 0; i < 8; ++i)
        pf::RegSetValueExA(key, POSITION_NAMES[i], 0, pf::REG_DWORD, reinterpret_cast<const pf::BYTE*>(&g_tool.positions[i]),
                           sizeof(pf::DWORD));
}

// The format must contain exactly one %s, which receives the key; longer text is cut to the
// buffer.
void error(const char* format) {
    char text[256];
    std::snprintf(text, sizeof text, format, KEY);
    pf::MessageBoxA(nullptr, text, "Error", pf::MB_OK);
}

// Fills the positions from the registry. With the key present, each value is read on its own.
// Without it, the user is asked, and after Yes the key is created and the current positions, zero
// at this point, are written to it.
void read_positions() {
    pf::HKEY key = nullptr;
    if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, KEY, 0, pf::KEY_READ | pf::KEY_WRITE, &key) == pf::ERROR_SUCCESS) {
        for (int i = 0; i < 8; ++i) {
            // The query overwrites the size with the length it found, so it is set anew for each
            // value.
            pf::DWORD type = 0, size = sizeof(pf::DWORD), value = 0;
            if (pf::RegQueryValueExA(key, POSITION_NAMES[i], nullptr, &type, reinterpret_cast<pf::BYTE*>(&value), &size) ==
                    pf::ERROR_SUCCESS &&
                type == pf::REG_DWORD && size == sizeof value) {
                g_tool.positions[i] = value;
            } else {
                // A value that is missing, or not a four-byte REG_DWORD, is replaced with the
                // current position, so the next start finds it in order.
                pf::RegSetValueExA(key, POSITION_NAMES[i], 0, pf::REG_DWORD,
                                   reinterpret_cast<const pf::BYTE*>(&g_tool.positions[i]), sizeof(pf::DWORD));
            }
        }
        pf::RegCloseKey(key);
        return;
    }
    // After No the positions stay zero, the windows open in the top left corner of the screen, and
    // the next start asks again.
    if (pf::MessageBoxA(nullptr, "デバッグ情報格納用のレジストリが作成されていません。\n新規に作成しますか。", "Information",
                        pf::MB_YESNO) != pf::IDYES)
        return;
    pf::HKEY created = nullptr;
    pf::DWORD disposition = 0;
    if (pf::RegCreateKeyExA(pf::HKEY_CURRENT_USER, KEY, 0, nullptr, 0, pf::KEY_WRITE, nullptr, &created, &disposition) !=
        pf::ERROR_SUCCESS) {
        error("HKEY_CURRENT_USERに「%s」キーの作成に失敗しました。");
        return;
    }
    pf::RegCloseKey(created);
    // Opened a second time to check that the key is really there before the values are written.
    if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, KEY, 0, pf::KEY_WRITE, &created) != pf::ERROR_SUCCESS) {
        error("HKEY_CURRENT_USERに「%s」キーが正しく作成されていません。");
        return;
    }
    write_positions(created);
    pf::RegCloseKey(created);
}

void place(pf::HWND window, int pos) {
    // The size 0, 0 is ignored because of SWP_NOSIZE; SWP_SHOWWINDOW also makes a dialog visible
    // whose template does not.
    pf::SetWindowPos(window, pf::HWND_NOTOPMOST, int(g_tool.positions[pos]), int(g_tool.positions[pos + 1]), 0, 0,
                     pf::SWP_NOSIZE | pf::SWP_SHOWWINDOW);
}

// Without a window the stored position is left alone, so a window that is not open at exit keeps
// the one read at the start.
void remember(pf::HWND window, int pos) {
    pf::RECT r{};
    if (!window || !pf::GetWindowRect(window, &r)) return;
    g_tool.positions[pos] = pf::DWORD(r.left);
    g_tool.positions[pos + 1] = pf::DWORD(r.top);
}

// The handle and the byte are fields of g_tool, changed through the references. A window still
// open is destroyed and made afresh. WM_INITDIALOG runs inside CreateDialogParamA, before the new
// handle is stored, so the dialog procedures must use their own dialog argument there.
pf::HWND open_window(pf::HWND& window, u8& shown, const char* name, pf::DLGPROC proc, int pos) {
    shown = 1;
    if (window) pf::DestroyWindow(window);
    window = pf::CreateDialogParamA(g_tool.instance, name, g_tool.parent, proc, 0);
    if (window) place(window, pos);
    return window;
}

void close_window(pf::HWND& window, u8& shown) {
    // Cleared first, so that an update arriving while the window is being destroyed is dropped.
    shown = 0;
    if (window) pf::DestroyWindow(window);
    window = nullptr;
}

int column_width(pf::HWND dialog) {
    pf::TEXTMETRICA tm{};
    pf::HDC dc = pf::CreateCompatibleDC(nullptr);
    pf::GetTextMetricsA(dc, &tm);
    pf::DeleteDC(dc);
    (void)dialog;
    // Eight average characters: a width of 7 gives 56 pixels. The metrics start at zero, so if
    // they cannot be read the width is 8 * 8 = 64.
    return 8 * int(tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8);
}

void add_columns(pf::HWND dialog, int id) {
    cDlgListView list;
    list.Bind(dialog, id);
    const int width = column_width(dialog);
    list.InsertColumn(0, "序号", width, pf::LVCFMT_LEFT);
    list.InsertColumn(1, "状態", width, pf::LVCFMT_LEFT);
}

cDlgListView list_of(pf::HWND window, int id) {
    cDlgListView list;
    list.Bind(window, id);
    return list;
}

// Builds the list anew. Row number and flag number are the same, which flag_changed relies on when
// it rewrites a single row.
void fill_flags() {
    if (!g_tool.flags || !g_tool.flag_view) return;
    cDlgListView list = list_of(g_tool.flags, IDC_DEBUG_FLAG_LIST);
    list.DeleteAllItems();
    // Only the flags the view was given: a shorter bit array is never read past its end.
    for (u32 f = 0; f < g_tool.flag_view->Rows(); ++f) {
        char number[16];
        // At least three digits: 7 becomes 007, while 1000 keeps all four.
        std::snprintf(number, sizeof number, "%.3d", int(f));
        list.InsertItem(int(f), number);
        list.SetItemText(int(f), 1, g_tool.flag_view->IsSet(f) ? "ON" : "OFF");
    }
}

// As with the flags, the row is the variable's number; debug_tool_on_var_changed depends on it.
void fill_vars() {
    if (!g_tool.vars || !g_tool.var_view) return;
    cDlgListView list = list_of(g_tool.vars, IDC_DEBUG_VAR_LIST);
    list.DeleteAllItems();
    for (u32 i = 0; i < g_tool.var_view->Rows(); ++i) {
        char number[16], value[16];
        std::snprintf(number, sizeof number, "%.3d", int(i));
        std::snprintf(value, sizeof value, "%d", int(g_tool.var_view->Value(i)));
        list.InsertItem(int(i), number);
        list.SetItemText(int(i), 1, value);
    }
}

// Shows the state the caller names and does not ask the view for it. With the flag window closed
// it returns early, so the change is not logged either.
void flag_changed(int index, bool on) {
    if (!g_tool.flag_view || !g_tool.flags_shown || !g_tool.flags) return;
    if (index < 0 || u32(index) >= g_tool.flag_view->Rows()) return;
    list_of(g_tool.flags, IDC_DEBUG_FLAG_LIST).SetItemText(index, 1, on ? "ON" : "OFF");
    char text[64];
    std::snprintf(text, sizeof text, "TalkBit -> [%d]%s", index, on ? "「セット」されました" : "「リセット」されました");
    debug_tool_log(text);
}

bool checked(pf::HWND dialog, int id) {
    return pf::SendDlgItemMessageA(dialog, id, pf::BM_GETCHECK, 0, 0) == pf::BST_CHECKED;
}

}  // namespace

// ---- the message log ----

void cDebugMessageLog::Add(pf::HWND window, const char* text) {
    // LB_ADDSTRING answers with the row the line was given. Selecting that row scrolls the list to
    // it, which is how following works.
    const pf::LRESULT at = pf::SendDlgItemMessageA(window, IDC_DEBUG_LOG_LIST, pf::LB_ADDSTRING, 0,
                                                   reinterpret_cast<pf::LPARAM>(text ? text : ""));
    if (m_follow) pf::SendDlgItemMessageA(window, IDC_DEBUG_LOG_LIST, pf::LB_SETCURSEL, pf::WPARAM(at), 0);
    // The list box itself is the buffer: once the count reaches DEBUG_LOG_LINES_PER_FILE the rows
    // go to a file, and the list and the count start again.
    if (++m_lines < DEBUG_LOG_LINES_PER_FILE) return;
    write_file(window);
    pf::SendDlgItemMessageA(window, IDC_DEBUG_LOG_LIST, pf::LB_RESETCONTENT, 0, 0);
    m_lines = 0;
    // File numbers run from 0 to DEBUG_LOG_FILES - 1 and then start over, overwriting the older
    // files.
    if (++m_file_number >= DEBUG_LOG_FILES) {
        pf::MessageBoxA(window, "ログファイル番号が最大になりました。\n0番からログファイルを上書きしていきます。", "Information",
                        pf::MB_OK);
        m_file_number = 0;
    }
}

void cDebugMessageLog::write_file(pf::HWND window) {
    char name[32];
    // File number 3 gives log_003.txt, in the current directory.
    std::snprintf(name, sizeof name, "log_%.3d.txt", int(m_file_number));
    std::FILE* f = std::fopen(name, "w");
    // If the file cannot be opened nothing is written, and Add still empties the list.
    if (!f) return;
    const int count = int(pf::SendDlgItemMessageA(window, IDC_DEBUG_LOG_LIST, pf::LB_GETCOUNT, 0, 0));
    std::vector<char> line;
    for (int i = 0; i < count; ++i) {
        const pf::LRESULT n = pf::SendDlgItemMessageA(window, IDC_DEBUG_LOG_LIST, pf::LB_GETTEXTLEN, pf::WPARAM(i), 0);
        if (n < 0) continue;
        // LB_GETTEXTLEN does not count the terminating zero that LB_GETTEXT writes, hence one byte
        // more. A negative length is an error, and that row is left out.
        line.assign(std::size_t(n) + 1, 0);
        pf::SendDlgItemMessageA(window, IDC_DEBUG_LOG_LIST, pf::LB_GETTEXT, pf::WPARAM(i),
                                reinterpret_cast<pf::LPARAM>(line.data()));
        std::fprintf(f, "%s\n", line.data());
    }
    std::fclose(f);
}

// ---- entry points ----

bool debug_tool_init(pf::HWND parent, pf::HINSTANCE instance, const u16* variables, u16 variable_bytes,
                     const u8* flags, u16 flag_count) {
    g_tool.parent = parent;
    g_tool.instance = instance;
    // Zeroed before the registry is read, because a value that cannot be read keeps what is here.
    for (pf::DWORD& p : g_tool.positions) p = 0;
    read_positions();
    if (g_tool.main) pf::DestroyWindow(g_tool.main);
    g_tool.main = pf::CreateDialogParamA(instance, "DLG_TALK_MAIN", parent, talk_main_dialog_proc, 0);
    if (g_tool.main) place(g_tool.main, MAIN_POS);
    g_tool.var_view = new (std::nothrow) cDebugVarView;
    g_tool.flag_view = new (std::nothrow) cDebugFlagView;
    g_tool.message_log = new (std::nothrow) cDebugMessageLog;
    // On failure the main window stays open; debug_tool_exit closes it and frees whichever objects
    // were made.
    if (!g_tool.var_view || !g_tool.flag_view || !g_tool.message_log) return false;
    g_tool.var_view->Set(variables, variable_bytes);
    g_tool.flag_view->Set(flags, flag_count);
    return true;
}

void debug_tool_exit() {
    // The positions have to be taken while the windows still exist, so this comes before any
    // closing.
    remember(g_tool.main, MAIN_POS);
    remember(g_tool.vars, VAR_POS);
    remember(g_tool.flags, BIT_POS);
    remember(g_tool.log, LOG_POS);
    pf::HKEY key = nullptr;
    if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, KEY, 0, pf::KEY_WRITE, &key) == pf::ERROR_SUCCESS) {
        write_positions(key);
        pf::RegCloseKey(key);
    } else {
        // The key has gone since the start: the positions are not saved, and read_positions offers
        // to create it at the next start.
        error("HKEY_CURRENT_USERに「%s」キーが削除されています。\n次回起動時に作成されます。");
    }
    close_window(g_tool.flags, g_tool.flags_shown);
    close_window(g_tool.vars, g_tool.vars_shown);
    close_window(g_tool.log, g_tool.log_shown);
    if (g_tool.main) pf::DestroyWindow(g_tool.main);
    g_tool.main = nullptr;
    delete g_tool.var_view;
    delete g_tool.flag_view;
    delete g_tool.message_log;
    // With these null, a change or log line reported after the exit does nothing.
    g_tool.var_view = nullptr;
    g_tool.flag_view = nullptr;
    g_tool.message_log = nullptr;
}

// The new value is not passed in but read from the view, so the view must already give it when
// this is called.
void debug_tool_on_var_changed(int index) {
    if (!g_tool.var_view || !g_tool.vars_shown || !g_tool.vars) return;
    if (index < 0 || u32(index) >= g_tool.var_view->Rows()) return;
    char value[16];
    std::snprintf(value, sizeof value, "%d", int(g_tool.var_view->Value(u32(index))));
    list_of(g_tool.vars, IDC_DEBUG_VAR_LIST).SetItemText(index, 1, value);
}

void debug_tool_on_flag_set(int index) { flag_changed(index, true); }
void debug_tool_on_flag_reset(int index) { flag_changed(index, false); }

void debug_tool_log(const char* text) {
    // Lines are not kept for later: what arrives while the log window is closed is dropped.
    if (g_tool.message_log && g_tool.log_shown && g_tool.log) g_tool.message_log->Add(g_tool.log, text);
}

pf::HWND debug_tool_main_window() { return g_tool.main; }
pf::HWND debug_tool_flag_window() { return g_tool.flags; }
pf::HWND debug_tool_var_window() { return g_tool.vars; }
pf::HWND debug_tool_log_window() { return g_tool.log; }
const cDebugMessageLog* debug_tool_message_log() { return g_tool.message_log; }

// ---- the windows ----

pf::INT_PTR talk_main_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM) {
    switch (message) {
    case pf::WM_INITDIALOG:
        for (int id : {IDC_DEBUG_SHOW_FLAGS, IDC_DEBUG_SHOW_LOG, IDC_DEBUG_SHOW_VARS, IDC_DEBUG_FOLLOW})
            pf::SendDlgItemMessageA(dialog, id, pf::BM_SETCHECK, pf::BST_UNCHECKED, 0);
        return pf::TRUE;
    case pf::WM_COMMAND:
        switch (pf::LOWORD(wParam)) {
        case IDC_DEBUG_SHOW_FLAGS:
            if (checked(dialog, IDC_DEBUG_SHOW_FLAGS)) {
                // Filled only after open_window has returned, because fill_flags takes the handle
                // from g_tool.flags.
                if (open_window(g_tool.flags, g_tool.flags_shown, "DLG_TALKBIT", talk_bit_dialog_proc, BIT_POS)) fill_flags();
            } else {
                close_window(g_tool.flags, g_tool.flags_shown);
            }
            return pf::TRUE;
        case IDC_DEBUG_SHOW_VARS:
            if (checked(dialog, IDC_DEBUG_SHOW_VARS)) {
                if (open_window(g_tool.vars, g_tool.vars_shown, "DLG_TALKVAR", talk_var_dialog_proc, VAR_POS)) fill_vars();
            } else {
                close_window(g_tool.vars, g_tool.vars_shown);
            }
            return pf::TRUE;
        case IDC_DEBUG_SHOW_LOG:
            if (checked(dialog, IDC_DEBUG_SHOW_LOG)) {
                open_window(g_tool.log, g_tool.log_shown, "DLG_PROGMES", prog_mes_dialog_proc, LOG_POS);
                // Hands over the check box state that may have been set while the log window was
                // closed.
                if (g_tool.message_log) g_tool.message_log->SetFollow(g_tool.follow != 0);
            } else {
                close_window(g_tool.log, g_tool.log_shown);
            }
            return pf::TRUE;
        case IDC_DEBUG_FOLLOW:
            g_tool.follow = checked(dialog, IDC_DEBUG_FOLLOW) ? 1 : 0;
            if (g_tool.message_log) g_tool.message_log->SetFollow(g_tool.follow != 0);
            return pf::TRUE;
        default: return pf::FALSE;
        }
    case pf::WM_CLOSE:
        pf::DestroyWindow(dialog);
        // Cleared so that debug_tool_exit neither measures nor destroys a window that is gone. The
        // list windows stay open, as they were created with the host's window as parent, not this
        // dialog.
        if (g_tool.main == dialog) g_tool.main = nullptr;
        return pf::TRUE;
    default: return pf::FALSE;
    }
}

namespace {

// A list window closed by its own close box clears only its own shown byte.
pf::INT_PTR list_window_proc(pf::HWND dialog, pf::UINT message, pf::HWND& window, u8& shown, int list_id) {
    // One procedure for the three list windows: the references name the handle and shown byte of
    // the window concerned.
    switch (message) {
    case pf::WM_INITDIALOG:
        // The log window passes 0: it holds a plain list box, which has no columns.
        if (list_id) add_columns(dialog, list_id);
        return pf::TRUE;
    case pf::WM_CLOSE:
        // A dialog that is not the one recorded is destroyed without touching the recorded handle
        // and byte.
        if (window == dialog) close_window(window, shown);
        else pf::DestroyWindow(dialog);
        return pf::TRUE;
    default: return pf::FALSE;
    }
}

}  // namespace

pf::INT_PTR talk_bit_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM, pf::LPARAM) {
    return list_window_proc(dialog, message, g_tool.flags, g_tool.flags_shown, IDC_DEBUG_FLAG_LIST);
}

pf::INT_PTR talk_var_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM, pf::LPARAM) {
    return list_window_proc(dialog, message, g_tool.vars, g_tool.vars_shown, IDC_DEBUG_VAR_LIST);
}

pf::INT_PTR prog_mes_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM, pf::LPARAM) {
    return list_window_proc(dialog, message, g_tool.log, g_tool.log_shown, 0);
}
