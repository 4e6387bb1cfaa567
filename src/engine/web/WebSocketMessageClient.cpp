// The message client of the browser build: the page cannot open TCP
// sockets, so each connection is a WebSocket to the relay's WebSocket door.
// Every binary WebSocket message carries exactly one whole frame, byte for
// byte as on the TCP stream (4-byte big-endian length, then the message).
//
// The browser calls back on the page's one thread between frames; the
// callbacks only queue, and ProcessEvents raises the events as the socket
// client does, so the game sees the same order and the same limits.
#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <deque>
#include <stdexcept>
#include <utility>

#include "engine/core/Log.h"
#include "engine/net/MessageClientEvents.h"
#include "engine/net/TcpMessageClient.h"
#include "engine/net/WholeFrame.h"

namespace karvoth {

namespace {

// Bytes the browser may hold unsent before the connection counts as stuck:
// the socket client's queue limit, in messages of a typical size.
constexpr unsigned long long kBytesPerQueuedMessage = 256;

// "wss" for a page served over https (browsers refuse plain ws there).
bool PageIsSecure() {
    return EM_ASM_INT({ return (typeof location !== 'undefined' && location.protocol === 'https:') ? 1 : 0; }) != 0;
}

std::string CloseText(unsigned short code, const char* reason) {
    std::string text = "closed by the server (" + std::to_string(code);
    if (reason && *reason) text += std::string(": ") + reason;
    return text + ")";
}

}  // namespace

struct TcpMessageClient::Connection {
    TcpMessageClientSettings settings;
    Log* log = nullptr;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    std::deque<MessageClientEvent> events;
    bool connecting = true;
    bool connected = false;
    bool ended = false;  // the last event (ConnectFailed or Disconnected) is queued
    std::string error;   // the browser's error event, until the close says why

    ~Connection() { Release(); }

    // Drops the browser's socket; no callback reaches this object after it.
    void Release() {
        if (socket > 0) {
            emscripten_websocket_close(socket, 1000, "");
            emscripten_websocket_delete(socket);
            socket = 0;
        }
    }

    void End(const std::string& reason) {
        if (ended) return;
        ended = true;
        if (connecting) {
            events.push_back({MessageClientEventKind::ConnectFailed, {}, reason});
        } else {
            events.push_back({MessageClientEventKind::Disconnected, {}, reason});
        }
        connecting = connected = false;
    }

    // Closes with a reason seen by the game; the browser's close follows.
    void Stop(const std::string& reason) {
        if (log) log->Warning("websocket client: " + reason + ", dropping the connection");
        End(reason);
        Release();
    }

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
        auto& c = *static_cast<Connection*>(user);
        if (c.ended) return EM_TRUE;
        c.connecting = false;
        c.connected = true;
        c.events.push_back({MessageClientEventKind::Connected, {}, {}});
        return EM_TRUE;
    }

    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
        auto& c = *static_cast<Connection*>(user);
        if (c.ended) return EM_TRUE;
        if (e->isText) {
            c.Stop("text message from the server");
            return EM_TRUE;
        }
        std::string why;
        std::span<const uint8_t> message =
            UnframeWhole({e->data, e->numBytes}, c.settings.maxMessageSize, &why);
        if (message.empty()) {
            c.Stop(why);
            return EM_TRUE;
        }
        c.events.push_back({MessageClientEventKind::Data, {message.begin(), message.end()}, {}});
        if (c.events.size() >= c.settings.receiveQueueLimit)
            c.Stop("receive queue full (" + std::to_string(c.events.size()) + " events)");
        return EM_TRUE;
    }

    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
        // The browser tells no reason here; the close event follows at once.
        static_cast<Connection*>(user)->error = "connection error";
        return EM_TRUE;
    }

    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
        auto& c = *static_cast<Connection*>(user);
        if (c.ended) return EM_TRUE;
        std::string reason;
        if (c.connecting)
            reason = "cannot open the WebSocket to the relay" +
                     (e->code == 1006 ? std::string() : " " + CloseText(e->code, e->reason));
        else if (e->code == 1000 || e->code == 1001)
            reason = "remote side closed the connection";
        else
            reason = CloseText(e->code, e->reason);
        c.End(reason);
        return EM_TRUE;
    }
};

