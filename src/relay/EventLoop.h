#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "relay/Framing.h"
#include "relay/LoopGroup.h"
#include "relay/RelayCounters.h"
#include "relay/RelaySession.h"
#include "relay/SendQueue.h"
#include "relay/SendRing.h"

namespace karvoth::relay {

// One client connection: the session's view of it plus its socket, its
// framing and its unsent output.
struct Conn : SessionClient {
    int fd = -1;
    bool dead = false;
    bool overflow = false;   // send queue limit passed: close after this batch
    bool dirty = false;      // has output to flush after this batch
    bool wantWrite = false;  // EPOLLOUT registered
    bool moving = false;     // handed to another loop at the end of this round
    bool stalled = false;    // buffered input waits for a trim; not read from until it is handled
    std::int64_t inputBooked = 0;  // the framing's held() as this loop's figures last counted it
    Carried carried;
    // Why a closing connection closes once its last bytes are out (a
    // framing's refusal), and how it counts; empty: a refusal of the session.
    std::string closeReason;
    CloseCause closeCause = CloseCause::Quiet;
    std::unique_ptr<Framing> framing;
    SendQueue out;

    std::size_t pending() const { return out.pending(); }
};

// One event loop on a thread of its own: epoll over its connections'
// sockets, reads, batched writes (through io_uring where it can), accepts
// (loop 0), moves of connections between loops, timers. What the bytes mean
// is its session's business; the loop is the session's outbox.
class EventLoop final : public Outbox {
public:
    EventLoop(LoopGroup& group, int index);
    ~EventLoop();

    void Open();  // epoll and wake-up; throws std::system_error
    void Begin() {
        thread_ = std::thread([this] { Run(); });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    void Wake();
    // From any thread: a connection this loop is to own from now on.
    void Post(std::unique_ptr<Conn> c);
    // After every loop has stopped (another loop may still wake or post to
    // this one until then): closes what is left in the inbox and the fds.
    void Release();

    double CpuSeconds() const;
    RelayStats Stats() const { return n_.Read(); }
    std::int64_t connections() const { return n_.connections.Get(); }
    std::int64_t load() const { return load_.load(std::memory_order_relaxed); }
    void AddLoad(std::int64_t n) { load_.fetch_add(n); }
    std::int64_t queued() const { return queued_.v.load(std::memory_order_relaxed); }
    std::int64_t unsent() const { return queued_.unsent.load(std::memory_order_relaxed); }
    std::int64_t dropLinesSuppressed() const { return n_.dropLinesSuppressed.Get(); }
    void ResetQueued() {
        queued_.v = 0;
        queued_.unsent = 0;
    }

    // Outbox
    void Send(SessionClient& to, std::span<const std::uint8_t> frame) override;
    void Close(SessionClient& c, const std::string& reason, CloseCause cause) override;
    void Move(SessionClient& c, int loop, Carried what) override;

private:
    void Run();
    void OpenRing();
    void Log(LogLevel level, const std::string& line) { shared_.log(level, line); }

    void OnAccept(const Listener& listener, Clock::time_point now);
    void Adopt();
    bool Watch(Conn* c);
    void OnReadable(Conn* c, Clock::time_point now);
    void Decode(Conn* c);
    void ResumeStalled();
    void BookInput(Conn* c);
    // What a connection holds for the budget: its queue and its buffered input.
    static std::int64_t Weight(const Conn* c) {
        return static_cast<std::int64_t>(c->out.held()) + c->inputBooked;
    }
    void Grew(std::int64_t bytes);
    void Enqueue(Conn* c, std::span<const std::uint8_t> frame);
    void Flush(Conn* c);
    void SetWriteInterest(Conn* c, bool on);
    void FlushRound();
    void FlushBatch(std::vector<Conn*>& conns);
    std::size_t SendThroughRing(std::vector<Conn*>& conns, std::size_t from);
    void TrimToBudget();
    bool OverBudget() const;
    void FinishMoves();
    void Housekeeping(Clock::time_point now);
    void GiveBackMemory();
    void PauseListeners(bool paused);
    void Shutdown();
    // Runs `change` on c's queue and books what it did to this loop's
    // figures: the memory the queues hold (what the budget counts) and the
    // bytes still unsent.
    template <class Change>
    void Book(Conn* c, Change&& change) {
        const auto held = static_cast<std::int64_t>(c->out.held());
        const auto unsent = static_cast<std::int64_t>(c->out.pending());
        change(c->out);
        const std::int64_t grew = static_cast<std::int64_t>(c->out.held()) - held;
        queued_.v.fetch_add(grew, std::memory_order_relaxed);
        if (grew > 0) Grew(grew);
        queued_.unsent.fetch_add(static_cast<std::int64_t>(c->out.pending()) - unsent,
                                 std::memory_order_relaxed);
    }

    LoopGroup& group_;
    RelayShared& shared_;
    const RelayConfig& cfg_;
    const int index_;
    LoopCounters n_;
    RelaySession session_;
    std::atomic<std::int64_t> load_{0};      // players in this loop's rooms and players moving in
    std::atomic<std::int64_t> heaviest_{0};  // the most unsent bytes one of its connections holds
    // Memory this loop's queue changes took minus what they gave back (v),
    // and bytes queued minus bytes sent or dropped (unsent). A connection
    // can be queued on one loop and sent on another, so one loop's figures
    // may go below zero; the sums over the loops are exact. A line of their own.
    struct alignas(64) {
        std::atomic<std::int64_t> v{0};
        std::atomic<std::int64_t> unsent{0};
    } queued_;

    std::thread thread_;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<clockid_t> cpuClock_{0};
    std::atomic<bool> haveCpuClock_{false};
    std::atomic<double> finalCpu_{0.0};

    std::mutex inboxMutex_;
    std::vector<std::unique_ptr<Conn>> inbox_;
    std::vector<std::unique_ptr<Conn>> arrived_;

    std::unordered_map<std::int32_t, std::unique_ptr<Conn>> conns_;
    std::vector<std::unique_ptr<Conn>> graveyard_;
    // Connections with output to flush, and those past their queue limit.
    // They are walked over snapshots (walkDirty_, walkOverflow_): closing a
    // connection during a walk queues 10005 for its mates, which adds to
    // these lists, and a closed connection stays in graveyard_ until no list
    // can point at it.
    std::vector<Conn*> dirty_;
    std::vector<Conn*> overflowed_;
    std::vector<Conn*> walkDirty_;
    std::vector<Conn*> walkOverflow_;
    std::vector<std::pair<std::int32_t, int>> moves_;  // connection id, loop
    std::vector<std::uint8_t> readBuf_;

    bool listenPaused_ = false;
    Clock::time_point listenResume_{};
    Clock::time_point nextHousekeeping_{};
    Clock::time_point nextPing_{};
    Clock::time_point nextStats_{};
    Clock::time_point lastStats_{};
    // Past the total budget (seen as the queues grow): the round stops
    // reading, and decoding stops with the connection's id in stalled_.
    bool overBudget_ = false;
    std::int64_t grown_ = 0;
    std::vector<std::int32_t> stalled_, walkStalled_;
    std::int64_t heldPeak_ =
        0;  // loop 0: the queues' memory at its highest since the last give-back
    bool idsExhaustedLogged_ = false;
    bool congestionWarned_ = false;
    std::unique_ptr<SendRing> ring_;  // io_uring, when the build and the kernel have it
};

}  // namespace karvoth::relay
