/*
 * Keeps this node's rooms registered in Redis and a view of the other nodes' rooms at hand, with
 * one background thread doing the Redis traffic. Room events only update tables under mutex_ and
 * wake the thread, which writes the changes in batches, refreshes the expiring keys and
 * periodically reads the other nodes. Each read builds a new FleetView that replaces the old one
 * under viewMutex_, and lookups and placement work on whichever view they picked up. When Redis
 * fails, the link is dropped, an empty view is published, and the next link starts by writing
 * everything again.
 */
#include "relay/directory/redis/RedisDirectory.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <random>

#include "net/wire/Frame.h"
#include "net/wire/RelayMessages.h"
#include "relay/RoomTable.h"
#include "relay/directory/redis/RedisLink.h"

namespace karvoth::relay {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRetryPeriod = 1000ms;         // reconnect attempts while Redis is away
constexpr auto kChangeCoalesce = 20ms;        // room changes written at most this often
constexpr std::size_t kMaxNodes = 1024;       // nodes read from the directory
constexpr std::size_t kMaxRoomsPerNode = 65536;
constexpr std::size_t kFieldsPerCommand = 512;  // HSET/HDEL batches

// The cast comes before the shift because shifting a 32-bit value by 32 is undefined. The buffer
// holds 16 hex digits and the terminating zero.
std::string NewEpoch() {
    std::random_device rd;
    const std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// A heartbeat of 4000 ms refreshes every 1000 ms and gives a timeout of 1000 ms; one of 400 ms
// refreshes every 100 ms but still allows a call 200 ms.
std::chrono::milliseconds CallTimeout(const DirectoryConfig& c) {
    return std::clamp(c.refreshPeriod(), std::chrono::milliseconds(200), std::chrono::milliseconds(1000));
}

}  // namespace

// The config parameter has been moved from once cfg_ is set, so the key is built from cfg_, which
// has to be declared before nodesKey_. The view starts out empty rather than null, so lookups work
// before the first read.
RedisDirectory::RedisDirectory(DirectoryConfig config, LogFn log)
    : cfg_(std::move(config)),
      log_(std::move(log)),
      nodesKey_(cfg_.keyPrefix + ":nodes"),
      epoch_(NewEpoch()),
      view_(std::make_shared<FleetView>()) {}

RedisDirectory::~RedisDirectory() { Stop(); }

// Does nothing while the thread exists. Clearing stop_ lets the directory be started again after
// Stop has joined the old thread.
void RedisDirectory::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

// The flag is set under the mutex so that the thread cannot test it, miss the wake-up and then
// sleep. The join also waits for a Redis call in progress and for the node to be deregistered. A
// second call finds nothing to join.
void RedisDirectory::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// An update that changes nothing returns early and causes no write. Otherwise the room's old count
// is taken off the total before the new one is added: going from 3 to 5 players raises players_ by
// 2. changed_ keeps only the latest state per name, so several updates before a write become one.
void RedisDirectory::Up(const RoomSnapshot& r) {
    const DirectoryRoom room{r.name, r.appVersion, r.gameMode, r.maxPlayers, r.players, r.isVisible, r.isOpen};
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = rooms_.try_emplace(room.name, room);
        if (!inserted) {
            if (it->second == room) return;
            players_ -= it->second.players;
            it->second = room;
        }
        players_ += room.players;
        changed_[room.name] = room;
    }
    wake_.notify_all();
}

void RedisDirectory::RoomOpened(const RoomSnapshot& room) { Up(room); }
void RedisDirectory::RoomChanged(const RoomSnapshot& room) { Up(room); }

void RedisDirectory::RoomClosed(const RoomSnapshot& room) {
    {
        std::lock_guard lock(mutex_);
        auto it = rooms_.find(room.name);
        if (it == rooms_.end()) return;
        players_ -= it->second.players;
        rooms_.erase(it);
        // An empty value marks a deletion for Write. If the room is opened again before that
        // write, Up replaces the mark with the new state.
        changed_[room.name] = std::nullopt;
    }
    wake_.notify_all();
}

std::int64_t RedisDirectory::load() const {
    std::lock_guard lock(mutex_);
    return players_;
}

