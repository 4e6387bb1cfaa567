// What a relay reads back from the fleet's Redis directory (shared by every
// node, so outside input): room and node records, addresses, and what the
// fleet view makes of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "relay/directory/DirectoryConfig.h"
#include "relay/directory/FleetView.h"

using namespace karvoth::relay;

// Input: fields separated by NUL bytes. The first is a room name, the second
// its stored value; the rest are node hash fields, name and value in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= all.size() && parts.size() < 64) {
        const auto nul = all.find('\0', at);
        parts.emplace_back(all.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
        if (nul == std::string_view::npos) break;
        at = nul + 1;
    }
    std::string why;
    std::vector<FleetView::RemoteRoom> rooms;
    if (parts.size() >= 2) {
        if (auto room = records::DecodeRoom(parts[0], parts[1], why)) {
            // What is accepted is within the limits the relay's messages hold.
            if (room->name.empty() || room->name.size() > records::kMaxText || room->players < 0 ||
                room->players > room->maxPlayers || room->maxPlayers > records::kMaxRoomPlayers) {
                std::abort();
            }
            // And survives the way back.
            std::string again;
            if (!records::DecodeRoom(room->name, records::EncodeRoom(*room), again)) std::abort();
            rooms.push_back({*room, 0});
        }
    }
    records::Fields fields;
    for (std::size_t i = 2; i + 1 < parts.size(); i += 2) fields.emplace_back(parts[i], parts[i + 1]);
    auto node = records::DecodeNode("fuzz", fields, why);
    if (node) {
        if (node->address.port == 0 || node->load < 0 || node->capacity < 1) std::abort();
        FleetView view({*node}, rooms);
        std::vector<karvoth::wire::RoomListEntry> listed;
        std::size_t left = 20000;
        view.AppendListed(listed, left);
        (void)view.PlaceNewRoom(10, 100, 4);
    }
    for (const auto& p : parts) {
        (void)ParseHostPort(p);
        DirectoryConfig cfg;
        (void)ParseRedisUrl(p, cfg);
    }
    return 0;
}
