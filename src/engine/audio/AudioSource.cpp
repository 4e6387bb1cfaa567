/*
 * Turns a source component's calls into voices held by the engine's AudioSystem, and keeps just
 * the id of its main voice, where 0 stands for none. Play and PlayOneShot start voices there;
 * pausing and the queries look the main one up by that id. Starting goes through Audio(), which
 * creates the system on first use, while stopping and querying look for an existing one, so
 * disabling or destroying a component never creates it.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace karvoth {

namespace {
bool CanPlay(const AudioSource& s) {
    if (s.isActiveAndEnabled()) return true;
    s.engine().log().Warning(s.name() + ": cannot play a disabled audio source");
    return false;
}
}  // namespace

void AudioSource::Play() {
    if (!CanPlay(*this)) return;
    AudioSystem& sys = Audio(engine());
    // The old main voice must end first: its id is about to be overwritten, and without the id
    // just StopVoicesOf could still reach it.
    if (mainVoice_) sys.StopVoice(mainVoice_);
    // A stream wins over the clip. With a null or empty clip StartVoice returns 0, so the source
    // is left with no main voice.
    mainVoice_ = stream ? sys.StartStreamVoice(*this, stream) : sys.StartVoice(*this, clip, 1.0f, false);
}

void AudioSource::Stop() {
    // Voices are matched by source pointer, which is how the one-shots, whose ids are not kept,
    // stop as well.
    if (auto* sys = engine().GetSystem<AudioSystem>()) sys->StopVoicesOf(this);
    mainVoice_ = 0;
}

void AudioSource::Pause() {
    if (mainVoice_) Audio(engine()).SetPaused(mainVoice_, true);
}

void AudioSource::UnPause() {
    if (mainVoice_) Audio(engine()).SetPaused(mainVoice_, false);
}

void AudioSource::PlayOneShot(AudioClipPtr oneShot, float volumeScale) {
    if (!oneShot) {
        engine().log().Warning(name() + ": PlayOneShot without a clip");
        return;
    }
    if (!CanPlay(*this)) return;
    Audio(engine()).StartVoice(*this, std::move(oneShot), volumeScale, true);
}

bool AudioSource::isPlaying() const {
    auto* sys = engine().GetSystem<AudioSystem>();
    return sys && sys->IsLive(mainVoice_);
}

float AudioSource::time() const {
    auto* sys = engine().GetSystem<AudioSystem>();
    const AudioVoice* v = sys ? sys->FindVoice(mainVoice_) : nullptr;
    return v ? v->playTime : 0.0f;
}

GameObject* AudioSource::PlayClipAtPoint(Engine& engine, AudioClipPtr clip, Vector3 position,
                                         float volume, float minDistance) {
    return PlayClipAtPoint(engine, std::move(clip), position,
                           OneShot{.volume = volume, .minDistance = minDistance});
}

GameObject* AudioSource::PlayClipAtPoint(Engine& engine, AudioClipPtr clip, Vector3 position,
                                         const OneShot& how) {
    if (!clip) return nullptr;
    GameObject* go = engine.CreateGameObject("One shot audio");
    go->transform().SetPosition(position);
    auto* src = go->AddComponent<AudioSource>();
    src->clip = std::move(clip);
    src->spatialBlend = how.spatialBlend;
    src->volume = how.volume;
    src->pitch = how.pitch;
    src->minDistance = how.minDistance;
    src->highs = how.highs;
    // Set before Play, because StartVoice copies it into the new voice. Render reads it later to
    // destroy the object once its last voice has ended.
    src->destroyWhenDone_ = true;
    src->Play();
    if (!src->isPlaying()) engine.Destroy(go);  // an empty clip: nothing to wait for
    return go;
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

void AudioListener::OnEnable() {
    Audio(engine()).RegisterListener(this);
}

void AudioListener::OnDisable() {
    if (auto* sys = engine().GetSystem<AudioSystem>()) sys->UnregisterListener(this);
}

}  // namespace karvoth