void RedisDirectory::AppendRemoteRooms(std::vector<wire::RoomListEntry>& rooms, std::size_t& bytesLeft) {
    View()->AppendListed(rooms, bytesLeft);
}

Redirect RedisDirectory::RedirectTo(const DirectoryNode& node, const std::string& room) {
    Redirect r;
    wire::FrameBuilder b(r.frame, wire::RedirectNotice::kTag);
    wire::WriteFields(b, wire::RedirectNotice{room, node.address.host, node.address.port});
    b.Finish();
    r.where = "node " + node.name + " (" + node.address.ToString() + ")";
    return r;
}

std::optional<Redirect> RedisDirectory::LocateRoom(const ConnectRoomRequest& q) {
    // Holding the shared pointer keeps the node returned by Holder valid even if the thread
    // publishes a new view meanwhile.
    const auto view = View();
    if (const DirectoryNode* node = view->Holder(q.name)) return RedirectTo(*node, q.name);
    return std::nullopt;
}

std::optional<Redirect> RedisDirectory::PlaceRoom(const CreateRoomRequest& q, bool followsRedirects) {
    const auto view = View();
    // A name held elsewhere is redirected even for a client that does not follow redirects, so
    // that the room is not made a second time here. Only moving a room to balance load depends on
    // followsRedirects.
    if (const DirectoryNode* node = view->Holder(q.name)) return RedirectTo(*node, q.name);
    if (!followsRedirects) return std::nullopt;
    if (const DirectoryNode* node = view->PlaceNewRoom(load(), cfg_.capacity, cfg_.placementSlack)) {
        return RedirectTo(*node, q.name);
    }
    return std::nullopt;
}

std::shared_ptr<const FleetView> RedisDirectory::View() const {
    std::lock_guard lock(viewMutex_);
    return view_;
}

namespace {
// Holders are compared by name because the same node can have another index in the next view.
// Changes of load or capacity do not count, and a different order does, which costs no more than a
// rebuild.
bool SameRooms(const FleetView& a, const FleetView& b) {
    if (a.rooms().size() != b.rooms().size() || a.nodes().size() != b.nodes().size()) return false;
    for (std::size_t i = 0; i < a.rooms().size(); ++i) {
        if (!(a.rooms()[i].room == b.rooms()[i].room) ||
            a.nodes()[a.rooms()[i].node].name != b.nodes()[b.rooms()[i].node].name) {
            return false;
        }
    }
    return true;
}
}  // namespace

void RedisDirectory::Publish(std::shared_ptr<const FleetView> view) {
    std::lock_guard lock(viewMutex_);
    // Room lists are rebuilt only when what they show of the others changed.
    if (!SameRooms(*view_, *view)) remoteVersion_.fetch_add(1);
    view_ = std::move(view);
}

void RedisDirectory::Log(LogLevel level, const std::string& line) const {
    if (log_) log_(level, "directory: " + line);
}

// Called on the directory thread only, so warned_ needs no lock. A bad record turns up again on
// each read, and the key keeps it to one line for the life of this object.
void RedisDirectory::WarnOnce(const std::string& key, const std::string& line) {
    if (warned_.emplace(key, true).second) Log(LogLevel::Warn, line);
}

std::string RedisDirectory::NodeKey(std::string_view node) const {
    return cfg_.keyPrefix + ":node:" + std::string(node);
}
std::string RedisDirectory::RoomsKey(std::string_view node) const { return NodeKey(node) + ":rooms"; }

// ---------------------------------------------------------------- the thread

