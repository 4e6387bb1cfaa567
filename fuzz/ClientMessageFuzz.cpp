// What the game reads: relay messages from the relay (each tag's fields as
// the relay client reads them) and game payloads inside them.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "net/wire/Frame.h"
#include "net/wire/Message.h"
#include "net/wire/NetReadPackage.h"
#include "net/wire/RelayTags.h"
#include "net/wire/TextCodec.h"

using namespace karvoth;

namespace {

// Works on text a reader has already decoded: if the first decode left a malformed sequence in the
// string, the second would change it and the comparison would fail. An empty string passes.
bool ValidUtf8(const std::string& s) {
    // Re-decoding valid UTF-8 must leave it unchanged.
    return wire::DecodeUtf8(std::span<const std::uint8_t>(
               reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) == s;
}

// The cast matters where char is signed: byte 0x80 would be -128 there and slip under the limit.
void CheckAscii(const std::string& s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) > 127) std::abort();
    }
}

// Reads a payload with a field sequence chosen by the payload itself, as the
// game's handlers read theirs in a fixed order.
void ReadPayload(const std::vector<std::uint8_t>& payload) {
    NetReadPackage r;
    r.StartRead(payload);
    try {
        // Each turn spends one byte on choosing a field, then reads that field: 0x0A is 10, and 10
        // % 8 = 2 reads an int. Running out of bytes is a normal end; the cap stops long payloads.
        for (int i = 0; i < 64; ++i) {
            switch (r.ReadByte() % 8) {
                case 0: r.ReadBool(); break;
                case 1: r.ReadUShort(); break;
                case 2: r.ReadInt(); break;
                case 3: r.ReadFloat(); break;
                case 4: CheckAscii(r.ReadString()); break;
                case 5:
                    if (!ValidUtf8(r.ReadStringRu())) std::abort();
                    break;
                case 6: r.SkipInt(); break;
                default: r.SkipUShort(); break;
            }
        }
    } catch (const WireReadPastEnd&) {
    }
}

void ReadMessage(std::span<const std::uint8_t> bytes) {
    try {
        Message m(bytes);
        switch (m.Tag) {
            case RelayTag::RoomEntered: {
                CheckAscii(m.ReadString());
                m.ReadString();
                m.ReadString();
                m.ReadInt();
                m.ReadBoolean();
                m.ReadUshort();
                m.ReadInt();
                // The count comes straight from the input. Zero or a negative reads nothing, and
                // one too large ends when ReadInt throws.
                const std::int32_t count = m.ReadInt();
                for (std::int32_t i = 0; i < count; ++i) m.ReadInt();
                break;
            }
            case RelayTag::PlayerEntered:
            case RelayTag::PlayerLeft: m.ReadInt(); break;
            case RelayTag::GameMessage: {
                m.ReadInt();
                const std::vector<std::uint8_t> payload = m.ReadBytes();
                // Read before the payload is parsed, so a message cut short here throws and its
                // payload is skipped. ReadPayload catches its own overruns, so a short payload
                // still reaches the size check below.
                m.ReadInt();
                ReadPayload(payload);
                break;
            }
            case RelayTag::RoomList: {
                const std::int32_t count = m.ReadInt();
                for (std::int32_t i = 0; i < count; ++i) {
                    m.ReadBoolean();
                    m.ReadBoolean();
                    CheckAscii(m.ReadString());
                    m.ReadString();
                    m.ReadString();
                    m.ReadInt();
                    m.ReadInt();
                }
                break;
            }
            default: break;
        }
        // Reached only if no read threw, and also for tags without a case.
        if (m.Size > static_cast<std::int32_t>(m.Bytes.size())) std::abort();
    } catch (const WireReadPastEnd&) {
        // A read past the end reaches the listener as an error; nothing else.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without this, data[0] would be out of bounds and size - 1 would wrap.
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        ReadMessage(rest);
        return 0;
    }
    wire::FrameDecoder decoder;
    // At least 1, so the loop advances: a first byte of 0 gives 1, 6 gives 3 * 61 + 1 = 184, and
    // 254 gives 7748. Small pieces split frames across feeds.
    const std::size_t chunk = 1 + (data[0] >> 1) * 61;
    for (std::size_t at = 0; at < rest.size(); at += chunk) {
        decoder.Feed(rest.subspan(at, std::min(chunk, rest.size() - at)));
        std::span<const std::uint8_t> frame;
        while (decoder.Next(frame) == wire::FrameDecoder::Status::Frame) ReadMessage(frame);
    }
    return 0;
}
