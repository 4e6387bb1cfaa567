// The game manager's sound operations, played by its sound board.
#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/core/Engine.h"
#include "protocol/GameMessages.h"

namespace karvoth {

// Passes sound requests to the sound board sounds_, turning sound indices into clips and supplying
// the current hero for wall-aware playback and volume calculation; SendSoundAtPos tells the other
// players and plays nothing itself.
void GeneralScr::PlaySound(int32_t SoundIdx, float volume) {
    sounds_.PlaySound(SoundIdx, volume);
}

void GeneralScr::PlaySound(const std::string& SoundIdx) {
    sounds_.PlaySound(SoundIdx);
}

void GeneralScr::PlaySoundAtPoint(int32_t SoundIdx, Vector3 Pos, float volume) {
    sounds_.PlaySoundAtPoint(sounds_.SoundAt(SoundIdx), Pos, volume);
}

void GeneralScr::PlaySoundAtPoint(const std::shared_ptr<const AudioClip>& Sound, Vector3 Pos,
                                  float volume) {
    sounds_.PlaySoundAtPoint(Sound, Pos, volume);
}

void GeneralScr::PlaySoundAtPointWalls(int32_t SoundIdx, Vector3 Pos, float volume) {
    // The index also gives the sound's reach; the overload that takes a clip has no index to look
    // one up with.
    sounds_.PlaySoundAtPointWalls(sounds_.SoundAt(SoundIdx), Pos, volume, CurrentHero.get(),
                                  SoundReach(SoundIdx));
}

void GeneralScr::PlaySoundAtPointWalls(const std::shared_ptr<const AudioClip>& Sound, Vector3 Pos,
                                       float volume) {
    sounds_.PlaySoundAtPointWalls(Sound, Pos, volume, CurrentHero.get());
}

float GeneralScr::CalculateVolume(Vector3 PosV3) {
    return sounds_.CalculateVolume(PosV3, CurrentHero.get());
}

void GeneralScr::SendSoundAtPos(int32_t SoundIdx, Vector3 Pos) {
    // Outside multiplayer nothing is written or sent. Otherwise the message goes out right after
    // BufferWrite is filled, as that buffer is a member and not local to this call.
    if (!IsMultiplayer) return;
    protocol::Write(BufferWrite, protocol::SoundAtPos{SoundIdx, Pos.x, Pos.y, Pos.z});
    SendMessageToAll(static_cast<int32_t>(protocol::Case::SoundAtPos), BufferWrite.Array);
}

}  // namespace karvoth
