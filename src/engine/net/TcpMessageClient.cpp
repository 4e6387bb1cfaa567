/*
 * Carries length-prefixed messages over a TCP socket without blocking the owner's thread on
 * connecting, reading or writing. Connect gives each connection its own state and a receive
 * thread, which resolves, connects, starts the send thread and then cuts the byte stream into
 * messages. Send only fills a queue that the send thread drains, while results travel back as
 * queued events that ProcessEvents raises in the caller's thread. One mutex per connection guards
 * the queues and the stop state. Every way of ending goes through a stop flag that both threads
 * watch, and replaced connections wait in retired_ until their threads can be joined.
 */
#include "engine/net/MessageClientEvents.h"
#include "engine/net/TcpMessageClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/Log.h"

namespace karvoth {

namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

}  // namespace

// State of one connection, shared by the owner and the two threads.
struct TcpMessageClient::Connection {
    TcpMessageClientSettings settings;
    std::string host;
    int port = 0;

    mutable std::mutex mutex;  // guards everything below but the atomics
    std::condition_variable sendWake;
    // Message bodies without their length prefix; SendLoop adds that when it builds the write.
    std::deque<std::vector<uint8_t>> sendQueue;
    std::deque<MessageClientEvent> events;
    // Lines from the worker threads wait here until FlushLogs hands them to the log on the
    // caller's thread.
    std::vector<std::pair<LogLevel, std::string>> logs;
    // Fixed once stopping is set by a stop, which is why ReadExact may read it without the lock
    // after IsStopping has returned true.
    std::string stopReason;
    bool stopping = false;
    // Only the receive thread changes this, under the mutex. The send thread reads it without the
    // lock because it starts after the final value is set.
    int fd = -1;
    std::thread sendThread;

    std::atomic<bool> connecting{true};
    std::atomic<bool> connected{false};
    std::atomic<bool> finished{false};  // the receive thread has queued its last event
    std::atomic<bool> resolving{true};  // in the name lookup, which cannot be interrupted
    int cancelFd = -1;                  // eventfd: wakes the receive thread's polls
    std::thread receiveThread;

    // Joins nothing, so both threads must be joined or detached before the last reference goes. A
    // connected socket is closed only here; StopLocked merely shuts it down, so no thread is left
    // using a descriptor number that the system has given to something else.
    ~Connection() {
        if (fd >= 0) ::close(fd);
        if (cancelFd >= 0) ::close(cancelFd);
    }

    void LogLine(LogLevel level, std::string text) {
        std::lock_guard lock(mutex);
        logs.emplace_back(level, std::move(text));
    }

    // Callable from any thread: the first reason wins. Wakes both threads.
    void Stop(const std::string& reason) {
        std::lock_guard lock(mutex);
        StopLocked(reason);
    }
    // Needs the mutex held by the caller, since the mutex is not recursive. A repeated call keeps
    // the first reason but sends the wake-ups again.
    void StopLocked(const std::string& reason) {
        if (!stopping) {
            stopping = true;
            stopReason = reason;
        }
        connected = false;
        // Unblocks a send that is waiting in the kernel, which neither the condition variable nor
        // the eventfd can reach.
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        uint64_t one = 1;
        // Nothing reads the eventfd back, so it stays readable and later WaitFor calls also return
        // at once. A stop that arrives before the poll is therefore not lost.
        if (cancelFd >= 0) {
            ssize_t ignored = ::write(cancelFd, &one, sizeof one);
            (void)ignored;
        }
        sendWake.notify_all();
    }
    bool IsStopping() const {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Waits until fd is ready for `events` or the connection is cancelled.
    // Returns false on cancel or poll error.
    bool WaitFor(int sock, short what) {
        pollfd fds[2] = {{sock, what, 0}, {cancelFd, POLLIN, 0}};
        for (;;) {
            int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            // Cancel is tested first, so a stop wins even when the socket is ready too.
            if (fds[1].revents) return false;
            // Errors and hang-ups count as ready as well; the recv or getsockopt that follows
            // finds out what happened.
            if (fds[0].revents) return true;
        }
    }

    // Reads exactly n bytes. Returns "" on success, else why it stopped.
    std::string ReadExact(uint8_t* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            if (!WaitFor(fd, POLLIN)) return IsStopping() ? stopReason : "poll failed";
            ssize_t r = ::recv(fd, out + got, n - got, 0);
            // Zero means end of stream, which our own shutdown also causes. Checking for a stop
            // first reports the real reason instead of blaming the remote side.
            if (r == 0) return IsStopping() ? stopReason : "remote side closed the connection";
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                // Saved before IsStopping, whose locking could overwrite errno.
                int err = errno;
                return IsStopping() ? stopReason : "read failed: " + ErrnoText(err);
            }
            got += size_t(r);
        }
        return {};
    }

    void OpenSocket(std::string& error);
    void ReceiveLoop();
    void SendLoop();
};

