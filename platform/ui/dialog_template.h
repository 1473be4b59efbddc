#pragma once
// Dialog templates as the resource module gives them: the dialog and its controls in dialog
// units. A dialog unit is 1.5 pixels in both directions (the 9-point dialog font is drawn 12 to
// 13 pixels high).
#include <string>
#include <vector>

#include "platform/types.h"

namespace pf::ui {

inline constexpr float kPixelsPerDialogUnit = 1.5f;
// The caption bar of a dialog drawn over the game picture, in pixels.
inline constexpr int kDialogCaptionHeight = 20;
inline constexpr int dialog_units_to_pixels(int units) { return (units * 3) / 2; }

enum class ControlKind {
    Static,      // text
    Picture,     // a bitmap (STM_SETIMAGE)
    Progress,    // progress bar (PBM_*)
    Button,      // push button; BS_DEFPUSHBUTTON in the style marks the default
    CheckBox,
    Radio,
    GroupBox,
    Edit,
    ComboBox,
    ListBox,
    TrackBar,
    ListView,
    TabStrip,  // a property sheet's tabs: the items are the titles, the selection the current tab
    Custom,    // a child window of a registered class
};

// Static and button styles the drawing reads.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_BITMAP = 0xE;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_NOTIFY = 0x100;  // a click reports STN_CLICKED (0)
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x800;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_MODALFRAME = 0x80;

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;  // UTF-8
    int x = 0, y = 0, w = 0, h = 0;
    DWORD style = 0;
    std::string class_name;  // for Custom
    bool hidden = false;     // made without WS_VISIBLE
};

struct DialogTemplate {
    std::string caption;  // UTF-8; empty with no caption bar
    int x = 0, y = 0, w = 0, h = 0;
    DWORD style = 0;
    std::string font = "微软雅黑";
    int point_size = 9;
    std::vector<ControlTemplate> controls;
};

}  // namespace pf::ui
