/*
 * Builds the ten settings pages as child dialog templates of one common size and adds them to the
 * map by resource number. Small helpers turn an id, text and position into a control entry with a
 * fixed kind, style and usually a fixed height, so each page reads as a layout table. The page
 * helper then wraps the list into a template. Current settings are not part of this: sliders,
 * check marks and combo contents have to be set after a page is created.
 */
#include "resources/settings_dialogs.h"

#include "platform/ui/commctrl.h"

namespace {

using pf::ui::ControlKind;
using pf::ui::ControlTemplate;
using pf::ui::DialogTemplate;

// Shared by captions and frames that need no id of their own. Several controls on one page carry
// it, so it can't be used to find a particular one; a text that must change at run time needs a
// real id.
constexpr int ID_LABEL = -1;
constexpr pf::DWORD TRACK_PLAIN = pf::TBS_TOP | pf::TBS_NOTICKS;
constexpr pf::DWORD TRACK_TICKS = pf::TBS_TOP | pf::TBS_AUTOTICKS;

ControlTemplate group(int id, const char* text, int x, int y, int w, int h) {
    return {id, ControlKind::GroupBox, text, x, y, w, h, 0, ""};
}
// The default style aligns left. Labels at the right end of a slider pass SS_RIGHT and are placed
// so that x + w meets the slider's edge: 127 + 30 = 157 = 14 + 143.
ControlTemplate label(int id, const char* text, int x, int y, int w, pf::DWORD style = 0) {
    return {id, ControlKind::Static, text, x, y, w, 9, style, ""};
}
ControlTemplate check(int id, const char* text, int x, int y, int w) {
    return {id, ControlKind::CheckBox, text, x, y, w, 10, pf::ui::BS_AUTOCHECKBOX, ""};
}
ControlTemplate radio(int id, const char* text, int x, int y, int w) {
    return {id, ControlKind::Radio, text, x, y, w, 10, pf::ui::BS_AUTORADIOBUTTON, ""};
}
ControlTemplate track(int id, int x, int y, int w, int h, pf::DWORD style) {
    return {id, ControlKind::TrackBar, "", x, y, w, h, style, ""};
}
ControlTemplate combo(int id, int x, int y, int w) {
    return {id, ControlKind::ComboBox, "", x, y, w, 12, pf::CBS_DROPDOWNLIST, ""};
}
ControlTemplate button(int id, const char* text, int x, int y, int w) {
    return {id, ControlKind::Button, text, x, y, w, 14, 0, ""};
}
// Works on a copy, so it can wrap another helper's result inside a page's list.
ControlTemplate hide(ControlTemplate c) {
    c.hidden = true;
    return c;
}

// Each page has the same size, so pages can take each other's place in the property sheet.
// WS_CHILD makes the page part of its parent instead of a window of its own; the window table also
// uses that style to count it among the parent's child windows.
DialogTemplate page(const char* caption, std::vector<ControlTemplate> controls) {
    DialogTemplate d;
    d.caption = caption;
    d.w = 171;
    d.h = 170;
    d.style = pf::WS_CHILD;
    d.controls = std::move(controls);
    return d;
}

DialogTemplate message_page() {
    // The two speed blocks are the same layout 45 units apart: frames at 7 and 52, sliders at 18
    // and 63, end labels at 35 and 80.
    return page("信息对话", {
        group(ID_LABEL, "显示速度", 7, 7, 157, 40),
        track(1167, 14, 18, 143, 16, TRACK_PLAIN),
        label(1220, "缓慢", 14, 35, 30),
        label(1221, "快速", 127, 35, 30, pf::ui::SS_RIGHT),
        group(ID_LABEL, "自动播送速度", 7, 52, 157, 40),
        track(1171, 14, 63, 143, 16, TRACK_PLAIN),
        label(1222, "缓慢", 14, 80, 30),
        label(1223, "快速", 127, 80, 30, pf::ui::SS_RIGHT),
        group(1237, "跳过模式", 7, 97, 157, 30),
        radio(1132, "跳过已读", 14, 110, 70),
        radio(1138, "全部跳过", 90, 110, 70),
        check(1153, "自动阅读模式", 14, 134, 100),
        check(1150, "允许跳过文章", 14, 148, 100),
    });
}

DialogTemplate sound_page() {
    // The second volume block repeats the first 48 units lower, so the check box moves from 20 to
    // 68 and the slider from 32 to 80. Keep both in step when moving one. The "0" labels are
    // starting texts with ids of their own, so that they can show the value.
    return page("声效", {
        group(ID_LABEL, "音量", 7, 7, 157, 110),
        check(1203, "BGM", 14, 20, 40),
        label(1188, "0", 130, 20, 27, pf::ui::SS_RIGHT),
        track(1201, 14, 32, 143, 20, TRACK_TICKS),
        label(1224, "Min", 14, 53, 20),
        label(1225, "Max", 137, 53, 20, pf::ui::SS_RIGHT),
        check(1204, "SE", 14, 68, 40),
        label(1190, "0", 130, 68, 27, pf::ui::SS_RIGHT),
        track(1202, 14, 80, 143, 20, TRACK_TICKS),
        label(1226, "Min", 14, 101, 20),
        label(1227, "Max", 137, 101, 20, pf::ui::SS_RIGHT),
    });
}

DialogTemplate voice_page() {
    // The button's id 1192 also appears on the window page, where it picks a colour, and in the
    // save dialogs. An id therefore names a control only together with its dialog, and a handler
    // must know which page sent the command.
    return page("音声", {
        group(ID_LABEL, "播放设定", 7, 7, 157, 28),
        radio(1130, "全局设定", 14, 19, 60),
        radio(1136, "角色单独設定", 80, 19, 80),
        label(ID_LABEL, "设定角色", 7, 44, 40),
        combo(1205, 50, 42, 114),
        group(ID_LABEL, "音量", 7, 60, 157, 70),
        check(1207, "播放声音", 14, 72, 60),
        label(1191, "0", 130, 72, 27, pf::ui::SS_RIGHT),
        track(1206, 14, 84, 143, 20, TRACK_TICKS),
        label(1228, "Min", 14, 105, 20),
        label(1229, "Max", 137, 105, 20, pf::ui::SS_RIGHT),
        button(1192, "声音sound播放", 94, 140, 70),
    });
}

DialogTemplate mouse_page() {
    std::vector<ControlTemplate> c = {
        group(ID_LABEL, "右击", 7, 7, 157, 30),
        radio(1210, "作为取消按钮", 14, 19, 70),
        radio(1211, "呼出菜单", 90, 19, 70),
        check(1209, "使用滚轮按钮", 14, 44, 100),
        group(ID_LABEL, "滚轮按钮", 7, 58, 157, 105),
    };
    // The ids follow no step that a formula could give, so they are listed. Entry i of ids belongs
    // to entry i of texts; reordering one array alone would put a label on the wrong choice.
    const int ids[7] = {1212, 1175, 1178, 1181, 1146, 1152, 1158};
    const char* texts[7] = {"跳过文章", "自动阅读模式", "打开关闭信息窗口", "打开日历", "打开文章历史", "打开存档对话框",
                            "打开读取对话框"};
    // Rows are 13 units apart: the last starts at 70 + 6 * 13 = 148 and ends at 158, inside the
    // frame, which ends at 163. An eighth row would end at 171 and overrun both the frame and the
    // page.
    for (int i = 0; i < 7; ++i) c.push_back(radio(ids[i], texts[i], 14, 70 + i * 13, 140));
    return page("鼠标", std::move(c));
}

DialogTemplate font_page() {
    // The font list and the sample are written out because no helper fits: there is none for list
    // boxes, and label fixes the height at 9 where the sample needs 36 for large type. LBS_NOTIFY
    // makes the list report selection changes to the page.
    return page("字体", {
        group(ID_LABEL, "文字字体", 7, 7, 157, 95),
        {1147, ControlKind::ListBox, "", 14, 19, 143, 78, pf::LBS_NOTIFY, ""},
        group(ID_LABEL, "显示示例", 7, 108, 157, 55),
        {1197, ControlKind::Static, "月港物语", 14, 120, 143, 36, pf::ui::SS_CENTER, ""},
    });
}

DialogTemplate performance_page() {
    // The frame spans 7 to 57 and encloses the two radio buttons with their note; the three check
    // boxes below are separate options.
    return page("Performance", {
        group(ID_LABEL, "读取文件", 7, 7, 157, 50),
        radio(1213, "全部读取", 14, 19, 70),
        radio(1214, "分开读取", 90, 19, 70),
        label(ID_LABEL, "分开读取可能降低性能表现", 14, 37, 143),
        check(1215, "使用特效", 14, 66, 140),
        check(1216, "不播放视频", 14, 80, 140),
        check(1159, "不同时读取", 14, 94, 140),
    });
}

DialogTemplate pad_page() {
    // The combo box has no entries in the template, so the device names must be filled in at run
    // time.
    return page("触摸板", {
        group(ID_LABEL, "设定", 7, 7, 157, 115),
        check(1217, "使用游戏手柄", 14, 20, 100),
        label(1232, "使用的触摸板", 14, 36, 143),
        combo(1218, 14, 47, 143),
        label(1233, "光标移动速度", 14, 68, 143),
        track(1219, 14, 79, 143, 20, TRACK_TICKS),
        label(1230, "缓慢", 14, 100, 30),
        label(1231, "快速", 127, 100, 30, pf::ui::SS_RIGHT),
    });
}

DialogTemplate image_page() {
    // TBS_BOTH with TBS_NOTICKS gives the correction sliders a style of their own, as TRACK_PLAIN
    // and TRACK_TICKS both include TBS_TOP.
    constexpr pf::DWORD both = pf::TBS_BOTH | pf::TBS_NOTICKS;
    return page("图像", {
        group(ID_LABEL, "纹理解析", 7, 7, 157, 50),
        radio(1131, "通常处理", 14, 19, 140),
        radio(1137, "抗锯齿处理", 14, 31, 140),
        radio(1142, "线性过滤处理", 14, 43, 140),
        group(ID_LABEL, "结构坐标修正", 7, 62, 157, 82),
        label(ID_LABEL, "X座標補正", 14, 73, 60),
        label(1235, "Static", 110, 73, 47, pf::ui::SS_RIGHT),
        track(1168, 14, 83, 143, 16, both),
        label(ID_LABEL, "负修正", 14, 99, 40),
        label(ID_LABEL, "正修正", 117, 99, 40, pf::ui::SS_RIGHT),
        label(ID_LABEL, "Y座標補正", 14, 108, 60),
        label(1236, "Static", 110, 108, 47, pf::ui::SS_RIGHT),
        track(1172, 14, 118, 143, 16, both),
        label(ID_LABEL, "负修正", 14, 134, 40),
        label(ID_LABEL, "正修正", 117, 134, 40, pf::ui::SS_RIGHT),
        label(ID_LABEL, "显示适配器有坐标补正时，请忽略此设定。", 7, 148, 157),
        label(ID_LABEL, "可能会出现不稳定的情况", 7, 159, 157),
    });
}

DialogTemplate window_page() {
    // The sample 1266 is 17 high, more than label allows, so it is written out. The second colour
    // button, 1265, starts hidden and stays unseen until code shows it.
    return page("窗口", {
        group(ID_LABEL, "背景透明度", 7, 7, 157, 40),
        track(1165, 14, 18, 143, 16, TRACK_PLAIN),
        label(ID_LABEL, "透明", 14, 35, 30),
        label(ID_LABEL, "不透明", 117, 35, 40, pf::ui::SS_RIGHT),
        group(1267, "字体颜色", 7, 52, 157, 62),
        radio(1288, "全局设定", 14, 64, 60),
        radio(1289, "角色分别设定", 80, 64, 80),
        combo(1262, 14, 78, 100),
        button(1192, "颜色", 120, 77, 37),
        label(1268, "示例", 14, 98, 25),
        {1266, ControlKind::Static, "月港物语", 40, 94, 117, 17, pf::ui::SS_CENTER, ""},
        check(1263, "文字抗锯齿", 14, 120, 70),
        check(1264, "文字阴影", 90, 120, 70),
        check(1277, "显示弹出说明", 14, 134, 100),
        hide(button(1265, "颜色", 120, 148, 37)),
    });
}

DialogTemplate other_page() {
    // Only the first two options lie inside the quick-save frame, which ends at 49; the other two
    // start at 58 and stand alone.
    return page("其他", {
        group(ID_LABEL, "快速保存", 7, 7, 157, 42),
        check(1284, "选择时自动保存", 14, 19, 140),
        check(1285, "日期更替时自动保存", 14, 32, 140),
        check(1286, "不改变已经选择过的选择项", 14, 58, 150),
        check(1287, "不改变已读文字的颜色", 14, 72, 150),
    });
}

}  // namespace

// The keys follow the Windows form for numbered resources, "#" and the decimal number, and must
// agree with the IDD_CONFIG constants in the header. The numbers skip 126, so code that walks the
// pages can't simply count from 119 to 129: a lookup of "#126" in the resource module finds no
// template here.
void add_settings_dialogs(std::map<std::string, DialogTemplate>& dialogs) {
    dialogs["#119"] = message_page();
    dialogs["#120"] = sound_page();
    dialogs["#121"] = voice_page();
    dialogs["#122"] = mouse_page();
    dialogs["#123"] = font_page();
    dialogs["#124"] = performance_page();
    dialogs["#125"] = pad_page();
    dialogs["#127"] = image_page();
    dialogs["#128"] = window_page();
    dialogs["#129"] = other_page();
}