// Tries the resolved addresses in order and leaves the first one that connects in fd, with error
// empty. If all fail, error describes the last attempt; a stop ends the search early.
void TcpMessageClient::Connection::OpenSocket(std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    resolving = false;
    if (rc != 0) {
        error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return;
    }
    error = "no address for " + host;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int s =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            error = "socket failed: " + ErrnoText(errno);
            continue;
        }
        {
            // Checking the stop and publishing fd under one lock leaves no gap: either this sees
            // the stop, or the stop sees fd and shuts it down.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(s);
                error = stopReason;
                break;
            }
            fd = s;
        }
        int r = ::connect(s, a->ai_addr, a->ai_addrlen);
        int err = r == 0 ? 0 : errno;
        // A non-blocking connect normally ends here. Writability only says that the attempt is
        // over; SO_ERROR holds its result.
        if (r != 0 && err == EINPROGRESS) {
            if (!WaitFor(s, POLLOUT)) {
                err = ECANCELED;
            } else {
                socklen_t len = sizeof err;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            }
        }
        if (err == 0) {
            ::freeaddrinfo(list);
            error.clear();
            return;
        }
        {
            // fd is withdrawn before the close, so a concurrent stop cannot shut down a reused
            // descriptor number.
            std::lock_guard lock(mutex);
            fd = -1;
            error = stopping ? stopReason
                             : "connect to " + host + ":" + service + " failed: " + ErrnoText(err);
        }
        ::close(s);
        if (err == ECANCELED || IsStopping()) break;
    }
    ::freeaddrinfo(list);
}