void RedisDirectory::Run() {
    const std::string where = "redis at " + cfg_.redis.ToString();
    std::unique_ptr<RedisLink> link;
    bool downSaid = false;
    auto nextRead = Clock::now();
    auto lastWrite = Clock::time_point{};
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!link) {
            // Connecting can take as long as the timeout, and room events need this mutex, so it
            // is not held across network calls. Round also has to be called without it, since
            // Write takes it itself.
            lock.unlock();
            try {
                link = std::make_unique<RedisLink>(cfg_, CallTimeout(cfg_));
                // A new link always begins with a full write. Changes taken out of changed_ by a
                // write that failed are restored to Redis this way.
                fullSync_ = true;
                nextRead = Clock::now();
            } catch (const RedisError& e) {
                if (!downSaid) {
                    Log(LogLevel::Warn, where + " unreachable (" + e.what() +
                                            "); serving this node's rooms only, retrying every second");
                    downSaid = true;
                }
                reachable_ = false;
                // Publishing an empty view over an empty one leaves remoteVersion_ alone, so
                // repeated failures do not cause room lists to be rebuilt.
                Publish(std::make_shared<FleetView>());
            }
            lock.lock();
            if (!link) {
                // Only stop_ ends this pause early; room changes keep gathering in the tables
                // until there is a link.
                wake_.wait_for(lock, kRetryPeriod, [this] { return stop_; });
                continue;
            }
        }
        // Wait for the next read, or for room changes (written together after
        // a short pause, so a burst of joins is one round).
        auto until = nextRead;
        // With the last write at 100 ms, a change at 105 ms waits until 120 ms, while one at 500
        // ms is already past its pause and goes out at once.
        if (!changed_.empty()) until = std::min(until, lastWrite + kChangeCoalesce);
        if (Clock::now() < until) {
            const bool hadChanges = !changed_.empty();
            // The first change ends the wait so that the loop can work out the earlier deadline.
            // Once changes are pending the deadline already allows for them, and further ones need
            // not wake it.
            wake_.wait_until(lock, until, [&] { return stop_ || (!hadChanges && !changed_.empty()); });
            continue;
        }
        const bool read = Clock::now() >= nextRead;
        lock.unlock();
        try {
            const bool wasFull = fullSync_;
            Round(*link, read);
            lastWrite = Clock::now();
            if (read) nextRead = lastWrite + cfg_.refreshPeriod();
            // The exchange stands first so that reachable_ is set in each successful round,
            // whatever wasFull says.
            if (!reachable_.exchange(true) || wasFull) {
                if (downSaid || wasFull) {
                    Log(LogLevel::Info, std::string(downSaid ? "back: " : "") + "registered as node " + cfg_.nodeName +
                                            " (" + cfg_.publicAddress.ToString() + ") with " + where);
                }
                downSaid = false;
            }
        } catch (const RedisError& e) {
            if (!downSaid) {
                Log(LogLevel::Warn, where + " lost (" + e.what() +
                                        "); serving this node's rooms only until it is back");
                downSaid = true;
            }
            link.reset();
            reachable_ = false;
            // Without the cache, the first read over the next link fetches the rooms of each node
            // again.
            cache_.clear();
            Publish(std::make_shared<FleetView>());
        }
        lock.lock();
    }
    lock.unlock();
    if (link) {
        try {
            Deregister(*link);
        } catch (const RedisError&) {
            // Its keys expire on their own.
        }
    }
}

// A full write either clears fullSync_ or throws, so the flag is still set after the first Write
// only when that was a partial one that found the node's hash gone.
void RedisDirectory::Round(RedisLink& link, bool read) {
    Write(link);
    if (fullSync_) Write(link);  // the node had expired: everything again, now
    if (read) Read(link);
}

