/*
 * Opens the relay's listening sockets and runs a group of event loops over one shared state, which
 * includes the room table. Start binds the sockets, opens the loops, and sets them going only when
 * all are open, so a failure while opening is undone before any loop has begun. Stop joins the
 * loops before it closes the sockets and clears the shared state. One mutex keeps the two from
 * overlapping. The public class forwards to Impl and sums up the figures of the loops.
 */
#include "relay/RelayServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "relay/EventLoop.h"
#include "relay/RelaySession.h"
#include "relay/websocket/WsFraming.h"

namespace karvoth::relay {
namespace {

// A listening socket on host:port (numeric host, or empty for every
// address); `bound` is the port it got. Throws std::system_error.
int Listen(const std::string& host, std::uint16_t port, std::uint16_t& bound) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE takes effect only with a null host, where it yields the wildcard address instead
    // of loopback.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    const int gai =
        getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res);
    if (gai != 0) {
        throw std::system_error(
            std::make_error_code(std::errc::invalid_argument),
            "relay: cannot resolve listen host \"" + Printable(host) + "\": " + gai_strerror(gai));
    }
    int fd = -1;
    int lastErr = 0;
    // Takes the first resolved address that can be both bound and listened on. If none can, fd is
    // -1 after the loop and lastErr holds the last reason.
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        const int one = 1;
        // Lets a restarted relay bind its port while old connections on it are still in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 4096) == 0) break;
        // Saved before close, which may overwrite errno.
        lastErr = errno;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        throw std::system_error(lastErr, std::generic_category(),
                                "relay: cannot listen on " + host + ":" + service);
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // With port 0 the system chooses, so the real port has to be asked for after binding.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound = 0;
    if (addr.ss_family == AF_INET) bound = ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        bound = ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return fd;
}

}  // namespace

// The server: the shared room table and limits, and the loops over them.
class RelayServer::Impl {
public:
    Impl(RelayConfig config, std::shared_ptr<RoomDirectory> directory)
        : shared_(std::move(config)), group_(shared_), directory_(std::move(directory)) {
        // The shared state holds only a plain pointer; directory_ is the share of ownership behind
        // it.
        if (directory_) shared_.directory = directory_.get();
    }
    ~Impl() { Stop(); }

    void Start();
    void Stop();
    void AddWebSocketDoor();

    // Must stay declared before group_, which is constructed from it, as members are initialised
    // in declaration order.
    RelayShared shared_;
    LoopGroup group_;
    std::shared_ptr<RoomDirectory> directory_;
    ws::OriginPolicy origins_;  // the WebSocket door's, read by its connections
    std::atomic<std::uint16_t> wsPort_{0};
    std::atomic<bool> running_{false};
    std::mutex startStop_;
};

void RelayServer::Impl::Start() {
    std::lock_guard lock(startStop_);
    const RelayConfig& cfg = shared_.cfg;
    if (running_) throw std::logic_error("RelayServer already running");
    // Repeats the limit of --threads because a config need not come from the option parser.
    if (cfg.threads < 1 || cfg.threads > 64)
        throw std::invalid_argument("relay: threads must be 1..64");

    std::uint16_t port = 0;
    const int fd = Listen(cfg.host, cfg.port, port);
    group_.listeners.clear();
    group_.listeners.push_back({fd, &LengthFraming::Make, cfg.host + ":" + std::to_string(port)});
    group_.loops.clear();
    try {
        if (cfg.wsEnabled) AddWebSocketDoor();
        for (int i = 0; i < cfg.threads; ++i) {
            group_.loops.push_back(std::make_unique<EventLoop>(group_, i));
            group_.loops.back()->Open();
        }
    } catch (...) {
        // Undoes a partial start: the loops go before the sockets they were opened on are closed.
        // The listeners are emptied too, so a later Start begins afresh.
        group_.loops.clear();
        for (const Listener& l : group_.listeners) ::close(l.fd);
        group_.listeners.clear();
        wsPort_ = 0;
        throw;
    }
    group_.port = port;
    // Cleared before the first Begin; otherwise a restarted loop could see the stop request of the
    // previous run.
    group_.stopRequested = false;
    group_.totalConns = 0;
    running_ = true;
    for (auto& loop : group_.loops) loop->Begin();
}

