// Sound playback of the game manager: flat, at a point, and muffled by walls.

#include "core/GeneralScr.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/physics/PhysicsWorld.h"
#include "net/NakamaNetwork.h"
#include "protocol/GameMessages.h"

namespace karvoth {

AudioSource* GeneralScr::Source(size_t index) const {
    auto sources = gameObject().GetComponents<AudioSource>();
    return index < sources.size() ? sources[index] : nullptr;
}

std::shared_ptr<const AudioClip> GeneralScr::SoundAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= Sounds.size()) {
        engine().log().Warning("GeneralScr: no sound " + std::to_string(index) + " in the table");
        return nullptr;
    }
    return Sounds[static_cast<size_t>(index)];
}

void GeneralScr::PlayBackground(int32_t SoundIdx) {
    AudioSource* bg = Source(1);
    if (!bg) return;
    bg->Stop();
    bg->clip = SoundAt(SoundIdx);
    bg->loop = true;
    if (bg->clip) bg->Play();
}

void GeneralScr::PlaySound(int32_t SoundIdx, float volume) {
    AudioSource* src = Source(0);
    auto clip = SoundAt(SoundIdx);
    if (src && clip) src->PlayOneShot(clip, volume);
}

void GeneralScr::PlaySound(const std::string& SoundIdx) {
    int idx = 0;
    if (!ParseWhole(SoundIdx, idx)) {
        engine().log().Warning("PlaySound: '" + SoundIdx + "' is not a sound number");
        return;
    }
    PlaySound(idx, 1.0f);
}

void GeneralScr::PlaySoundAtPoint(int32_t SoundIdx, Vector3 Pos, float volume) {
    PlaySoundAtPoint(SoundAt(SoundIdx), Pos, volume);
}

void GeneralScr::PlaySoundAtPoint(const std::shared_ptr<const AudioClip>& Sound, Vector3 Pos,
                                  float volume) {
    if (Sound) AudioSource::PlayClipAtPoint(engine(), Sound, Pos, volume);
}

void GeneralScr::PlaySoundAtPointWalls(int32_t SoundIdx, Vector3 Pos, float volume) {
    PlaySoundAtPointWalls(SoundAt(SoundIdx), Pos, volume);
}

void GeneralScr::PlaySoundAtPointWalls(const std::shared_ptr<const AudioClip>& Sound, Vector3 Pos,
                                       float volume) {
    GetVolume = CalculateVolume(Pos);
    if (GetVolume > 0.05f) PlaySoundAtPoint(Sound, Pos, GetVolume * volume);
}

float GeneralScr::CalculateVolume(Vector3 PosV3) {
    GameObject* hero = CurrentHero.get();
    if (!hero) return 0.0f;
    Vector3 listen = hero->transform().position() + Vector3(0.0f, 3.0f, 0.0f);
    Vector3 to = listen - PosV3;
    DirToHeroV3 = to.normalized();
    DistanceToHero = to.magnitude();
    RaycastHitToHero = Physics(engine()).RaycastAll(PosV3, DirToHeroV3, DistanceToHero);
    WallsCount = 0;
    for (const RaycastHit& h : RaycastHitToHero) {
        GameObject* o = h.gameObject();
        if (!o) continue;
        const std::string& n = o->name();
        if (n.find("Wall") != std::string::npos || n.find("Door") != std::string::npos)
            ++WallsCount;
    }
    return 1.0f / (6.0f * static_cast<float>(WallsCount) + 1.0f);
}

void GeneralScr::SendSoundAtPos(int32_t SoundIdx, Vector3 Pos) {
    if (!IsMultiplayer) return;
    protocol::Write(BufferWrite, protocol::SoundAtPos{SoundIdx, Pos.x, Pos.y, Pos.z});
    SendMessageToAll(static_cast<int32_t>(protocol::Case::SoundAtPos), BufferWrite.Array);
}

}  // namespace karvoth
