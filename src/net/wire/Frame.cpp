/*
 * Turns relay messages into length-prefixed TCP frames and back. On the way in, FrameDecoder cuts
 * the buffered stream into whole messages, and MessageReader then walks one message's fields
 * without copying it. On the way out, FrameBuilder appends frame word, header and fields to the
 * caller's buffer; both length words stay zero until Finish fills them in. Reader and builder each
 * funnel their bounds checks through one function, Take and Grow.
 */
#include "net/wire/Frame.h"

#include <cstring>

#include "net/wire/Message.h"
#include "net/wire/TextCodec.h"

namespace karvoth::wire {
namespace {

constexpr std::size_t kMessageHeader = 6;

}  // namespace

void AppendFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> message) {
    if (message.size() < static_cast<std::size_t>(kMinFrameLength) ||
        message.size() > static_cast<std::size_t>(kMaxFrameLength)) {
        throw WireFrameError("frame of " + std::to_string(message.size()) +
                             " bytes is outside 1..20000");
    }
    const std::size_t at = out.size();
    // May reallocate, so the message must not be a view into out itself.
    out.resize(at + kFrameHeaderSize + message.size());
    PutBigEndian32(&out[at], static_cast<std::int32_t>(message.size()));
    std::memcpy(&out[at + kFrameHeaderSize], message.data(), message.size());
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> out;
    out.reserve(kFrameHeaderSize + message.size());
    AppendFrame(out, message);
    return out;
}

FrameDecoder::Status FrameDecoder::Next(std::span<const std::uint8_t>& frame) {
    // A bad length is final: without it the start of the next frame is unknown, so later calls
    // repeat the answer.
    if (failed_) return Status::BadLength;
    const std::size_t avail = in_.size();
    if (avail < static_cast<std::size_t>(kFrameHeaderSize)) return Status::NeedMore;
    const std::int32_t n = GetBigEndian32(in_.data());
    // Checked while still signed: a length word of FF FF FF FF reads as -1 and is refused here,
    // before the cast below could make it huge.
    if (n < kMinFrameLength || n > kMaxFrameLength) {
        failed_ = true;
        badLength_ = n;
        return Status::BadLength;
    }
    if (avail < static_cast<std::size_t>(kFrameHeaderSize) + static_cast<std::size_t>(n)) {
        return Status::NeedMore;
    }
    frame = {in_.data() + kFrameHeaderSize, static_cast<std::size_t>(n)};
    // Only moves the read index, so the view in frame stays intact until the buffer is next
    // written to or released.
    in_.Consume(kFrameHeaderSize + static_cast<std::size_t>(n));
    return Status::Frame;
}

MessageReader::MessageReader(std::span<const std::uint8_t> message) : data_(message) {
    if (data_.size() < kMessageHeader) {
        throw WireReadPastEnd("message of " + std::to_string(data_.size()) +
                              " bytes is shorter than its header");
    }
    checkNumber_ = GetLe16(&data_[0]);
    sizeWord_ = GetLe16(&data_[2]);
    tag_ = GetLe16(&data_[4]);
    pos_ = kMessageHeader;
}

const std::uint8_t* MessageReader::Take(std::size_t count) {
    // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + count could.
    if (count > data_.size() - pos_) {
        throw WireReadPastEnd("read of " + std::to_string(count) + " bytes at offset " +
                              std::to_string(pos_) + " passes the end of a " +
                              std::to_string(data_.size()) + "-byte message");
    }
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += count;
    return p;
}

bool MessageReader::ReadBoolean() { return *Take(1) == 1; }
std::uint8_t MessageReader::ReadByte() { return *Take(1); }
std::uint16_t MessageReader::ReadUshort() { return GetLe16(Take(2)); }

std::int32_t MessageReader::ReadInt() { return static_cast<std::int32_t>(GetLe32(Take(4))); }

std::string MessageReader::ReadString() { return DecodeAscii(ReadBytesView()); }

std::span<const std::uint8_t> MessageReader::ReadBytesView() {
    const std::size_t start = pos_;
    const std::uint16_t len = ReadUshort();
    if (len > data_.size() - pos_) {
        // Steps back to the length word so a failed read consumes nothing. With 4 bytes left and a
        // length of 5, Take(7) throws from the field's start.
        pos_ = start;
        Take(static_cast<std::size_t>(len) + 2);  // throws
    }
    return {Take(len), len};
}

FrameBuilder::FrameBuilder(std::vector<std::uint8_t>& out, std::uint16_t tag)
    : out_(out), start_(out.size()) {
    // Offsets from p: frame length 0, check number 4, size word 6, tag 8.
    std::uint8_t* p = Grow(kFrameHeaderSize + kMessageHeader);
    PutLe16(p + 4, Message::kCheckNumber);
    PutLe16(p + 8, tag);
}

FrameBuilder::~FrameBuilder() {
    // When a Write throws, unwinding ends here and out_ returns to its earlier length.
    if (open_) Abandon();
}

std::uint8_t* FrameBuilder::Grow(std::size_t count) {
    const std::size_t at = out_.size();
    // Counts the message without its frame word: the constructor's 10 bytes count as 6. The
    // returned pointer lasts only until the next Grow, which may reallocate.
    if (at + count - start_ - kFrameHeaderSize > static_cast<std::size_t>(kMaxFrameLength)) {
        throw WireWriteOverflow("relay message would pass 20000 bytes");
    }
    out_.resize(at + count);
    return out_.data() + at;
}

FrameBuilder& FrameBuilder::Write(bool value) {
    *Grow(1) = value ? 1 : 0;
    return *this;
}

FrameBuilder& FrameBuilder::Write(std::uint8_t value) {
    *Grow(1) = value;
    return *this;
}

FrameBuilder& FrameBuilder::Write(std::uint16_t value) {
    PutLe16(Grow(2), value);
    return *this;
}

FrameBuilder& FrameBuilder::Write(std::int32_t value) {
    PutLe32(Grow(4), static_cast<std::uint32_t>(value));
    return *this;
}

FrameBuilder& FrameBuilder::Write(std::string_view value) {
    // Plain ASCII needs no re-encoding; anything else goes through the codec.
    bool ascii = true;
    for (char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return Write(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
    }
    const std::vector<std::uint8_t> encoded = EncodeAscii(value);
    return Write(std::span<const std::uint8_t>(encoded));
}

FrameBuilder& FrameBuilder::Write(std::span<const std::uint8_t> value) {
    if (value.size() > 0xFFFF) throw WireWriteOverflow("relay field longer than 65535 bytes");
    std::uint8_t* p = Grow(2 + value.size());
    PutLe16(p, static_cast<std::uint16_t>(value.size()));
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (!value.empty()) std::memcpy(p + 2, value.data(), value.size());
    return *this;
}

// Comes after the last Write, since later fields would not be counted. A message with one int gets
// 6 + 4 = 10 in both words; Grow's limit keeps the value within 16 bits.
std::size_t FrameBuilder::Finish() {
    const std::size_t len = out_.size() - start_ - kFrameHeaderSize;
    PutBigEndian32(&out_[start_], static_cast<std::int32_t>(len));
    PutLe16(&out_[start_ + 6], static_cast<std::uint16_t>(len));
    open_ = false;
    return len;
}

void FrameBuilder::Abandon() {
    out_.resize(start_);
    open_ = false;
}

}  // namespace karvoth::wire
