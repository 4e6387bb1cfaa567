#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "relay/RelayConfig.h"
#include "relay/RoomDirectory.h"
#include "relay/directory/DirectoryConfig.h"
#include "relay/directory/FleetView.h"

namespace karvoth::relay {

class RedisLink;

// This node's entry in the fleet's room directory, kept in Redis by a
// thread of its own with blocking hiredis calls, each bounded by a time-out.
// The event loops never wait on Redis: they record room changes here (a
// lock and a map update) and read the last FleetView, which the thread
// replaces after every read of the directory. A thread of its own rather
// than async hiredis on the loops: a loop's round stays free of directory
// work however large the fleet, and the directory's pace (a few reads a
// second) is its own.
//
// Keys (P is the key prefix, N a node name), all expiring unless refreshed:
//   P:nodes             set of node names (stale names are removed by readers)
//   P:node:N            hash: address, load, capacity, rooms, rev, epoch
//   P:node:N:rooms      hash: room name -> JSON (version, mode, visible, open, players, max)
// Each node rewrites its hashes and their expiry every heartbeat/4 and reads
// the others' then; keys live 3/4 of a heartbeat, so a node that dies is out
// of every list within one heartbeat. Without Redis the node serves its own
// rooms, says so once, and registers again when Redis is back.
class RedisDirectory final : public RoomDirectory {
public:
    using LogFn = std::function<void(LogLevel, std::string_view)>;

    RedisDirectory(DirectoryConfig config, LogFn log);
    ~RedisDirectory();  // Stop()
    RedisDirectory(const RedisDirectory&) = delete;
    RedisDirectory& operator=(const RedisDirectory&) = delete;

    void Start();
    // Takes this node's keys out of the directory (best effort) and joins
    // the thread.
    void Stop();

    // The session's side, from any loop thread; none of it waits on Redis.
    void RoomOpened(const RoomSnapshot& room) override;
    void RoomChanged(const RoomSnapshot& room) override;
    void RoomClosed(const RoomSnapshot& room) override;
    void AppendRemoteRooms(std::vector<wire::RoomListEntry>& rooms, std::size_t& bytesLeft) override;
    std::uint64_t remoteVersion() const override { return remoteVersion_.load(); }
    // A join for a room another node holds goes there.
    std::optional<Redirect> LocateRoom(const ConnectRoomRequest& q) override;
    // A create goes to the node holding a room of that name (which refuses
    // it, as one relay refuses a taken name), or, for a client that follows
    // redirects, to a node with clearly more room than this one.
    std::optional<Redirect> PlaceRoom(const CreateRoomRequest& q, bool followsRedirects) override;
    bool asksFollowsRedirects() const override { return true; }

    // Players in this node's rooms, as published.
    std::int64_t load() const;
    // The other nodes and their rooms; empty while Redis is unreachable.
    std::shared_ptr<const FleetView> View() const;
    // Redis answered the last round.
    bool reachable() const { return reachable_.load(); }
    const DirectoryConfig& config() const { return cfg_; }

private:
    struct NodeCache {
        std::string rev;
        std::vector<DirectoryRoom> rooms;
    };

    void Run();
    void Round(RedisLink& link, bool read);
    void Write(RedisLink& link);
    void Read(RedisLink& link);
    void Deregister(RedisLink& link);
    void Publish(std::shared_ptr<const FleetView> view);
    void Up(const RoomSnapshot& room);
    static Redirect RedirectTo(const DirectoryNode& node, const std::string& room);
    void Log(LogLevel level, const std::string& line) const;
    void WarnOnce(const std::string& key, const std::string& line);

    std::string NodeKey(std::string_view node) const;
    std::string RoomsKey(std::string_view node) const;

    const DirectoryConfig cfg_;
    const LogFn log_;
    const std::string nodesKey_;
    const std::string epoch_;  // tells this process's writes from another with the same name

    mutable std::mutex mutex_;  // guards everything up to the thread's own state
    std::condition_variable wake_;
    std::map<std::string, DirectoryRoom> rooms_;                         // this node's rooms
    std::int64_t players_ = 0;                                            // in them
    std::unordered_map<std::string, std::optional<DirectoryRoom>> changed_;  // since the last write; nullopt: gone
    bool stop_ = false;

    mutable std::mutex viewMutex_;
    std::shared_ptr<const FleetView> view_;
    std::atomic<std::uint64_t> remoteVersion_{0};
    std::atomic<bool> reachable_{false};

    // The thread's own.
    std::thread thread_;
    bool fullSync_ = true;
    std::uint64_t revCounter_ = 0;
    std::unordered_map<std::string, NodeCache> cache_;
    std::unordered_map<std::string, bool> warned_;
};

}  // namespace karvoth::relay
