/*
 * Shows message boxes drawn with ImGui and blocks the caller until one is answered.
 * run_message_box puts an OpenBox into g_boxes and runs a modal loop; meanwhile draw_boxes draws
 * the boxes of a canvas, and a button, a key or box_close_request records the answer that ends the
 * loop. A box is drawn over the main window when that is usable, and otherwise in a native window
 * made for it. The list holds plain pointers without a lock, so this code belongs on the UI
 * thread.
 */
#include "platform/window/box_view.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/window/backend.h"
#include "platform/window/compositor.h"
#include "platform/window/queue.h"
#include "platform/window/ui_fonts.h"
#include "platform/window/ui_layer.h"
#include "platform/window/window_state.h"

namespace pf::window {

namespace {

struct Button {
    const char* label;
    int answer;
};

// Lives on the stack of run_message_box, while g_boxes holds its address; it must leave the list
// before that call returns.
struct OpenBox {
    MessageBoxCall call;
    HWND canvas = nullptr;
    int answer = 0;
    bool answered = false;
    bool first_frame = true;
};

std::vector<OpenBox*> g_boxes;  // in opening order; the last is on top

// The first button is also the one Enter chooses. The list is never empty, which the size() - 1 in
// the width sums relies on.
std::vector<Button> buttons_of(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{"确定", IDOK}, {"取消", IDCANCEL}};
    case MB_YESNO: return {{"是(Y)", IDYES}, {"否(N)", IDNO}};
    default: return {{"确定", IDOK}};
    }
}

// The answer of Esc or the close button: Cancel, OK for a box with only OK; a Yes/No box cannot be
// dismissed that way (0).
int dismiss_answer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return 0;
    default: return IDOK;
    }
}

// Paints a 32 by 32 icon with its corner at `at`. Draw-list calls do not move the ImGui cursor, so
// draw_box makes room for the icon itself.
void draw_icon(UINT type, ImVec2 at) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c(at.x + 16, at.y + 16);
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        dl->AddCircleFilled(c, 15, IM_COL32(200, 30, 30, 255), 24);
        dl->AddLine(ImVec2(c.x - 6, c.y - 6), ImVec2(c.x + 6, c.y + 6), IM_COL32_WHITE, 3);
        dl->AddLine(ImVec2(c.x + 6, c.y - 6), ImVec2(c.x - 6, c.y + 6), IM_COL32_WHITE, 3);
        break;
    case MB_ICONQUESTION:
    case MB_ICONINFORMATION:
    case MB_ICONWARNING: {
        const bool warning = (type & MB_ICONMASK) == MB_ICONWARNING;
        dl->AddCircleFilled(c, 15, warning ? IM_COL32(230, 170, 20, 255) : IM_COL32(40, 90, 200, 255), 24);
        const char* mark = (type & MB_ICONMASK) == MB_ICONQUESTION ? "?" : warning ? "!" : "i";
        const ImVec2 size = ImGui::CalcTextSize(mark);
        dl->AddText(ImVec2(c.x - size.x / 2, c.y - size.y / 2), IM_COL32_WHITE, mark);
        break;
    }
    default: break;
    }
}

// The layout of a box: the text wrapped at this width, the icon beside it, the buttons below.
constexpr float kTextWrap = 380;
constexpr float kIconWidth = 44;
constexpr float kIconHeight = 36;
constexpr float kButtonWidth = 80;
constexpr float kButtonGap = 10;

