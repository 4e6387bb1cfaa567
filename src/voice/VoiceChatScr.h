#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "voice/VoiceLevel.h"
#include "voice/VoiceSpeaker.h"

namespace karvoth {

class GeneralScr;
class HeroScr;
class Microphone;
class VoiceEncoder;

// Proximity voice chat, on "GeneralObj" next to the game manager.
//
// Talking: the microphone is read every frame in 20 ms frames; while the
// player talks (push-to-talk key held, or the input above the activation
// level) each frame is Opus-coded and sent to every other player of the
// room as case 100. Nothing is sent while the player is silent.
//
// Hearing: each other player's frames go through their own VoiceSpeaker,
// which plays them at that player's hero, muffled by walls like every
// other sound of the game, or over the radio when that hero is dead.
//
// Monsters hear it too: a talking hero's VoiceNoise follows its loudness
// (VoiceLevel::Noise) while "Monsters hear voices" is on. The host decides
// what its monsters hear: its own voice from its microphone, the others'
// from the frames they send.
class VoiceChatScr : public Component {
public:
    std::string_view SnapshotName() const override { return "VoiceChatScr"; }
    void DescribeState(nlohmann::json& out) const override;

    // Seconds a voice-activated talk goes on after the input falls below
    // the level, so the ends of words are not cut.
    float ActivationHold = 0.4f;
    // How long a hero's voice noise lasts after its last loud frame.
    float NoiseHold = 0.5f;
    // Height of the mouth above a hero's feet.
    float MouthHeight = 1.5f;
    // Keeps the microphone open outside a match (the settings page's meter).
    bool MeterWanted = false;

    // --- What the settings page and the HUD show.
    // The input level (dBFS) of the last 20 ms, falling back slowly.
    float InputLevelDb = -120.0f;
    bool IsTalking = false;  // frames are going out
    std::string MicError;    // why the microphone is not open, when it is not
    std::string OutputError; // why the chosen output is not the one playing

    // --- Per-player mute (the player list).
    void SetMuted(int32_t playerId, bool muted);
    bool IsMuted(int32_t playerId) const { return Muted.count(playerId) != 0; }
    void ToggleMute(int32_t playerId) { SetMuted(playerId, !IsMuted(playerId)); }
    std::set<int32_t> Muted;

    // A received voice frame from `sender` (the relay's stamp). The
    // dispatch has already checked that the sender is in the room.
    void OnVoiceFrame(const protocol::VoiceFrame& frame, int32_t sender);

    // A player of the room (not this one) is talking now.
    bool IsSpeaking(int32_t playerId) const;
    const VoiceSpeaker* Speaker(int32_t playerId) const;
    uint64_t SentFrames() const { return sent_; }
    uint64_t DroppedFrames() const { return dropped_; }

    VoiceChatScr();
    ~VoiceChatScr() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool InRoomLevel() const;
    bool WantMicrophone() const;
    void ManageMicrophone();
    void ManageOutput();
    void Capture(float dt);
    void SendFrame(const int16_t* pcm, bool last);
    void PlayOut(float dt);
    bool TalkKeyHeld() const;
    HeroScr* HeroOf(int32_t playerId) const;

    GeneralScr* gm_ = nullptr;
    std::unique_ptr<VoiceEncoder> encoder_;
    std::map<int32_t, std::unique_ptr<VoiceSpeaker>> speakers_;
    std::vector<int16_t> captured_;
    std::string openDevice_;
    bool micOpen_ = false;
    const Microphone* openMic_ = nullptr;  // only compared, never called
    bool micFailed_ = false;
    std::string failedOutput_;
    float hold_ = 0.0f;
    VoiceNoiseHold localNoise_;
    int32_t sequence_ = 0;
    uint64_t sent_ = 0;
    uint64_t dropped_ = 0;
    NetWritePackage writer_;
};

}  // namespace karvoth
