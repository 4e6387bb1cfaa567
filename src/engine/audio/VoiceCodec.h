#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace karvoth {

// Speech coding for voice chat: Opus, mono at 48 kHz, one packet per 20 ms
// frame. The encoder is tuned for speech over a lossy link (in-band forward
// error correction for an expected loss of 10%); the decoder conceals a
// lost frame from the ones before, or rebuilds it from the redundancy in the
// packet after it.
class VoiceEncoder {
public:
    static constexpr int kRate = 48000;
    static constexpr int kFrameSamples = 960;  // 20 ms
    static constexpr int kMaxPacket = 400;     // far above 24 kbit/s x 20 ms = 60 bytes
    static constexpr int kDefaultBitrate = 24000;

    // Null (reason in `error`) when Opus is missing from this build or refuses.
    static std::unique_ptr<VoiceEncoder> Create(int bitrate, std::string* error);
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    // One frame of kFrameSamples into `out`; returns the packet's length,
    // or 0 on failure.
    int Encode(std::span<const int16_t> frame, std::span<uint8_t> out);

private:
    VoiceEncoder() = default;
    struct Impl;
    Impl* impl_ = nullptr;
};

class VoiceDecoder {
public:
    static std::unique_ptr<VoiceDecoder> Create(std::string* error);
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    // Decodes one packet into `out` (kFrameSamples); false for a packet
    // that is not a valid 20 ms mono frame, leaving `out` silent.
    bool Decode(std::span<const uint8_t> packet, std::span<int16_t> out);
    // A lost frame: rebuilt from the redundancy in `next` (the packet after
    // it) when given, otherwise concealed from the frames before.
    void Conceal(std::span<const uint8_t> next, std::span<int16_t> out);

private:
    VoiceDecoder() = default;
    struct Impl;
    Impl* impl_ = nullptr;
};

}  // namespace karvoth