// The size of a box's own window: its contents with the window padding round them, the same
// layout draw_box gives them. Measured with the UI font, which then holds the texts' glyphs.
ImVec2 own_window_size(const MessageBoxCall& call) {
    UiFonts& fonts = ui_fonts();
    fonts.note(call.caption);
    fonts.note(call.text);
    fonts.update();
    ImFontAtlas* atlas = fonts.atlas();
    if (atlas->Fonts.empty()) return ImVec2(420, 150);
    const ImVec2 text = atlas->Fonts[0]->CalcTextSizeA(kUiFontPixels, FLT_MAX, kTextWrap, call.text.c_str());
    const ImGuiStyle style;  // draw_box's window keeps the default padding and spacing
    const float spacing = 4;  // ItemSpacing.y of the UI style
    const float button_height = float(kMenuBarHeight);  // the UI style's frame padding fills the bar height
    const bool icon = (call.type & MB_ICONMASK) != 0;
    // The taller of text and icon counts. One line of 16 pixels gives max(4 + 16 + 4, 36) = 36;
    // three lines, 48 pixels, give 56.
    const float text_block = icon ? std::max(4 + text.y + spacing, kIconHeight) : text.y + spacing;
    const std::size_t count = buttons_of(call.type).size();
    const float buttons = float(count) * kButtonWidth + float(count - 1) * kButtonGap;
    const float width = std::max((icon ? kIconWidth : 0) + text.x, buttons);
    const float height = text_block + spacing + button_height;
    // Rounded up so that no fraction of a pixel is cut off, and at least 200 wide: two buttons
    // take 2 * 80 + 10 = 170, plus 16 of padding is 186, which becomes 200.
    return ImVec2(std::ceil(std::max(width + 2 * style.WindowPadding.x, 200.0f)),
                  std::ceil(height + 2 * style.WindowPadding.y));
}

void draw_box(OpenBox& box, int width, int height, bool own_window) {
    // ImGui hides what follows ## but uses it for the window's identity, so two open boxes with
    // the same caption stay separate.
    const std::string id = box.call.caption + "##box" + std::to_string(reinterpret_cast<std::uintptr_t>(&box));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
    if (own_window) {
        flags |= ImGuiWindowFlags_NoTitleBar;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // Equal minimum and maximum sizes override the automatic sizing, so the box fills its
        // native window exactly.
        ImGui::SetNextWindowSizeConstraints(ImVec2(float(width), float(height)), ImVec2(float(width), float(height)));
    } else {
        ImGui::SetNextWindowPos(ImVec2(float(width) / 2, float(height) / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSizeConstraints(ImVec2(240, 0), ImVec2(float(width) - 40, float(height) - 40));
    }
    // Focus is taken once, when the box appears, so that Enter and Esc go to the newest box;
    // asking every frame would hold the focus there.
    if (box.first_frame) ImGui::SetNextWindowFocus();
    box.first_frame = false;
    if (ImGui::Begin(id.c_str(), nullptr, flags)) {
        const bool icon = (box.call.type & MB_ICONMASK) != 0;
        const ImVec2 start = ImGui::GetCursorScreenPos();
        if (icon) {
            draw_icon(box.call.type, start);
            ImGui::SetCursorScreenPos(ImVec2(start.x + kIconWidth, start.y + 4));
        }
        // The wrap position is measured from the window's left edge, so the cursor's offset, which
        // includes the icon column, is added.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTextWrap);
        ImGui::TextUnformatted(box.call.text.c_str());
        ImGui::PopTextWrapPos();
        // Text shorter than the icon would leave the buttons overlapping it; the cursor is moved
        // below the icon first.
        if (icon && ImGui::GetCursorScreenPos().y < start.y + kIconHeight)
            ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + kIconHeight));
        ImGui::Spacing();
        const std::vector<Button> buttons = buttons_of(box.call.type);
        const float bw = kButtonWidth, gap = kButtonGap;
        const float total = float(buttons.size()) * bw + float(buttons.size() - 1) * gap;
        const float avail = ImGui::GetContentRegionAvail().x;
        // Centres the row of buttons: with 300 pixels available and 170 needed it moves in by 65.
        // A row too wide starts at the left.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - total) / 2));
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i) ImGui::SameLine(0, gap);
            if (ImGui::Button(buttons[i].label, ImVec2(bw, 0))) {
                box.answer = buttons[i].answer;
                box.answered = true;
            }
        }
        // Keys count only for the focused box, so one press does not answer several boxes on the
        // same canvas.
        if (ImGui::IsWindowFocused()) {
            const ImGuiIO& io = ImGui::GetIO();
            // Only a fresh press counts: a key still held from an earlier box must not answer this one.
            if (ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], false) ||
                ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_KeyPadEnter], false)) {
                box.answer = buttons[0].answer;
                box.answered = true;
            } else if (ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false) && dismiss_answer(box.call.type)) {
                box.answer = dismiss_answer(box.call.type);
                box.answered = true;
            }
        }
    }
    // ImGui needs End for each Begin, also when Begin returns false.
    ImGui::End();
}