// Queues all commands, sends them in one go and then matches the replies by position, so adding or
// moving a command shifts the indexes used at the end.
void RedisDirectory::Write(RedisLink& link) {
    const std::string nodeKey = NodeKey(cfg_.nodeName);
    const std::string roomsKey = RoomsKey(cfg_.nodeName);
    const bool full = fullSync_;
    std::vector<std::pair<std::string, std::string>> puts;
    std::vector<std::string> dels;
    std::size_t roomCount = 0;
    {
        std::lock_guard lock(mutex_);
        if (full) {
            for (const auto& [name, room] : rooms_) puts.emplace_back(name, records::EncodeRoom(room));
        } else {
            for (const auto& [name, room] : changed_) {
                if (room) {
                    puts.emplace_back(name, records::EncodeRoom(*room));
                } else {
                    dels.push_back(name);
                }
            }
        }
        // Cleared before anything is sent. If sending throws, Run drops the link, and the full
        // write that follows covers what was lost here.
        changed_.clear();
        roomCount = rooms_.size();
    }
    // Other nodes fetch the room list only when rev differs from the one they cached, so a round
    // that merely refreshes the keys leaves it alone. The random epoch in front keeps a restarted
    // node, whose counter begins anew, from repeating an old rev.
    if (full || !puts.empty() || !dels.empty()) ++revCounter_;
    const std::string rev = epoch_ + "-" + std::to_string(revCounter_);

    // Has to come before the HSET below, which overwrites the epoch, to show who wrote last.
    link.Append({"HGET", nodeKey, "epoch"});
    if (full) {
        // The transaction keeps readers from seeing the list between its deletion and the last
        // batch of rooms.
        link.Append({"MULTI"});
        link.Append({"DEL", roomsKey});
    }
    // With 1300 rooms this makes three commands of 512, 512 and 276 rooms.
    for (std::size_t i = 0; i < puts.size(); i += kFieldsPerCommand) {
        std::vector<std::string_view> args{"HSET", roomsKey};
        for (std::size_t j = i; j < std::min(puts.size(), i + kFieldsPerCommand); ++j) {
            args.push_back(puts[j].first);
            args.push_back(puts[j].second);
        }
        link.Append(args);
    }
    for (std::size_t i = 0; i < dels.size(); i += kFieldsPerCommand) {
        std::vector<std::string_view> args{"HDEL", roomsKey};
        for (std::size_t j = i; j < std::min(dels.size(), i + kFieldsPerCommand); ++j) args.push_back(dels[j]);
        link.Append(args);
    }
    if (full) link.Append({"EXEC"});
    const std::string address = cfg_.publicAddress.ToString();
    const std::string load = std::to_string(this->load());
    const std::string capacity = std::to_string(cfg_.capacity);
    const std::string rooms = std::to_string(roomCount);
    const std::string ttl = std::to_string(cfg_.keyLifetime().count());
    const std::size_t nodeHset = link.queued();
    // Sent after the rooms, so a reader that sees the new rev finds a room list at least that new.
    // The other way round, it could cache the old list under the new rev and keep it.
    link.Append({"HSET", nodeKey, "address", address, "load", load, "capacity", capacity, "rooms", rooms, "rev", rev,
                 "epoch", epoch_});
    link.Append({"PEXPIRE", nodeKey, ttl});
    link.Append({"PEXPIRE", roomsKey, ttl});
    // Repeated in each round because another node removes the name once it finds this node's hash
    // expired.
    link.Append({"SADD", nodesKey_, cfg_.nodeName});

    const std::vector<RedisLink::Reply> replies = link.Drain();
    for (const auto& r : replies) ReplyOk(r.get(), "directory write");
    const redisReply* epoch = replies.front().get();
    // A full write may follow a restart, when the epoch of the previous run can still be stored,
    // so a difference counts only in partial writes.
    if (!ReplyIsNil(epoch) && ReplyString(epoch, "HGET epoch") != epoch_ && !full) {
        WarnOnce("epoch", "another relay writes under the node name " + cfg_.nodeName +
                              "; give every node its own --node-name");
    }
    if (full) {
        // EXEC is queued right before the node's HSET, hence the index one below. Its reply is an
        // array only if the transaction was carried out.
        const redisReply* exec = replies[nodeHset - 1].get();
        if (exec->type != REDIS_REPLY_ARRAY) throw RedisError("directory write: transaction not carried out");
        // The flag is cleared only once the reply confirms the write. HSET counts newly created
        // fields, which is normal in a full write, so that test is left to partial ones.
        fullSync_ = false;
    } else if (ReplyInteger(replies[nodeHset].get(), "HSET node") > 0) {
        // New fields: the node's hash had expired (Redis restarted, or this
        // thread was held up past the key lifetime), and its rooms with it.
        fullSync_ = true;
    }
}

