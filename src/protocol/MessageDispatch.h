#pragma once
// The dispatcher of received game messages, driven by kMessageTable: it finds
// the row of a case number, applies the row's scene and sender rules, decodes
// the payload and hands the checked struct to the handler's
// `Handle(const Payload&, int32_t sender)`. The handler never sees a message
// that breaks a rule or does not parse, and there is no switch to keep in step
// with the table: a missing Handle overload is a compile error.
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>

#include "net/wire/NetReadPackage.h"
#include "net/wire/WireError.h"
#include "protocol/GameMessages.h"

namespace karvoth::protocol {

// What the receiving player knows when a message arrives.
struct Receiver {
    bool inLevel = false;       // the active scene is a level or the lobby
    bool isHost = false;
    int32_t ownId = 0;          // this player's id
    int32_t hostId = 0;         // the announced host (0: not announced yet)
    bool senderInRoom = false;  // the sender is a player of this room
};

enum class Outcome {
    Handled,
    NotInTable,  // not a game message of this version: ignored
    OutOfScene,  // a level message outside the levels: dropped
    NotForMe,    // a host-only case on a client: dropped unread
    Refused,     // the sender may not send it (why says who)
    Dropped,     // the payload did not parse or the handler refused it
};

struct Verdict {
    Outcome outcome = Outcome::NotInTable;
    const CaseInfo* info = nullptr;
    std::string why;  // Refused and Dropped
};

namespace detail {

template <size_t I>
using RowAt = std::remove_cvref_t<decltype(std::get<I>(kMessageTable))>;

// Decodes row I's payload, checks its own-id field and runs the handler.
template <size_t I, class H>
void Deliver(H& handler, NetReadPackage& reader, std::span<const uint8_t> data, int32_t sender) {
    using M = typename RowAt<I>::Payload;
    constexpr auto ownId = std::get<I>(kMessageTable).ownId;
    const M m = Read<M>(reader, data);
    if constexpr (ownId != nullptr) {
        // A player speaks for itself only: a payload naming someone else is forged.
        if (m.*ownId != sender)
            throw WireError(std::string(std::get<I>(kMessageTable).name) + " names player " +
                            std::to_string(m.*ownId));
    }
    handler.Handle(m, sender);
}

template <class H>
using Deliverer = void (*)(H&, NetReadPackage&, std::span<const uint8_t>, int32_t);

template <class H, size_t... I>
constexpr std::array<Deliverer<H>, kCaseCount> Deliverers(std::index_sequence<I...>) {
    return {&Deliver<I, H>...};
}

template <class H>
inline constexpr auto kDeliverers = Deliverers<H>(std::make_index_sequence<kCaseCount>{});

}  // namespace detail

// Whether `sender` may send case `info` to `me` (the sender rules of the row).
inline bool MaySend(const CaseInfo& info, const Receiver& me, int32_t sender, std::string& why) {
    if (!me.senderInRoom) {
        why = "not a player of the room";
    } else if (sender == me.ownId) {
        why = "this player's own id";
    } else if (info.sender == From::Host && (me.isHost || sender != me.hostId)) {
        // The host takes host messages from nobody; a client takes them from
        // the player who announced itself host.
        why = me.isHost ? "a host message to the host" : "not the host";
    } else {
        return true;
    }
    return false;
}

// Runs case `caseNum` through the table's rules and, when they hold, the
// handler. Decoding and handler errors are caught and reported as Dropped.
template <class H>
Verdict Dispatch(H& handler, NetReadPackage& reader, int32_t caseNum,
                 std::span<const uint8_t> data, int32_t sender, const Receiver& me) {
    Verdict v;
    v.info = FindCase(caseNum);
    if (!v.info) return v;
    if (!v.info->anyScene && !me.inLevel) {
        v.outcome = Outcome::OutOfScene;
        return v;
    }
    if (!MaySend(*v.info, me, sender, v.why)) {
        v.outcome = Outcome::Refused;
        return v;
    }
    if (v.info->handledByHostOnly && !me.isHost) {
        v.outcome = Outcome::NotForMe;
        return v;
    }
    try {
        detail::kDeliverers<H>[static_cast<size_t>(RowOf(caseNum))](handler, reader, data, sender);
        v.outcome = Outcome::Handled;
    } catch (const std::exception& e) {
        v.outcome = Outcome::Dropped;
        v.why = e.what();
    }
    return v;
}

// One case straight to its handler, without the scene and room rules (a
// message handed over by hand): decoded and checked like a received one;
// a host-only case does nothing on a client. Errors propagate to the caller.
template <class H>
void Deliver(H& handler, NetReadPackage& reader, Case c, std::span<const uint8_t> data,
             int32_t sender, bool isHost) {
    const CaseInfo* info = FindCase(static_cast<int32_t>(c));
    if (!info || (info->handledByHostOnly && !isHost)) return;
    detail::kDeliverers<H>[static_cast<size_t>(RowOf(static_cast<int32_t>(c)))](handler, reader, data,
                                                                            sender);
}

}  // namespace karvoth::protocol
