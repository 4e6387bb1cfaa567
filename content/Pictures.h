#pragma once
// The pictures the interface shows: note pages written by hand and the
// jump-scare faces. Drawn by our own code when the content is installed
// (no image files), the same pixels on every machine.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace karvoth {

class Engine;

struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first
};

// Names the interface addresses: notes by `img` + 1 of the level sidecar
// ("Note1" is img 0), scares by monster type - 1 ("Screemer0" for type 1).
inline constexpr int kNoteCount = 8;
inline constexpr int kScareCount = 4;
std::vector<std::string> NotePictureNames();

// The text of each note, in capitals as written (lines split by '\n').
const std::array<const char*, kNoteCount>& NoteTexts();

Picture MakeNotePicture(int index);   // 0 .. kNoteCount-1
Picture MakeScarePicture(int index);  // 0 .. kScareCount-1
std::vector<Picture> MakeGamePictures();

// Registers the pictures with the engine's renderer, replacing any stand-in
// of the same name. Cheap when they are already there.
void RegisterGamePictures(Engine& engine, const std::vector<Picture>& pictures);

}  // namespace karvoth