TcpMessageClient::TcpMessageClient(Log& log, TcpMessageClientSettings settings)
    : log_(log), settings_(settings) {}

TcpMessageClient::~TcpMessageClient() = default;

bool TcpMessageClient::Connect(const std::string& host, int port) {
    if (!BeginConnect(host, port)) return false;
    auto c = std::make_shared<Connection>();
    c->settings = settings_;
    c->log = &log_;
    // A bare IPv6 address needs brackets in a URL.
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    const std::string url = std::string(PageIsSecure() ? "wss://" : "ws://") +
                            (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
    EmscriptenWebSocketCreateAttributes attrs;
    emscripten_websocket_init_create_attributes(&attrs);
    attrs.url = url.c_str();
    attrs.protocols = nullptr;  // the door takes plain binary messages
    attrs.createOnMainThread = EM_TRUE;
    EMSCRIPTEN_WEBSOCKET_T ws = emscripten_websocket_new(&attrs);
    if (ws <= 0) {
        // A malformed address or a port the browser blocks: refused at once.
        c->End("cannot open a WebSocket to " + url);
        log_.Warning("tcp client: cannot open a WebSocket to " + url);
    } else {
        c->socket = ws;
        emscripten_websocket_set_onopen_callback(ws, c.get(), &Connection::OnOpen);
        emscripten_websocket_set_onmessage_callback(ws, c.get(), &Connection::OnMessage);
        emscripten_websocket_set_onerror_callback(ws, c.get(), &Connection::OnError);
        emscripten_websocket_set_onclose_callback(ws, c.get(), &Connection::OnClose);
    }
    if (current_) retired_.push_back(std::move(current_));
    current_ = std::move(c);
    return true;
}

bool TcpMessageClient::Send(std::span<const uint8_t> message) {
    if (!CheckOutgoing(message)) return false;
    Connection& c = *current_;
    unsigned long long buffered = 0;
    emscripten_websocket_get_buffered_amount(c.socket, &buffered);
    if (buffered >= settings_.sendQueueLimit * kBytesPerQueuedMessage) {
        c.Stop("send queue full (" + std::to_string(buffered) + " bytes unsent)");
        return false;
    }
    std::vector<uint8_t> frame = FrameWhole(message);
    if (emscripten_websocket_send_binary(c.socket, frame.data(), uint32_t(frame.size())) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        c.Stop("write failed");
        return false;
    }
    return true;
}

void TcpMessageClient::Disconnect() {
    if (!current_ || current_->ended) return;
    current_->End("disconnected by the client");
    current_->Release();
}

bool TcpMessageClient::IsConnected() const {
    return current_ && current_->connected;
}
bool TcpMessageClient::IsConnecting() const {
    return current_ && current_->connecting;
}

size_t TcpMessageClient::QueuedEvents() const {
    return current_ ? current_->events.size() : 0;
}

void TcpMessageClient::FlushLogs(Connection&) {}

void TcpMessageClient::ReapFinished() {
    retired_.clear();  // releasing a connection stops its callbacks
}

size_t TcpMessageClient::ProcessEvents(size_t maxEvents) {
    for (size_t done = 0; done < maxEvents; ++done) {
        // Re-read each time: a listener may reconnect, which retires the old queue.
        std::shared_ptr<Connection> c = current_;
        if (!c || c->events.empty()) break;
        MessageClientEvent e = std::move(c->events.front());
        c->events.pop_front();
        Raise(e);
    }
    return QueuedEvents();
}

}  // namespace karvoth
