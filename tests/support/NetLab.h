#pragma once
// Test hosts in network namespaces of the test's own (scripts/netlab.sh):
// veth pairs on a bridge, with delay and jitter (vde wirefilter) and loss
// (nftables) on chosen links. A thread enters a host with InNetns; sockets
// it (and the threads it starts) opens from then on belong to that host.
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace karvoth::testing {

inline std::string NetLabScript() { return std::string(KARVOTH_SOURCE_DIR) + "/scripts/netlab.sh"; }

// Empty when labs can be made here; otherwise why not (for GTEST_SKIP).
inline std::string NetLabUnavailable() {
    std::string out;
    FILE* p = ::popen(("bash " + NetLabScript() + " check 2>&1").c_str(), "r");
    if (!p) return "cannot run scripts/netlab.sh";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    if (status == 0) return {};
    return out.empty() ? "scripts/netlab.sh check failed" : out;
}

class NetLab {
public:
    // Hosts are "name" or "name:delay=MS+JITTER:loss=PERCENT"; host i (from
    // 1) is at subnet.i. Throws when the lab cannot be made.
    NetLab(const std::string& subnet, const std::vector<std::string>& hosts) : subnet_(subnet) {
        static std::atomic<int> serial{0};
        name_ = "k" + std::to_string(::getpid() % 100000) + std::to_string(serial++ % 100);
        // Labs left by a test that was killed before its clean-up go first.
        std::system(("bash " + NetLabScript() + " reap >/dev/null 2>&1").c_str());
        std::string cmd = "KARVOTH_NETLAB_OWNER=" + std::to_string(::getpid()) + " bash " + NetLabScript() + " up " +
                          name_ + " " + subnet;
        for (const auto& h : hosts) {
            cmd += " " + h;
            names_.push_back(h.substr(0, h.find(':')));
        }
        if (std::system((cmd + " >/dev/null").c_str()) != 0) {
            Down();
            throw std::runtime_error("netlab: " + cmd + " failed");
        }
    }
    ~NetLab() { Down(); }
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    std::string Namespace(const std::string& host) const { return name_ + "-" + host; }
    std::string Address(const std::string& host) const {
        const auto it = std::find(names_.begin(), names_.end(), host);
        if (it == names_.end()) throw std::invalid_argument("no host " + host);
        return subnet_ + "." + std::to_string(it - names_.begin() + 1);
    }
    const std::string& name() const { return name_; }
    // Packets the host's loss rules dropped so far, both ways.
    long Dropped(const std::string& host) const {
        FILE* p = ::popen(("bash " + NetLabScript() + " dropped " + name_ + " " + host).c_str(), "r");
        if (!p) return -1;
        long n = -1;
        if (std::fscanf(p, "%ld", &n) != 1) n = -1;
        ::pclose(p);
        return n;
    }

private:
    void Down() { std::system(("bash " + NetLabScript() + " down " + name_ + " >/dev/null 2>&1").c_str()); }

    std::string subnet_, name_;
    std::vector<std::string> names_;
};

// This thread is in the named namespace until the guard goes.
class InNetns {
public:
    explicit InNetns(const std::string& ns) {
        self_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (self_ < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
            if (target >= 0) ::close(target);
            if (self_ >= 0) ::close(self_);
            throw std::runtime_error("cannot enter network namespace " + ns);
        }
        ::close(target);
    }
    ~InNetns() {
        ::setns(self_, CLONE_NEWNET);
        ::close(self_);
    }
    InNetns(const InNetns&) = delete;
    InNetns& operator=(const InNetns&) = delete;

private:
    int self_ = -1;
};

// Round trip to address:port as a TCP connect sees it (the SYN and its
// answer; a closed port answers with a reset after the same trip), in
// milliseconds; the median of `tries`.
inline double ConnectRoundTripMs(const std::string& address, std::uint16_t port, int tries = 7) {
    std::vector<double> ms;
    for (int i = 0; i < tries; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        const auto start = std::chrono::steady_clock::now();
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ::close(fd);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace karvoth::testing
