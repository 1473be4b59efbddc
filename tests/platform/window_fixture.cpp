/*
 * Gives each window test a clean window layer and a log of what its window procedure received.
 * SetUp resets the layer before it installs the fake backend and empties the log last, since that
 * log is one static object shared by all tests and threads. Windows from make_window report to
 * record_proc, and drain pumps the queue on the calling thread.
 */
#include "tests/platform/window_fixture.h"

#include "platform/window/window_table.h"

namespace trk_test {

MessageLog& message_log() {
    static MessageLog log;
    return log;
}

pf::LRESULT record_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    message_log().add({hwnd, message, wParam, lParam});
    // The offset makes the reply differ from 0, which SendMessageA also gives for a dead window.
    if (message >= pf::WM_USER && message < pf::WM_APP) return 1000 + pf::LRESULT(message);
    if (message == pf::WM_CLOSE) return 0;
    return pf::DefWindowProcA(hwnd, message, wParam, lParam);
}

void WindowTest::SetUp() {
    pf::window::reset();
    fake = &pf::window::use_fake_backend();
    message_log().clear();
}

void WindowTest::TearDown() {
    pf::window::reset();
    pf::set_message_box_hook(nullptr);
}

pf::HWND WindowTest::make_window(pf::DWORD style, int width, int height) {
    pf::WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = pf::CS_DBLCLKS;
    wc.lpfnWndProc = record_proc;
    wc.lpszClassName = "TestClass";
    pf::RegisterClassExA(&wc);
    return pf::CreateWindowExA(0, "TestClass", "test", style, 100, 50, width, height, nullptr, nullptr, nullptr,
                               nullptr);
}

int WindowTest::drain() {
    int n = 0;
    pf::MSG msg;
    // WM_QUIT ends the loop after it has been removed, so it is neither dispatched nor counted.
    while (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE) && msg.message != pf::WM_QUIT) {
        pf::DispatchMessageA(&msg);
        ++n;
    }
    return n;
}

std::uint32_t WindowTest::native(pf::HWND hwnd) const {
    pf::window::WindowRecord r;
    return pf::window::table_get(hwnd, &r) ? r.native : 0;
}

UnexpectedBoxes::UnexpectedBoxes() {
    pf::set_message_box_hook([](const pf::MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: " << call.caption << " / " << call.text;
        return pf::IDCANCEL;
    });
}

UnexpectedBoxes::~UnexpectedBoxes() { pf::set_message_box_hook(nullptr); }

}  // namespace trk_test
