// Plain TCP framing: messages come out whole and in order however the
// stream is cut into reads, whether a read is kept or handed out in place,
// and a bad length ends the stream.
#include <gtest/gtest.h>

#include <vector>

#include "net/wire/Frame.h"
#include "relay/Framing.h"

namespace karvoth::testing {
namespace {
using relay::Framing;
using relay::LengthFraming;
using relay::SendQueue;
using Bytes = std::vector<std::uint8_t>;

// Puts the frames back to back with nothing between them. Each message grows by its four-byte
// length, so 5000 bytes take 5004 in the stream.
Bytes Stream(const std::vector<Bytes>& messages) {
    Bytes s;
    for (const Bytes& m : messages) wire::AppendFrame(s, m);
    return s;
}

// Feeds `stream` in reads of `cut` bytes (from a buffer reused for each read,
// as the event loop does), taking out what each read completes.
std::vector<Bytes> Read(LengthFraming& f, const Bytes& stream, std::size_t cut,
                        bool stopAfterEach = false) {
    std::vector<Bytes> got;
    SendQueue out;
    std::string why;
    Bytes readBuf(cut);
    for (std::size_t at = 0; at < stream.size(); at += cut) {
        // The last read is usually shorter than the others, and only its n bytes are fed, not the
        // stale rest of readBuf.
        const std::size_t n = std::min(cut, stream.size() - at);
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(at + n), readBuf.begin());
        f.Feed({readBuf.data(), n});
        std::span<const std::uint8_t> m;
        // Stopping early (a stall, a move) leaves the rest to be kept.
        while (f.Next(m, out, why) == Framing::Status::Message) {
            // Copied at once, because the span may point into readBuf, which is overwritten before
            // the results are compared.
            got.emplace_back(m.begin(), m.end());
            if (stopAfterEach) break;
        }
        // Has to come before the fill below: until then unread bytes may still lie in readBuf. If
        // Keep missed any, they would turn into 0xEE and the messages would no longer match.
        f.Keep();
        std::fill(readBuf.begin(), readBuf.end(), 0xEE);  // the next read overwrites it
    }
    // With stopAfterEach, whole messages can still wait after the last read. When one read holds
    // the entire stream of five, the loop above takes one and this one takes the other four.
    std::span<const std::uint8_t> m;
    while (f.Next(m, out, why) == Framing::Status::Message) got.emplace_back(m.begin(), m.end());
    return got;
}

TEST(LengthFraming, MessagesComeOutWholeHoweverTheStreamIsCut) {
    // Each message has its own fill value, so swapped or mixed contents show as well as wrong
    // sizes. The sizes run from a single byte to the longest frame allowed.
    const std::vector<Bytes> messages = {Bytes(1, 1), Bytes(6, 2), Bytes(300, 3),
                                         Bytes(wire::kMaxFrameLength, 4), Bytes(10, 5)};
    const Bytes stream = Stream(messages);
    for (bool stop : {false, true}) {
        // Small cuts split the four-byte length itself; 4 ends the first read right after a
        // length, and 5 ends it exactly after the first frame (4 + 1).
        for (std::size_t cut :
             {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{7},
              std::size_t{311}, std::size_t{4096}, std::size_t{20004}, stream.size()}) {
            SCOPED_TRACE("reads of " + std::to_string(cut) +
                         (stop ? ", one message per read" : ""));
            LengthFraming f;
            EXPECT_EQ(Read(f, stream, cut, stop), messages);
            EXPECT_EQ(f.buffered(), 0u);
        }
    }
}

TEST(LengthFraming, AReadEndingInsideAFrameKeepsOnlyThatFrame) {
    const Bytes stream = Stream({Bytes(5000, 1), Bytes(5000, 2), Bytes(5000, 3)});
    LengthFraming f;
    // Two frames take 2 * 5004 = 10008 bytes, so this read ends 1992 bytes into the third.
    f.Feed({stream.data(), 12000});
    SendQueue out;
    std::string why;
    std::span<const std::uint8_t> m;
    ASSERT_EQ(f.Next(m, out, why), Framing::Status::Message);
    ASSERT_EQ(f.Next(m, out, why), Framing::Status::Message);
    ASSERT_EQ(f.Next(m, out, why), Framing::Status::NeedMore);
    EXPECT_EQ(f.buffered(), 12000u - 2 * 5004) << "only the cut frame is kept";
    EXPECT_GE(f.held(), f.buffered()) << "and the budget counts what keeping it takes";
    // The remaining 3012 bytes complete the third frame: 1992 + 3012 = 5004. It comes out whole
    // although its parts arrived in two feeds.
    f.Feed({stream.data() + 12000, stream.size() - 12000});
    ASSERT_EQ(f.Next(m, out, why), Framing::Status::Message);
    EXPECT_EQ(m.size(), 5000u);
    EXPECT_EQ(f.Next(m, out, why), Framing::Status::NeedMore);
    EXPECT_EQ(f.held(), 0u) << "nothing waits";
}

TEST(LengthFraming, ABadLengthEndsTheStream) {
    struct Case {
        const char* what;
        Bytes stream;
        const char* why;
    };
    Bytes good = Stream({Bytes(8, 1)});
    Bytes zero = good;
    // The 9 after the zero length gives the stream something to go on with, which must not come
    // out as a message.
    zero.insert(zero.end(), {0, 0, 0, 0, 9});
    Bytes huge = good;
    huge.insert(huge.end(), {0, 0, 0x4E, 0x21});  // 20001
    // Four 0xFF bytes are -1 as a signed 32-bit number, which the expected text shows. No good
    // frame goes before it, so a bad length is also tried at the very start.
    Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {"zero after a good frame", zero, "bad frame length 0"},
        {"past 20000", huge, "bad frame length 20001"},
        {"negative", negative, "bad frame length -1"},
    };
    for (const Case& k : cases) {
        // Byte by byte, the length is complete only with its fourth byte; in a single read it is
        // there at once, behind any good frame.
        for (std::size_t cut : {std::size_t{1}, k.stream.size()}) {
            SCOPED_TRACE(std::string(k.what) + ", reads of " + std::to_string(cut));
            LengthFraming f;
            SendQueue out;
            std::string why;
            std::span<const std::uint8_t> m;
            Framing::Status last = Framing::Status::NeedMore;
            // Feeding stops at Bad. The inner loop takes out messages until Next answers something
            // else, so `last` is NeedMore or Bad whenever this condition is tested.
            for (std::size_t at = 0; at < k.stream.size() && last != Framing::Status::Bad;
                 at += cut) {
                f.Feed({k.stream.data() + at, std::min(cut, k.stream.size() - at)});
                while ((last = f.Next(m, out, why)) == Framing::Status::Message) {
                }
                f.Keep();
            }
            EXPECT_EQ(last, Framing::Status::Bad);
            EXPECT_EQ(why, k.why);
            // Asked again after Keep and without new bytes, so the bad state must outlast both the
            // first answer and the keeping.
            EXPECT_EQ(f.Next(m, out, why), Framing::Status::Bad) << "and stays ended";
        }
    }
}

}  // namespace
}  // namespace karvoth::testing
