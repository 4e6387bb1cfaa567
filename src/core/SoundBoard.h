#pragma once
// The sound board of the game manager: the sound table and the three ways of
// playing from it (flat on the first audio source, at a point, and at a
// point muffled by the walls and doors between it and the listener), plus
// the background track on the second source.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"

namespace karvoth {

class AudioClip;
class AudioSource;
class Component;
class GameObject;

class SoundBoard {
public:
    using Clip = std::shared_ptr<const AudioClip>;
    // `owner` carries the audio sources (the first plays one-shots, the
    // second the background track).
    explicit SoundBoard(const Component& owner) : owner_(owner) {}

    std::vector<Clip> Sounds;
    std::vector<Clip> ScreamSounds;
    // The wall test's last results.
    float GetVolume = 0.0f;
    Vector3 DirToHeroV3;
    float DistanceToHero = 0.0f;
    std::vector<RaycastHit> RaycastHitToHero;
    int32_t WallsCount = 0;

    void PlaySound(int32_t SoundIdx, float volume);
    void PlaySound(const std::string& SoundIdx);
    // `reach`: the distance up to which the sound keeps its full volume;
    // `highs`: how much of its highs gets through (AudioSource::highs).
    void PlaySoundAtPoint(const Clip& Sound, Vector3 Pos, float volume, float reach = 1.0f,
                          float highs = 1.0f);
    // Muffled: played at GetVolume x volume when that is above 0.05, and
    // duller for each wall or door between (MuffledHighs).
    void PlaySoundAtPointWalls(const Clip& Sound, Vector3 Pos, float volume, GameObject* listener,
                               float reach = 1.0f);
    // 1 / (6 x walls + 1) between Pos and the listener raised by 3; 0 without one.
    float CalculateVolume(Vector3 PosV3, GameObject* listener);
    // The highs that get through `walls` walls and doors: 1, 1/4, 1/7, ...
    static float MuffledHighs(int32_t walls);
    void PlayBackground(int32_t SoundIdx);
    // The clip at `index`, or null (logged) outside the table.
    Clip SoundAt(int32_t index) const;

private:
    AudioSource* Source(size_t index) const;
    const Component& owner_;
};

}  // namespace karvoth
