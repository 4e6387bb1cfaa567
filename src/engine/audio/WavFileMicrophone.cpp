/*
 * Feeds a recording to the game as microphone input, paced by game time. Load reads the file and
 * converts it to mono at kRate. After Open, Advance turns elapsed seconds into a count of readable
 * samples, and Read hands out no more than that count.
 */
#include "engine/audio/WavFileMicrophone.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/WavFile.h"

namespace karvoth {

std::unique_ptr<WavFileMicrophone> WavFileMicrophone::Load(const std::string& path,
                                                           std::string* error) {
    WavData wav;
    if (!ReadWavFile(path, wav, error)) return nullptr;
    return std::make_unique<WavFileMicrophone>(path, ToMono(wav, kRate));
}

WavFileMicrophone::WavFileMicrophone(std::string name, std::vector<int16_t> samples)
    : name_(std::move(name)), samples_(std::move(samples)) {}

bool WavFileMicrophone::Open(const std::string&, std::string*) {
    // A file is its own only device: any choice plays it.
    open_ = true;
    owed_ = 0.0;
    ready_ = 0;
    position_ = 0;
    return true;
}

void WavFileMicrophone::Advance(double seconds) {
    if (!open_ || seconds <= 0) return;
    owed_ += seconds * kRate;
    const auto n = static_cast<size_t>(std::floor(owed_));
    // Keeps the fraction for the next call: two steps worth 10.5 samples each release 10, then 11.
    owed_ -= static_cast<double>(n);
    // A real device drops what nobody reads; so does this, past one second.
    ready_ = std::min<size_t>(ready_ + n, kRate);
}

size_t WavFileMicrophone::Read(std::span<int16_t> out) {
    if (!open_) return 0;
    const size_t n = std::min(out.size(), ready_);
    for (size_t i = 0; i < n; ++i) {
        // Wraps only when another sample is wanted; an empty recording cannot wrap and yields
        // zeros.
        if (position_ >= samples_.size() && loop && !samples_.empty()) position_ = 0;
        out[i] = position_ < samples_.size() ? samples_[position_] : int16_t{0};
        ++position_;
    }
    ready_ -= n;
    return n;
}

}  // namespace karvoth
