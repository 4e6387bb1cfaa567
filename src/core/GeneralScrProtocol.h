#pragma once
// Shared by the game manager's multiplayer files: sending one payload of the
// message table through the manager's writer. A payload that does not fit
// its package is not sent (and is logged); nothing else is affected.
#include <exception>
#include <string>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "protocol/GameMessages.h"

namespace karvoth {

// Writes one payload into the manager's writer; false (logged) when it does
// not fit its package, and then nothing is sent.
template <class M>
bool GeneralScr::WritePayload(const M& m) {
    try {
        protocol::Write(BufferWrite, m);
        return true;
    } catch (const WireError& e) {
        engine().log().Error("Cant Send Message " + std::to_string(static_cast<int>(M::kCase)) +
                             ": " + e.what());
        return false;
    }
}

template <class M>
void GeneralScr::SendToAll(const M& m) {
    if (WritePayload(m)) SendMessageToAll(static_cast<int32_t>(M::kCase), BufferWrite.Array);
}

template <class M>
void GeneralScr::SendToUser(const M& m, int32_t UserID) {
    if (WritePayload(m))
        SendMessageToUser(static_cast<int32_t>(M::kCase), BufferWrite.Array, UserID);
}

namespace mp {
inline bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}
}  // namespace mp

}  // namespace karvoth
