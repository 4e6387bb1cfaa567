#include "world/DreadScr.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace karvoth {

AudioSource* DreadScr::NewSource(const AudioClipPtr& clip, float volume, bool loop) {
    auto* s = gameObject().AddComponent<AudioSource>();
    s->clip = clip;
    s->volume = volume;
    s->loop = loop;
    s->spatialBlend = 0.0f;
    return s;
}

void DreadScr::Start() {
    if (Ambience) NewSource(Ambience, AmbienceVolume, true)->Play();
    if (Score) NewSource(Score, ScoreVolume, true)->Play();
    sting_ = NewSource(nullptr, StingerVolume, false);
    if (Heartbeat) heart_ = NewSource(Heartbeat, 0.0f, true);
}

void DreadScr::Update() {
    nearest_ = 1e9f;
    AudioListener* listener = Audio(engine()).listener();
    if (!listener) return;
    const Vector3 ear = listener->transform().position();
    for (GameObject* m : engine().FindGameObjectsWithTag("Monsters")) {
        if (!m->activeInHierarchy()) continue;
        const float d = Vector3::Distance(m->transform().position(), ear);
        nearest_ = std::min(nearest_, d);
        if (d <= HearingDistance && heard_.insert(m).second && Stinger && sting_) {
            sting_->PlayOneShot(Stinger, 1.0f);
            ++stingers_;
        }
    }
    if (!heart_) return;
    // 0 beyond HeartDistance, 1 at 2 units.
    const float near =
        std::clamp((HeartDistance - nearest_) / std::max(HeartDistance - 2.0f, 0.1f), 0.0f, 1.0f);
    heart_->volume = HeartbeatVolume * near;
    heart_->pitch = 0.85f + 0.6f * near;  // from a resting beat to a racing one
    if (near > 0.0f && !heart_->isPlaying()) heart_->Play();
    if (near <= 0.0f && heart_->isPlaying()) heart_->Stop();
}

}  // namespace karvoth
