#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace karvoth {

// A 16-bit PCM WAV file's samples (interleaved when stereo).
struct WavData {
    int channels = 1;
    int frequency = 0;
    std::vector<int16_t> samples;
};

// Reads RIFF/WAVE files of 16-bit PCM, mono or stereo, 8 to 192 kHz, at
// most `maxBytes` long. False, with a reason a user can act on in `error`,
// for anything else.
bool ReadWavFile(const std::string& path, WavData& out, std::string* error,
                 size_t maxBytes = 64u << 20);
// The same from bytes in memory (`what` names them in errors).
bool ParseWav(const std::vector<uint8_t>& bytes, WavData& out, std::string* error,
              const std::string& what = "WAV data");

// Mono at `frequency`: channels averaged, then resampled linearly.
std::vector<int16_t> ToMono(const WavData& wav, int frequency);

}  // namespace karvoth
