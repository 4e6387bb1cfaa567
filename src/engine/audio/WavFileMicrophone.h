#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Microphone.h"

namespace karvoth {

// A recording played into the game as if spoken into a microphone
// (headless runs, tests): once opened it yields the file's samples as game
// time passes, then silence, as a quiet room would.
class WavFileMicrophone : public Microphone {
public:
    // Null, with the reason in `error`, when the file cannot be read.
    static std::unique_ptr<WavFileMicrophone> Load(const std::string& path, std::string* error);
    // Samples given directly (mono, kRate), named `name`.
    WavFileMicrophone(std::string name, std::vector<int16_t> samples);

    std::vector<std::string> Devices() const override { return {name_}; }
    bool Open(const std::string& device, std::string* error) override;
    void Close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::string device() const override { return name_; }
    void Advance(double seconds) override;
    size_t Read(std::span<int16_t> out) override;

    // Plays the file again from its start whenever it ends.
    bool loop = false;
    // Samples of the file handed out so far.
    size_t position() const { return position_; }

private:
    std::string name_;
    std::vector<int16_t> samples_;
    bool open_ = false;
    double owed_ = 0.0;    // samples of time passed, not yet made available
    size_t ready_ = 0;     // samples available to Read
    size_t position_ = 0;  // next sample of the file
};

}  // namespace karvoth
