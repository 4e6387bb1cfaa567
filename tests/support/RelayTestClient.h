/*
 * Builds and parses relay messages over one blocking connection and keeps what the relay answered,
 * so that a test can check it. An outgoing message goes from Send through SendRaw, which wraps it
 * for the WebSocket door if needed, to SendWire. Incoming bytes are pulled in by Fill; WebSocket
 * payloads are unpacked first, but both kinds end in decoder_, so Receive works alike for either
 * door. ExpectEntered stores room and id, and SendGame uses that room, so a test enters a room
 * first. Nothing is read in the background: pings, pongs and close frames are noticed only while a
 * call is reading.
 */
#pragma once

// A small blocking client that speaks frames directly to a relay on
// loopback, for integration tests of the server; over TCP, or through the
// relay's WebSocket door as a browser does (each frame one masked binary
// message).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/GameIdentity.h"
#include "net/wire/Message.h"
#include "net/wire/RelayTags.h"
#include "relay/websocket/WsFrame.h"
#include "relay/websocket/WsHandshake.h"

namespace karvoth::testing {

using Bytes = std::vector<std::uint8_t>;

// What the relay tells a player who has just entered a room. ParseRoomEntered fills it in the
// order of the message.
struct RoomEntered {
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = false;
    std::uint16_t index = 0;
    std::int32_t ownId = 0;
    std::vector<std::int32_t> players;
};

// One entry of the answer AskRooms reads; the fields stand in the order they are read from the
// message.
struct ListedRoom {
    bool isVisible = false, isOpen = false;
    std::string appVersion, gameMode, name;
    std::int32_t maxPlayers = 0, playersCount = 0;
};

// One object is one connection. There is no reconnect: once eof_ is set or the socket is closed, a
// test needs a new client.
class TestClient {
public:
    // Default limit of the waiting calls, so a silent relay fails a test after three seconds
    // instead of hanging it.
    static constexpr auto kWait = std::chrono::milliseconds(3000);

