#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace karvoth {

// A sound input: mono 16-bit PCM at kRate. The desktop captures a device
// through SDL; headless runs read a WAV file (WavFileMicrophone). The game
// reads what was captured once a frame, on the main thread.
class Microphone {
public:
    static constexpr int kRate = 48000;
    virtual ~Microphone() = default;

    // The capture devices a player may choose from, by name. The empty
    // name always means the system's default.
    virtual std::vector<std::string> Devices() const = 0;
    // Starts capturing from `device` (empty: default). False, with the
    // reason in `error`, when the device cannot be opened.
    virtual bool Open(const std::string& device, std::string* error) = 0;
    virtual void Close() = 0;
    virtual bool isOpen() const = 0;
    // The device open now (empty: the default or none).
    virtual std::string device() const = 0;
    // `seconds` of time passed: a file makes that much of itself available;
    // a real device captures on its own clock and ignores it.
    virtual void Advance(double /*seconds*/) {}
    // Moves up to out.size() captured samples into `out`; returns how many.
    virtual size_t Read(std::span<int16_t> out) = 0;
};

}  // namespace karvoth