LRESULT box_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;  // answered by box_close_request
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window of its own, sized to the box, for a box shown before the main window is visible. It
// stays above the main window when there is one.
HWND open_own_window(const MessageBoxCall& call) {
    const DesktopInfo d = backend().desktop();
    const ImVec2 size = own_window_size(call);
    const int w = int(size.x), h = int(size.y);
    WindowRecord r;
    r.kind = Kind::Dialog;
    r.class_name = "#32770";
    r.proc = box_window_proc;
    r.title = call.caption;
    r.style = WS_POPUP | WS_CAPTION;
    // Centred on the desktop: a box 400 wide on 1920 spans 760 to 1160.
    r.rect = RECT{(d.width - w) / 2, (d.height - h) / 2, (d.width + w) / 2, (d.height + h) / 2};
    r.visible = true;
    r.topmost = true;
    r.thread = std::this_thread::get_id();
    HWND hwnd = table_add(r);
    if (!hwnd) return nullptr;
    NativeState state = native_state_of(r);
    WindowRecord owner;
    if (HWND main = main_window(); main && table_get(main, &owner)) state.modal_for = owner.native;
    const std::uint32_t native = backend().open_window(state);
    // The record had to be in the table before the native window existed, so its id is filled in
    // afterwards.
    table_with(hwnd, [&](WindowRecord& w2) { w2.native = native; });
    if (native) backend().raise(native);
    return hwnd;
}

}  // namespace

int run_message_box(const MessageBoxCall& call) {
    // A box may come before anything has claimed the UI thread; the calling thread then takes that
    // role.
    if (!ui_thread_known()) claim_ui_thread();
    HWND canvas = main_window();
    WindowRecord r;
    // A hidden or minimized main window, or one without a native window, could not show the box,
    // so such a box gets its own.
    const bool on_main = canvas && table_get(canvas, &r) && r.visible && !r.minimized && r.native;
    HWND own = nullptr;
    if (!on_main) {
        own = open_own_window(call);
        canvas = own;
        if (!own) return default_message_box_answer(call.type);
    } else if (call.type & MB_SETFOREGROUND) {
        backend().raise(r.native);
    }
    OpenBox box;
    box.call = call;
    box.canvas = canvas;
    g_boxes.push_back(&box);
    compositor_invalidate(canvas);
    // Also ends when the canvas window is destroyed, since nobody could answer the box then; the
    // default answer for its type is returned below.
    run_modal_loop([&] { return box.answered || !IsWindow(canvas); });
    std::erase(g_boxes, &box);
    compositor_invalidate(canvas);
    if (own) {
        WindowRecord o;
        // The native id is read from the table record, so the window is closed before that record
        // is removed.
        if (table_get(own, &o) && o.native) backend().close_window(o.native);
        compositor_forget(own);
        table_remove(own);
    }
    return box.answered ? box.answer : default_message_box_answer(call.type);
}

bool box_on_canvas(HWND canvas) {
    for (const OpenBox* b : g_boxes)
        if (b->canvas == canvas) return true;
    return false;
}

bool any_box_open() { return !g_boxes.empty(); }

void note_box_texts(HWND canvas) {
    for (const OpenBox* b : g_boxes) {
        if (b->canvas != canvas) continue;
        ui_fonts().note(b->call.caption);
        ui_fonts().note(b->call.text);
    }
}

void draw_boxes(HWND canvas, int width, int height) {
    WindowRecord r;
    // A box's own window has the kind Dialog but was not made by the dialog layer, so is_dialog
    // tells it apart from a real dialog that hosts a box.
    const bool own = table_get(canvas, &r) && r.kind == Kind::Dialog && !ui::is_dialog(canvas);
    for (OpenBox* b : g_boxes)
        if (b->canvas == canvas) draw_box(*b, width, height, own);
}

bool box_close_request(HWND canvas) {
    // Searches from the newest box back, so the topmost one on this canvas takes the close
    // request.
    for (auto it = g_boxes.rbegin(); it != g_boxes.rend(); ++it) {
        OpenBox* b = *it;
        if (b->canvas != canvas) continue;
        if (const int a = dismiss_answer(b->call.type)) {
            b->answer = a;
            b->answered = true;
        }
        // True even for a Yes/No box, which stays open: the request counts as handled while a box
        // is up.
        return true;
    }
    return false;
}

}  // namespace pf::window