    // recvBuffer > 0 shrinks the socket's receive buffer (slow-reader tests).
    explicit TestClient(std::uint16_t port, int recvBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        // Set before connect, because TCP agrees on the window scale during its handshake;
        // shrinking the buffer later would not limit the window in the same way.
        if (recvBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &recvBuffer, sizeof recvBuffer);
        const int one = 1;
        // Turns off Nagle's algorithm, so a small frame leaves at once instead of waiting for
        // earlier data to be acknowledged.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
        }
    }
    // Through the WebSocket door at `port`: the opening handshake (with an
    // Origin header when `origin` is not empty), then frames as messages.
    // Throws when the door refuses the handshake.
    struct WebSocket {
        std::string origin;
    };
    // Delegates to the TCP constructor first. Once that has finished the object counts as
    // constructed, so a throw from this body still runs the destructor and closes the socket.
    TestClient(std::uint16_t port, const WebSocket& how, int recvBuffer = 0) : TestClient(port, recvBuffer) {
        ws_ = true;
        std::uint8_t nonce[16];
        for (auto& b : nonce) b = static_cast<std::uint8_t>(rng_());
        const std::string key = relay::ws::EncodeClientKey(nonce);
        const std::string request =
            relay::ws::UpgradeRequest("127.0.0.1:" + std::to_string(port), "/", key, how.origin);
        // SendWire and not SendRaw: ws_ is already true, and SendRaw would wrap the HTTP request
        // in a WebSocket frame.
        SendWire(Bytes(request.begin(), request.end()));
        relay::ws::HeadReader head;
        std::uint8_t buf[4096];
        while (head.status() == relay::ws::HeadReader::Status::NeedMore) {
            pollfd p{fd_, POLLIN, 0};
            // The limit applies to each read, not to the whole handshake.
            if (::poll(&p, 1, static_cast<int>(kWait.count())) <= 0) throw std::runtime_error("no handshake answer");
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) throw std::runtime_error("closed during the handshake");
            // One read may hold the end of the HTTP answer and the first WebSocket bytes. If 200
            // bytes arrive and the head ends after 150, used is 150 and the other 50 go to wsIn_;
            // dropping them would lose or misalign the first frames.
            const std::size_t used = head.Feed({buf, static_cast<std::size_t>(n)});
            if (head.status() == relay::ws::HeadReader::Status::Complete) {
                wsIn_.Feed({buf + used, static_cast<std::size_t>(n) - used});
            }
        }
        // Handles frames that came along with the answer. Fill drains only after a new read, so
        // without this call they would wait until the relay sent something more.
        DrainWebSocket();
        // This text stays when the head did not complete, since the check below is then skipped;
        // otherwise CheckUpgradeResponse gets the string to report its own reason.
        std::string error = "answer too long";
        if (head.status() != relay::ws::HeadReader::Status::Complete ||
            !relay::ws::CheckUpgradeResponse(head.head(), key, error)) {
            throw std::runtime_error("WebSocket handshake: " + error);
        }
    }
    ~TestClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time. Deleting the copies also leaves the
    // class without implicit moves.
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // May be called repeatedly, and the -1 keeps the destructor from closing again. It does not
    // set eof_, so closed() keeps telling only whether the end was seen while reading.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes with a reset (RST) instead of an orderly end of stream.
    void Reset() {
        if (fd_ < 0) return;
        // Linger switched on with a time of zero makes close drop unsent data and reset the
        // connection. The option must be set before Close.
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
    int fd() const { return fd_; }

    // Pings are answered and skipped by Receive unless this is false.
    bool autoPong = true;
    // Counts relay pings taken by Receive, answered or not. WebSocket pings are not counted here,
    // and they are answered whatever autoPong says.
    int pingsSeen = 0;

    // The bytes of one or more relay frames; through the WebSocket door as
    // one binary message.
    void SendRaw(const Bytes& bytes) {
        // The bytes must already be encoded as relay frames; Send does that for a Message.
        if (!ws_) return SendWire(bytes);
        SendWsFrame(relay::ws::Opcode::Binary, bytes);
    }
    // One masked WebSocket frame of any kind (`fin` false: a fragment).
    void SendWsFrame(relay::ws::Opcode op, const Bytes& payload, bool fin = true) {
        // A client must mask each WebSocket frame, with a fresh key each time.
        const std::uint32_t k = rng_();
        std::uint8_t key[4];
        std::memcpy(key, &k, sizeof key);
        Bytes out;
        relay::ws::AppendFrame(out, op, payload, fin, key);
        SendWire(out);
    }
    // Everything the relay sends until it closes the connection (or the
    // wait ends), undecoded: for HTTP answers.
    std::string ReceiveUntilClosed(std::chrono::milliseconds wait = kWait) {
        std::string got;
        // One deadline for the whole call, so a relay that trickles bytes cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!eof_ && fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // An orderly end (0) and a socket error such as a reset (-1) both count as closed.
            if (n <= 0) {
                eof_ = true;
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Bytes straight onto the socket.
    void SendWire(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error return; otherwise SIGPIPE could end the whole test
            // process.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            done += static_cast<std::size_t>(n);
        }
    }

    void Send(Message& m) {
        // Ends the message just once, so the same one can be sent again without a second
        // EndWriting.
        if (!m.IsEnded) {
            m.IsEnded = true;
            m.EndWriting();
        }
        SendRaw(wire::EncodeFrame(m.Bytes));
    }

    void SendTag(std::uint16_t tag) {
        Message m(tag, 20000);
        Send(m);
    }

    // Next message other than a ping, or nothing when the connection closed
    // or nothing came within the wait.
    std::optional<Message> Receive(std::chrono::milliseconds wait = kWait) {
        // Fixed before the loop: skipped pings use up the same wait and do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::span<const std::uint8_t> frame;
            // Asks the decoder before the socket, so several frames from one read come out one by
            // one, and those received before a close can still be fetched after it.
            const auto status = decoder_.Next(frame);
            if (status == wire::FrameDecoder::Status::Frame) {
                Message m(frame);
                if (m.Tag == RelayTag::Ping) {
                    ++pingsSeen;
                    if (autoPong) SendTag(RelayTag::Ping);
                    continue;
                }
                return m;
            }
            if (status == wire::FrameDecoder::Status::BadLength) throw std::runtime_error("bad frame from relay");
            if (!Fill(deadline)) return std::nullopt;
        }
    }

    // Like Receive, but pings are returned too.
    std::optional<Message> ReceiveAny(std::chrono::milliseconds wait = kWait) {
        // Pings returned here are neither counted nor answered; the test replies itself if it
        // wants to stay connected.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::span<const std::uint8_t> frame;
            const auto status = decoder_.Next(frame);
            if (status == wire::FrameDecoder::Status::Frame) return Message(frame);
            if (status == wire::FrameDecoder::Status::BadLength) throw std::runtime_error("bad frame from relay");
            if (!Fill(deadline)) return std::nullopt;
        }
    }

    std::uint16_t ReceiveTag() {
        auto m = Receive();
        // 0 stands for no message, whether through timeout or close.
        return m ? m->Tag : 0;
    }

    // True when the relay closes the connection within the wait (data that
    // arrives before the close is discarded).
    bool WaitClosed(std::chrono::milliseconds wait = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // Reads on without decoding relay frames. Fill returns false both at the end of the stream
        // and on timeout; eof_ tells them apart.
        while (Fill(deadline)) {
        }
        return eof_;
    }
    bool closed() const { return eof_; }

    // Receives 10000 and answers; returns the answer's tag (10001 or 10002).
    std::uint16_t Identify(const std::string& gameId = kDefaultGameId) {
        // The relay speaks first, so its question is read before anything is sent. The result is 0
        // if another message comes first or no answer follows.
        auto ask = Receive();
        if (!ask || ask->Tag != RelayTag::Identify) return 0;
        Message m(RelayTag::Identify, 20000);
        m.Write(gameId);
        Send(m);
        return ReceiveTag();
    }

    void RequestCreate(const std::string& name, const std::string& version = "1.0",
                       const std::string& mode = "Lobby", std::int32_t maxPlayers = 4,
                       bool visible = true) {
        // Values are written without names, so their order and C++ types (which pick the Write
        // overload) are the format. Changing either breaks the relay's reading.
        Message m(RelayTag::CreateRoom, 20000);
        m.Write(name);
        m.Write(version);
        m.Write(mode);
        m.Write(maxPlayers);
        m.Write(visible);
        Send(m);
    }

    void RequestJoin(const std::string& name, const std::string& version = "1.0") {
        Message m(RelayTag::ConnectRoom, 20000);
        m.Write(name);
        m.Write(version);
        Send(m);
    }

    // Each read moves on through the message, so the order must stay. The player list is a count
    // followed by that many ids: 2, 1, 5 gives players {1, 5}, and a count of 0 leaves it empty.
    static RoomEntered ParseRoomEntered(Message& m) {
        RoomEntered r;
        r.name = m.ReadString();
        r.appVersion = m.ReadString();
        r.gameMode = m.ReadString();
        r.maxPlayers = m.ReadInt();
        r.isVisible = m.ReadBoolean();
        r.index = m.ReadUshort();
        r.ownId = m.ReadInt();
        const std::int32_t count = m.ReadInt();
        for (std::int32_t i = 0; i < count; ++i) r.players.push_back(m.ReadInt());
        return r;
    }

    // Create or join and expect 10003; throws otherwise.
    RoomEntered Create(const std::string& name, const std::string& version = "1.0",
                       const std::string& mode = "Lobby", std::int32_t maxPlayers = 4,
                       bool visible = true) {
        RequestCreate(name, version, mode, maxPlayers, visible);
        return ExpectEntered();
    }
    RoomEntered Join(const std::string& name, const std::string& version = "1.0") {
        RequestJoin(name, version);
        return ExpectEntered();
    }
    // Takes the next message that is not a ping. Any other tag throws with its number in the text,
    // and 0 there means that nothing came.
    RoomEntered ExpectEntered() {
        auto m = Receive();
        if (!m || m->Tag != RelayTag::RoomEntered) {
            throw std::runtime_error("expected 10003, got " + std::to_string(m ? m->Tag : 0));
        }
        RoomEntered r = ParseRoomEntered(*m);
        // Remembered for SendGame; entering another room overwrites both values.
        room = r.index;
        id = r.ownId;
        return r;
    }

    void SendGame(std::int32_t target, std::int32_t caseNumber, const Bytes& payload) {
        // Uses the room entered last, or 0 before any. SendGameTo lets a test name a different
        // room.
        SendGameTo(room, target, caseNumber, payload);
    }
    void SendGameTo(std::uint16_t roomIndex, std::int32_t target, std::int32_t caseNumber,
                    const Bytes& payload) {
        Message m(RelayTag::GameMessage, 20000);
        m.Write(roomIndex);
        m.Write(target);
        m.Write(caseNumber);
        m.Write(payload);
        Send(m);
    }

    std::vector<ListedRoom> AskRooms() {
        SendTag(RelayTag::RoomList);
        // The list must be the next message other than a ping; anything still queued before it
        // makes this throw.
        auto m = Receive();
        if (!m || m->Tag != RelayTag::RoomList) throw std::runtime_error("expected 10008");
        std::vector<ListedRoom> rooms;
        const std::int32_t count = m->ReadInt();
        for (std::int32_t i = 0; i < count; ++i) {
            ListedRoom r;
            r.isVisible = m->ReadBoolean();
            r.isOpen = m->ReadBoolean();
            r.appVersion = m->ReadString();
            r.gameMode = m->ReadString();
            r.name = m->ReadString();
            r.maxPlayers = m->ReadInt();
            r.playersCount = m->ReadInt();
            rooms.push_back(r);
        }
        return rooms;
    }

    std::uint16_t room = 0;
    std::int32_t id = 0;

    // Through the WebSocket door: the status of the close frame the relay
    // sent (0: none yet), its reason, and the pongs it answered with.
    std::uint16_t closeCode() const { return closeCode_; }
    const std::string& closeReason() const { return closeReason_; }
    // Updated only when WebSocket frames are drained, so a test has to call Receive or another
    // reading method before checking it.
    int pongs = 0;
    Bytes lastPong;

