/*
 * Gathers the menu, dialog templates, pictures and strings into one read-only module that is
 * looked up by id or name. The constructor builds everything at once: it draws the pictures, then
 * lets each dialog file add its templates to a shared map. After that nothing changes, so lookups
 * can return pointers straight into the members. An unknown id or name gives null.
 */
#include "resources/resources.h"

#include <map>

#include "platform/ui/dialog_template.h"
#include "platform/window/window.h"
#include "resources/pictures.h"
#include "resources/debug_dialogs.h"
#include "resources/save_dialogs.h"
#include "resources/settings_dialogs.h"
#include "resources/system_dialogs.h"

namespace {

using pf::MenuResourceItem;

MenuResourceItem item(const char* text, pf::UINT id) { return MenuResourceItem{text, id, false, false, {}}; }
MenuResourceItem separator() { return MenuResourceItem{"", 0, true, false, {}}; }
// A popup has id 0, as it only opens its items; the flags in these three helpers mark separator
// and popup in that order.
MenuResourceItem popup(const char* text, std::vector<MenuResourceItem> items) {
    return MenuResourceItem{text, 0, false, true, std::move(items)};
}

pf::MenuResource main_menu() {
    pf::MenuResource m;
    // The five quick-load entries are not numbered in menu order: the third is 40043, between
    // 40040 and 40041. A slot number therefore can't be had by subtracting the first id.
    m.items = {
        popup("游戏(&G)", {item("存档(&S)", 40014), item("读取(&L)", 40013), separator(), item("回到标题界面(&R)", 40035),
                          separator(), item("结束游戏(&X)", 40004)}),
        popup("画面(&V)", {item("窗口化(&W)", 1045), item("全屏幕(&F)", 1046)}),
        popup("设定(&O)", {item("详细设定(&D)", 40018), item("环境设定(&E)", 40033), separator(),
                          item("恢复默认环境设定(&R)", 40044)}),
        item("快速保存(&S)", 40037),
        popup("快速读取(&L)", {item("空白存档", 40039), item("空白存档", 40040), item("空白存档", 40043),
                              item("空白存档", 40041), item("空白存档", 40042)}),
        popup("帮助(&H)", {item("版本情报(&V)", 40020)}),
    };
    return m;
}

pf::ui::DialogTemplate init_dialog() {
    using pf::ui::ControlKind;
    pf::ui::DialogTemplate d;
    d.w = 235;
    d.h = 184;
    d.style = pf::WS_POPUP | pf::WS_VISIBLE | pf::WS_BORDER | pf::ui::DS_CENTER;
    // Stacked from the top: the picture ends at 155, the text spans 160 to 170 and the bar 170 to
    // 180, leaving 4 units of the 184.
    d.controls = {
        {IDC_INIT_PICTURE, ControlKind::Picture, "", 0, 0, 235, 155,
         pf::ui::SS_BITMAP | pf::ui::SS_CENTERIMAGE | pf::ui::SS_REALSIZEIMAGE, ""},
        {IDC_INIT_TEXT, ControlKind::Static, "初始化中...", 5, 160, 225, 10, pf::ui::SS_CENTER | pf::ui::SS_NOPREFIX, ""},
        {IDC_INIT_PROGRESS, ControlKind::Progress, "", 5, 170, 225, 10, pf::WS_BORDER, ""},
    };
    return d;
}

class cTRKResources : public pf::ResourceModule {
public:
    cTRKResources()
        : m_menu(main_menu()), m_icon(draw_main_icon()), m_bitmap(draw_init_picture()) {
        // The map is keyed by name across all the dialog files, so a name used twice would keep
        // only the template added last.
        m_dialogs["DLG_TRKINIT"] = init_dialog();
        add_settings_dialogs(m_dialogs);
        add_save_dialogs(m_dialogs);
        add_debug_dialogs(m_dialogs);
        add_system_dialogs(m_dialogs);
        m_strings[1] = "Moon Harbor Tale 中文版 V0.9";
    }

    const pf::MenuResource* menu(int id) const override { return id == IDR_MAIN_MENU ? &m_menu : nullptr; }
    const pf::ui::DialogTemplate* dialog(std::string_view name) const override {
        // The map compares std::string keys, so the view is copied for the search. The match is
        // exact, including case.
        auto it = m_dialogs.find(std::string(name));
        return it == m_dialogs.end() ? nullptr : &it->second;
    }
    const pf::Image* bitmap(int id) const override {
        if (id == IDB_NO_PREVIEW) return &m_no_preview;
        return id == IDB_INIT_PICTURE ? &m_bitmap : nullptr;
    }
    const pf::Image* icon(int id) const override { return id == IDI_MAIN_ICON ? &m_icon : nullptr; }
    const char* string(pf::UINT id) const override {
        auto it = m_strings.find(id);
        return it == m_strings.end() ? nullptr : it->second.c_str();
    }

private:
    pf::MenuResource m_menu;
    pf::Image m_icon;
    pf::Image m_bitmap;
    pf::Image m_no_preview = draw_no_preview_picture();
    std::map<std::string, pf::ui::DialogTemplate> m_dialogs;
    std::map<pf::UINT, std::string> m_strings;
};

}  // namespace

const pf::ResourceModule& trk_resources() {
    // Built on the first call, pictures included, and kept until the program exits, so pointers
    // obtained from it stay valid while the program runs.
    static const cTRKResources resources;
    return resources;
}
