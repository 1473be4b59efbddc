/*
 * Checks that a named mutex lets one instance own a name and that a later instance can ask the
 * first to raise itself through a Unix socket. Each test points XDG_RUNTIME_DIR at a fresh
 * temporary folder, so lock and socket files of other runs cannot interfere. The name passed in is
 * the shared key: the mutex, the lock path, the socket path and the raise calls must all get the
 * same one to meet. Serving has to start before a request can succeed, and stopping it removes the
 * socket file.
 */
#include "platform/os/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

namespace {

using pf::FALSE;
using pf::TRUE;

const char kTitle[] = "Moon Harbor Tale 中文版 V0.9";

// Child exit codes, one bit per failed check.
constexpr int kNotRefused = 1, kRaiseFailed = 2, kStillOwns = 4;

TEST(SingleInstance, SecondProcessIsRefusedAndItsRaiseReachesTheFirst) {
    trk_test::TempDir dir;
    trk_test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());

    pf::HANDLE mutex = pf::CreateMutexA(nullptr, TRUE, kTitle);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_SUCCESS);
    std::atomic<int> raised{0};
    ASSERT_TRUE(pf::serve_instance_raise(kTitle, [&raised] { raised.fetch_add(1); }));

    // The child inherits the environment, so it works out the same lock and socket paths as the
    // parent. It reports through exit bits because a gtest failure recorded there would stay in
    // the child's own copy of the results.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        pf::HANDLE second = pf::CreateMutexA(nullptr, TRUE, kTitle);
        if (second == nullptr || pf::GetLastError() != pf::ERROR_ALREADY_EXISTS) failures |= kNotRefused;
        if (!pf::request_instance_raise(kTitle)) failures |= kRaiseFailed;
        if (pf::ReleaseMutex(second)) failures |= kStillOwns;  // an existing name gives no ownership
        // _exit ends the child here, without atexit handlers and without falling into the parent's
        // half of the test. Failures combine: a missing refusal and a wrong release give 1 | 4 =
        // 5.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal must stop
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing waits before this check, so it relies on the callback having run by the time the
    // child's request returned.
    EXPECT_EQ(raised.load(), 1);

    // A probe answers without raising.
    EXPECT_TRUE(pf::probe_instance_raise(kTitle));
    EXPECT_EQ(raised.load(), 1);

    pf::stop_instance_raise();
    EXPECT_FALSE(std::filesystem::exists(pf::instance_socket_path(kTitle)));
    // The mutex is still held at this point, so the refusal shows that a raise depends on the
    // listener and not on the lock.
    EXPECT_FALSE(pf::request_instance_raise(kTitle));
    EXPECT_TRUE(pf::ReleaseMutex(mutex));
    // The first release gave up ownership but left the handle valid, so this one fails for lack of
    // ownership and CloseHandle still succeeds.
    EXPECT_FALSE(pf::ReleaseMutex(mutex));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_NOT_OWNER);
    EXPECT_TRUE(pf::CloseHandle(mutex));
}

TEST(SingleInstance, ClosingTheHandleFreesTheName) {
    trk_test::TempDir dir;
    trk_test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    pf::HANDLE first = pf::CreateMutexA(nullptr, TRUE, kTitle);
    ASSERT_NE(first, nullptr);
    pf::HANDLE again = pf::CreateMutexA(nullptr, TRUE, kTitle);  // the same process counts too
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ALREADY_EXISTS);
    // Neither handle is released first: closing both is enough to make the name free for the next
    // create.
    pf::CloseHandle(again);
    pf::CloseHandle(first);
    pf::HANDLE next = pf::CreateMutexA(nullptr, TRUE, kTitle);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_SUCCESS);
    pf::CloseHandle(next);

    // A null name takes no part in the duplicate check.
    pf::HANDLE unnamed = pf::CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_SUCCESS);
    pf::CloseHandle(unnamed);
}

TEST(SingleInstance, LockFileIsHashedIntoTheRuntimeFolderElseTemp) {
    trk_test::TempDir runtime_dir, temp_dir;
    const char* awkward = "a/../b\\c:*?\n名前";
    {
        trk_test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_dir.path().c_str());
        const std::filesystem::path lock = pf::instance_lock_path(awkward);
        EXPECT_EQ(lock.parent_path(), runtime_dir.path());
        // The cast is needed because isalnum is undefined for negative values, which bytes of a
        // UTF-8 name can be where char is signed.
        for (char c : lock.filename().string()) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.');
        // A fixed file name would pass the checks above, so a second name has to give a different
        // path.
        EXPECT_NE(pf::instance_lock_path("other"), lock.string());
        pf::HANDLE mutex = pf::CreateMutexA(nullptr, TRUE, awkward);
        ASSERT_NE(mutex, nullptr);
        EXPECT_TRUE(std::filesystem::exists(lock));
        pf::CloseHandle(mutex);
    }
    trk_test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    trk_test::ScopedEnv temp("TMPDIR", temp_dir.path().c_str());
    EXPECT_EQ(std::filesystem::path(pf::instance_lock_path(awkward)).parent_path(), temp_dir.path());
}

TEST(SingleInstance, ServingTakesOverASocketLeftByADeadInstance) {
    trk_test::TempDir dir;
    trk_test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    const std::string path = pf::instance_socket_path(kTitle);
    {
        // A socket file whose listener is gone, as a crash leaves it.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Closing a Unix socket does not remove its file, and a plain bind to the leftover path
        // would fail with EADDRINUSE.
        close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    std::atomic<int> raised{0};
    ASSERT_TRUE(pf::serve_instance_raise(kTitle, [&raised] { raised.fetch_add(1); }));
    EXPECT_FALSE(pf::serve_instance_raise(kTitle, [] {}));  // one listener per process
    EXPECT_TRUE(pf::request_instance_raise(kTitle));
    EXPECT_EQ(raised.load(), 1);

    // A request that is not one of ours is dropped and the listener keeps serving.
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        const char junk[] = "raise raise raise raise\n";
        // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would kill the test
        // process. The size leaves out the string's terminating zero.
        ASSERT_GT(send(fd, junk, sizeof(junk) - 1, MSG_NOSIGNAL), 0);
        char reply[8];
        // 0 means the listener closed the connection and a negative value means an error such as a
        // reset; either way no reply came.
        EXPECT_LE(recv(fd, reply, sizeof(reply), 0), 0);
        close(fd);
    }
    EXPECT_TRUE(pf::request_instance_raise(kTitle));
    // The count goes from 1 to 2 through the valid request alone, although the junk also contained
    // the word raise.
    EXPECT_EQ(raised.load(), 2);
    pf::stop_instance_raise();
    pf::stop_instance_raise();  // twice is harmless
}

}  // namespace
