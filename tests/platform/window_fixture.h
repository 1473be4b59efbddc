#pragma once
// A headless window layer for tests: a fresh fake backend, and a window whose procedure records
// every message it receives.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tests/support/fake_backend.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "platform/window/window_table.h"

namespace trk_test {

struct Received {
    pf::HWND hwnd;
    pf::UINT message;
    pf::WPARAM wParam;
    pf::LPARAM lParam;
};

// Messages seen by record_proc, across threads.
class MessageLog {
public:
    void add(const Received& r) {
        std::lock_guard lock(m_mutex);
        m_log.push_back(r);
    }
    std::vector<Received> all() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    std::vector<pf::UINT> messages() const {
        std::lock_guard lock(m_mutex);
        std::vector<pf::UINT> out;
        for (const Received& r : m_log) out.push_back(r.message);
        return out;
    }
    // Only the entries of one message.
    std::vector<Received> of(pf::UINT message) const {
        std::lock_guard lock(m_mutex);
        std::vector<Received> out;
        for (const Received& r : m_log)
            if (r.message == message) out.push_back(r);
        return out;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_log;
};

// Records the message and answers 1000 + message for private messages, else DefWindowProcA.
pf::LRESULT record_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
MessageLog& message_log();

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A registered class "TestClass" with record_proc and CS_DBLCLKS, and a 640 x 480 client
    // window with no menu.
    pf::HWND make_window(pf::DWORD style = 0x00CA0000, int width = 640, int height = 480);
    // Dispatches every message that is ready; returns how many.
    int drain();
    std::uint32_t native(pf::HWND hwnd) const;

    pf::window::FakeBackend* fake = nullptr;
};

// Any box that reaches the screen while installed fails the test; `answer` is given back.
class UnexpectedBoxes {
public:
    UnexpectedBoxes();
    ~UnexpectedBoxes();
};



inline MessageLog& message_log() {
    static MessageLog log;
    return log;
}

inline pf::LRESULT record_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    message_log().add({hwnd, message, wParam, lParam});
    if (message >= pf::WM_USER && message < pf::WM_APP) return 1000 + pf::LRESULT(message);
    if (message == pf::WM_CLOSE) return 0;
    return pf::DefWindowProcA(hwnd, message, wParam, lParam);
}

inline void WindowTest::SetUp() {
    pf::window::reset();
    fake = &pf::window::use_fake_backend();
    message_log().clear();
}

inline void WindowTest::TearDown() {
    pf::window::reset();
    pf::set_message_box_hook(nullptr);
}

inline pf::HWND WindowTest::make_window(pf::DWORD style, int width, int height) {
    pf::WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = pf::CS_DBLCLKS;
    wc.lpfnWndProc = record_proc;
    wc.lpszClassName = "TestClass";
    pf::RegisterClassExA(&wc);
    return pf::CreateWindowExA(0, "TestClass", "test", style, 100, 50, width, height, nullptr, nullptr, nullptr,
                               nullptr);
}

inline int WindowTest::drain() {
    int n = 0;
    pf::MSG msg;
    while (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE) && msg.message != pf::WM_QUIT) {
        pf::DispatchMessageA(&msg);
        ++n;
    }
    return n;
}

inline std::uint32_t WindowTest::native(pf::HWND hwnd) const {
    pf::window::WindowRecord r;
    return pf::window::table_get(hwnd, &r) ? r.native : 0;
}

inline UnexpectedBoxes::UnexpectedBoxes() {
    pf::set_message_box_hook([](const pf::MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: " << call.caption << " / " << call.text;
        return pf::IDCANCEL;
    });
}

inline UnexpectedBoxes::~UnexpectedBoxes() { pf::set_message_box_hook(nullptr); }

}  // namespace trk_test