// The second listener: browsers reach the same rooms through WebSocket.
void RelayServer::Impl::AddWebSocketDoor() {
    const RelayConfig& cfg = shared_.cfg;
    std::string error;
    auto origins = ws::OriginPolicy::FromList(cfg.wsOrigins, error);
    if (!origins) throw std::invalid_argument("relay: WebSocket origins: " + error);
    // Set before any loop begins, because the factory below reads this member for each new
    // WebSocket connection.
    origins_ = *origins;
    std::uint16_t port = 0;
    const int fd = Listen(cfg.wsHost, cfg.wsPort, port);
    group_.listeners.push_back({fd, [this] { return std::make_unique<ws::WsFraming>(origins_); },
                                cfg.wsHost + ":" + std::to_string(port) + " (WebSocket)"});
    wsPort_ = port;
    shared_.log(LogLevel::Info, "WebSocket door on " + cfg.wsHost + ":" + std::to_string(port) +
                                    " lets in " + origins_.Describe() + " and clients without an Origin");
}

void RelayServer::Impl::Stop() {
    std::lock_guard lock(startStop_);
    // Makes a repeated Stop harmless, which the destructors rely on: both RelayServer's and Impl's
    // call it.
    if (!running_) return;
    group_.stopRequested = true;
    // Every loop is woken before the first join, so they wind down side by side. Release waits
    // until all are joined, so no loop is still running while another gives up its resources.
    for (auto& loop : group_.loops) loop->Wake();
    for (auto& loop : group_.loops) loop->Join();
    for (auto& loop : group_.loops) loop->Release();
    for (const Listener& l : group_.listeners) ::close(l.fd);
    group_.listeners.clear();
    {
        // The loops are gone, but stats() may still read the table from another thread.
        std::lock_guard tableLock(shared_.mutex);
        shared_.table.Clear();
    }
    shared_.addresses.Clear();
    group_.totalConns = 0;
    for (auto& loop : group_.loops) loop->ResetQueued();
    running_ = false;
    shared_.log(LogLevel::Info, "stopped");
}

// ---------------------------------------------------------------- facade

RelayServer::RelayServer(RelayConfig config) : RelayServer(std::move(config), nullptr) {}
RelayServer::RelayServer(RelayConfig config, std::shared_ptr<RoomDirectory> directory)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(directory))) {}
RelayServer::~RelayServer() {
    Stop();
}
void RelayServer::Start() {
    impl_->Start();
}
void RelayServer::Stop() {
    impl_->Stop();
}
bool RelayServer::running() const {
    return impl_->running_;
}
std::uint16_t RelayServer::port() const {
    return impl_->group_.port;
}
std::uint16_t RelayServer::wsPort() const {
    return impl_->wsPort_;
}
const RelayConfig& RelayServer::config() const {
    return impl_->shared_.cfg;
}

std::vector<RelayStats> RelayServer::loopStats() const {
    std::vector<RelayStats> out;
    // Stop leaves the loops in place until the next Start, so their figures can still be read
    // after a stop.
    for (const auto& loop : impl_->group_.loops) out.push_back(loop->Stats());
    return out;
}

RelayStats RelayServer::stats() const {
    RelayStats s;
    for (const RelayStats& l : loopStats()) AddStats(s, l);
    {
        std::lock_guard lock(impl_->shared_.mutex);
        // Rooms live in the one shared table, so this sets the count after the summing instead of
        // adding to it.
        s.rooms = static_cast<std::int64_t>(impl_->shared_.table.rooms());
    }
    s.queuedBytes = impl_->group_.QueuedBytes();
    s.unsentBytes = impl_->group_.UnsentBytes();
    return s;
}

double RelayServer::cpuSeconds() const {
    double total = 0;
    for (const auto& loop : impl_->group_.loops) total += loop->CpuSeconds();
    return total;
}

std::vector<double> RelayServer::loopCpuSeconds() const {
    std::vector<double> out;
    for (const auto& loop : impl_->group_.loops) out.push_back(loop->CpuSeconds());
    return out;
}

}  // namespace karvoth::relay
