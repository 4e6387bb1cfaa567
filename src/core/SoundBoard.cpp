// Sound playback: flat, at a point, and muffled by walls.
#include "core/SoundBoard.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/physics/PhysicsWorld.h"

namespace karvoth {

AudioSource* SoundBoard::Source(size_t index) const {
    // Looked up on every call, so the order of the audio sources on the owner's object decides
    // which one plays what.
    auto sources = owner_.gameObject().GetComponents<AudioSource>();
    return index < sources.size() ? sources[index] : nullptr;
}

SoundBoard::Clip SoundBoard::SoundAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= Sounds.size()) {
        owner_.engine().log().Warning("GeneralScr: no sound " + std::to_string(index) + " in the table");
        return nullptr;
    }
    return Sounds[static_cast<size_t>(index)];
}

void SoundBoard::PlayBackground(int32_t SoundIdx) {
    AudioSource* bg = Source(1);
    if (!bg) return;
    bg->Stop();
    // An index outside the table leaves a null clip, so the old track stays stopped and no new one
    // starts.
    bg->clip = SoundAt(SoundIdx);
    bg->loop = true;
    if (bg->clip) bg->Play();
}

void SoundBoard::PlaySound(int32_t SoundIdx, float volume) {
    AudioSource* src = Source(0);
    auto clip = SoundAt(SoundIdx);
    if (src && clip) src->PlayOneShot(clip, volume);
}

void SoundBoard::PlaySound(const std::string& SoundIdx) {
    int idx = 0;
    if (!ParseWhole(SoundIdx, idx)) {
        owner_.engine().log().Warning("PlaySound: '" + SoundIdx + "' is not a sound number");
        return;
    }
    PlaySound(idx, 1.0f);
}

void SoundBoard::PlaySoundAtPoint(const Clip& Sound, Vector3 Pos, float volume, float reach,
                                  float highs) {
    if (Sound)
        AudioSource::PlayClipAtPoint(owner_.engine(), Sound, Pos,
                                     {.volume = volume, .minDistance = reach, .highs = highs});
}

float SoundBoard::MuffledHighs(int32_t walls) {
    // Negative counts are treated as no wall, which keeps the divisor at 1 or more.
    return 1.0f / (3.0f * static_cast<float>(std::max(walls, 0)) + 1.0f);
}

void SoundBoard::PlaySoundAtPointWalls(const Clip& Sound, Vector3 Pos, float volume,
                                       GameObject* listener, float reach) {
    // Has to come first: it also sets WallsCount, which MuffledHighs reads below. The threshold
    // looks at the walls alone, before `volume` is applied: three walls give 1/19, about 0.053,
    // and still play, while four give 1/25 = 0.04 and are skipped. A missing listener gives 0 and
    // silence.
    GetVolume = CalculateVolume(Pos, listener);
    if (GetVolume > 0.05f)
        PlaySoundAtPoint(Sound, Pos, GetVolume * volume, reach, MuffledHighs(WallsCount));
}

float SoundBoard::CalculateVolume(Vector3 PosV3, GameObject* listener) {
    // Returns before any field is written, so the direction, distance, hits and wall count still
    // describe the previous test.
    if (!listener) return 0.0f;
    Vector3 listen = listener->transform().position() + Vector3(0.0f, 3.0f, 0.0f);
    Vector3 to = listen - PosV3;
    DirToHeroV3 = to.normalized();
    DistanceToHero = to.magnitude();
    // The ray runs from the sound to the raised listener and ends there, so walls behind the
    // listener do not count.
    RaycastHitToHero = Physics(owner_.engine()).RaycastAll(PosV3, DirToHeroV3, DistanceToHero);
    WallsCount = 0;
    for (const RaycastHit& h : RaycastHitToHero) {
        GameObject* o = h.gameObject();
        if (!o) continue;
        const std::string& n = o->name();
        // Walls and doors are recognised by a case-sensitive part of the object's name, so
        // renaming a scene object changes how it muffles. Each matching hit counts: one gives a
        // volume of 1/7, two give 1/13.
        if (n.find("Wall") != std::string::npos || n.find("Door") != std::string::npos)
            ++WallsCount;
    }
    return 1.0f / (6.0f * static_cast<float>(WallsCount) + 1.0f);
}

}  // namespace karvoth
