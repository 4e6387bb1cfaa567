/*
 * Keeps the list of live voices, advances it once per Render and hands each back end a snapshot.
 * StartVoice and StartStreamVoice both finish in Begin; a voice ends through StopVoice, or in
 * Render when its clip runs out or its source is gone. Refresh copies the source's fields into the
 * voice at the start and again each frame, which is how later edits to a source become audible.
 * Back ends are told of starts and stops as they happen, and of everything else through OnFrame.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioOutputs.h"
#include "engine/audio/Microphone.h"
#include "engine/core/Engine.h"

namespace karvoth {

AudioSystem::AudioSystem(Engine& engine) : engine_(engine) {
    auto rec = std::make_unique<AudioRecorder>();
    // The raw pointer is taken before the move. It stays valid because ReplaceBackend refuses to
    // touch the recorder.
    recorder_ = rec.get();
    backends_.push_back(std::move(rec));
}

AudioSystem::~AudioSystem() = default;

void AudioSystem::AddBackend(std::unique_ptr<AudioBackend> backend) {
    if (backend) backends_.push_back(std::move(backend));
}

bool AudioSystem::ReplaceBackend(AudioBackend* old, std::unique_ptr<AudioBackend> backend) {
    for (auto& b : backends_)
        if (b.get() == old && old != recorder_) {
            if (backend) {
                b = std::move(backend);
            } else {
                // Erasing invalidates the iterators of the surrounding loop, so the return has to
                // follow at once.
                std::erase_if(backends_, [old](const auto& x) { return x.get() == old; });
            }
            return true;
        }
    return false;
}

void AudioSystem::SetOutputs(std::unique_ptr<AudioOutputs> outputs) {
    outputs_ = std::move(outputs);
}

void AudioSystem::SetMicrophone(std::unique_ptr<Microphone> microphone) {
    if (microphone_) microphone_->Close();
    microphone_ = std::move(microphone);
}

float AudioSystem::Rolloff(float distance, float minDistance, float maxDistance) {
    // The floor keeps the division away from zero, and hi is raised to lo because std::clamp needs
    // ordered bounds. With min 2 and max 10, distance 1 gives 1, distance 4 gives 0.5 and distance
    // 50 gives 0.2.
    float lo = std::max(minDistance, 1e-4f);
    float hi = std::max(maxDistance, lo);
    float d = std::clamp(distance, lo, hi);
    return lo / d;
}

float AudioSystem::GainAt(const AudioVoice& v, Vector3 listener, float masterVolume) {
    float blend = Mathf::Clamp01(v.spatialBlend);
    float att = blend > 0.0f
                    ? Rolloff(Vector3::Distance(v.position, listener), v.minDistance, v.maxDistance)
                    : 1.0f;
    // The blend mixes the flat and the attenuated level: blend 0.5 with attenuation 0.5 gives 0.5
    // + 0.25 = 0.75. The voice's volume has no upper limit here, so a one-shot scale above 1 can
    // push the gain above 1.
    return std::max(0.0f, v.volume) * ((1.0f - blend) + blend * att) * Mathf::Clamp01(masterVolume);
}

AudioListener* AudioSystem::listener() const {
    // Registration order decides. A disabled listener keeps no claim while it is off, and the next
    // enabled one takes over.
    for (const auto& h : listeners_)
        if (AudioListener* l = h.get(); l && !l->isPendingDestroy() && l->isActiveAndEnabled())
            return l;
    return nullptr;
}

AudioListenerState AudioSystem::listenerState() const {
    AudioListenerState s;
    s.volume = Mathf::Clamp01(volume);
    if (AudioListener* l = listener()) {
        s.present = true;
        s.position = l->transform().position();
        s.rotation = l->transform().rotation();
    }
    return s;
}

void AudioSystem::Refresh(Live& live, const AudioListenerState& ls) {
    AudioVoice& v = live.voice;
    // The life token guards the raw pointer. Once it has expired the source is not read, and the
    // voice keeps its last values.
    if (AudioSource* src = live.sourceLife.expired() ? nullptr : live.source) {
        v.position = src->transform().position();
        v.volume = src->mute ? 0.0f : Mathf::Clamp01(src->volume) * live.scale;
        // Unlike volume, this ignores mute and the clamp, so it still tells what the source asked
        // for.
        v.requestedVolume = src->volume * live.scale;
        v.pitch = src->pitch;
        v.spatialBlend = Mathf::Clamp01(src->spatialBlend);
        v.minDistance = src->minDistance;
        v.maxDistance = src->maxDistance;
        v.highs = Mathf::Clamp01(src->highs);
        // A one-shot keeps the loop value of false it got in StartVoice, even when its source
        // loops.
        if (!v.oneShot) v.loop = src->loop;
    }
    float blend = v.spatialBlend;
    v.attenuation = blend > 0.0f && ls.present ? Rolloff(Vector3::Distance(v.position, ls.position),
                                                         v.minDistance, v.maxDistance)
                                               : 1.0f;
    // With no listener the gain is 0, although the attenuation above reads 1.
    v.gain = ls.present ? GainAt(v, ls.position, ls.volume) : 0.0f;
}

uint64_t AudioSystem::StartVoice(AudioSource& source, AudioClipPtr clip, float volumeScale,
                                 bool oneShot) {
    // Ids start at 1, so 0 can report that no voice was made.
    if (!clip || clip->samplesPerChannel() == 0) return 0;
    Live live;
    live.source = &source;
    live.sourceLife = source.LifeToken();
    live.scale = std::max(0.0f, volumeScale);
    AudioVoice& v = live.voice;
    v.id = nextVoice_++;
    v.clip = std::move(clip);
    v.sourceName = source.name();
    v.oneShot = oneShot;
    v.atPoint = source.destroyWhenDone_;
    v.loop = !oneShot && source.loop;
    return Begin(std::move(live));
}

uint64_t AudioSystem::StartStreamVoice(AudioSource& source, AudioStreamPtr stream) {
    if (!stream) return 0;
    Live live;
    live.source = &source;
    live.sourceLife = source.LifeToken();
    AudioVoice& v = live.voice;
    v.id = nextVoice_++;
    v.sourceName = source.name();
    v.stream = std::move(stream);
    return Begin(std::move(live));
}

uint64_t AudioSystem::Begin(Live live) {
    live.voice.startTime = engine_.time().timeAsDouble();
    // Must come before OnPlay, so that back ends first see the voice with its position and gain
    // filled in.
    Refresh(live, listenerState());
    live_.push_back(live);
    for (auto& b : backends_) b->OnPlay(live.voice);
    return live.voice.id;
}

// One frame's worth of a stream (fractions of a sample carried on), so the
// back end is handed exactly the time that passed.
void AudioSystem::TakeStreamChunk(Live& live, double dt) {
    AudioVoice& v = live.voice;
    // The fraction left over is carried to the next frame. If each frame is worth 481.5 samples,
    // the first takes 481 and leaves 0.5, and the second takes 482. Pitch scales how fast the
    // stream is used up.
    live.owed += dt * v.stream->frequency() * std::max(0.0f, v.pitch);
    const auto n = static_cast<size_t>(std::floor(live.owed));
    live.owed -= static_cast<double>(n);
    v.streamChunk.resize(n);
    v.stream->Pull(v.streamChunk);
    v.playTime += static_cast<float>(dt);
}

void AudioSystem::Emit(void (AudioBackend::*fn)(uint64_t), uint64_t id) {
    for (auto& b : backends_) ((*b).*fn)(id);
}

void AudioSystem::StopVoice(uint64_t id) {
    auto it =
        std::find_if(live_.begin(), live_.end(), [&](const Live& l) { return l.voice.id == id; });
    if (it == live_.end()) return;
    live_.erase(it);
    Emit(&AudioBackend::OnStop, id);
}

void AudioSystem::StopVoicesOf(const AudioSource* source) {
    // The ids are collected first because StopVoice erases from live_, which would break a loop
    // running over it.
    std::vector<uint64_t> ids;
    for (const auto& l : live_)
        if (l.source == source) ids.push_back(l.voice.id);
    for (uint64_t id : ids) StopVoice(id);
}

void AudioSystem::SetPaused(uint64_t id, bool paused) {
    // The flag in Live is the source's own pause. The one in the voice is what back ends see, and
    // Render recomputes it together with the global pause.
    for (auto& l : live_)
        if (l.voice.id == id) l.paused = l.voice.paused = paused;
}

bool AudioSystem::IsLive(uint64_t id) const {
    if (id == 0) return false;
    // A voice paused by its source does not count as live, but the global pause makes no
    // difference here.
    for (const auto& l : live_)
        if (l.voice.id == id && !l.paused) return true;
    return false;
}

const AudioVoice* AudioSystem::FindVoice(uint64_t id) const {
    // The result points into live_, so it must not be held across anything that starts or stops a
    // voice.
    for (const auto& l : live_)
        if (l.voice.id == id) return &l.voice;
    return nullptr;
}

void AudioSystem::RegisterListener(AudioListener* l) {
    for (auto& h : listeners_)
        if (h.get() == l) return;
    listeners_.emplace_back(l);
}

void AudioSystem::UnregisterListener(AudioListener* l) {
    // Handles whose listener no longer exists are swept out in the same pass.
    std::erase_if(listeners_, [&](const Handle<AudioListener>& h) { return !h || h.get() == l; });
}

void AudioSystem::Render(float) {
    // Audio keeps its own pace: a paused game (time scale 0) still sounds.
    const double dt = engine_.time().unscaledDeltaTime();
    if (microphone_ && microphone_->isOpen()) microphone_->Advance(dt);
    AudioListenerState ls = listenerState();
    // Ended voices are only noted during the loop, since erasing them there would disturb the
    // iteration over live_.
    std::vector<uint64_t> ended;
    std::vector<GameObject*> finishedTemps;
    for (auto& l : live_) {
        if (l.sourceLife.expired()) {  // its source is gone: so is the sound
            ended.push_back(l.voice.id);
            continue;
        }
        Refresh(l, ls);
        l.voice.paused = pause || l.paused;
        // Cleared before the early exits below, so a paused or fresh stream voice does not hand
        // over last frame's samples again.
        l.voice.streamChunk.clear();
        if (l.fresh) {
            l.fresh = false;
            continue;
        }
        // A paused stream voice pulls nothing; samples pushed meanwhile wait in the stream, up to
        // its capacity.
        if (pause || l.paused) continue;
        AudioVoice& v = l.voice;
        if (v.stream) {
            TakeStreamChunk(l, dt);
            continue;
        }
        double len = v.clip->length();
        double t = v.playTime + dt * std::max(0.0f, v.pitch);
        // The small tolerance makes a time that rounding left just short of the end count as the
        // end.
        if (t + 1e-9 >= len && !v.loop) {
            ended.push_back(v.id);
            continue;
        }
        // A loop keeps the overshoot: in a clip of 2 s, reaching 2.3 s continues at 0.3 s.
        v.playTime = static_cast<float>(v.loop && len > 0.0 ? std::fmod(t, len) : t);
    }
    for (uint64_t id : ended) {
        auto it = std::find_if(live_.begin(), live_.end(),
                               [&](const Live& l) { return l.voice.id == id; });
        if (it == live_.end()) continue;
        // Read before the erase, which destroys the entry holding the pointer.
        AudioSource* src = it->sourceLife.expired() ? nullptr : it->source;
        live_.erase(it);
        Emit(&AudioBackend::OnStop, id);
        if (src && src->destroyWhenDone_) {
            // A temporary object lives until its last voice is gone. Voices are erased one at a
            // time, so when two end in the same frame only the second finds none left, and the
            // object is listed once.
            bool more = std::any_of(live_.begin(), live_.end(),
                                    [&](const Live& l) { return l.source == src; });
            if (!more) finishedTemps.push_back(&src->gameObject());
        }
    }
    // Done after the loops because destroying an object can lead to AudioSource::Stop, which edits
    // live_.
    for (GameObject* go : finishedTemps) engine_.Destroy(go);

    // The snapshot is built after removals, so back ends and callers of voices() do not see voices
    // that ended in this Render.
    voices_.clear();
    for (const auto& l : live_) voices_.push_back(l.voice);
    for (auto& b : backends_) b->OnFrame(ls, voices_);
}

AudioSystem& Audio(Engine& engine) {
    if (auto* s = engine.GetSystem<AudioSystem>()) return *s;
    return engine.AddSystem(std::make_unique<AudioSystem>(engine));
}

}  // namespace karvoth
