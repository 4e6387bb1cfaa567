/*
 * Turns game time into recorded sound: Start hooks a loopback device into the engine's audio, each
 * AfterStep pulls the matching number of frames into one growing buffer, and WriteWav dumps that
 * buffer behind a 44-byte header. Until Start succeeds, stepping records nothing.
 */
#include "engine/desktop/AudioCapture.h"

#include <cmath>
#include <fstream>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/desktop/OpenAlAudio.h"

namespace karvoth {

bool AudioCapture::Start(Engine& engine, std::string* error) {
    auto dev = OpenAlAudio::OpenLoopback(engine.log(), kRate, error);
    if (!dev) return false;
    // Taken before the move below gives the device away; this class only borrows it.
    device_ = dev.get();
    Audio(engine).AddBackend(std::move(dev));
    return true;
}

void AudioCapture::AfterStep(float dt) {
    if (!device_) return;
    // A step of 0.001 s owes 44.1 frames: 44 are mixed now and 0.1 waits, so rounding never
    // accumulates into drift.
    owed_ += double(dt) * kRate;
    const int frames = static_cast<int>(std::floor(owed_));
    if (frames <= 0) return;
    owed_ -= frames;
    const size_t at = samples_.size();
    samples_.resize(at + size_t(frames) * 2);
    device_->RenderSamples(samples_.data() + at, frames);
}

namespace {
void Put32(std::ofstream& f, uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.write(b, 4);
}
void Put16(std::ofstream& f, uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    f.write(b, 2);
}
}  // namespace

bool AudioCapture::WriteWav(const std::string& path, std::string* error) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const uint32_t bytes = static_cast<uint32_t>(samples_.size() * 2);
    f.write("RIFF", 4);
    // The 36 counts what follows this field before the samples: 4 for WAVE, 24 for the format
    // chunk, 8 for the data header.
    Put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    Put32(f, 16);
    Put16(f, 1);  // PCM
    Put16(f, 2);  // stereo
    Put32(f, kRate);
    Put32(f, kRate * 4);  // bytes per second
    Put16(f, 4);          // bytes per frame
    Put16(f, 16);         // bits per sample
    f.write("data", 4);
    Put32(f, bytes);
    for (int16_t s : samples_) Put16(f, static_cast<uint16_t>(s));  // little-endian always
    // Stream errors stick, so this also catches a failed open.
    if (!f) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace karvoth
