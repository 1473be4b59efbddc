/*
 * Keeps the tools and texts of tool tip windows and answers which text belongs to a control.
 * InitCommonControls registers the window class, whose procedure turns the tip messages into
 * changes of g_tips: an entry appears with WM_CREATE and goes with WM_DESTROY. Nothing is drawn
 * here; tool_tip_text searches the same map for a caller that shows the text. Each access to the
 * map holds g_mutex.
 */
#include "platform/ui/tool_tip.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window/resources.h"
#include "platform/window/window.h"
#include "platform/window/window_state.h"

namespace pf {

namespace {

struct Tool {
    UINT flags = 0;
    HWND owner = nullptr;
    UINT_PTR id = 0;
    std::string text;
};

struct Tip {
    DWORD style = 0;
    std::vector<Tool> tools;
};

std::mutex g_mutex;
std::map<HWND, Tip> g_tips;

bool same_tool(const Tool& t, const TOOLINFOA& info) { return t.owner == info.hwnd && t.id == info.uId; }

LRESULT add_tool(HWND tip, const TOOLINFOA* info) {
    // The shortest accepted record ends before lParam, so neither that field nor lpReserved may be
    // read here.
    if (!info || info->cbSize < TTTOOLINFOA_V1_SIZE) return FALSE;
    Tool tool;
    tool.flags = info->uFlags;
    tool.owner = info->hwnd;
    tool.id = info->uId;
    // A text to ask for later (LPSTR_TEXTCALLBACK) or a string resource number shows nothing.
    const char* text = info->lpszText;
    if (text && text != reinterpret_cast<char*>(-1) && !IS_INTRESOURCE(text)) tool.text = text;
    std::lock_guard lock(g_mutex);
    std::vector<Tool>& tools = g_tips[tip].tools;
    // A tool with the same owner and id is replaced, so adding it twice leaves one entry, with the
    // newer text and flags.
    tools.erase(std::remove_if(tools.begin(), tools.end(), [&](const Tool& t) { return same_tool(t, *info); }),
                tools.end());
    tools.push_back(std::move(tool));
    return TRUE;
}

LRESULT tool_tip_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        std::lock_guard lock(g_mutex);
        g_tips[hwnd].style = cs ? DWORD(cs->style) : 0;
        return 0;
    }
    case TTM_ADDTOOLA: return add_tool(hwnd, reinterpret_cast<const TOOLINFOA*>(lParam));
    case TTM_DELTOOLA: {
        const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!info) return 0;
        std::lock_guard lock(g_mutex);
        std::vector<Tool>& tools = g_tips[hwnd].tools;
        tools.erase(std::remove_if(tools.begin(), tools.end(), [&](const Tool& t) { return same_tool(t, *info); }),
                    tools.end());
        return 0;
    }
    case TTM_GETTOOLCOUNT: {
        std::lock_guard lock(g_mutex);
        // Uses find and not [], so that asking for a count does not create an entry.
        auto it = g_tips.find(hwnd);
        return it == g_tips.end() ? 0 : LRESULT(it->second.tools.size());
    }
    case WM_DESTROY: {
        std::lock_guard lock(g_mutex);
        g_tips.erase(hwnd);
        return 0;
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void InitCommonControls() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = tool_tip_proc;
    wc.lpszClassName = TOOLTIPS_CLASSA;
    window::register_layer_class(&wc);  // 0 when registered already
}

namespace ui {

std::string tool_tip_text(HWND tool, bool* always) {
    if (!tool) return {};
    std::lock_guard lock(g_mutex);
    // The first match wins, in order of tip handle and then of adding, even if its text is empty.
    // Without a match, *always is left as it was.
    for (const auto& [tip, t] : g_tips)
        for (const Tool& k : t.tools)
            if ((k.flags & TTF_IDISHWND) && (k.flags & TTF_SUBCLASS) && k.id == reinterpret_cast<UINT_PTR>(tool)) {
                if (always) *always = (t.style & TTS_ALWAYSTIP) != 0;
                return k.text;
            }
    return {};
}

}  // namespace ui
}  // namespace pf
