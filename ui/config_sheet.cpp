/*
 * Shows the settings sheet and routes the window messages of its pages to the page objects.
 * open_config_sheet makes the one cConfigSheet and blocks in PropertySheetA; meanwhile the dialog
 * procedure of each tab passes its fixed page number to config_page_proc, which finds the sheet
 * object through g_config_sheet and dispatches by that number. A page object is made when its
 * window is initialised. Commands and scrolling mark the page changed, and only a marked page is
 * written when the sheet sends PSN_APPLY. Closing or cancelling drops the page objects without
 * applying them.
 */
#include "ui/config_sheet.h"

#include "platform/window/resources.h"
#include "platform/window/window.h"
#include "resources/settings_dialogs.h"

using namespace pf;

// Not null only while open_config_sheet runs; config_page_proc tests it before it forwards
// anything.
cConfigSheet* g_config_sheet = nullptr;
// Known from PSCB_INITIALIZED on; a change of the display mode destroys the sheet through it.
HWND g_config_sheet_window = nullptr;
u8 g_config_sheet_centred = 0;

cConfigSheet::cConfigSheet() = default;
cConfigSheet::~cConfigSheet() = default;

// One row per page: number, member, class. The rows expand into the switch cases that create,
// destroy, apply and send commands. The number is also the index into m_windows and m_changed, so
// a new row needs CONFIG_PAGE_COUNT raised with it.
#define TRK_CONFIG_PAGES(X)                        \
    X(1, m_message, cConfigPageMessage)            \
    X(2, m_sound, cConfigPageSound)                \
    X(3, m_voice, cConfigPageVoice)                \
    X(4, m_mouse, cConfigPageMouse)                \
    X(5, m_font, cConfigPageFont)                  \
    X(6, m_performance, cConfigPagePerformance)    \
    X(7, m_pad, cConfigPagePad)                    \
    X(8, m_appearance, cConfigPageAppearance)      \
    X(9, m_image, cConfigPageImage)                \
    X(10, m_window_page, cConfigPageWindow)        \
    X(11, m_other, cConfigPageOther)

// A page that exists already is left as it is, with its first window. The window is stored before
// Init runs, so PageWindow already answers for the page during Init.
void cConfigSheet::CreatePage(i32 page, HWND window) {
    switch (page) {
#define TRK_CREATE(n, member, type)           \
    case n:                                   \
        if (member) return;                   \
        member = std::make_unique<type>();    \
        m_windows[n] = window;                \
        member->Init(window);                 \
        return;
        TRK_CONFIG_PAGES(TRK_CREATE)
#undef TRK_CREATE
    default: return;
    }
}

// Object, window and changed mark go together, so Exists and IsChanged agree with the object. A
// pending change is dropped, not applied.
void cConfigSheet::DestroyPage(i32 page) {
    switch (page) {
#define TRK_DESTROY(n, member, type) \
    case n:                          \
        member.reset();              \
        m_windows[n] = nullptr;      \
        m_changed[n] = false;        \
        return;
        TRK_CONFIG_PAGES(TRK_DESTROY)
#undef TRK_DESTROY
    default: return;
    }
}

void cConfigSheet::DestroyAll() {
    for (i32 p = 1; p <= CONFIG_PAGE_COUNT; ++p) DestroyPage(p);
}

bool cConfigSheet::Exists(i32 page) const { return PageWindow(page) != nullptr; }

HWND cConfigSheet::PageWindow(i32 page) const {
    // Pages count from 1, so slot 0 of the arrays stays unused; 0 and 12 both give null.
    return page >= 1 && page <= CONFIG_PAGE_COUNT ? m_windows[page] : nullptr;
}

void cConfigSheet::MarkChanged(i32 page) {
    if (page >= 1 && page <= CONFIG_PAGE_COUNT) m_changed[page] = true;
}

bool cConfigSheet::IsChanged(i32 page) const { return page >= 1 && page <= CONFIG_PAGE_COUNT && m_changed[page]; }

void cConfigSheet::Apply(i32 page) {
    if (!IsChanged(page)) return;
    // Cleared before the page's own Apply, so a change marked while that runs stays pending for
    // the next one.
    m_changed[page] = false;
    switch (page) {
#define TRK_APPLY(n, member, type) \
    case n:                        \
        if (member) member->Apply(); \
        return;
        TRK_CONFIG_PAGES(TRK_APPLY)
#undef TRK_APPLY
    default: return;
    }
}

void cConfigSheet::ApplyAll() {
    for (i32 p = 1; p <= CONFIG_PAGE_COUNT; ++p) Apply(p);
}

