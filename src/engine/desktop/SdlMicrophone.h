#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/Microphone.h"

namespace karvoth {

class Log;

// The player's microphone through SDL2's audio capture. SDL calls back on
// its own audio thread; the samples wait in a bounded queue (one second:
// older ones are dropped) until the main thread reads them.
class SdlMicrophone : public Microphone {
public:
    explicit SdlMicrophone(Log& log);
    ~SdlMicrophone() override;

    std::vector<std::string> Devices() const override;
    bool Open(const std::string& device, std::string* error) override;
    void Close() override;
    bool isOpen() const override { return device_ != 0; }
    std::string device() const override { return name_; }
    size_t Read(std::span<int16_t> out) override;

private:
    static void Callback(void* self, uint8_t* stream, int len);
    Log& log_;
    bool audioReady_ = false;
    uint32_t device_ = 0;
    std::string name_;
    std::mutex mutex_;
    std::deque<int16_t> queue_;
};

}  // namespace karvoth
