/*
 * Runs voice chat in both directions from Update. The output device and the microphone are settled
 * first, then Capture cuts the recorded samples into 20 ms frames, decides for each whether the
 * player is talking and sends it, and PlayOut steps one VoiceSpeaker per heard player. Received
 * frames come in separately through OnVoiceFrame, which creates the speakers; PlayOut removes them
 * once their player has left. Both directions end in the heroes' VoiceNoise: the own hero gets
 * localNoise_, which Capture feeds, and the others get their speaker's noise.
 */
#include "voice/VoiceChatScr.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/GeneralScr.h"
#include "core/SoundBoard.h"
#include "engine/audio/AudioOutputs.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Microphone.h"
#include "engine/audio/VoiceCodec.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UiSystem.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "protocol/GameMessages.h"
#include "voice/VoiceLevel.h"
#include "voice/VoiceSettings.h"

namespace karvoth {

namespace {
constexpr int kFrame = VoiceEncoder::kFrameSamples;
// Must stay the length of kFrame samples, since Capture counts the activation hold down by this
// much per frame.
constexpr float kFrameSeconds = 0.02f;
// The meter falls back by this many dB a second, as level meters do.
constexpr float kMeterFall = 30.0f;

bool IsLevelScene(const std::string& scene) {
    return scene.find("Level") != std::string::npos;  // levels and the lobby
}
}  // namespace

VoiceChatScr::VoiceChatScr() = default;
VoiceChatScr::~VoiceChatScr() = default;

// A failed encoder turns off talking alone: WantMicrophone then stays false, while frames from
// others are still received and played.
void VoiceChatScr::Start() {
    gm_ = GetComponent<GeneralScr>();
    std::string error;
    encoder_ = VoiceEncoder::Create(VoiceEncoder::kDefaultBitrate, &error);
    if (!encoder_) {
        MicError = error;
        engine().log().Warning("Voice chat: " + error);
    }
}

// The microphone is closed only if this component opened it.
void VoiceChatScr::OnDestroy() {
    speakers_.clear();
    if (micOpen_)
        if (Microphone* mic = Audio(engine()).microphone()) mic->Close();
    micOpen_ = false;
}

bool VoiceChatScr::InRoomLevel() const {
    return gm_ && gm_->IsMultiplayer && gm_->_NakamaNetwork &&
           gm_->_NakamaNetwork->IsSocketConnected &&
           IsLevelScene(engine().scenes().activeSceneName());
}

// Without an encoder even the settings page's meter gets no microphone, because that test comes
// before MeterWanted.
bool VoiceChatScr::WantMicrophone() const {
    const SettingsStore& s = engine().settings();
    if (!encoder_ || VoiceSettings::ReadMode(s) == VoiceSettings::Mode::Off) return false;
    if (MeterWanted || InRoomLevel()) return true;
    // Alone in a level the voice still reaches the watchers.
    return gm_ && gm_->CurrentHero && VoiceSettings::ReadMonstersHear(s) &&
           IsLevelScene(engine().scenes().activeSceneName());
}

// Works in steps: forget a microphone that was lost, close one that is unwanted or on the wrong
// device, then open. Closing falls through to opening, so a change of device is done within one
// call.
void VoiceChatScr::ManageMicrophone() {
    Microphone* mic = Audio(engine()).microphone();
    if (!mic) {
        if (MicError.empty()) MicError = "no microphone on this platform";
        micOpen_ = false;
        openMic_ = nullptr;
        return;
    }
    // Another microphone was installed, or this one closed by itself.
    if (micOpen_ && (mic != openMic_ || !mic->isOpen())) {
        // Close is not called here: the old object may be gone, and openMic_ serves for comparison
        // alone. If a microphone is still wanted, the code below opens it in this same call.
        micOpen_ = false;
        micFailed_ = false;
        captured_.clear();
    }
    const std::string device =
        engine().settings().GetString(VoiceSettings::kInputDevice, "");
    const bool want = WantMicrophone();
    if (micOpen_ && (!want || device != openDevice_)) {
        mic->Close();
        micOpen_ = false;
        InputLevelDb = -120.0f;
        captured_.clear();
    }
    if (device != openDevice_) micFailed_ = false;  // a new choice is tried again
    if (!want || micOpen_ || micFailed_) return;
    std::string error;
    // Recorded before the attempt, so that after a failure the device still matches on the next
    // call and micFailed_ holds back a retry in each Update.
    openDevice_ = device;
    if (mic->Open(device, &error)) {
        micOpen_ = true;
        openMic_ = mic;
        MicError.clear();
    } else {
        micFailed_ = true;
        MicError = error;
        engine().log().Warning("Voice chat: " + error);
    }
}

// The output chosen on the voice page; one that failed is not tried again
// until the choice changes.
void VoiceChatScr::ManageOutput() {
    AudioOutputs* outs = Audio(engine()).outputs();
    if (!outs) return;
    const std::string want = engine().settings().GetString(VoiceSettings::kOutputDevice, "");
    // Reaching the wanted output also forgets the failed one, so choosing that one again later
    // gives it a new try.
    if (want == outs->current()) {
        failedOutput_.clear();
        OutputError.clear();
        return;
    }
    if (want == failedOutput_) return;
    std::string error;
    if (outs->Use(want, &error)) {
        OutputError.clear();
    } else {
        failedOutput_ = want;
        OutputError = error;
        engine().log().Warning("Sound output: " + error);
    }
}

bool VoiceChatScr::TalkKeyHeld() const {
    Keyboard* kb = Input(engine()).keyboard();
    if (!kb) return false;
    // While a text field takes the keyboard, the talk key is just typing.
    if (auto* ui = engine().GetSystem<UiSystem>(); ui && ui->wantsTextInput()) return false;
    const PlayerSettings::KeyBinding* b = PlayerSettings::FindBinding(VoiceSettings::kTalkBinding);
    const Key key = b ? KeyFromName(PlayerSettings::BoundKey(engine().settings(), *b)) : Key::None;
    return key != Key::None && (*kb)[key].isPressed;
}

// Settings, talk key and room state are read once per call and apply to all the frames cut in it.
void VoiceChatScr::Capture(float dt) {
    // Ageing the noise before new frames are counted gives a frame heard in this call its full
    // hold time.
    localNoise_.Pass(dt, NoiseHold);
    InputLevelDb = std::max(-120.0f, InputLevelDb - kMeterFall * dt);
    Microphone* mic = Audio(engine()).microphone();
    if (!micOpen_ || !mic) {
        if (IsTalking && encoder_) IsTalking = false;
        return;
    }
    int16_t chunk[kFrame];
    // A full chunk means more samples may be waiting, so reading goes on; a short one means the
    // microphone is drained for now.
    for (size_t n; (n = mic->Read(chunk)) > 0;) {
        captured_.insert(captured_.end(), chunk, chunk + n);
        if (n < static_cast<size_t>(kFrame)) break;
    }
    // A stall (the game was busy) keeps only the newest half second.
    if (captured_.size() > static_cast<size_t>(VoiceEncoder::kRate / 2))
        captured_.erase(captured_.begin(),
                        captured_.end() - static_cast<std::ptrdiff_t>(VoiceEncoder::kRate / 2));
    const SettingsStore& s = engine().settings();
    const VoiceSettings::Mode mode = VoiceSettings::ReadMode(s);
    const float threshold = VoiceSettings::ReadThreshold(s);
    const bool monstersHear = VoiceSettings::ReadMonstersHear(s);
    const bool keyHeld = TalkKeyHeld();
    const bool room = InRoomLevel();
    size_t at = 0;
    // Only whole frames are handled. With two and a half frames waiting, two are processed and the
    // half stays in captured_ for the next call.
    for (; at + kFrame <= captured_.size(); at += kFrame) {
        const int16_t* pcm = captured_.data() + at;
        const float level = VoiceLevel::Dbfs({pcm, static_cast<size_t>(kFrame)});
        // A louder frame lifts the meter at once, while a quieter one leaves the slow fall from
        // above in charge.
        InputLevelDb = std::max(InputLevelDb, level);
        bool talking = false;
        if (mode == VoiceSettings::Mode::PushToTalk) {
            talking = keyHeld;
        } else if (mode == VoiceSettings::Mode::Activation) {
            // A loud frame refills the hold and each quiet one takes 0.02 s off, so 0.4 s carries
            // the talk over roughly 20 quiet frames.
            hold_ = level >= threshold ? ActivationHold : hold_ - kFrameSeconds;
            talking = hold_ > 0.0f;
        }
        // This does not depend on the room: a player alone in a level makes noise for the watchers
        // though no frame is sent.
        if (talking && monstersHear) localNoise_.Frame(VoiceLevel::Noise(level), NoiseHold);
        // IsTalking still holds the state of the previous frame here, so the first silent frame
        // after talk is sent once, marked as last. It must be updated after this block, or the end
        // of a spurt would go unnoticed.
        if (room && encoder_) {
            if (talking)
                SendFrame(pcm, false);
            else if (IsTalking)
                SendFrame(pcm, true);  // the spurt's end, so listeners stop at once
        }
        IsTalking = talking && room;
    }
    captured_.erase(captured_.begin(), captured_.begin() + static_cast<std::ptrdiff_t>(at));
    // Switching the setting off silences the hero at once instead of letting the held noise run
    // out.
    if (!monstersHear) localNoise_ = {};
}

void VoiceChatScr::SendFrame(const int16_t* pcm, bool last) {
    protocol::VoiceFrame frame;
    // The number is used up even if encoding fails below, which leaves a gap in the sequence
    // instead of giving the same number to a later frame.
    frame.Sequence = sequence_++;
    frame.Flags = last ? protocol::VoiceFrame::kLastOfSpurt : 0;
    uint8_t packet[VoiceEncoder::kMaxPacket];
    const int n = encoder_->Encode({pcm, static_cast<size_t>(kFrame)}, packet);
    if (n <= 0) {
        ++dropped_;
        return;
    }
    frame.Packet.assign(packet, packet + n);
    protocol::Write(writer_, frame);
    gm_->SendMessageToAll(static_cast<int32_t>(protocol::Case::Voice), writer_.Array);
    ++sent_;
}

// A player's speaker is created by their first frame and reused after that. Frames from a sender
// without a speaker who is not in the room count as dropped, as do those that Receive refuses.
void VoiceChatScr::OnVoiceFrame(const protocol::VoiceFrame& frame, int32_t sender) {
    if (!gm_) return;
    auto it = speakers_.find(sender);
    if (it == speakers_.end()) {
        // Only players of the room get a voice (and their number is bounded
        // by the room's size).
        if (!gm_->_NakamaNetwork || !gm_->_NakamaNetwork->HasPlayer(sender)) {
            ++dropped_;
            return;
        }
        it = speakers_
                 .emplace(sender, std::make_unique<VoiceSpeaker>(engine(), sender,
                                                                 &gameObject().transform()))
                 .first;
        // Copied once at creation, so changing NoiseHold later does not reach speakers that
        // already exist.
        it->second->noiseHold = NoiseHold;
    }
    if (!it->second->Receive(frame, engine().time().unscaledTime())) ++dropped_;
}

// Searches the tagged heroes afresh on each call, so no pointer is kept to a hero that may be
// destroyed. Null means the player has no matching hero in the scene at the moment.
HeroScr* VoiceChatScr::HeroOf(int32_t playerId) const {
    for (GameObject* o : engine().FindGameObjectsWithTag("Heroes"))
        if (auto* h = o->GetComponent<HeroScr>(); h && h->IsClient && h->PlayerID == playerId)
            return h;
    return nullptr;
}

void VoiceChatScr::PlayOut(float dt) {
    const SettingsStore& s = engine().settings();
    const float volume = VoiceSettings::ReadVolume(s);
    const bool monstersHear = VoiceSettings::ReadMonstersHear(s);
    const NakamaNetwork* net = gm_ ? gm_->_NakamaNetwork : nullptr;
    for (auto it = speakers_.begin(); it != speakers_.end();) {
        VoiceSpeaker& sp = *it->second;
        if (!net || !net->IsSocketConnected || !net->HasPlayer(sp.playerId())) {
            it = speakers_.erase(it);  // left the room: its voice goes with it
            continue;
        }
        HeroScr* hero = HeroOf(sp.playerId());
        // A speaker without a hero is still stepped, with present false and the mouth, wall and
        // death values left at their defaults. It also counts as not present while this player has
        // no hero to listen from.
        VoiceSpeaker::Placement where;
        where.present = hero && gm_->CurrentHero;
        if (hero) {
            where.mouth = hero->transform().position() + Vector3(0.0f, MouthHeight, 0.0f);
            where.dead = hero->IsDie;
            where.wallFactor = gm_->CalculateVolume(where.mouth);
            where.highs = SoundBoard::MuffledHighs(gm_->WallsCount);
        }
        where.volume = volume;
        where.muted = IsMuted(sp.playerId());
        sp.Step(dt, where);
        // Zero is written when the setting is off, so a noise from earlier does not stay on the
        // hero.
        if (hero) hero->VoiceNoise = monstersHear ? sp.noise() : 0.0f;
        ++it;
    }
    // No check of the setting is needed for the own hero, since Capture has already cleared
    // localNoise_ when it is off.
    if (gm_)
        if (GameObject* own = gm_->CurrentHero.get())
            if (auto* h = own->GetComponent<HeroScr>()) h->VoiceNoise = localNoise_.held;
}

void VoiceChatScr::Update() {
    if (!gm_) return;
    // Unscaled time keeps voices at real speed when game time is slowed or stopped.
    const float dt = engine().time().unscaledDeltaTime();
    ManageOutput();
    ManageMicrophone();
    // Capture comes after the microphone is settled and before PlayOut, so the own hero's noise
    // reflects the samples read in this same Update.
    Capture(dt);
    PlayOut(dt);
}

// Mutes are kept by player id, apart from the speakers, so a player can be muted before their
// first frame and stays muted when their speaker is removed.
void VoiceChatScr::SetMuted(int32_t playerId, bool muted) {
    if (muted)
        Muted.insert(playerId);
    else
        Muted.erase(playerId);
}

bool VoiceChatScr::IsSpeaking(int32_t playerId) const {
    const VoiceSpeaker* sp = Speaker(playerId);
    return sp && sp->talking();
}

// The pointer lasts only until PlayOut drops that speaker or OnDestroy clears them, so callers
// should look it up again instead of storing it.
const VoiceSpeaker* VoiceChatScr::Speaker(int32_t playerId) const {
    auto it = speakers_.find(playerId);
    return it == speakers_.end() ? nullptr : it->second.get();
}

void VoiceChatScr::DescribeState(nlohmann::json& out) const {
    const SettingsStore& s = engine().settings();
    // Indexed by the value of Mode, so the order must follow the enum: 0 off, 1 push-to-talk, 2
    // activation.
    static const char* kModes[] = {"off", "push-to-talk", "activation"};
    out["Mode"] = kModes[static_cast<int>(VoiceSettings::ReadMode(s))];
    out["MicrophoneOpen"] = micOpen_;
    if (!MicError.empty()) out["MicError"] = MicError;
    out["InputLevelDb"] = InputLevelDb;
    out["IsTalking"] = IsTalking;
    out["SentFrames"] = sent_;
    out["DroppedFrames"] = dropped_;
    out["Muted"] = std::vector<int32_t>(Muted.begin(), Muted.end());
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, sp] : speakers_) {
        const JitterBuffer::Stats& st = sp->jitter().stats();
        list.push_back({{"PlayerID", id},
                        {"Talking", sp->talking()},
                        {"LevelDb", sp->levelDb()},
                        {"Played", st.played},
                        {"Concealed", st.concealed},
                        {"Late", st.late},
                        {"RateDropped", sp->rateDropped()}});
    }
    out["Speakers"] = list;
}

}  // namespace karvoth
