/*
 * Wraps an Opus encoder and decoder for single mono frames, with a stub build when
 * KARVOTH_HAS_OPUS is off. Create hands out an object only once its Opus state exists, so Encode,
 * Decode and Conceal use impl_ without checking it. The decoder's state carries over between
 * frames, so each frame should go through either Decode or Conceal, in playing order. In the stub
 * build Create returns null with a reason.
 */
#include "engine/audio/VoiceCodec.h"

#include <algorithm>

#if KARVOTH_HAS_OPUS
#include <opus/opus.h>
#endif

namespace karvoth {

#if KARVOTH_HAS_OPUS

struct VoiceEncoder::Impl {
    OpusEncoder* enc = nullptr;
};
struct VoiceDecoder::Impl {
    OpusDecoder* dec = nullptr;
};

std::unique_ptr<VoiceEncoder> VoiceEncoder::Create(int bitrate, std::string* error) {
    int err = 0;
    OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
    if (!enc || err != OPUS_OK) {
        if (error) *error = std::string("Opus encoder: ") + opus_strerror(err);
        return nullptr;
    }
    // Out-of-range requests are pulled in rather than refused: 1000 becomes 6000 bit/s.
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(std::clamp(bitrate, 6000, 128000)));
    opus_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    // In-band error correction lets a packet carry a coarser copy of the frame before it, which
    // Conceal can decode. Opus weighs the expected loss below when deciding whether to spend bits
    // on it, so the two settings belong together.
    opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(10));
    opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(5));
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<VoiceEncoder> e(new VoiceEncoder());
    e->impl_ = new Impl{enc};
    return e;
}

VoiceEncoder::~VoiceEncoder() {
    if (impl_) opus_encoder_destroy(impl_->enc);
    delete impl_;
}

int VoiceEncoder::Encode(std::span<const int16_t> frame, std::span<uint8_t> out) {
    // Opus accepts only certain frame lengths, and the decoder expects this one. A short frame is
    // refused, not padded.
    if (frame.size() != static_cast<size_t>(kFrameSamples) || out.empty()) return 0;
    // The packet is capped at kMaxPacket even if out is larger, because Decode rejects anything
    // longer.
    const int n = opus_encode(impl_->enc, frame.data(), kFrameSamples, out.data(),
                              static_cast<opus_int32>(std::min<size_t>(out.size(), kMaxPacket)));
    return n > 0 ? n : 0;
}

std::unique_ptr<VoiceDecoder> VoiceDecoder::Create(std::string* error) {
    int err = 0;
    OpusDecoder* dec = opus_decoder_create(VoiceEncoder::kRate, 1, &err);
    if (!dec || err != OPUS_OK) {
        if (error) *error = std::string("Opus decoder: ") + opus_strerror(err);
        return nullptr;
    }
    std::unique_ptr<VoiceDecoder> d(new VoiceDecoder());
    d->impl_ = new Impl{dec};
    return d;
}

VoiceDecoder::~VoiceDecoder() {
    if (impl_) opus_decoder_destroy(impl_->dec);
    delete impl_;
}

bool VoiceDecoder::Decode(std::span<const uint8_t> packet, std::span<int16_t> out) {
    constexpr int kFrame = VoiceEncoder::kFrameSamples;
    // Silence goes in first, so the early returns below leave nothing stale in out.
    std::fill(out.begin(), out.end(), int16_t{0});
    if (out.size() != static_cast<size_t>(kFrame) || packet.empty() ||
        packet.size() > static_cast<size_t>(VoiceEncoder::kMaxPacket))
        return false;
    const auto len = static_cast<opus_int32>(packet.size());
    // Only a packet of exactly one 20 ms frame is taken: a longer one would
    // not fit the frame and stands for a sender that is not this game.
    if (opus_packet_get_nb_samples(packet.data(), len, VoiceEncoder::kRate) != kFrame ||
        opus_packet_get_nb_channels(packet.data()) != 1)
        return false;
    // The final 0 asks for the packet's own frame, not the redundant copy of the one before.
    const int n = opus_decode(impl_->dec, packet.data(), len, out.data(), kFrame, 0);
    if (n != kFrame) {
        // A failed decode may have written part of the frame, so it is silenced again.
        std::fill(out.begin(), out.end(), int16_t{0});
        return false;
    }
    return true;
}

void VoiceDecoder::Conceal(std::span<const uint8_t> next, std::span<int16_t> out) {
    constexpr int kFrame = VoiceEncoder::kFrameSamples;
    std::fill(out.begin(), out.end(), int16_t{0});
    if (out.size() != static_cast<size_t>(kFrame)) return;
    // These are the checks Decode makes. A packet that fails them is treated as absent, and the
    // frame is concealed from decoder state instead.
    const bool fec = !next.empty() && next.size() <= static_cast<size_t>(VoiceEncoder::kMaxPacket) &&
                     opus_packet_get_nb_samples(next.data(), static_cast<opus_int32>(next.size()),
                                                VoiceEncoder::kRate) == kFrame &&
                     opus_packet_get_nb_channels(next.data()) == 1;
    // The final 1 decodes the lost frame out of next, so next must still be passed to Decode
    // afterwards for its own frame. A null packet asks Opus to extrapolate, and kFrame then tells
    // it how much sound is missing.
    const int n = fec ? opus_decode(impl_->dec, next.data(), static_cast<opus_int32>(next.size()),
                                    out.data(), kFrame, 1)
                      : opus_decode(impl_->dec, nullptr, 0, out.data(), kFrame, 0);
    if (n != kFrame) std::fill(out.begin(), out.end(), int16_t{0});
}

#else  // built without Opus: voice chat reports itself unavailable

// The empty definitions complete the types, which the destructors need in order to delete impl_.
struct VoiceEncoder::Impl {};
struct VoiceDecoder::Impl {};
std::unique_ptr<VoiceEncoder> VoiceEncoder::Create(int, std::string* error) {
    if (error) *error = "this build has no Opus codec; voice chat is off";
    return nullptr;
}
VoiceEncoder::~VoiceEncoder() { delete impl_; }
int VoiceEncoder::Encode(std::span<const int16_t>, std::span<uint8_t>) { return 0; }
std::unique_ptr<VoiceDecoder> VoiceDecoder::Create(std::string* error) {
    if (error) *error = "this build has no Opus codec; voice chat is off";
    return nullptr;
}
VoiceDecoder::~VoiceDecoder() { delete impl_; }
bool VoiceDecoder::Decode(std::span<const uint8_t>, std::span<int16_t>) { return false; }
void VoiceDecoder::Conceal(std::span<const uint8_t>, std::span<int16_t>) {}

#endif

}  // namespace karvoth