void cConfigSheet::NotifyChanged(i32 page) {
    MarkChanged(page);
    HWND w = PageWindow(page);
    // A page's parent is the sheet itself. PSM_CHANGED names the changed page by its window, so a
    // page without a window is marked but sends nothing.
    if (w) SendMessageA(GetParent(w), PSM_CHANGED, reinterpret_cast<WPARAM>(w), 0);
}

bool cConfigSheet::OnCommand(i32 page, WPARAM wParam) {
    switch (page) {
#define TRK_COMMAND(n, member, type) \
    case n: return member ? member->OnCommand(wParam) : false;
        TRK_CONFIG_PAGES(TRK_COMMAND)
#undef TRK_COMMAND
    default: return false;
    }
}

// Null means that the control keeps its default colours. For page 10 the brush is asked for only
// after the control has been recognised as the sample.
HBRUSH cConfigSheet::OnCtlColor(i32 page, HDC dc, HWND control) {
    if (page == 8 && m_appearance && m_appearance->OnCtlColor(dc, control)) return GetStockObject(GRAY_BRUSH);
    if (page == 10 && m_window_page && m_window_page->IsSampleControl(dc, control)) return m_window_page->GetSampleBrush(dc);
    return nullptr;
}

void cConfigSheet::OnPaint(i32 page) {
    if (page == 5 && m_font) m_font->OnPaint();
}

void cConfigSheet::OnHScroll(i32 page) {
    if (page == 2 && m_sound) m_sound->OnHScroll();
    if (page == 3 && m_voice) m_voice->OnHScroll();
    if (page == 8 && m_appearance) m_appearance->OnHScroll();
    if (page == 9 && m_image) m_image->OnHScroll();
    if (page == 10 && m_window_page) m_window_page->OnHScroll();
}

void cConfigSheet::OnTimer(i32 page) {
    if (page == 8 && m_appearance) m_appearance->OnTimer();
}

#undef TRK_CONFIG_PAGES

