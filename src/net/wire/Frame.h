#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/Endian.h"
#include "net/wire/InputBuffer.h"
#include "net/wire/WireError.h"

namespace karvoth::wire {

// TCP framing: a 4-byte big-endian signed length N (1..20000), then N bytes
// of one relay message. Nothing between frames.
inline constexpr int kFrameHeaderSize = 4;
inline constexpr int kMinFrameLength = 1;
inline constexpr int kMaxFrameLength = 20000;

// Appends one frame; throws WireFrameError if the message is empty or longer
// than 20000 bytes.
void AppendFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> message);
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> message);

// Incremental splitter of a received byte stream into frames. Bytes can be
// fed in any chunking; the buffer holds at most one partial frame plus the
// last chunk, so it stays bounded.
class FrameDecoder {
public:
    enum class Status { NeedMore, Frame, BadLength };

    // Room to read straight into the buffer without a copy; call Commit with
    // the number of bytes actually stored.
    std::span<std::uint8_t> PrepareWrite(std::size_t count) { return in_.PrepareWrite(count); }
    void Commit(std::size_t count) { in_.Commit(count); }
    void Feed(std::span<const std::uint8_t> bytes) { in_.Feed(bytes); }

    // Frame: `frame` is one whole message, valid until the next call on this
    // decoder. BadLength: the stream is unusable (see badLength()); the
    // caller closes the connection.
    Status Next(std::span<const std::uint8_t>& frame);

    std::int32_t badLength() const { return badLength_; }
    std::size_t buffered() const { return in_.size(); }
    // Gives the memory back when nothing is buffered and the buffer grew past
    // `keep` bytes (a burst), so idle connections stay small.
    void ReleaseIfEmpty(std::size_t keep) { in_.ReleaseIfEmpty(keep); }

private:
    InputBuffer in_;
    std::int32_t badLength_ = 0;
    bool failed_ = false;
};

// Non-owning reader of one relay message, for code that parses many
// messages without copying them (the relay server, fuzzers).
class MessageReader {
public:
    explicit MessageReader(std::span<const std::uint8_t> message);

    std::uint16_t checkNumber() const { return checkNumber_; }
    std::uint16_t sizeWord() const { return sizeWord_; }
    std::uint16_t tag() const { return tag_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    std::size_t position() const { return pos_; }

    bool ReadBoolean();
    std::uint8_t ReadByte();
    std::uint16_t ReadUshort();
    std::int32_t ReadInt();
    std::string ReadString();  // ASCII decoded
    std::span<const std::uint8_t> ReadBytesView();

private:
    const std::uint8_t* Take(std::size_t count);

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::uint16_t checkNumber_ = 0;
    std::uint16_t sizeWord_ = 0;
    std::uint16_t tag_ = 0;
};

// Writes one framed relay message straight into an output buffer (frame
// length, header, fields); Finish patches both length words. The message
// is limited to 20000 bytes: a field that would pass it throws
// WireWriteOverflow and Abandon()/destruction removes the partial frame.
class FrameBuilder {
public:
    FrameBuilder(std::vector<std::uint8_t>& out, std::uint16_t tag);
    ~FrameBuilder();
    FrameBuilder(const FrameBuilder&) = delete;
    FrameBuilder& operator=(const FrameBuilder&) = delete;

    FrameBuilder& Write(bool value);
    FrameBuilder& Write(std::uint8_t value);
    FrameBuilder& Write(std::uint16_t value);
    FrameBuilder& Write(std::int32_t value);
    FrameBuilder& Write(std::string_view value);
    FrameBuilder& Write(const std::string& value) { return Write(std::string_view(value)); }
    FrameBuilder& Write(const char* value) { return Write(std::string_view(value)); }
    FrameBuilder& Write(std::span<const std::uint8_t> value);

    // Closes the frame; returns the message length (without the frame word).
    std::size_t Finish();
    void Abandon();

private:
    std::uint8_t* Grow(std::size_t count);

    std::vector<std::uint8_t>& out_;
    std::size_t start_;
    bool open_ = true;
};

}  // namespace karvoth::wire
