/*
 * Draws a dialog and its controls with ImGui, one frame at a time, from the window table's records
 * and each control's state. draw_dialog opens the ImGui window, draw_controls walks the children
 * and nested dialogs, and draw_control picks a drawing routine by kind. Clicks, choices, drags and
 * keys are not acted on while drawing: they are queued with ui_defer, so the handlers cannot
 * change windows in the middle of the walk. prepare_dialog has to run before the frame, because
 * the drawing reads the pictures and list canvases it brings up to date. Two maps keyed by window
 * handle carry combo and scroll state between frames, and run_dialog_actions drops their dead
 * entries.
 */
#include "platform/ui/dialog_view.h"

#include <imgui.h>

#include <SDL_scancode.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/tool_tip.h"
#include "platform/font/gdi.h"
#include "platform/window/compositor.h"
#include "platform/window/display_text.h"
#include "platform/window/resources.h"
#include "platform/window/ui_layer.h"
#include "platform/window/window.h"
#include "platform/window/window_state.h"
#include "platform/window/window_table.h"

namespace pf::ui {

namespace {

constexpr ImU32 kFrame = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kShadow = IM_COL32(128, 128, 128, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kFace = IM_COL32(240, 240, 240, 255);

// Combo boxes whose list was open in the last frame, to tell the opening and the closing.
std::map<HWND, bool> g_open_lists;
// Where the scroll bars of each owner-drawn list stood in the last frame.
std::map<HWND, ImVec2> g_list_scroll;

// CLR_DEFAULT means that no colour was set, so it is tested before the channels are taken apart.
ImU32 color_of(COLORREF c, ImU32 fallback) {
    return c == CLR_DEFAULT ? fallback : IM_COL32(GetRValue(c), GetGValue(c), GetBValue(c), 255);
}

// A COLORREF holds red in its lowest byte: 0x000000FF is pure red. There is no CLR_DEFAULT test
// here, so a value that may be CLR_DEFAULT goes through color_of instead.
ImU32 rgb(COLORREF c) { return IM_COL32(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); }

// Control texts mark access keys with '&'; a static with SS_NOPREFIX shows them as they are.
std::string label_text(const std::string& raw, bool prefix) {
    // The scan below works on bytes, which is sound in UTF-8: '&' cannot occur inside a multi-byte
    // character.
    std::string t = window::display_utf8(raw);
    if (!prefix) return t;
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The '&' is dropped and the next byte copied unexamined, so "&Open" gives "Open" and
        // "A&&B" gives "A&B". An '&' at the very end marks nothing and is kept.
        if (t[i] == '&' && i + 1 < t.size()) {
            ++i;
            out += t[i];
            continue;
        }
        out += t[i];
    }
    return out;
}

// ImGui hides what follows "##" but still hashes it. The handle keeps apart controls that share a
// dialog id, which can happen when nested dialogs are drawn into the same ImGui window.
std::string widget_id(HWND control, int id) {
    return "##c" + std::to_string(id) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(control));
}

// A control's rectangle in ImGui screen pixels; end() is the corner just past the last pixel.
struct Box {
    ImVec2 at;
    ImVec2 size;
    ImVec2 end() const { return ImVec2(at.x + size.x, at.y + size.y); }
};

// Paints the background, then either the ready-made picture of the text or the text itself in
// ImGui's font. It makes no ImGui item, so clicks on a static are handled in draw_control.
void draw_static(const window::WindowRecord& r, const Control& c, const Box& b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A brush wins over a background colour, and the colour counts only when the look is custom
    // and not transparent. With neither, the dialog's own background shows through.
    if (c.look.has_brush) dl->AddRectFilled(b.at, b.end(), rgb(c.look.brush));
    else if (c.look.custom && !c.look.transparent) dl->AddRectFilled(b.at, b.end(), rgb(c.look.background));
    // The low two bits give the alignment: a style of 0x81 (SS_NOPREFIX with SS_CENTER) yields 1.
    const int align = int(c.style & 0x3);
    if (!c.sample.pixels.empty()) {
        // A text in a font of its own: drawn as the picture made before the frame.
        const float w = float(c.sample.width), h = float(c.sample.height);
        // A picture wider than the control gets a negative offset when centred: 100 pixels in a
        // box of 80 start 10 to the left. The clip rectangle then cuts both sides.
        float x = b.at.x;
        if (align == int(SS_CENTER)) x += std::floor((b.size.x - w) / 2);
        if (align == int(SS_RIGHT)) x += b.size.x - w;
        const float y = b.at.y + std::floor((b.size.y - h) / 2);
        dl->PushClipRect(b.at, b.end(), true);
        dl->AddImage(window::ui_frame_image(c.sample), ImVec2(x, y), ImVec2(x + w, y + h));
        dl->PopClipRect();
        return;
    }
    const std::string text = label_text(r.title, !(c.style & SS_NOPREFIX));
    const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
    float x = b.at.x;
    // Unlike the picture above, text too wide for the box starts at the left edge, so its
    // beginning stays readable.
    if (align == int(SS_CENTER)) x = b.at.x + std::max(0.0f, (b.size.x - ts.x) / 2);
    if (align == int(SS_RIGHT)) x = b.at.x + std::max(0.0f, b.size.x - ts.x);
    const ImU32 colour = c.look.custom ? rgb(c.look.text) : ImGui::GetColorU32(ImGuiCol_Text);
    // A whole-pixel position keeps the glyphs from being blurred by texture filtering.
    dl->AddText(ImVec2(std::floor(x), b.at.y), colour, text.c_str());
}

// Looks for a bitmap first, then an icon, then a DIB section, and draws what it finds at its own
// size, without scaling it to the control.
void draw_picture(const Control& c, const Box& b) {
    const Image* image = bitmap_image(c.image);
    if (!image && c.icon) image = icon_image(c.icon);
    // A DIB section is copied for the frame: the texture is read when the frame renders.
    Image section;
    void* texture = nullptr;
    if (image) {
        texture = window::ui_image_texture(image);
    } else if (dib_section_image(c.image, &section)) {
        image = &section;
        texture = window::ui_frame_image(section);
    }
    // A control that has not been given an image yet draws nothing.
    if (!image || !texture) return;
    ImVec2 p = b.at;
    // An image larger than the control overhangs evenly: 40 pixels in a box of 32 start 4 before
    // its edge.
    if (c.style & SS_CENTERIMAGE) {
        p.x += std::floor((b.size.x - float(image->width)) / 2);
        p.y += std::floor((b.size.y - float(image->height)) / 2);
    }
    ImGui::GetWindowDrawList()->AddImage(texture, p, ImVec2(p.x + float(image->width), p.y + float(image->height)));
}

// A child window of a registered class shows the DIB section it was given (STM_SETIMAGE) and
// reports presses of the left button at its client pixels.
void draw_custom(HWND control, const Control& c, const Box& b, const std::string& id, bool enabled) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Image picture;
    if (dib_section_image(c.image, &picture)) {
        // The picture is cut to the control, not shrunk. uv is the share of the texture shown: a
        // 200-pixel-wide picture in a 100-pixel box gives 0.5. These values must be computed
        // before the picture is moved from below.
        const float w = std::min(b.size.x, float(picture.width)), h = std::min(b.size.y, float(picture.height));
        const ImVec2 uv(w / float(picture.width), h / float(picture.height));
        dl->AddImage(window::ui_frame_image(std::move(picture)), b.at, ImVec2(b.at.x + w, b.at.y + h), ImVec2(0, 0), uv);
    } else {
        dl->AddRectFilled(b.at, b.end(), kWhite);
    }
    // The frame lies one pixel outside the box so that it covers none of the picture.
    dl->AddRect(ImVec2(b.at.x - 1, b.at.y - 1), ImVec2(b.end().x + 1, b.end().y + 1), kShadow);
    ImGui::InvisibleButton(id.c_str(), b.size);
    // Tests for the mouse going down instead of the button's own result, which would come only at
    // the release.
    if (enabled && ImGui::IsItemHovered() && ImGui::IsMouseClicked(0)) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        const int x = int(std::floor(m.x - b.at.x)), y = int(std::floor(m.y - b.at.y));
        // The double click is read now, since ImGui's mouse state may be different by the time the
        // queued action runs.
        const bool twice = ImGui::IsMouseDoubleClicked(0);
        window::ui_defer([control, x, y, twice] { user_press_at(control, x, y, twice); });
    }
}

