#pragma once
// The two streams a payload's Serialize runs with: one writes the fields
// through NetWritePackage, the other reads them back through NetReadPackage.
// A payload describes its layout once, as a sequence of stream calls, and
// the same description both builds and parses it, so the two cannot drift.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/wire/NetReadPackage.h"
#include "net/wire/NetWritePackage.h"
#include "net/wire/WireError.h"

namespace karvoth::protocol {

class WriteStream {
public:
    static constexpr bool IsReading = false;
    explicit WriteStream(NetWritePackage& w) : w_(w) {}

    void Int(const int32_t& v) { w_.AddBytes(v); }
    void Float(const float& v) { w_.AddBytes(v); }
    void Bool(const bool& v) { w_.AddBytes(v); }
    void Byte(const uint8_t& v) { w_.AddBytes(v); }
    void Ascii(const std::string& v) { w_.AddBytes(v); }
    void Utf8(const std::string& v) { w_.AddBytesRu(v); }
    // A byte string: a 16-bit length, then the bytes (1 to maxBytes of them).
    void Blob(const std::vector<uint8_t>& v, int maxBytes) {
        if (v.empty() || v.size() > static_cast<size_t>(maxBytes))
            throw WireWriteOverflow("payload: a byte string of " + std::to_string(v.size()) +
                                    " bytes (1 to " + std::to_string(maxBytes) + " are sent)");
        w_.AddBytes(static_cast<uint16_t>(v.size()));
        for (uint8_t b : v) w_.AddBytes(b);
    }
    // Zero bytes the layout leaves free (a message sent at full capacity).
    void Pad(int) {}
    // The layout ends here: a reader refuses bytes left over.
    void End() {}
    // An int count followed by that many entries, each serialised by `fn`.
    template <class T, class Fn>
    void List(std::vector<T>& entries, int /*minEntryBytes*/, Fn&& fn) {
        int32_t n = static_cast<int32_t>(entries.size());
        w_.AddBytes(n);
        for (T& e : entries) fn(*this, e);
    }

private:
    NetWritePackage& w_;
};

class ReadStream {
public:
    static constexpr bool IsReading = true;
    explicit ReadStream(NetReadPackage& r) : r_(r) {}

    void Int(int32_t& v) { v = r_.ReadInt(); }
    void Float(float& v) { v = r_.ReadFloat(); }
    void Bool(bool& v) { v = r_.ReadBool(); }
    void Byte(uint8_t& v) { v = r_.ReadByte(); }
    void Ascii(std::string& v) { v = r_.ReadString(); }
    void Utf8(std::string& v) { v = r_.ReadStringRu(); }
    // A length outside 1..maxBytes, or more than the payload holds, is
    // refused before anything is allocated.
    void Blob(std::vector<uint8_t>& v, int maxBytes) {
        const int n = r_.ReadUShort();
        const int64_t left = static_cast<int64_t>(r_.Array.size()) - r_.Position;
        if (n < 1 || n > maxBytes || n > left)
            throw WireReadPastEnd("payload: a byte string of " + std::to_string(n) +
                                  " bytes (1 to " + std::to_string(maxBytes) + ", " +
                                  std::to_string(left) + " left)");
        v.resize(static_cast<size_t>(n));
        for (uint8_t& b : v) b = r_.ReadByte();
    }
    void Pad(int) {}
    void End() {
        const int64_t left = static_cast<int64_t>(r_.Array.size()) - r_.Position;
        if (left != 0)
            throw WireError("payload: " + std::to_string(left) + " bytes after the last field");
    }
    // A count that the rest of the payload cannot hold is refused before
    // anything is allocated: a garbage count never reserves gigabytes.
    template <class T, class Fn>
    void List(std::vector<T>& entries, int minEntryBytes, Fn&& fn) {
        const int32_t n = r_.ReadInt();
        const int64_t left = static_cast<int64_t>(r_.Array.size()) - r_.Position;
        if (n < 0 || static_cast<int64_t>(n) * minEntryBytes > left)
            throw WireReadPastEnd("payload: count " + std::to_string(n) + " does not fit the " +
                                  std::to_string(left) + " bytes left");
        entries.assign(static_cast<size_t>(n), T{});
        for (T& e : entries) fn(*this, e);
    }

private:
    NetReadPackage& r_;
};

// Builds `m` in the writer: StartPackage with the payload's capacity, its
// fields, then EndPackage for the trimmed kinds. Returns the payload (the
// writer's Array). A field that does not fit throws WireWriteOverflow and
// the message must not be sent.
template <class M>
const std::vector<uint8_t>& Write(NetWritePackage& w, const M& m) {
    w.StartPackage(m.Capacity());
    WriteStream s(w);
    // Serialize is one function for both directions; a writing stream only
    // reads the fields it is given.
    const_cast<M&>(m).Serialize(s);
    if constexpr (M::kTrimmed) w.EndPackage();
    return w.Array;
}

// Parses `data` as an M with the reader. Throws WireReadPastEnd when the
// payload is shorter than its layout; the caller then changes nothing.
template <class M>
M Read(NetReadPackage& r, std::span<const uint8_t> data) {
    r.StartRead(data);
    ReadStream s(r);
    M m{};
    m.Serialize(s);
    return m;
}

// The same with a writer of its own, for tools and tests.
template <class M>
std::vector<uint8_t> Encode(const M& m) {
    NetWritePackage w;
    return Write(w, m);
}
template <class M>
M Decode(std::span<const uint8_t> data) {
    NetReadPackage r;
    return Read<M>(r, data);
}

}  // namespace karvoth::protocol
