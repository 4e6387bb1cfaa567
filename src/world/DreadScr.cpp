/*
 * Layers a level's background sound around the listener. Start makes the sources, seeds the dice
 * and draws a first due time for each event; Update then drifts the loops, plays the events that
 * are due and measures the distance to each active watcher, which drives the stinger and the
 * heartbeat. Drifts and events draw from the same dice, so changing the number or order of draws
 * changes what a given seed sounds like.
 */
#include "world/DreadScr.h"

#include <algorithm>
#include <cmath>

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
    if (Ambience) {
        ambience_ = NewSource(Ambience, AmbienceVolume, true);
        ambience_->Play();
    }
    if (Score) {
        score_ = NewSource(Score, ScoreVolume, true);
        score_->Play();
    }
    sting_ = NewSource(nullptr, StingerVolume, false);
    if (Heartbeat) heart_ = NewSource(Heartbeat, 0.0f, true);
    dice_.Seed(Seed ? Seed : engine().config().seed ^ 0xD4EADu);
    // The first of each comes anywhere within its longest gap, so a level
    // does not open on all of them at once.
    const double now = engine().time().timeAsDouble();
    for (const DreadEvent& e : Events) due_.push_back(now + dice_.Range(0.3f * e.minGap, e.maxGap));
    scoreLevel_.turn = roomPitch_.turn = now;
}

float DreadScr::Wander(Drift& d, float dt) {
    const double now = engine().time().timeAsDouble();
    if (now >= d.turn) {
        d.target = dice_.Range(d.lo, d.hi);
        d.turn = now + dice_.Range(15.0f, 40.0f);
    }
    // The clamp stops exactly on the target. The score crosses its whole range, 0.5 to 1 at 1/12 a
    // second, in 6 s, so it rests there before the next turn, at least 15 s off.
    const float step = d.rate * dt;
    d.value += std::clamp(d.target - d.value, -step, step);
    return d.value;
}

void DreadScr::PlayEvent(const DreadEvent& e, Vector3 ear) {
    if (e.variants.empty()) return;
    const AudioClipPtr& clip = e.variants[static_cast<size_t>(
        dice_.Range(0, static_cast<int>(e.variants.size())))];
    const float volume = e.volume * dice_.Range(1.0f - e.volumeSpread, 1.0f);
    const float pitch = dice_.Range(1.0f - e.pitchSpread, 1.0f + e.pitchSpread);
    // Drawn even for an event that is not placed around the listener, so both kinds use up the
    // same number of draws.
    const float bearing = dice_.Range(0.0f, 6.2831853f), rise = dice_.Range(-1.0f, 2.0f);
    const Vector3 at = e.around ? ear + Vector3(std::sin(bearing) * EventDistance, rise,
                                                std::cos(bearing) * EventDistance)
                                : ear;
    // Full volume to twice the distance: it is far away, but not quieter for it.
    AudioSource::PlayClipAtPoint(engine(), clip, at,
                                 {.volume = volume,
                                  .minDistance = 2.0f * EventDistance,
                                  .pitch = pitch,
                                  .spatialBlend = e.around ? 1.0f : 0.0f});
    ++eventsPlayed_;
}

void DreadScr::Update() {
    nearest_ = 1e9f;
    AudioListener* listener = Audio(engine()).listener();
    if (!listener) return;
    const Vector3 ear = listener->transform().position();
    const float dt = engine().time().deltaTime();
    if (score_) score_->volume = ScoreVolume * Wander(scoreLevel_, dt);
    if (ambience_) ambience_->pitch = Wander(roomPitch_, dt);
    const double now = engine().time().timeAsDouble();
    for (size_t i = 0; i < Events.size() && i < due_.size(); ++i) {
        if (now < due_[i]) continue;
        PlayEvent(Events[i], ear);
        // Counted from now, not from the missed due time, so a long frame plays an event once
        // instead of catching up.
        due_[i] = now + dice_.Range(Events[i].minGap, Events[i].maxGap);
    }
    for (GameObject* m : engine().FindGameObjectsWithTag("Monsters")) {
        if (!m->activeInHierarchy()) continue;
        const float d = Vector3::Distance(m->transform().position(), ear);
        nearest_ = std::min(nearest_, d);
        // The distance is tested first, so a watcher out of range is not yet marked as heard. The
        // insert succeeds once per object, which keeps one that leaves and returns from setting
        // off a second stinger.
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
