#pragma once
// A headless window layer for tests: a fresh fake backend, and a window whose procedure records
// every message it receives.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/window/fake_backend.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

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

MessageLog& message_log();
// Records the message and answers 1000 + message for private messages, else DefWindowProcA.
pf::LRESULT record_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);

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

}  // namespace trk_test