private:
    // Reads more bytes; false on timeout or end of stream.
    bool Fill(std::chrono::steady_clock::time_point deadline) {
        // True means that some bytes came, not that a frame is complete; callers ask the decoder
        // again and come back if it needs more.
        if (eof_ || fd_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast cuts to whole milliseconds, so with less than one left this counts as a
        // timeout.
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        // Reads straight into the buffer of the decoder in use; only the n bytes received are
        // committed out of the 65536 asked for.
        auto room_ = ws_ ? wsIn_.PrepareWrite(65536) : decoder_.PrepareWrite(65536);
        const ssize_t n = ::recv(fd_, room_.data(), room_.size(), 0);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        if (!ws_) {
            decoder_.Commit(static_cast<std::size_t>(n));
            return true;
        }
        wsIn_.Commit(static_cast<std::size_t>(n));
        DrainWebSocket();
        return true;
    }

    // Each message is one relay frame: its bytes go to the frame decoder.
    void DrainWebSocket() {
        relay::ws::Decoder::Event e;
        // One read can complete several frames, so this runs until the decoder needs more bytes.
        for (auto kind = wsIn_.Next(e); kind != relay::ws::Decoder::Kind::NeedMore; kind = wsIn_.Next(e)) {
            switch (kind) {
                case relay::ws::Decoder::Kind::Message: decoder_.Feed(e.payload); break;
                // A pong has to carry the payload of its ping.
                case relay::ws::Decoder::Kind::Ping: SendWsFrame(relay::ws::Opcode::Pong, Bytes(e.payload.begin(), e.payload.end())); break;
                case relay::ws::Decoder::Kind::Pong:
                    ++pongs;
                    lastPong.assign(e.payload.begin(), e.payload.end());
                    break;
                case relay::ws::Decoder::Kind::Close:
                    // Only recorded: closed() stays false until the TCP stream itself ends.
                    closeCode_ = e.closeCode;
                    closeReason_ = e.reason;
                    break;
                case relay::ws::Decoder::Kind::Error: throw std::runtime_error("bad WebSocket frame from the relay: " + e.reason);
                // The loop condition already excludes this kind; the case just completes the
                // switch.
                case relay::ws::Decoder::Kind::NeedMore: break;
            }
        }
    }

    int fd_ = -1;
    // Set by Fill and ReceiveUntilClosed, and never cleared.
    bool eof_ = false;
    wire::FrameDecoder decoder_;
    bool ws_ = false;
    relay::ws::Decoder wsIn_{relay::ws::Decoder::Role::Client, 20004};
    std::uint16_t closeCode_ = 0;
    std::string closeReason_;
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace karvoth::testing
