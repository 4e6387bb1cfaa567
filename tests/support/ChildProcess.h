#pragma once
// A program run as a child process for a test: started with arguments,
// its stderr (and stdout) collected into a file, stopped by signal. The
// destructor kills and reaps it, so a failing test leaves nothing running.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace karvoth::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(SIGKILL); }

    // Starts `program` with `args`; its output goes to `log` (appended).
    void Start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& log,
               const std::vector<std::string>& env = {}) {
        Kill(SIGKILL);
        log_ = log;
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            const int devnull = ::open("/dev/null", O_RDONLY);
            if (devnull >= 0) ::dup2(devnull, 0);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(program.c_str(), argv.data());
            _exit(127);
        }
    }

    // Sends `sig` and reaps the child; nothing when none runs.
    void Kill(int sig = SIGKILL) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Sends `sig` and waits for the exit; its exit code, or -1.
    int Stop(int sig, std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, sig);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill(SIGKILL);
        return -1;
    }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    pid_t pid() const { return pid_; }

    std::string Output() const {
        std::stringstream s;
        s << std::ifstream(log_).rdbuf();
        return s.str();
    }
    // Waits until the output matches `pattern`; the match, or empty.
    std::string WaitForOutput(const std::string& pattern, std::chrono::milliseconds wait) const {
        const std::regex re(pattern);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        do {
            const std::string text = Output();
            std::smatch m;
            if (std::regex_search(text, m, re)) return m.str(m.size() > 1 ? 1 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return {};
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

}  // namespace karvoth::testing