// Takes up to three exchanges: the node names, then each node's hash, then the rooms of those
// nodes whose rev is not the cached one. A node or room that fails its checks is skipped without
// giving up the rest.
void RedisDirectory::Read(RedisLink& link) {
    link.Append({"SMEMBERS", nodesKey_});
    const RedisLink::Reply members = link.Next();
    std::vector<std::string> names;
    for (std::string_view name : ReplyStrings(members.get(), "SMEMBERS", kMaxNodes)) {
        if (name == cfg_.nodeName) continue;
        if (!ValidNodeName(name)) {
            WarnOnce("name:" + Printable(name), "skipping node name \"" + Printable(name) + "\" in " + nodesKey_);
            continue;
        }
        names.emplace_back(name);
    }
    if (members->elements > kMaxNodes) WarnOnce("nodes", "more than 1024 nodes in " + nodesKey_ + "; reading 1024");

    for (const auto& name : names) link.Append({"HGETALL", NodeKey(name)});
    std::vector<RedisLink::Reply> nodeReplies = link.Drain();

    std::vector<DirectoryNode> nodes;
    std::vector<std::string> stale;
    std::vector<std::size_t> needRooms;  // indexes into nodes
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto fields = ReplyStrings(nodeReplies[i].get(), "HGETALL node", 64);
        // Redis answers HGETALL for a missing key with an empty array, so this node's keys have
        // expired and its name is taken off the set.
        if (fields.empty()) {
            stale.push_back(names[i]);
            continue;
        }
        records::Fields pairs;
        for (std::size_t f = 0; f + 1 < fields.size(); f += 2) pairs.emplace_back(fields[f], fields[f + 1]);
        std::string why;
        auto node = records::DecodeNode(names[i], pairs, why);
        if (!node) {
            WarnOnce("node:" + names[i], "skipping node " + names[i] + ": " + why);
            continue;
        }
        auto cached = cache_.find(names[i]);
        if (cached == cache_.end() || cached->second.rev != node->rev || node->rev.empty()) {
            // The size before the push below is the index this node is about to get.
            needRooms.push_back(nodes.size());
        }
        nodes.push_back(std::move(*node));
    }
    for (const auto& name : stale) link.Append({"SREM", nodesKey_, name});
    for (std::size_t i : needRooms) link.Append({"HGETALL", RoomsKey(nodes[i].name)});
    std::vector<RedisLink::Reply> replies = link.Drain();
    for (std::size_t k = 0; k < needRooms.size(); ++k) {
        const DirectoryNode& node = nodes[needRooms[k]];
        // The SREM replies come first: with 2 stale nodes, the first room list is reply 2. The
        // limit is doubled because each room is a field and a value.
        const auto fields = ReplyStrings(replies[stale.size() + k].get(), "HGETALL rooms", 2 * kMaxRoomsPerNode);
        NodeCache entry;
        entry.rev = node.rev;
        for (std::size_t f = 0; f + 1 < fields.size(); f += 2) {
            std::string why;
            auto room = records::DecodeRoom(fields[f], fields[f + 1], why);
            if (!room) {
                WarnOnce("room:" + node.name + ":" + Printable(fields[f]),
                         "skipping room \"" + Printable(fields[f]) + "\" of node " + node.name + ": " + why);
                continue;
            }
            entry.rooms.push_back(std::move(*room));
        }
        cache_[node.name] = std::move(entry);
    }

    // Forget the nodes that are gone; build the view from the rest.
    std::unordered_map<std::string, NodeCache> kept;
    std::vector<FleetView::RemoteRoom> rooms;
    std::unordered_map<std::string, bool> seen;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto it = cache_.find(nodes[i].name);
        if (it == cache_.end()) continue;
        for (const DirectoryRoom& room : it->second.rooms) {
            // A name two nodes claim (made on both within one heartbeat):
            // the first node read keeps it.
            if (!seen.emplace(room.name, true).second) continue;
            // Copied, not moved, because the cached list serves the next read as well if the
            // node's rev stays the same.
            rooms.push_back({room, i});
        }
        kept.emplace(nodes[i].name, std::move(it->second));
    }
    cache_ = std::move(kept);
    Publish(std::make_shared<FleetView>(std::move(nodes), std::move(rooms)));
}

// Removes the node at once instead of leaving others to list its rooms until the keys expire.
// Drain collects the replies before the caller lets go of the link.
void RedisDirectory::Deregister(RedisLink& link) {
    link.Append({"DEL", NodeKey(cfg_.nodeName), RoomsKey(cfg_.nodeName)});
    link.Append({"SREM", nodesKey_, cfg_.nodeName});
    link.Drain();
    Log(LogLevel::Info, "node " + cfg_.nodeName + " left the directory");
}

}  // namespace karvoth::relay