void draw_progress(const window::WindowRecord& r, const Control& c, const Box& b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(b.at, b.end(), color_of(c.progress.background, IM_COL32(230, 230, 230, 255)));
    // The limits may be stored in either order, so they are sorted before use.
    const int lo = std::min(c.progress.low, c.progress.high), hi = std::max(c.progress.low, c.progress.high);
    // An empty range shows the bare trough and avoids a division by zero.
    if (hi > lo) {
        // With a range of 0 to 200 and a position of 50, f is 0.25; in a control 102 pixels wide
        // the bar is then 25 pixels long, inside a one-pixel margin.
        const float f = float(clamp_progress(c.progress, c.progress.pos) - lo) / float(hi - lo);
        dl->AddRectFilled(ImVec2(b.at.x + 1, b.at.y + 1), ImVec2(b.at.x + 1 + std::floor((b.size.x - 2) * f), b.end().y - 1),
                          color_of(c.progress.bar, IM_COL32(6, 176, 37, 255)));
    }
    if (r.style & WS_BORDER) dl->AddRect(b.at, b.end(), kFrame);
}

// The frame's top edge runs through the middle of the title's line, as group boxes look on
// Windows.
void draw_group(const window::WindowRecord& r, const Box& b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::string text = label_text(r.title, true);
    const float half = std::floor(ImGui::GetFontSize() / 2);
    dl->AddRect(ImVec2(b.at.x, b.at.y + half), b.end(), kFrame);
    if (text.empty()) return;
    const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
    // Wipes the frame line behind the title, from 2 pixels before the text to 2 after it. It
    // paints over whatever is already there, which is one more reason for drawing group boxes
    // before the other controls.
    dl->AddRectFilled(ImVec2(b.at.x + 6, b.at.y), ImVec2(b.at.x + 10 + ts.x, b.at.y + ts.y),
                      ImGui::GetColorU32(ImGuiCol_WindowBg));
    dl->AddText(ImVec2(b.at.x + 8, b.at.y), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
}

// Shows the current item and, while open, the list. Opening, closing and choosing are queued as
// separate actions, in the order they are noticed.
void draw_combo(HWND control, const Control& c, const Box& b) {
    // A selection of -1 or past the last item shows an empty preview.
    const std::string preview =
        c.selection >= 0 && c.selection < int(c.items.size()) ? window::display_utf8(c.items[std::size_t(c.selection)]) : "";
    ImGui::SetNextItemWidth(b.size.x);
    const bool open = ImGui::BeginCombo(widget_id(control, c.id).c_str(), preview.c_str());
    // A control seen for the first time gets false here, so a closed combo reports nothing in its
    // first frame.
    bool& was = g_open_lists[control];
    if (open != was) {
        // The list opening is reported before any choice made in it.
        if (open) window::ui_defer([control] { user_drop_down(control); });
        else window::ui_defer([control] { user_close_up(control); });
        was = open;
    }
    // ImGui wants EndCombo only after a BeginCombo that returned true.
    if (!open) return;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        // The index after "##" gives items with equal texts different ids; otherwise ImGui could
        // not tell them apart.
        const std::string text = window::display_utf8(c.items[i]) + "##" + std::to_string(i);
        if (ImGui::Selectable(text.c_str(), int(i) == c.selection)) {
            // The action outlives this loop and the control state passed in, so it captures plain
            // copies of the handle and the index.
            const int index = int(i);
            window::ui_defer([control, index] { user_select(control, index); });
        }
    }
    ImGui::EndCombo();
}