void TcpMessageClient::Connection::ReceiveLoop() {
    std::string error;
    OpenSocket(error);
    if (!error.empty()) {
        LogLine(LogLevel::Warning, "tcp client: " + error);
        {
            std::lock_guard lock(mutex);
            stopping = true;
            connecting = false;
            events.push_back({MessageClientEventKind::ConnectFailed, {}, error});
        }
        finished = true;
        return;
    }

    // Back to blocking for the send thread; reads wait in poll first.
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int one = settings.noDelay ? 1 : 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. Zero means no
    // timeout.
    timeval tv{settings.sendTimeoutMs / 1000, (settings.sendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::string reason;
    {
        // The lock is held across the thread start, so a stop comes either before it, and no send
        // thread is made, or after it, and the thread sees the flag. In the first case no
        // Connected event is queued, only the Disconnected at the end.
        std::lock_guard lock(mutex);
        if (stopping) {
            reason = stopReason;
        } else {
            try {
                sendThread = std::thread([this] { SendLoop(); });
                connected = true;
                events.push_back({MessageClientEventKind::Connected, {}, {}});
            } catch (const std::system_error& e) {
                StopLocked(std::string("cannot start the send thread: ") + e.what());
                reason = stopReason;
            }
        }
        connecting = false;
    }

    const uint32_t maxSize = uint32_t(settings.maxMessageSize);
    while (reason.empty()) {
        uint8_t head[4];
        reason = ReadExact(head, 4);
        if (!reason.empty()) break;
        // The length is big-endian and excludes its own four bytes: 00 00 01 02 announces a
        // 258-byte body. A set top bit gives a negative number, which the n < 1 test rejects along
        // with zero, before the body is allocated.
        int32_t n = int32_t((uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) |
                            (uint32_t(head[2]) << 8) | uint32_t(head[3]));
        if (n < 1 || uint32_t(n) > maxSize) {
            reason = "bad frame length " + std::to_string(n);
            LogLine(LogLevel::Warning, "tcp client: " + reason + ", dropping the connection");
            break;
        }
        std::vector<uint8_t> body(static_cast<size_t>(n));
        reason = ReadExact(body.data(), body.size());
        if (!reason.empty()) break;
        std::lock_guard lock(mutex);
        events.push_back({MessageClientEventKind::Data, std::move(body), {}});
        // The event that reaches the limit is still kept. With a limit of 3 and nothing drained,
        // Connected plus two messages ends the connection.
        if (events.size() >= settings.receiveQueueLimit) {
            reason = "receive queue full (" + std::to_string(events.size()) + " events)";
            logs.emplace_back(LogLevel::Warning,
                              "tcp client: " + reason + ", dropping the connection");
        }
    }

    {
        std::lock_guard lock(mutex);
        // An earlier stop keeps its reason, so the event carries stopReason and not the local
        // reason. A send timeout is thus reported as such.
        StopLocked(reason);
        events.push_back({MessageClientEventKind::Disconnected, {}, stopReason});
    }
    // Set after the last event, so ReapFinished can join without a long wait.
    finished = true;
}

void TcpMessageClient::Connection::SendLoop() {
    std::vector<uint8_t> buffer;
    std::deque<std::vector<uint8_t>> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            sendWake.wait(lock, [&] { return stopping || !sendQueue.empty(); });
            if (stopping) return;
            // Takes the whole queue so that sending runs without the lock. Messages in the batch
            // no longer count toward sendQueueLimit.
            batch.swap(sendQueue);
        }
        // Everything waiting goes out in one write.
        buffer.clear();
        for (const auto& m : batch) {
            uint32_t n = uint32_t(m.size());
            uint8_t head[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
            buffer.insert(buffer.end(), head, head + 4);
            buffer.insert(buffer.end(), m.begin(), m.end());
        }
        batch.clear();
        size_t sent = 0;
        // send may accept only part of the buffer, so the rest is offered again. MSG_NOSIGNAL
        // turns a broken connection into an error instead of a SIGPIPE that would end the process.
        while (sent < buffer.size()) {
            ssize_t r = ::send(fd, buffer.data() + sent, buffer.size() - sent, MSG_NOSIGNAL);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                int err = r < 0 ? errno : EPIPE;
                std::string why =
                    (err == EAGAIN || err == EWOULDBLOCK)
                        ? "send timed out after " + std::to_string(settings.sendTimeoutMs) + " ms"
                        : "write failed: " + ErrnoText(err);
                std::lock_guard lock(mutex);
                if (!stopping) logs.emplace_back(LogLevel::Warning, "tcp client: " + why);
                StopLocked(why);
                return;
            }
            sent += size_t(r);
        }
    }
}

// ------------------------------------------------------------------ client

TcpMessageClient::TcpMessageClient(Log& log, TcpMessageClientSettings settings)
    : log_(log), settings_(settings) {}

