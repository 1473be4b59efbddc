#pragma once
// A player for modal dialogs: one step each time a modal loop waits.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "platform/ui/dialog.h"
#include "tests/support/fake_backend.h"

namespace trk_test {

// One step each time a modal loop waits; a step answering false is tried again at the next wait.
class Player {
public:
    Player(pf::window::FakeBackend* fake, std::deque<std::function<bool()>> steps) : m_fake(fake), m_steps(std::move(steps)) {
        m_fake->set_idle([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (m_steps.empty()) {
                if (++m_overrun == 1) ADD_FAILURE() << "the player ran out of steps";
                if (pf::HWND top = pf::ui::innermost_modal_dialog()) pf::ui::user_close(top);
                return;
            }
            auto step = m_steps.front();
            m_steps.pop_front();
            if (!step()) m_steps.push_front(step);
        });
    }
    ~Player() { m_fake->set_idle(nullptr); }

private:
    pf::window::FakeBackend* m_fake;
    std::deque<std::function<bool()>> m_steps;
    int m_overrun = 0;
};

inline std::function<bool()> act(std::function<void()> f) {
    return [f] {
        f();
        return true;
    };
}

}  // namespace trk_test