void draw_list(HWND control, const Control& c, const Box& b) {
    if (!ImGui::BeginListBox(widget_id(control, c.id).c_str(), b.size)) return;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        const std::string text = window::display_utf8(c.items[i]) + "##" + std::to_string(i);
        const int index = int(i);
        if (ImGui::Selectable(text.c_str(), index == c.selection, ImGuiSelectableFlags_AllowDoubleClick)) {
            // A double click also selects, and the selection is sent first, so that the
            // double-click handler finds the row already chosen.
            const bool twice = ImGui::IsMouseDoubleClicked(0);
            window::ui_defer([control, index, twice] {
                user_select(control, index);
                if (twice) user_double_click(control);
            });
        }
        // Scrolls to the selection only when the list first appears; doing so in each frame would
        // undo the user's own scrolling.
        if (index == c.selection && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
    }
    ImGui::EndListBox();
}

// A report list: the column titles, then one row per item; a click selects a row, a double click
// picks it. Grid lines with LVS_EX_GRIDLINES; the selection stays shown.
void draw_list_view(HWND control, const Control& c, const Box& b, bool enabled) {
    const ListViewState& s = c.list_view;
    // ImGui tables need at least one column, so a list without columns is drawn with a single
    // untitled one as wide as the control.
    const int columns = std::max<int>(1, int(s.columns.size()));
    ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit;
    if (s.extended & LVS_EX_GRIDLINES) flags |= ImGuiTableFlags_BordersInner;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 1));
    if (!ImGui::BeginTable(widget_id(control, c.id).c_str(), columns, flags, b.size)) {
        // The style pushed above must be popped on this early way out too.
        ImGui::PopStyleVar();
        return;
    }
    // Keeps the title row in place while the rows scroll under it.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (int i = 0; i < columns; ++i) {
        const ListColumn* col = i < int(s.columns.size()) ? &s.columns[std::size_t(i)] : nullptr;
        const std::string title = col ? window::display_utf8(col->text) : "";
        // The number after "##c" keeps columns with equal titles apart. A column of 100 pixels is
        // set up as 91, and very narrow ones stay at least 1 wide.
        ImGui::TableSetupColumn((title + "##c" + std::to_string(i)).c_str(), ImGuiTableColumnFlags_WidthFixed,
                                col ? float(std::max(1, col->width - 9)) : b.size.x);
    }
    ImGui::TableHeadersRow();
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, float(kListRowHeight));
        const int row = int(r);
        for (int i = 0; i < columns; ++i) {
            ImGui::TableSetColumnIndex(i);
            // A row may hold fewer cells than there are columns; the missing ones are drawn empty.
            const std::string text = i < int(s.rows[r].size()) ? window::display_utf8(s.rows[r][std::size_t(i)]) : "";
            const bool centre = i < int(s.columns.size()) && s.columns[std::size_t(i)].format == LVCFMT_CENTER;
            // One selectable in the first column spans the whole row, so a click in any column
            // picks it.
            if (i == 0) {
                const std::string label = "##row" + std::to_string(r);
                // The position is kept so that the first cell's text can be put back on top of the
                // selectable, which has already moved the cursor on.
                const ImVec2 at = ImGui::GetCursorPos();
                // The enabled test comes last, so a disabled list still draws its rows and its
                // selection but queues nothing.
                if (ImGui::Selectable(label.c_str(), row == s.selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick,
                                      ImVec2(0, float(kListRowHeight - 2))) && enabled) {
                    const bool twice = ImGui::IsMouseDoubleClicked(0);
                    window::ui_defer([control, row, twice] { user_pick_row(control, row, twice); });
                }
                if (row == s.selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
                ImGui::SameLine();
                ImGui::SetCursorPos(at);
            }
            if (centre) {
                // Text wider than the cell is left where it is, so that its start stays visible.
                const float w = ImGui::CalcTextSize(text.c_str()).x, room = ImGui::GetContentRegionAvail().x;
                if (room > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room - w) / 2);
            }
            ImGui::TextUnformatted(text.c_str());
        }
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// An owner-drawn list: the pixels its parent painted (WM_DRAWITEM), scrolled by its own bars.
// A scroll moves the list's first row and column offset, which repaints it before the next frame.
void draw_owner_list(HWND control, const Control& c, const Box& b, bool enabled) {
    const ListViewState& s = c.list_view;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool border = (c.style & WS_BORDER) != 0;
    const float inset = border ? 1.0f : 0.0f;
    if (border) dl->AddRect(b.at, b.end(), kShadow);
    const ImVec2 at(b.at.x + inset, b.at.y + inset);
    // ImGui takes a child size of zero as "use the space that is left", so each side is kept to at
    // least one pixel.
    const ImVec2 size(std::max(1.0f, b.size.x - 2 * inset), std::max(1.0f, b.size.y - 2 * inset));
    // The layout decides which bars are shown and how much room is left for pixels. The flags
    // below force the same bars on ImGui, so that both agree about the view.
    const ListLayout l = list_layout(s, int(size.x), int(size.y));
    ImGui::SetCursorScreenPos(at);
    // The child holds no items that would give it an extent; this size is what gives its bars
    // their range.
    ImGui::SetNextWindowContentSize(ImVec2(float(l.content_w), float(l.content_h)));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
    if (l.vbar) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
    if (l.hbar) flags |= ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysHorizontalScrollbar;
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, float(kListScrollBarSize));
    // Without padding the canvas starts exactly at the child's corner, which the hit test below
    // relies on.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kWhite);
    if (ImGui::BeginChild(widget_id(control, c.id).c_str(), size, false, flags)) {
        // The window position does not move with the scroll, so the canvas stays put. It already
        // shows the scrolled rows, as painted by the parent.
        const ImVec2 origin = ImGui::GetWindowPos();
        Image pixels;
        if (s.canvas && dib_section_image(s.canvas->Pixels(), &pixels)) {
            // Shows only the part of the canvas that fits the view, unscaled. The sizes are read
            // before the pixels are moved into the frame image.
            const float w = std::min(float(pixels.width), float(l.view_w)), h = std::min(float(pixels.height), float(l.view_h));
            const ImVec2 uv(w / float(pixels.width), h / float(pixels.height));
            ImGui::GetWindowDrawList()->AddImage(window::ui_frame_image(std::move(pixels)), origin,
                                                 ImVec2(origin.x + w, origin.y + h), ImVec2(0, 0), uv);
        }
        // The bars move in pixels, the rows whole. A move of the bars scrolls the list; a scroll
        // of the list by the program moves the bars.
        const ImVec2 now(ImGui::GetScrollX(), ImGui::GetScrollY());
        // The bar position last seen tells who scrolled: if the bars differ from it, the user
        // moved them; if they do not but the list state differs, the program did.
        ImVec2& seen = g_list_scroll[control];
        if (now.x != seen.x || now.y != seen.y) {
            // Whole rows only: if rows were 16 pixels high, a bar at 40 would give top row 2, and
            // moving it to 45 would queue nothing.
            const int top = int(now.y) / kListRowHeight, x = int(now.x);
            if (top != s.top || x != s.scroll_x)
                window::ui_defer([control, top, x] { set_list_view_scroll(control, top, x); });
            seen = now;
        } else if (int(now.y) / kListRowHeight != s.top || int(now.x) != s.scroll_x) {
            // ImGui applies a set scroll in the next frame. Storing the target as seen already now
            // keeps that jump from being taken for a move by the user.
            seen = ImVec2(float(s.scroll_x), float(s.top * kListRowHeight));
            ImGui::SetScrollX(seen.x);
            ImGui::SetScrollY(seen.y);
        }
        const ImVec2 m = ImGui::GetIO().MousePos;
        // The view leaves out the scroll bars, so a press on them does not pick a row.
        const bool inside = m.x >= origin.x && m.y >= origin.y && m.x < origin.x + float(l.view_w) &&
                            m.y < origin.y + float(l.view_h);
        if (enabled && inside && ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
            LVHITTESTINFO hit{};
            hit.pt = POINT{LONG(m.x - origin.x), LONG(m.y - origin.y)};
            // The message handler takes a state it may change, so the hit test runs on a copy. The
            // point is in view pixels, not list pixels.
            ListViewState probe = s;
            const int row = int(list_view_message(probe, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            const bool twice = ImGui::IsMouseDoubleClicked(0);
            // A hit test that finds no row gives a negative index, so a press below the last row
            // changes nothing.
            if (row >= 0) window::ui_defer([control, row, twice] { user_pick_row(control, row, twice); });
        }
    }
    // EndChild is needed whatever BeginChild returned, and the pops after it match the two style
    // values and one colour pushed above.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

// A track bar: channel, tick marks (automatic ones at the frequency, set ones, both ends) and a
// thumb; a press or drag moves the thumb, the release ends the track.
void draw_track(HWND control, const Control& c, const Box& b, bool enabled) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const TrackState& t = c.track;
    const int lo = std::min(t.min, t.max), hi = std::max(t.min, t.max);
    // The channel stops 6 pixels short of both ends, which leaves room for half the thumb at the
    // limits.
    const float margin = 6, left = b.at.x + margin, right = b.end().x - margin;
    const bool both = (c.style & TBS_BOTH) != 0, top = (c.style & TBS_TOP) != 0;
    const float mid = std::floor(b.at.y + b.size.y / 2);
    // With left at 6, right at 106 and a range of 0 to 10, position 5 lands at 56. An empty range
    // puts everything at the left end instead of dividing by zero.
    auto x_of = [&](int pos) { return hi > lo ? left + (right - left) * float(pos - lo) / float(hi - lo) : left; };
    dl->AddRectFilled(ImVec2(left, mid - 2), ImVec2(right, mid + 2), kWhite);
    dl->AddRect(ImVec2(left, mid - 2), ImVec2(right, mid + 2), kShadow);
    if (!(c.style & TBS_NOTICKS)) {
        // Ticks go below the channel by default, above it with TBS_TOP and on both sides with
        // TBS_BOTH.
        auto tick = [&](int pos) {
            const float x = std::floor(x_of(pos));
            if (top || both) dl->AddLine(ImVec2(x, mid - 10), ImVec2(x, mid - 7), kShadow);
            if (!top || both) dl->AddLine(ImVec2(x, mid + 7), ImVec2(x, mid + 10), kShadow);
        };
        tick(lo);
        tick(hi);
        // The frequency is a divisor and the loop's step, so it must be above zero. The limit of
        // 200 leaves out marks that would run together: a range of 0 to 1000 at frequency 1 gets
        // just its ends and the set ticks. The loop skips both ends, drawn above.
        if ((c.style & TBS_AUTOTICKS) && hi > lo && (hi - lo) / t.freq <= 200)
            for (int p = lo + t.freq; p < hi; p += t.freq) tick(p);
        for (int p : t.tics) tick(p);
    }
    const float tx = std::floor(x_of(clamp_track(t, t.pos)));
    dl->AddRectFilled(ImVec2(tx - 4, mid - 8), ImVec2(tx + 4, mid + 8), kFace);
    dl->AddRect(ImVec2(tx - 4, mid - 8), ImVec2(tx + 4, mid + 8), enabled ? kShadow : kFrame);
    ImGui::SetCursorScreenPos(b.at);
    ImGui::InvisibleButton(widget_id(control, c.id).c_str(), b.size);
    // A disabled bar still places its item above but takes no drag.
    if (!enabled) return;
    // The item stays active while the button is held, even with the pointer outside the control;
    // the clamp below then holds the thumb at the nearer end.
    if (ImGui::IsItemActive()) {
        const float mx = ImGui::GetIO().MousePos.x;
        const float f = right > left ? std::clamp((mx - left) / (right - left), 0.0f, 1.0f) : 0.0f;
        // Rounds to the nearest position: halfway along a range of 0 to 3 is 1.5, which gives 2.
        const int pos = lo + int(std::lround(f * float(hi - lo)));
        // A thumb held still queues nothing, so the parent hears of real moves only.
        if (pos != t.pos) window::ui_defer([control, pos] { user_track(control, pos, TB_THUMBTRACK); });
    }
    // True for the one frame in which the button is let go.
    if (ImGui::IsItemDeactivated()) {
        window::ui_defer([control] {
            // Asks the control when the action runs instead of using this frame's copy, because a
            // move queued earlier may have changed the position since.
            const int pos = int(SendMessageA(control, TBM_GETPOS, 0, 0));
            user_track(control, pos, TB_THUMBPOSITION);
            user_track(control, pos, TB_ENDTRACK);
        });
    }
}

// The buffer is filled anew from the window title in each frame; during typing ImGui works on its
// own copy, and each change goes back to the control through user_type.
void draw_edit(HWND control, const window::WindowRecord& r, const Control& c, const Box& b) {
    char buffer[1024];
    const std::string text = window::display_utf8(r.title);
    // Leaves one byte of the buffer for the closing zero.
    const std::size_t n = std::min(text.size(), sizeof buffer - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    ImGui::SetNextItemWidth(b.size.x);
    if (ImGui::InputText(widget_id(control, c.id).c_str(), buffer, sizeof buffer)) {
        // The buffer is gone by the time the action runs, so the action carries its own string.
        const std::string typed = buffer;
        window::ui_defer([control, typed] { user_type(control, typed); });
    }
}

void draw_tabs(HWND control, const Control& c, const Box& b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float row_h = std::floor(ImGui::GetFontSize() + 8);
    float x = b.at.x, y = b.at.y;
    dl->AddLine(ImVec2(b.at.x, b.end().y - 1), ImVec2(b.end().x, b.end().y - 1), kWhite);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        const std::string text = label_text(c.items[i], true);
        const float w = std::floor(ImGui::CalcTextSize(text.c_str()).x + 14);
        // A tab that would cross the right edge starts a new row: with 90-pixel tabs in a width of
        // 200, the third one wraps. The first tab of a row stays there however wide it is, so no
        // row is left empty.
        if (x + w > b.end().x && x > b.at.x) {
            x = b.at.x;
            y += row_h;
        }
        const bool current = int(i) == c.selection;
        // The current tab stands 2 pixels taller than the others, and the click area below uses
        // the same rectangle.
        const ImVec2 p0(x, y + (current ? 0 : 2)), p1(x + w, y + row_h);
        dl->AddRectFilled(p0, p1, current ? kFace : IM_COL32(225, 225, 225, 255));
        dl->AddLine(p0, ImVec2(p0.x, p1.y), kWhite);
        dl->AddLine(p0, ImVec2(p1.x, p0.y), kWhite);
        dl->AddLine(ImVec2(p1.x - 1, p0.y), ImVec2(p1.x - 1, p1.y), kShadow);
        dl->AddText(ImVec2(x + 7, y + 4), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
        ImGui::SetCursorScreenPos(p0);
        // The tabs belong to one control, so the index is needed to give each its own id.
        const std::string id = "##tab" + std::to_string(i) + widget_id(control, c.id);
        // A click on the tab already shown queues nothing.
        if (ImGui::InvisibleButton(id.c_str(), ImVec2(w, p1.y - p0.y)) && !current) {
            const int index = int(i);
            window::ui_defer([control, index] { user_select(control, index); });
        }
        x += w;
    }
}

// A check box or radio button: the box or circle, the mark and the label; the whole control's
// rectangle takes the click, as on Windows.
bool draw_check(const window::WindowRecord& r, const Control& c, const Box& b, const std::string& id) {
    // The item comes first because the hover test after it refers to the last item made. The mark
    // is not flipped here: it is drawn from the control's state, which changes when the caller's
    // queued click is handled.
    const bool clicked = ImGui::InvisibleButton(id.c_str(), b.size);
    const bool hot = ImGui::IsItemHovered() && r.enabled;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float side = 13, y = std::floor(b.at.y + (b.size.y - side) / 2);
    const ImVec2 p0(b.at.x, y), p1(b.at.x + side, y + side);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 fill = hot ? IM_COL32(229, 241, 251, 255) : kWhite;
    if (c.kind == ControlKind::Radio) {
        const ImVec2 mid(p0.x + side / 2, p0.y + side / 2);
        dl->AddCircleFilled(mid, side / 2, fill, 16);
        dl->AddCircle(mid, side / 2, kShadow, 16);
        if (c.check) dl->AddCircleFilled(mid, 3.0f, ink, 12);
    } else {
        dl->AddRectFilled(p0, p1, fill);
        dl->AddRect(p0, p1, kShadow);
        if (c.check) {
            // The tick is two strokes, down to the low point m and up to e, placed relative to the
            // 13-pixel box.
            const ImVec2 a(p0.x + 3, p0.y + 6.5f), m(p0.x + 5.5f, p0.y + 9.5f), e(p0.x + 10.5f, p0.y + 3.5f);
            dl->AddLine(a, m, ink, 2.0f);
            dl->AddLine(m, e, ink, 2.0f);
        }
    }
    const std::string text = label_text(r.title, true);
    const float th = ImGui::GetFontSize();
    dl->AddText(ImVec2(p1.x + 5, std::floor(b.at.y + (b.size.y - th) / 2)), ink, text.c_str());
    return clicked;
}

// Drawn one pixel outside the control so that it hides none of it.
void draw_focus(const Box& b) {
    ImGui::GetWindowDrawList()->AddRect(ImVec2(b.at.x - 1, b.at.y - 1), ImVec2(b.end().x + 1, b.end().y + 1),
                                        IM_COL32(0, 0, 0, 160));
}

// A tool tip that watches the control shows its text while the pointer rests on it.
void show_tool_tip(HWND control, bool input) {
    bool always = false;
    const std::string text = tool_tip_text(control, &always);
    // A dialog that takes no input shows tips only if the tip asks for it through always. The "%s"
    // keeps percent signs in the text from being read as a format.
    if (!text.empty() && (input || always)) ImGui::SetTooltip("%s", window::display_utf8(text).c_str());
}

void draw_control(HWND control, ImVec2 origin, HWND focus, bool input) {
    window::WindowRecord r;
    // Works on copies of the control state and the window record; a control that has no state, is
    // gone from the table or is hidden is skipped.
    const std::optional<Control> c = control_state(control);
    if (!c || !window::table_get(control, &r) || !r.visible) return;
    // The record's rectangle is relative to the dialog: with an origin of 100, a left of 10 is
    // drawn at 110.
    const Box b{ImVec2(origin.x + float(r.rect.left), origin.y + float(r.rect.top)),
                ImVec2(float(r.rect.right - r.rect.left), float(r.rect.bottom - r.rect.top))};
    const std::string id = widget_id(control, c->id);
    ImGui::SetCursorScreenPos(b.at);
    ImGui::PushID(control);
    // Half alpha fades the colours taken from ImGui's style, such as texts and buttons; the fixed
    // colours drawn directly are not affected.
    if (!r.enabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    switch (c->kind) {
    case ControlKind::Static:
        draw_static(r, *c, b);
        // The invisible button is laid over the finished text, and only for statics that report
        // clicks.
        if ((c->style & SS_NOTIFY) && r.enabled && ImGui::InvisibleButton(id.c_str(), b.size))
            window::ui_defer([control] { user_click(control); });
        break;
    case ControlKind::Picture: draw_picture(*c, b); break;
    case ControlKind::Progress: draw_progress(r, *c, b); break;
    case ControlKind::Button:
        // The caption is the visible part of the label and the id its hidden tail, so buttons with
        // the same caption stay distinct.
        if (ImGui::Button((label_text(r.title, true) + id).c_str(), b.size) && r.enabled)
            window::ui_defer([control] { user_click(control); });
        break;
    case ControlKind::CheckBox:
    case ControlKind::Radio:
        if (draw_check(r, *c, b, id) && r.enabled) window::ui_defer([control] { user_click(control); });
        break;
    case ControlKind::GroupBox: draw_group(r, b); break;
    case ControlKind::ComboBox:
        // A disabled combo does not go through draw_combo, because that would queue drop-down and
        // close-up reports for it.
        if (r.enabled) draw_combo(control, *c, b);
        else {
            ImGui::SetNextItemWidth(b.size.x);
            const std::string preview = c->selection >= 0 && c->selection < int(c->items.size())
                                            ? window::display_utf8(c->items[std::size_t(c->selection)]) : "";
            if (ImGui::BeginCombo(id.c_str(), preview.c_str())) ImGui::EndCombo();
        }
        break;
    case ControlKind::ListBox: draw_list(control, *c, b); break;
    case ControlKind::TrackBar: draw_track(control, *c, b, r.enabled); break;
    case ControlKind::Edit: draw_edit(control, r, *c, b); break;
    case ControlKind::TabStrip: draw_tabs(control, *c, b); break;
    case ControlKind::Custom: draw_custom(control, *c, b, id, r.enabled); break;
    case ControlKind::ListView:
        if (c->style & LVS_OWNERDRAWFIXED) draw_owner_list(control, *c, b, r.enabled);
        else draw_list_view(control, *c, b, r.enabled);
        break;
    default: ImGui::GetWindowDrawList()->AddRect(b.at, b.end(), kFrame); break;
    }
    // Undoes the two pushes in reverse order. The record is a local copy, so this test gives the
    // same answer as the one at the push.
    if (!r.enabled) ImGui::PopStyleVar();
    ImGui::PopID();
    // Comes after the alpha is restored. Tab strips are left without this frame even when they
    // hold the focus.
    if (control == focus && r.enabled && c->kind != ControlKind::TabStrip) draw_focus(b);
    // Tests the plain rectangle, not an ImGui item, so tips also work for disabled controls and
    // for kinds that make no item, such as pictures.
    if (ImGui::IsMouseHoveringRect(b.at, b.end())) show_tool_tip(control, input);
}

// Group boxes first, so that the controls inside them draw over their frames.
void draw_controls(HWND dialog, ImVec2 origin, HWND focus, bool input, int depth) {
    const std::vector<HWND> children = window::table_child_windows(dialog);
    for (int pass = 0; pass < 2; ++pass) {
        for (HWND h : children) {
            window::WindowRecord r;
            if (!window::table_get(h, &r)) continue;
            // A nested dialog, such as a page on a sheet, is drawn into the same ImGui window with
            // its own position added to the origin. It waits for the second pass, and the depth
            // test stops the recursion after four levels.
            if (r.kind == window::Kind::Dialog) {
                if (pass == 1 && r.visible && depth < 4)
                    draw_controls(h, ImVec2(origin.x + float(r.rect.left), origin.y + float(r.rect.top)), focus, input,
                                  depth + 1);
                continue;
            }
            ControlKind kind;
            const bool group = control_kind(h, &kind) && kind == ControlKind::GroupBox;
            // Pass 0 takes the group boxes and pass 1 everything else, so each control is drawn
            // once.
            if ((pass == 0) == group) draw_control(h, origin, focus, input);
        }
    }
}

struct KeyScan {
    int scancode;
    int vk;
};

// Pairs SDL scancodes, which index ImGui's key state here, with Windows key codes. Both Enter keys
// map to VK_RETURN.
constexpr KeyScan kDialogKeys[] = {
    {SDL_SCANCODE_TAB, VK_TAB},       {SDL_SCANCODE_RETURN, VK_RETURN},   {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_SPACE, VK_SPACE},     {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},   {SDL_SCANCODE_UP, VK_UP},           {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},  {SDL_SCANCODE_PAGEDOWN, VK_NEXT},   {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_END, VK_END},
};

// Keys pressed in this frame go to the dialog's keyboard rules after the frame. An open list or
// an edit being typed into keeps the keys it uses for itself.
void take_keys(HWND dialog) {
    const ImGuiIO& io = ImGui::GetIO();
    // The empty name with these two flags asks for any popup at any level, such as an open combo
    // list.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    const KeyMods mods{io.KeyShift, io.KeyAlt, io.KeyCtrl};
    auto send = [dialog, mods](int vk) { window::ui_defer([dialog, vk, mods] { user_key(dialog, vk, mods); }); };
    for (const KeyScan& k : kDialogKeys) {
        // Key repeat is left on here, so a held arrow key keeps moving; the letters and digits
        // below turn it off.
        if (!ImGui::IsKeyPressed(k.scancode)) continue;
        const bool editing = io.WantTextInput;
        // While text is being typed, space, arrows, paging, Home and End belong to the edit; Tab,
        // Return and Escape still reach the dialog.
        if (editing && k.vk != VK_TAB && k.vk != VK_RETURN && k.vk != VK_ESCAPE) continue;
        send(k.vk);
    }
    // Letters and digits typed into an edit are text unless Alt is held, which makes them access
    // keys.
    if (io.WantTextInput && !io.KeyAlt) return;
    // SDL numbers A to Z in sequence, and the Windows codes for letters equal their capital ASCII
    // values.
    for (int i = 0; i < 26; ++i)
        if (ImGui::IsKeyPressed(SDL_SCANCODE_A + i, false)) send('A' + i);
    // SDL's digit scancodes run from 1 to 9 and then 0, so index 0 sends '1', index 8 sends '9'
    // and index 9 sends '0'.
    for (int i = 0; i < 10; ++i)
        if (ImGui::IsKeyPressed(SDL_SCANCODE_1 + i, false)) send(i == 9 ? '0' : '1' + i);
}

}  // namespace

// Draws one dialog for this frame. The origin is subtracted from the dialog's rectangle to place
// it in the ImGui viewport; with own_window set, no caption is drawn.
void draw_dialog(HWND dialog, int origin_x, int origin_y, bool own_window) {
    window::WindowRecord r;
    if (!window::table_get(dialog, &r)) return;
    const ImVec2 pos(float(r.rect.left - origin_x), float(r.rect.top - origin_y));
    const ImVec2 size(float(r.rect.right - r.rect.left), float(r.rect.bottom - r.rect.top));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // window with just a border gets no caption.
    const bool titled = !own_window && (r.style & WS_CAPTION) == WS_CAPTION;
    if (!titled) flags |= ImGuiWindowFlags_NoTitleBar;
    const bool input = accepts_input(dialog);
    const float title_h = titled ? float(kDialogCaptionHeight) : 0.0f;
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    // The innermost modal dialog stays in front of the ones under it.
    if (input && innermost_modal_dialog() == dialog &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The handle in the hidden part keeps two dialogs with the same caption from merging into one
    // ImGui window.
    const std::string name = window::display_utf8(r.title) + "##dlg" + std::to_string(reinterpret_cast<std::uintptr_t>(dialog));
    if (ImGui::Begin(name.c_str(), nullptr, flags)) {
        // Controls are placed below the caption bar: a titled dialog at y 100 puts them from y 120
        // on.
        const ImVec2 origin(pos.x, pos.y + title_h);
        // A dialog behind a modal one is still drawn, but its items do not react, no control shows
        // the focus and its keys are not read.
        if (!input) ImGui::BeginDisabled();
        draw_controls(dialog, origin, input ? focused_control(dialog) : nullptr, input, 0);
        if (!input) ImGui::EndDisabled();
        if (input) take_keys(dialog);
        const float wheel = ImGui::GetIO().MouseWheel;
        if (input && wheel != 0 && ImGui::IsWindowHovered()) {
            // Windows counts 120 per wheel notch, so a turn of 1 gives 120 and a half turn back
            // gives -60.
            const int delta = int(wheel * 120);
            window::ui_defer([dialog, delta] { user_wheel(dialog, delta); });
        }
    }
    // End must be called even when Begin returned false.
    ImGui::End();
    ImGui::PopStyleVar();
}

namespace {

// Owner-drawn lists changed since they were painted are painted now, as WM_PAINT would.
void paint_lists(HWND dialog) {
    for (HWND control : window::table_children(dialog)) {
        window::WindowRecord r;
        // A list that is hidden or has not changed keeps the canvas it has.
        if (!window::table_get(control, &r) || !r.visible || !r.invalid) continue;
        ControlKind kind;
        DWORD style = 0;
        // control_kind fills in kind and style, so it has to stand first in the condition.
        // UpdateWindow paints at once, which has the pixels ready before the frame reads them.
        if (control_kind(control, &kind, &style) && kind == ControlKind::ListView && (style & LVS_OWNERDRAWFIXED))
            UpdateWindow(control);
    }
}

}  // namespace

// Brings static pictures and owner-drawn lists up to date for the dialog and its visible child
// dialogs. Call it before the frame starts, since painting runs window procedures, which should
// not happen during drawing.
void prepare_dialog(HWND dialog) {
    prepare_statics(dialog);
    paint_lists(dialog);
    for (HWND h : window::table_child_windows(dialog)) {
        window::WindowRecord r;
        if (!window::table_get(h, &r) || r.kind != window::Kind::Dialog || !r.visible) continue;
        prepare_statics(h);
        paint_lists(h);
    }
}

// Forgets the combo and scroll state of windows that are gone. Without this the maps would keep
// growing, and a new window given an old handle would start with its state.
void run_dialog_actions() {
    for (auto it = g_open_lists.begin(); it != g_open_lists.end();)
        it = window::table_alive(it->first) ? std::next(it) : g_open_lists.erase(it);
    for (auto it = g_list_scroll.begin(); it != g_list_scroll.end();)
        it = window::table_alive(it->first) ? std::next(it) : g_list_scroll.erase(it);
}

void redraw_dialog_now(HWND dialog) {
    // A page's changes show on its sheet's canvas.
    window::WindowRecord r;
    // Climbs from a child page to the first window that is not a child, by at most four steps;
    // each test reads the record whose parent the step uses.
    for (int depth = 0; depth < 4 && window::table_get(dialog, &r) && (r.style & WS_CHILD); ++depth) dialog = r.parent;
    // The last step may have moved on to a parent not read yet, so the record is fetched again and
    // a missing window ends the call.
    if (!window::table_get(dialog, &r)) return;
    // A dialog with a native window is its own canvas; otherwise it is drawn on its parent's.
    HWND canvas = r.native ? dialog : r.parent;
    // Inside a modal loop the next frame shows it; only a dialog shown without a loop (the
    // start-up progress) is presented at once.
    if (window::modal_depth() > 0) window::invalidate_canvas(canvas);
    else window::compositor_present_now(canvas);
}

}  // namespace pf::ui
