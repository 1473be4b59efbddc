#include "platform/ui/dialog_view.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "platform/ui/controls.h"
#include "platform/window/compositor.h"
#include "platform/window/display_text.h"
#include "platform/window/resources.h"
#include "platform/window/ui_layer.h"
#include "platform/window/window_table.h"

namespace pf::ui {

namespace {

ImU32 color_of(COLORREF c, ImU32 fallback) {
    return c == CLR_DEFAULT ? fallback : (ImU32(c) & 0x00FFFFFFu) | 0xFF000000u;
}

// Control texts mark access keys with '&'; a static with SS_NOPREFIX shows them as they are.
std::string label_text(const std::string& raw, bool prefix) {
    std::string t = window::display_utf8(raw);
    if (!prefix) return t;
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size()) {
            if (t[i + 1] == '&') out += '&';
            ++i;
            out += t[i] == '&' ? "" : std::string(1, t[i]);
            continue;
        }
        out += t[i];
    }
    return out;
}

void draw_static(const window::WindowRecord& r, const Control& c, ImVec2 at, ImVec2 size) {
    const std::string text = label_text(r.title, !(c.style & SS_NOPREFIX));
    const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
    float x = at.x;
    if ((c.style & 0x3) == SS_CENTER) x = at.x + std::max(0.0f, (size.x - ts.x) / 2);
    if ((c.style & 0x3) == SS_RIGHT) x = at.x + std::max(0.0f, size.x - ts.x);
    ImGui::GetWindowDrawList()->AddText(ImVec2(std::floor(x), at.y), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
}

void draw_picture(const Control& c, ImVec2 at, ImVec2 size) {
    const Image* image = bitmap_image(c.image);
    if (!image) return;
    ImVec2 p = at;
    if (c.style & SS_CENTERIMAGE) {
        p.x += std::floor((size.x - float(image->width)) / 2);
        p.y += std::floor((size.y - float(image->height)) / 2);
    }
    ImGui::GetWindowDrawList()->AddImage(window::ui_image_texture(image), p,
                                         ImVec2(p.x + float(image->width), p.y + float(image->height)));
}

void draw_progress(const window::WindowRecord& r, const Control& c, ImVec2 at, ImVec2 size) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    dl->AddRectFilled(at, end, color_of(c.progress.background, IM_COL32(230, 230, 230, 255)));
    const int lo = std::min(c.progress.low, c.progress.high), hi = std::max(c.progress.low, c.progress.high);
    if (hi > lo) {
        const float f = float(clamp_progress(c.progress, c.progress.pos) - lo) / float(hi - lo);
        dl->AddRectFilled(ImVec2(at.x + 1, at.y + 1), ImVec2(at.x + 1 + std::floor((size.x - 2) * f), end.y - 1),
                          color_of(c.progress.bar, IM_COL32(6, 176, 37, 255)));
    }
    if (r.style & WS_BORDER) dl->AddRect(at, end, IM_COL32(160, 160, 160, 255));
}

void draw_control(HWND control, ImVec2 origin) {
    window::WindowRecord r;
    const std::optional<Control> c = control_state(control);
    if (!c || !window::table_get(control, &r) || !r.visible) return;
    const ImVec2 at(origin.x + float(r.rect.left), origin.y + float(r.rect.top));
    const ImVec2 size(float(r.rect.right - r.rect.left), float(r.rect.bottom - r.rect.top));
    const std::string id = "##c" + std::to_string(c->id) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(control));
    ImGui::SetCursorScreenPos(at);
    if (!r.enabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    switch (c->kind) {
    case ControlKind::Static: draw_static(r, *c, at, size); break;
    case ControlKind::Picture: draw_picture(*c, at, size); break;
    case ControlKind::Progress: draw_progress(r, *c, at, size); break;
    case ControlKind::Button:
        if (ImGui::Button((label_text(r.title, true) + id).c_str(), size) && r.enabled)
            window::ui_defer([control] { user_click(control); });
        break;
    case ControlKind::CheckBox: {
        bool v = c->check != 0;
        if (ImGui::Checkbox((label_text(r.title, true) + id).c_str(), &v) && r.enabled)
            window::ui_defer([control] { user_click(control); });
        break;
    }
    case ControlKind::Radio:
        if (ImGui::RadioButton((label_text(r.title, true) + id).c_str(), c->check != 0) && r.enabled)
            window::ui_defer([control] { user_click(control); });
        break;
    case ControlKind::GroupBox:
        ImGui::GetWindowDrawList()->AddRect(ImVec2(at.x, at.y + 6), ImVec2(at.x + size.x, at.y + size.y),
                                            IM_COL32(160, 160, 160, 255));
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 8, at.y), ImGui::GetColorU32(ImGuiCol_Text),
                                            label_text(r.title, true).c_str());
        break;
    default:
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), IM_COL32(160, 160, 160, 255));
        break;
    }
    if (!r.enabled) ImGui::PopStyleVar();
}

}  // namespace

void draw_dialog(HWND dialog, int origin_x, int origin_y, bool own_window) {
    window::WindowRecord r;
    if (!window::table_get(dialog, &r)) return;
    const ImVec2 pos(float(r.rect.left - origin_x), float(r.rect.top - origin_y));
    const ImVec2 size(float(r.rect.right - r.rect.left), float(r.rect.bottom - r.rect.top));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse;
    const bool titled = !own_window && (r.style & WS_CAPTION) == WS_CAPTION;
    if (!titled) flags |= ImGuiWindowFlags_NoTitleBar;
    const float title_h = titled ? ImGui::GetFrameHeight() : 0.0f;
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(ImVec2(size.x, size.y + title_h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const std::string name = window::display_utf8(r.title) + "##dlg" + std::to_string(reinterpret_cast<std::uintptr_t>(dialog));
    if (ImGui::Begin(name.c_str(), nullptr, flags)) {
        const ImVec2 origin(pos.x, pos.y + title_h);
        for (HWND control : window::table_children(dialog)) draw_control(control, origin);
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

void run_dialog_actions() {}

void redraw_dialog_now(HWND dialog) {
    window::WindowRecord r;
    if (!window::table_get(dialog, &r)) return;
    window::compositor_present_now(r.native ? dialog : r.parent);
}

}  // namespace pf::ui