TcpMessageClient::~TcpMessageClient() {
    if (current_) retired_.push_back(std::move(current_));
    // All connections are stopped before the first join, so they wind down side by side.
    for (auto& c : retired_) c->Stop("client shut down");
    for (auto& c : retired_) {
        // A name lookup can take the resolver's whole timeout; shutting down
        // does not wait for it. The thread keeps its state alive and, seeing
        // the stop, ends without opening a socket or starting a send thread.
        if (c->resolving && c->receiveThread.joinable()) {
            c->receiveThread.detach();
            continue;
        }
        if (c->receiveThread.joinable()) c->receiveThread.join();
        if (c->sendThread.joinable()) c->sendThread.join();
    }
}

bool TcpMessageClient::Connect(const std::string& host, int port) {
    if (!BeginConnect(host, port)) return false;
    auto c = std::make_shared<Connection>();
    c->settings = settings_;
    c->host = host;
    c->port = port;
    c->cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c->cancelFd < 0)
        throw std::system_error(errno, std::generic_category(), "tcp client: eventfd");
    // The thread holds a reference too: the owner joins it, or detaches it
    // during a name lookup at shutdown, and never drops a joinable thread.
    c->receiveThread = std::thread([keep = c] { keep->ReceiveLoop(); });
    // The old connection is replaced only after the new thread runs; an exception above leaves
    // current_ as it was here.
    if (current_) retired_.push_back(std::move(current_));
    current_ = std::move(c);
    return true;
}

bool TcpMessageClient::Send(std::span<const uint8_t> message) {
    if (!CheckOutgoing(message)) return false;
    Connection& c = *current_;
    std::lock_guard lock(c.mutex);
    if (c.stopping) return false;
    if (c.sendQueue.size() >= settings_.sendQueueLimit) {
        c.logs.emplace_back(LogLevel::Warning, "tcp client: send queue full (" +
                                                   std::to_string(c.sendQueue.size()) +
                                                   " messages), closing the connection");
        c.StopLocked("send queue full");
        return false;
    }
    c.sendQueue.emplace_back(message.begin(), message.end());
    c.sendWake.notify_one();
    return true;
}

// Drops messages not yet taken by the send thread. IsConnected turns false at once, while the
// closing event still arrives later through ProcessEvents.
void TcpMessageClient::Disconnect() {
    if (!current_) return;
    std::lock_guard lock(current_->mutex);
    current_->sendQueue.clear();
    current_->StopLocked("disconnected by the client");
}

bool TcpMessageClient::IsConnected() const {
    return current_ && current_->connected;
}
bool TcpMessageClient::IsConnecting() const {
    return current_ && current_->connecting;
}

size_t TcpMessageClient::QueuedEvents() const {
    if (!current_) return 0;
    std::lock_guard lock(current_->mutex);
    return current_->events.size();
}

void TcpMessageClient::FlushLogs(Connection& c) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    {
        std::lock_guard lock(c.mutex);
        lines.swap(c.logs);
    }
    for (auto& [level, text] : lines) log_.Write(level, text);
}

void TcpMessageClient::ReapFinished() {
    std::erase_if(retired_, [this](std::shared_ptr<Connection>& c) {
        if (!c->finished) return false;
        // The receive thread is joined first because it is the one that assigns sendThread.
        if (c->receiveThread.joinable()) c->receiveThread.join();
        if (c->sendThread.joinable()) c->sendThread.join();
        FlushLogs(*c);
        return true;
    });
}

size_t TcpMessageClient::ProcessEvents(size_t maxEvents) {
    for (auto& c : retired_) FlushLogs(*c);
    if (current_) FlushLogs(*current_);
    for (size_t done = 0; done < maxEvents; ++done) {
        // Re-read each time: a listener may reconnect, which retires the old queue.
        std::shared_ptr<Connection> c = current_;
        if (!c) break;
        MessageClientEvent e;
        {
            std::lock_guard lock(c->mutex);
            if (c->events.empty()) break;
            e = std::move(c->events.front());
            c->events.pop_front();
        }
        // Raised without the lock, so a listener can call Send or Disconnect, which take the same
        // mutex.
        Raise(e);
    }
    return QueuedEvents();
}

}  // namespace karvoth
