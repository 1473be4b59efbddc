#pragma once
// The settings property sheet "環境設定": eight pages of the eleven page classes, made when their
// tab is first shown, routed through one page procedure.
#include <memory>

#include "core/types.h"
#include "platform/ui/commctrl.h"
#include "ui/config_pages.h"

inline constexpr i32 CONFIG_PAGE_COUNT = 11;

class cConfigSheet {
public:
    cConfigSheet();
    ~cConfigSheet();

    // Page numbers 1 to 11; each does nothing for a page whose object does not exist.
    void CreatePage(i32 page, pf::HWND window);
    void DestroyPage(i32 page);
    void DestroyAll();
    void Apply(i32 page);
    void ApplyAll();
    // Marks the page changed and tells the sheet (which enables Apply).
    void NotifyChanged(i32 page);
    // Only a page changed since the last apply is applied: Apply runs once per press, for the
    // pages the player touched.
    void MarkChanged(i32 page);
    bool IsChanged(i32 page) const;
    bool OnCommand(i32 page, pf::WPARAM wParam);
    pf::HBRUSH OnCtlColor(i32 page, pf::HDC dc, pf::HWND control);
    void OnPaint(i32 page);
    void OnHScroll(i32 page);
    void OnTimer(i32 page);
    bool Exists(i32 page) const;
    pf::HWND PageWindow(i32 page) const;

    // The page objects, for tests: null when the page does not exist.
    cConfigPageMessage* Message() const { return m_message.get(); }
    cConfigPageSound* Sound() const { return m_sound.get(); }
    cConfigPageVoice* Voice() const { return m_voice.get(); }
    cConfigPageWindow* Window() const { return m_window_page.get(); }

private:
    std::unique_ptr<cConfigPageMessage> m_message;
    std::unique_ptr<cConfigPageSound> m_sound;
    std::unique_ptr<cConfigPageVoice> m_voice;
    std::unique_ptr<cConfigPageMouse> m_mouse;
    std::unique_ptr<cConfigPageFont> m_font;
    std::unique_ptr<cConfigPagePerformance> m_performance;
    std::unique_ptr<cConfigPagePad> m_pad;
    std::unique_ptr<cConfigPageAppearance> m_appearance;
    std::unique_ptr<cConfigPageImage> m_image;
    std::unique_ptr<cConfigPageWindow> m_window_page;
    std::unique_ptr<cConfigPageOther> m_other;
    pf::HWND m_windows[CONFIG_PAGE_COUNT + 1] = {};
    bool m_changed[CONFIG_PAGE_COUNT + 1] = {};
};

extern cConfigSheet* g_config_sheet;
extern pf::HWND g_config_sheet_window;
extern u8 g_config_sheet_centred;

// Shows the sheet modally over the main window; returns when it is closed.
void open_config_sheet();
int config_sheet_callback(pf::HWND sheet, pf::UINT message, pf::LPARAM lParam);
void layout_config_sheet(pf::HWND sheet);
void screen_to_client_rect(pf::HWND window, pf::RECT* rect);
void center_config_sheet(pf::HWND page);
// The hook of every colour chooser of the pages: at WM_INITDIALOG it writes R 128, G 128, B 255
// into the chooser's result, which the chooser has read already and OK overwrites, so it shows
// nowhere; it leaves every message to the chooser (0).
pf::UINT_PTR choose_color_hook(pf::HWND window, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
pf::INT_PTR config_page_proc(i32 page, pf::HWND window, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);

pf::INT_PTR config_page_message_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_sound_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_voice_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_mouse_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_font_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_performance_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_pad_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_appearance_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_image_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_window_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
pf::INT_PTR config_page_other_proc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM);
