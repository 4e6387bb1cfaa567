// The karvoth-relay tool as an operator runs it: flags, stderr, signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/RelayTestClient.h"

namespace karvoth::testing {
namespace {

using namespace std::chrono_literals;

// Runs the built tool as a child process with its stderr on a pipe. A test calls Launch first,
// then WaitFor to read what the tool logged, and WaitExit to collect its exit code. TearDown kills
// a child that is still running.
class RelayTool : public ::testing::Test {
protected:
    void SetUp() override {
        binary_ = std::string(KARVOTH_BINARY_DIR) + "/apps/karvoth-relay/karvoth-relay";
        ASSERT_TRUE(std::filesystem::exists(binary_)) << "karvoth-relay not built: " << binary_;
    }
    void TearDown() override {
        // The guard matters: kill with -1 would signal every process the user may signal. WaitExit
        // sets pid_ back to -1 once the child has been reaped.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }

    void Launch(std::vector<std::string> args, std::vector<std::string> env = {}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(pipeFds[1], 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
            // putenv keeps the pointer instead of copying; the strings in env live until execv
            // replaces the process.
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(binary_.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary_.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream buffers
            // inherited from the test process.
            _exit(127);
        }
        // While the parent held the write end, reading would never reach end of file after the
        // child exits.
        close(pipeFds[1]);
        err_ = pipeFds[0];
    }

    // Reads stderr until the regex matches (or the wait ends).
    std::smatch WaitFor(const std::string& pattern, std::chrono::milliseconds wait = 5000ms) {
        const std::regex re(pattern);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::smatch m;
        // Searches everything read so far before reading more, so a line that came in during an
        // earlier call still matches.
        while (!std::regex_search(stderr_, m, re)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{err_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) break;
            stderr_.append(buf, static_cast<std::size_t>(n));
        }
        // The match holds iterators into the string it searched, so the final search runs on a
        // copy that later appends to stderr_ don't disturb. The result is valid until the next
        // WaitFor; without a match it is empty.
        saved_ = stderr_;
        std::regex_search(saved_, m, re);
        return m;
    }

    int WaitExit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child ended by a signal gives -1, so a crash can't pass for an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string binary_;
    pid_t pid_ = -1;
    int err_ = -1;
    std::string stderr_;
    std::string saved_;
};

TEST_F(RelayTool, FourLoopsServeAndStopCleanlyOnSigterm) {
    // Port 0 lets the system choose a free port, which the test reads back from the logged address
    // through the regex group.
    Launch({"--listen", "127.0.0.1:0", "--threads", "4"}, {});
    auto m = WaitFor(R"(listening on 127\.0\.0\.1:(\d+) \(game id "KarvothCoop1"\) with 4 event loops)");
    ASSERT_FALSE(m.empty()) << stderr_;
    const auto port = static_cast<std::uint16_t>(std::stoi(m[1].str()));
    TestClient a(port), b(port);
    ASSERT_EQ(a.Identify(), RelayTag::Accepted);
    ASSERT_EQ(b.Identify(), RelayTag::Accepted);
    a.Create("sig");
    b.Join("sig");
    kill(pid_, SIGTERM);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(b.WaitClosed());
}

TEST_F(RelayTool, ServesLogsStatsAndStopsCleanlyOnSigterm) {
    Launch({"--listen", "127.0.0.1:0", "--stats-interval", "0.1"}, {"KARVOTH_RELAY_GAME_ID=EnvGameId123"});
    auto m = WaitFor(R"(listening on 127\.0\.0\.1:(\d+) \(game id "EnvGameId123"\))");
    ASSERT_FALSE(m.empty()) << stderr_;
    const auto port = static_cast<std::uint16_t>(std::stoi(m[1].str()));
    TestClient c(port);
    EXPECT_EQ(c.Identify("EnvGameId123"), RelayTag::Accepted);
    // Waits for a line that counts this client; lines logged before it connected don't match.
    EXPECT_FALSE(WaitFor(R"(stats: connections=1 rooms=0)").empty()) << stderr_;

    kill(pid_, SIGTERM);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_TRUE(c.WaitClosed());
    // Works after the exit because unread output stays in the pipe until it is drained.
    EXPECT_FALSE(WaitFor("SIGTERM received").empty()) << stderr_;
}

// Exit code 2 also differs from the 127 that Launch's child gives when the tool can't be started.
TEST_F(RelayTool, BadUsageExitsWithTwoAndSaysWhy) {
    Launch({"--max-rooms", "lots"});
    EXPECT_EQ(WaitExit(), 2);
    EXPECT_FALSE(WaitFor("--max-rooms").empty()) << stderr_;
}

}  // namespace
}  // namespace karvoth::testing
