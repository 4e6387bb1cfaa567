/*
 * Turns one player's incoming voice frames into placed sound. Receive limits the rate and files
 * frames in the jitter buffer; Step takes them out on a 20 ms beat, decodes or conceals them and
 * pushes the samples into the stream that the audio source plays. The two meet only in the jitter
 * buffer, so uneven arrival does not set the pace of playout.
 */
#include "voice/VoiceSpeaker.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/audio/VoiceCodec.h"
#include "engine/core/Engine.h"
#include "voice/VoiceLevel.h"

namespace karvoth {

namespace {
constexpr int kFrame = VoiceEncoder::kFrameSamples;
constexpr float kFrameSeconds = 0.02f;
// After this long without a frame the source stops (and frees its sound
// device source); the next spurt starts it again.
constexpr float kStopAfterIdle = 2.0f;
}  // namespace

VoiceSpeaker::VoiceSpeaker(Engine& engine, int32_t playerId, Transform* parent)
    : engine_(engine), playerId_(playerId), radio_(VoiceEncoder::kRate) {
    std::string error;
    decoder_ = VoiceDecoder::Create(&error);
    // Without a decoder the object and stream are still made, but Step returns before it takes a
    // frame out.
    if (!decoder_) engine_.log().Warning("Voice of player " + std::to_string(playerId) + ": " + error);
    // Half a second of room: far more than the playout keeps ahead.
    stream_ = std::make_shared<AudioStream>("Voice " + std::to_string(playerId),
                                            VoiceEncoder::kRate, VoiceEncoder::kRate / 2);
    GameObject* go = engine_.CreateGameObject("Voice " + std::to_string(playerId), parent);
    auto* src = go->AddComponent<AudioSource>();
    src->stream = stream_;
    src->spatialBlend = 1.0f;
    object_ = go;
}

VoiceSpeaker::~VoiceSpeaker() {
    if (GameObject* go = object_.get()) engine_.Destroy(go);
}

AudioSource* VoiceSpeaker::source() const {
    GameObject* go = object_.get();
    return go ? go->GetComponent<AudioSource>() : nullptr;
}

bool VoiceSpeaker::Receive(const protocol::VoiceFrame& frame, double now) {
    // A negative time means no frame has come yet, so the bucket starts full at 25. Later a gap of
    // 0.1 s earns back 6 tokens, up to that cap; a frame let through costs one even if the jitter
    // buffer refuses it.
    if (lastRefill_ >= 0.0)
        tokens_ = std::min(kBurstFrames,
                           tokens_ + static_cast<float>(now - lastRefill_) * kFramesPerSecond);
    lastRefill_ = now;
    if (tokens_ < 1.0f) {
        ++rateDropped_;
        return false;
    }
    tokens_ -= 1.0f;
    const bool last = (frame.Flags & protocol::VoiceFrame::kLastOfSpurt) != 0;
    return jitter_.Insert(frame.Sequence, frame.Packet, last);
}

void VoiceSpeaker::Step(float dt, const Placement& where) {
    AudioSource* src = source();
    noise_.Pass(dt, noiseHold);
    if (!decoder_ || !src) return;
    const bool audible = where.present && !where.muted &&
                         (where.dead || where.wallFactor > 0.05f);
    if (where.present) src->transform().SetPosition(where.mouth);
    src->spatialBlend = where.dead ? 0.0f : 1.0f;
    src->highs = where.dead ? 1.0f : where.highs;  // the radio has its own band
    src->volume = !audible ? 0.0f
                  : where.dead ? 0.6f * where.volume
                               : where.volume * where.wallFactor;
    if (where.dead != wasDead_) radio_.Reset();
    wasDead_ = where.dead;

    // Time is banked in frames: a dt of 0.05 s adds 2.5, so two fall due now and the half carries
    // over to the next call.
    owedFrames_ += dt / kFrameSeconds;
    int16_t pcm[kFrame];
    while (owedFrames_ >= 1.0) {
        owedFrames_ -= 1.0;
        const bool wasPlaying = jitter_.playing();
        JitterBuffer::Out out = jitter_.Pop();
        if (out.kind == JitterBuffer::Kind::Idle) {
            idle_ += kFrameSeconds;
            continue;
        }
        idle_ = 0.0f;
        if (out.kind == JitterBuffer::Kind::Frame) {
            if (!decoder_->Decode(out.packet, pcm)) {
                ++badPackets_;
                decoder_->Conceal({}, pcm);
            }
        } else {
            decoder_->Conceal(out.packet, pcm);
        }
        levelDb_ = VoiceLevel::Dbfs(pcm);
        noise_.Frame(VoiceLevel::Noise(levelDb_), noiseHold);
        // Decoder, level and noise have already advanced here, so a muted or absent speaker still
        // counts for noise() and comes back in mid-spurt with the decoder in step.
        if (!where.present || where.muted) continue;
        if (where.dead) radio_.Process(pcm);
        // The second test restarts a source that muting or absence stopped in mid-spurt;
        // wasPlaying alone would leave it silent until the next spurt.
        if (!wasPlaying || !src->isPlaying()) {
            // A spurt begins: one frame of silence ahead of it, so the
            // source never waits for a frame that is due in this very step.
            stream_->Clear();
            const int16_t lead[kFrame] = {};
            stream_->Push(lead);
            if (!src->isPlaying()) src->Play();
        }
        stream_->Push(pcm);
    }
    if ((idle_ > kStopAfterIdle || !where.present || where.muted) && src->isPlaying()) {
        src->Stop();
        stream_->Clear();
    }
}

}  // namespace karvoth