INT_PTR config_page_proc(i32 page, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    cConfigSheet* s = g_config_sheet;
    switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
        // TRUE after WM_INITDIALOG lets the system put the focus on the first control.
        if (s) s->CreatePage(page, window);
        return TRUE;
    case WM_DESTROY:
    case WM_CLOSE:
        // The first page window to go drops all page objects. The same message from the others
        // then finds empty slots, which DestroyPage resets without effect.
        if (s) s->DestroyAll();
        return TRUE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // Each page applies itself when it is told: the sheet tells every made page once.
        if (s && n && n->code == PSN_APPLY) s->Apply(page);
        // PSN_RESET is Cancel: the objects go without an Apply.
        if (s && n && n->code == PSN_RESET) s->DestroyAll();
        // The return value of a dialog procedure only says that the message was handled; the sheet
        // reads its answer from DWLP_MSGRESULT. PSNRET_NOERROR lets an apply go on.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    case WM_COMMAND:
        if (s && s->OnCommand(page, wParam)) s->NotifyChanged(page);
        return TRUE;
    case WM_HSCROLL:
        if (s) {
            s->OnHScroll(page);
            // Any scroll message marks the page, also on pages without a scroll handler: the track
            // bars of page 1 enable Apply this way too.
            s->NotifyChanged(page);
        }
        return FALSE;
    case WM_PAINT:
        if (s) s->OnPaint(page);
        return FALSE;
    case WM_TIMER:
        if (s) s->OnTimer(page);
        return FALSE;
    case WM_CTLCOLORSTATIC:
        // WM_CTLCOLORSTATIC is one of the messages whose result a dialog procedure returns
        // directly, not through DWLP_MSGRESULT.
        return s ? reinterpret_cast<INT_PTR>(s->OnCtlColor(page, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
                 : 0;
    case WM_SHOWWINDOW:
        // Only the first page shown centres the sheet. Later tab changes also send WM_SHOWWINDOW
        // and must not pull back a sheet the player has moved.
        if (!g_config_sheet_centred) {
            center_config_sheet(window);
            g_config_sheet_centred = 1;
        }
        return FALSE;
    case WM_DISPLAYCHANGE:
        DestroyWindow(g_config_sheet_window);
        return FALSE;
    default: return FALSE;
    }
}

// A dialog procedure is not told its page number, so each page gets a small procedure of its own
// that supplies it.
#define TRK_PAGE_PROC(name, n) \
    INT_PTR name(HWND w, UINT m, WPARAM wp, LPARAM lp) { return config_page_proc(n, w, m, wp, lp); }
TRK_PAGE_PROC(config_page_message_proc, 1)
TRK_PAGE_PROC(config_page_sound_proc, 2)
TRK_PAGE_PROC(config_page_voice_proc, 3)
TRK_PAGE_PROC(config_page_mouse_proc, 4)
TRK_PAGE_PROC(config_page_font_proc, 5)
TRK_PAGE_PROC(config_page_performance_proc, 6)
TRK_PAGE_PROC(config_page_pad_proc, 7)
TRK_PAGE_PROC(config_page_appearance_proc, 8)
TRK_PAGE_PROC(config_page_image_proc, 9)
TRK_PAGE_PROC(config_page_window_proc, 10)
TRK_PAGE_PROC(config_page_other_proc, 11)
#undef TRK_PAGE_PROC

void screen_to_client_rect(HWND window, RECT* rect) {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(window, &a);
    ScreenToClient(window, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void layout_config_sheet(HWND sheet) {
    // The sheet keeps the layer's own arrangement: tabs, the page, and OK, Cancel and Apply in
    // a row inside the frame. Squeezing the frame to the tab strip's width, as the original
    // arithmetic does, would push OK out of sight and clip the pages.
    (void)sheet;
}

int config_sheet_callback(HWND sheet, UINT message, LPARAM) {
    // Other notifications, such as the one before the window is created, bring no usable sheet
    // handle.
    if (message != UINT(PSCB_INITIALIZED)) return 1;
    g_config_sheet_window = sheet;
    // Takes the question mark button off the title bar.
    SetWindowLongA(sheet, GWL_EXSTYLE, GetWindowLongA(sheet, GWL_EXSTYLE) & ~LONG(WS_EX_CONTEXTHELP));
    layout_config_sheet(sheet);
    return 1;
}

void center_config_sheet(HWND page) {
    HWND sheet = GetParent(page);
    RECT m{}, s{};
    if (!GetWindowRect(window::main_window(), &m) || !GetWindowRect(sheet, &s)) return;
    // Centre of the main window less half the sheet's width: a main window from 100 to 900 and a
    // sheet 400 wide give 100 + 400 - 200 = 300.
    const int x = m.left + (m.right - m.left) / 2 - (s.right - s.left) / 2;
    const int y = m.top + (m.bottom - m.top) / 2 - (s.bottom - s.top) / 2;
    SetWindowPos(sheet, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void open_config_sheet() {
    struct PageDef {
        int tmpl;
        DLGPROC proc;
    };
    // The order here is the order of the tabs. The page number comes from the procedure, not the
    // position: the fourth tab is page 5.
    static const PageDef kPages[8] = {
        {IDD_CONFIG_MESSAGE, config_page_message_proc}, {IDD_CONFIG_SOUND, config_page_sound_proc},
        {IDD_CONFIG_VOICE, config_page_voice_proc},     {IDD_CONFIG_FONT, config_page_font_proc},
        {IDD_CONFIG_PERFORMANCE, config_page_performance_proc}, {IDD_CONFIG_PAD, config_page_pad_proc},
        {IDD_CONFIG_WINDOW, config_page_window_proc},   {IDD_CONFIG_OTHER, config_page_other_proc},
    };
    PROPSHEETPAGEA pages[8] = {};
    for (int i = 0; i < 8; ++i) {
        pages[i].dwSize = 48;
        pages[i].dwFlags = PSP_DEFAULT;
        pages[i].hInstance = GetModuleHandleA(nullptr);
        pages[i].pszTemplate = MAKEINTRESOURCEA(kPages[i].tmpl);
        pages[i].pfnDlgProc = kPages[i].proc;
    }
    PROPSHEETHEADERA h{};
    h.dwSize = 52;
    // PSH_PROPSHEETPAGE says that ppsp is an array of page structures, not of handles; without
    // PSH_USECALLBACK the callback would be ignored.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    h.hwndParent = window::main_window();
    h.hInstance = GetModuleHandleA(nullptr);
    h.pszCaption = "環境設定";
    h.nPages = 8;
    h.nStartPage = 0;
    h.ppsp = pages;
    h.pfnCallback = config_sheet_callback;
    // Must exist before PropertySheetA, which creates the first page inside the call and returns
    // only when the sheet is closed.
    g_config_sheet = new cConfigSheet;
    PropertySheetA(&h);
    // Lets the next opening centre the sheet again.
    g_config_sheet_centred = 0;
    delete g_config_sheet;
    g_config_sheet = nullptr;
    g_config_sheet_window = nullptr;
}

UINT_PTR choose_color_hook(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG && lParam) reinterpret_cast<CHOOSECOLORA*>(lParam)->rgbResult = RGB(128, 128, 255);
    return 0;
}
