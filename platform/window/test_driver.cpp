/*
 * Plays a parsed test script against the running program from a thread of its own. Load turns the
 * script into steps, Start carries out the leading ones on the caller's thread and then launches
 * the player, and Run feeds the rest to Execute until one fails or the process exits. Message
 * boxes arrive from the other side, through a hook that takes queued answers and records the texts
 * seen. One mutex and one condition variable join the two sides and also cut every timed sleep
 * short at exit. Work on dialogs is handed to the UI thread, with a promise carrying the result
 * back.
 */
#include "platform/window/test_driver.h"

#include <SDL_keyboard.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/audio/output.h"
#include "platform/ui/dialog.h"
#include "platform/window/backend.h"
#include "platform/window/box_view.h"
#include "platform/window/compositor.h"
#include "platform/window/message_box.h"
#include "platform/window/messages.h"
#include "platform/window/translate.h"
#include "platform/window/window.h"

namespace pf::window {

namespace {

using Clock = std::chrono::steady_clock;

// One script command, split into words but not yet checked: Execute judges the arguments only when
// the step's turn comes. The line number counts from 1 and serves the error messages.
struct Step {
    int line = 0;
    std::string op;
    std::vector<std::string> args;
};

// A reply waiting for a message box. It is used once; an id of 0 means the box is really shown.
struct Answer {
    int id = 0;
    std::string text;  // empty: any box
};

// Base 0 lets scripts write decimal, hex or octal: "27" and "0x1B" both give 27, while "010" gives
// 8. The whole text must be a number, so "12x" is refused because end stops at the x.
bool parse_int(const std::string& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

class TestDriver {
public:
    // Returns false only when the file cannot be opened. An unknown command or a bad argument
    // passes here and stops the script later, after the steps before it have run.
    bool Load(const std::string& path) {
        std::ifstream in(path);
        if (!in) return Fail(0, "cannot read " + path);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            // The comment is cut before the line is split, so no argument can contain a '#', not
            // even the text of answer, await or type.
            if (std::size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
            std::istringstream words(text);
            Step step{n, {}, {}};
            // Blank and comment-only lines give no step but are still counted by n, so reported
            // line numbers match the script.
            if (!(words >> step.op)) continue;
            // The text of an answer is the rest of the line, so it may hold blanks.
            if (step.op == "answer") {
                std::string id, rest;
                words >> id;
                std::getline(words, rest);
                step.args.push_back(id);
                std::size_t start = rest.find_first_not_of(' ');
                if (start != std::string::npos) step.args.push_back(rest.substr(start));
            } else if (step.op == "await" || step.op == "type") {
                std::string rest;
                std::getline(words, rest);
                // Only leading blanks are dropped. Trailing ones stay in the text, including those
                // between it and a comment, and count when await compares.
                std::size_t start = rest.find_first_not_of(' ');
                if (start != std::string::npos) step.args.push_back(rest.substr(start));
            } else {
                for (std::string w; words >> w;) step.args.push_back(w);
            }
            m_steps.push_back(step);
        }
        return true;
    }

    // Runs on the caller's thread. The leading steps are done before the hook is set and the
    // player exists, so m_next and m_class need no lock: starting the thread hands them over.
    void Start() {
        const char* dir = std::getenv("TRK_TEST_CAPTURE");
        m_dir = dir && *dir ? dir : ".";
        // May be null when the folder cannot be written; AnswerBox and Stop both test for that,
        // and the script still runs.
        m_box_log = std::fopen((m_dir + "/boxes.txt").c_str(), "w");
        // Leading answers and the window name hold before the program asks anything.
        while (m_next < m_steps.size() && (m_steps[m_next].op == "answer" || m_steps[m_next].op == "window")) {
            // A bad leading step ends things here, with neither hook nor thread in place. Stop
            // copes with that because m_thread is then not joinable.
            if (!Execute(m_steps[m_next])) return;
            ++m_next;
        }
        set_message_box_hook([this](const MessageBoxCall& call) { return AnswerBox(call); });
        compositor_keep_presented(true);
        m_thread = std::thread([this] { Run(); });
    }

    // Ends the player before the log is closed and the threads are counted, so a player that was
    // joined does not show up in threads.txt.
    void Stop() {
        {
            // The flag changes under the mutex so that a waiter between its check and its sleep
            // cannot miss the notification. The lock must be gone before the join, since the
            // player needs it to see the flag.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // When a step on the player's own thread led to the exit, Stop runs on that thread, and a
        // thread cannot join itself.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
        std::lock_guard lock(m_mutex);
        if (m_box_log) std::fclose(m_box_log);
        // A box that opens after this point finds null and skips the log instead of writing to a
        // closed file.
        m_box_log = nullptr;
        ReportThreads();
    }

private:
    // At the process's exit: the threads still there besides the exiting one, by name, into
    // threads.txt as "threads N: NAME ..." (N counts the exiting one too).
    void ReportThreads() {
        std::error_code ec;
        std::vector<std::string> names;
        // The entries of /proc/self/task are named by kernel thread id, which is what gettid
        // returns; a std::thread::id would not match them.
        const std::string self = std::to_string(gettid());
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            if (task.path().filename() == self) continue;
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        if (std::FILE* out = std::fopen((m_dir + "/threads.txt").c_str(), "w")) {
            // The exiting thread was skipped above, hence the 1: two others named a and b give
            // "threads 3: a b".
            std::fprintf(out, "threads %zu:", names.size() + 1);
            for (const std::string& n : names) std::fprintf(out, " %s", n.c_str());
            std::fprintf(out, "\n");
            std::fclose(out);
        }
    }

    // Always returns false, so a step can report its error and stop the script in one return
    // statement.
    bool Fail(int line, const std::string& message) {
        std::fprintf(stderr, "trk test input: line %d: %s\n", line, message.c_str());
        return false;
    }

    // Runs on whichever thread opens the message box. Queued answers are tried in script order and
    // the first match is removed, so a general answer placed before a specific one takes the box
    // first. Without a match the default for the box type stands.
    int AnswerBox(const MessageBoxCall& call) {
        std::unique_lock lock(m_mutex);
        int answer = default_message_box_answer(call.type);
        for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
            if (it->text.empty() || call.text.find(it->text) != std::string::npos) {
                answer = it->id;
                m_answers.erase(it);
                break;
            }
        }
        if (answer == 0) {
            // Shown for real: seen while it is up, answered on the screen.
            m_seen.push_back(call.text);
            m_wake.notify_all();
            // run_message_box does not return until the box is answered. Holding the mutex that
            // long would block the player, whose sleeps and awaits need it, and with it the steps
            // that could answer the box.
            lock.unlock();
            answer = backend().interactive() ? run_message_box(call) : default_message_box_answer(call.type);
            lock.lock();
        } else {
            m_seen.push_back(call.text);
            m_wake.notify_all();
        }
        if (m_box_log) {
            std::fprintf(m_box_log, "%s: %s -> %d\n", call.caption.c_str(), call.text.c_str(), answer);
            // Flushed for each box so that the log is complete up to the last answer even if the
            // program dies.
            std::fflush(m_box_log);
        }
        return answer;
    }

    // The first failed step ends the script, not the program, which goes on without input. Queued
    // answers stay in force for later boxes.
    void Run() {
        for (; m_next < m_steps.size(); ++m_next) {
            if (Stopping() || !Execute(m_steps[m_next])) return;
        }
    }

    bool Stopping() {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    // Sleeps; false when the driver is being stopped.
    bool Sleep(long ms) {
        std::unique_lock lock(m_mutex);
        // wait_for returns the predicate's value, true meaning stop, hence the negation. A
        // notification for a new message box rechecks m_stop and goes on sleeping, so it does not
        // shorten the pause.
        return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    }

    // The target window, waiting up to 30 s for it to exist.
    HWND Target(const Step& step) {
        if (m_class.empty()) {
            Fail(step.line, "no window named; add a line: window CLASS");
            return nullptr;
        }
        // 1500 tries 20 ms apart make the 30 s. The window is looked up anew for each step, so one
        // that was destroyed and created again under the same class is found.
        for (int tries = 0; tries < 1500; ++tries) {
            if (HWND h = FindWindowA(m_class.c_str(), nullptr)) return h;
            if (!Sleep(20)) return nullptr;
        }
        Fail(step.line, "no window of class " + m_class);
        return nullptr;
    }

    // Appends to out, so callers pass an empty vector. Accepts from min to max arguments, all of
    // which must be numbers.
    bool Numbers(const Step& step, std::size_t min, std::size_t max, std::vector<long>& out) {
        if (step.args.size() < min || step.args.size() > max) return Fail(step.line, "wrong number of arguments");
        for (const std::string& a : step.args) {
            long v = 0;
            if (!parse_int(a, v)) return Fail(step.line, "not a number: " + a);
            out.push_back(v);
        }
        return true;
    }

    // Carries out one step and returns true to go on or false to end the script. False comes
    // without a message when the process is exiting or a message cannot be posted.
    bool Execute(const Step& step) {
        std::vector<long> n;
        if (step.op == "window") {
            if (step.args.size() != 1) return Fail(step.line, "window takes a class name");
            m_class = step.args[0];
            return true;
        }
        if (step.op == "answer") {
            long id = 0;
            if (step.args.empty() || !parse_int(step.args[0], id)) return Fail(step.line, "answer takes an answer number");
            // The hook may be reading the queue on another thread at this moment.
            std::lock_guard lock(m_mutex);
            m_answers.push_back({static_cast<int>(id), step.args.size() > 1 ? step.args[1] : ""});
            return true;
        }
        if (step.op == "wait") return Numbers(step, 1, 1, n) && Sleep(n[0]);
        if (step.op == "await") {
            if (step.args.size() != 1) return Fail(step.line, "await takes a text");
            const std::string& text = step.args[0];
            std::unique_lock lock(m_mutex);
            // Texts seen are never removed, so a box shown before this step satisfies it at once,
            // and a second await for the same text is met by the same box.
            const bool seen = m_wake.wait_for(lock, std::chrono::seconds(60), [&] {
                if (m_stop) return true;
                for (const std::string& s : m_seen)
                    if (s.find(text) != std::string::npos) return true;
                return false;
            });
            // The predicate is also true on a stop, so this is tested before seen is trusted.
            if (m_stop) return false;
            if (!seen) return Fail(step.line, "no message box with " + text);
            return true;
        }
        if (step.op == "settle") return Numbers(step, 1, 2, n) && Settle(step, n[0], n.size() > 1 ? n[1] : 30000);
        if (step.op == "sound") {
            if (step.args.size() != 1) return Fail(step.line, "sound takes a name");
            const std::vector<SHORT> mix = audio::captured_output();
            // Cleared after the copy, so the next sound step starts from here.
            audio::clear_captured_output();
            const std::string path = m_dir + "/" + step.args[0] + ".raw";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return Fail(step.line, "cannot write " + path);
            const bool written = std::fwrite(mix.data(), sizeof(SHORT), mix.size(), f) == mix.size();
            // fclose stands first so that the file is closed even after a short write, and its own
            // result counts because buffered data may fail to reach the disk only then.
            return std::fclose(f) == 0 && written ? true : Fail(step.line, "cannot write " + path);
        }
        if (step.op == "capture") {
            if (step.args.size() != 1) return Fail(step.line, "capture takes a name");
            HWND h = Target(step);
            if (!h) return false;
            const std::string path = m_dir + "/" + step.args[0] + ".png";
            if (!compositor_capture_png(h, path.c_str())) return Fail(step.line, "cannot capture " + path);
            return true;
        }
        if (step.op == "frame") {
            if (!Numbers(step, 0, 1, n)) return false;
            HWND h = Target(step);
            if (!h) return false;
            const Clock::time_point begin = Clock::now();
            std::vector<std::uint32_t> pixels;
            int w = 0, hgt = 0;
            while (!compositor_capture(h, &pixels, &w, &hgt)) {
                // Checked only after a failed capture, so a picture already there succeeds even
                // with a limit of 0. The 1 ms poll keeps a mark that follows close to the
                // picture's arrival.
                if (Clock::now() - begin >= std::chrono::milliseconds(n.empty() ? 30000 : n[0]))
                    return Fail(step.line, "no picture was shown");
                if (!Sleep(1)) return false;
            }
            return true;
        }
        if (step.op == "mark") {
            const bool settled = step.args.size() == 2 && step.args[1] == "settled";
            if (step.args.size() != 1 && !settled) return Fail(step.line, "mark takes a name and maybe settled");
            // With settled, the time and count come from the last settle step; before any settle
            // both are zero.
            const Clock::time_point at = settled ? m_last_change : Clock::now();
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
            // Opened for appending, so several marks collect in one file, after any lines left
            // there by an earlier run.
            std::FILE* f = std::fopen((m_dir + "/marks.txt").c_str(), "a");
            if (!f) return Fail(step.line, "cannot write marks.txt");
            // With the number of pictures presented so far (frame rates).
            std::fprintf(f, "%s %lld %llu\n", step.args[0].c_str(), static_cast<long long>(ns.count()),
                         settled ? m_last_change_presents : compositor_present_count());
            std::fclose(f);
            return true;
        }
        if (step.op == "move") {
            if (!Numbers(step, 2, 2, n)) return false;
            HWND h = Target(step);
            if (!h) return false;
            // The point is posted as client coordinates straight to the window, so the letterbox
            // mapping in translate.cpp plays no part.
            PostMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(n[0]), static_cast<WORD>(n[1])));
            return true;
        }
        if (step.op == "click") {
            bool right = step.args.size() == 3 && step.args[2] == "right";
            // The word right is taken off a copy so that Numbers sees exactly the two coordinates.
            Step numbers = step;
            if (right) numbers.args.pop_back();
            if (!Numbers(numbers, 2, 2, n)) return false;
            HWND h = Target(step);
            if (!h) return false;
            const LPARAM at = MAKELPARAM(static_cast<WORD>(n[0]), static_cast<WORD>(n[1]));
            // The move comes first, so the window has seen the pointer at this point before the
            // button goes down, as with a real mouse.
            PostMessageA(h, WM_MOUSEMOVE, 0, at);
            PostMessageA(h, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
            if (!Sleep(120)) return false;
            PostMessageA(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
            return true;
        }
        if (step.op == "key") {
            Step numbers = step;
            ui::KeyMods mods;
            // Strips modifiers from the end and always leaves one argument: "key 0x53 ctrl shift"
            // becomes 0x53 with both flags set. An unknown word ends the loop and then fails the
            // count in Numbers. The modifiers reach dialogs only; a plain window gets the bare
            // key.
            while (numbers.args.size() > 1) {
                const std::string& m = numbers.args.back();
                if (m == "alt") mods.alt = true;
                else if (m == "shift") mods.shift = true;
                else if (m == "ctrl") mods.ctrl = true;
                else break;
                numbers.args.pop_back();
            }
            if (!Numbers(numbers, 1, 1, n)) return false;
            // A key pressed while a dialog is up goes to that dialog, as the player's would.
            const int vk = int(n[0]);
            // Shared with the lambda because the UI thread may run it after this step has given up
            // waiting and returned.
            auto taken = std::make_shared<std::promise<bool>>();
            std::future<bool> answer = taken->get_future();
            run_on_ui([vk, mods, taken] {
                HWND dialog = ui::innermost_modal_dialog();
                // Answered first: the key may open a dialog of its own, whose loop runs in here.
                taken->set_value(dialog != nullptr);
                if (dialog) ui::user_key(dialog, vk, mods);
            });
            // Bounded: a program that has stopped serving its UI thread gets the plain key.
            if (answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready && answer.get()) return Sleep(60);
            HWND h = Target(step);
            if (!h) return false;
            PostMessageA(h, WM_KEYDOWN, static_cast<WPARAM>(n[0]), 1);
            if (!Sleep(60)) return false;
            // The value has the repeat count of 1 plus bits 30 and 31, which mark a key that was
            // down and is now released.
            PostMessageA(h, WM_KEYUP, static_cast<WPARAM>(n[0]), LPARAM(0xC0000001u));
            return true;
        }
        if (step.op == "press") {
            if (!Numbers(step, 1, 1, n)) return false;
            const SDL_Scancode code = ScancodeOf(int(n[0]));
            // Only keys that vk_from_scancode knows can be pressed this way, since the lookup runs
            // that table backwards.
            if (code == SDL_SCANCODE_UNKNOWN) return Fail(step.line, "no key has the code " + step.args[0]);
            if (!PushKey(code, true)) return Fail(step.line, "cannot queue the key");
            if (!Sleep(60)) return false;
            return PushKey(code, false) || Fail(step.line, "cannot queue the key");
        }
        if (step.op == "button") {
            if (!Numbers(step, 1, 1, n)) return false;
            const int id = int(n[0]);
            auto pressed = std::make_shared<std::promise<bool>>();
            std::future<bool> answer = pressed->get_future();
            run_on_ui([id, pressed] {
                HWND dialog = ui::innermost_modal_dialog();
                HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
                // Answered first: the press may open a dialog of its own, whose loop runs in here.
                pressed->set_value(control != nullptr);
                // Clicks only when the control exists; otherwise the false answer set above makes
                // the waiting step report it.
                if (control) ui::user_click(control);
            });
            if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready || !answer.get())
                return Fail(step.line, "no dialog with control " + std::to_string(id));
            return Sleep(60);
        }
        if (step.op == "type") {
            if (step.args.empty()) return Fail(step.line, "type takes a text");
            const std::string text = step.args[0];
            auto typed = std::make_shared<std::promise<bool>>();
            std::future<bool> answer = typed->get_future();
            run_on_ui([text, typed] {
                HWND dialog = ui::innermost_modal_dialog();
                HWND edit = dialog ? ui::focused_control(dialog) : nullptr;
                if (edit) ui::user_type(edit, text);
                // Answered after the typing, unlike key and button, so the step goes on only when
                // the text has been delivered.
                typed->set_value(edit != nullptr);
            });
            if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready || !answer.get())
                return Fail(step.line, "no dialog control has the focus to type into");
            return Sleep(60);
        }
        if (step.op == "command") {
            if (!Numbers(step, 1, 1, n)) return false;
            HWND h = Target(step);
            // Posted, not sent: the step is done once the message is queued, and a following step
            // may run before the program has handled it.
            return h && PostMessageA(h, WM_COMMAND, static_cast<WPARAM>(n[0]), 0);
        }
        if (step.op == "close") {
            HWND h = Target(step);
            return h && PostMessageA(h, WM_CLOSE, 0, 0);
        }
        return Fail(step.line, "unknown command " + step.op);
    }

    // Returns the lowest scancode for a code that several keys share, so VK_SHIFT gives the left
    // Shift and VK_RETURN the main Enter key.
    static SDL_Scancode ScancodeOf(int vk) {
        for (int c = 1; c < SDL_NUM_SCANCODES; ++c)
            if (vk_from_scancode(SDL_Scancode(c)) == vk) return SDL_Scancode(c);
        return SDL_SCANCODE_UNKNOWN;
    }
    // A key event as the keyboard would give it (for the main window: window id 0).
    static bool PushKey(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative value on error; only the first counts as success.
        return SDL_PushEvent(&e) == 1;
    }

    // Waits until the composed picture has not changed for `ms` milliseconds.
    bool Settle(const Step& step, long ms, long limit) {
        HWND h = Target(step);
        if (!h) return false;
        const Clock::time_point begin = Clock::now();
        Clock::time_point same_since = begin;
        std::vector<std::uint32_t> last, now;
        for (;;) {
            int w = 0, hgt = 0;
            if (!compositor_capture(h, &now, &w, &hgt)) now.clear();
            const Clock::time_point t = Clock::now();
            // The first sample always counts as a change because last is empty. A failed capture
            // does too, so the quiet time cannot build up while there is no picture.
            if (now.empty() || now != last) {
                same_since = t;
                m_last_change = t;
                m_last_change_presents = compositor_present_count();
            }
            last.swap(now);
            // Tested before the limit, so a picture that becomes quiet just as the limit is
            // reached still succeeds.
            if (t - same_since >= std::chrono::milliseconds(ms)) return true;
            if (t - begin >= std::chrono::milliseconds(limit)) return Fail(step.line, "the picture did not settle");
            if (!Sleep(20)) return false;
        }
    }

    // Steps and m_next belong to the starting thread until the player runs, then to the player
    // alone, so they are not locked.
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    // When the last settle saw the picture change last, and the pictures presented by then.
    Clock::time_point m_last_change{};
    unsigned long long m_last_change_presents = 0;
    std::string m_dir;
    std::string m_class;
    // Guards m_stop, m_answers, m_seen and, once the hook is set, m_box_log.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::deque<Answer> m_answers;
    std::vector<std::string> m_seen;  // texts of the boxes shown so far
    std::FILE* m_box_log = nullptr;
    std::thread m_thread;
};

// Lives to the end of the process; stopped (its thread joined) when the process exits.
TestDriver* g_driver = nullptr;
// Used up by the first attempt, even one whose script could not be read, so later calls do not try
// again.
std::once_flag g_started;

// Has no parameters because std::atexit takes only a plain function, which is why the driver is
// reached through a global.
void stop_driver() {
    if (g_driver) g_driver->Stop();
}

}  // namespace

void start_test_driver_from_environment() {
    const char* path = std::getenv("TRK_TEST_INPUT");
    if (!path || !*path) return;
    std::call_once(g_started, [path] {
        auto* driver = new TestDriver;
        if (!driver->Load(path)) {
            delete driver;
            return;
        }
        g_driver = driver;
        // Registered before Start, so the log is closed and the threads are reported even when a
        // leading step fails.
        std::atexit(stop_driver);
        g_driver->Start();
    });
}

}  // namespace pf::window
