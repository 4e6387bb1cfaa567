#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace karvoth {

class Log;

// Plays the audio model's voices through OpenAL Soft. The model decides
// loudness (roll-off with distance, muffling, volumes); this back end adds
// what only a sound device can: panning by direction from the listener and
// the actual mixing. OpenAL's own distance attenuation is off so headless
// recordings and the speakers agree.
class OpenAlAudio : public AudioBackend {
public:
    // The named output (empty: the system's default); null (reason in
    // `error`) with no sound card or no such device.
    static std::unique_ptr<OpenAlAudio> OpenDevice(Log& log, std::string* error,
                                                   const std::string& name = "");
    // The outputs a player may choose from, by name.
    static std::vector<std::string> OutputDevices();
    // A loopback device that renders into memory on request (tests, capture):
    // 16-bit stereo at `frequency`.
    static std::unique_ptr<OpenAlAudio> OpenLoopback(Log& log, int frequency, std::string* error);
    ~OpenAlAudio() override;

    // The device can make muffled voices duller, not only quieter.
    bool filtersHighs() const { return efx_ != nullptr; }
    // Loopback only: mixes `frames` stereo frames (interleaved left, right).
    void RenderSamples(int16_t* out, int frames);
    bool isLoopback() const { return loopback_; }

    // Player settings, 0..1: effects scale every voice but the looping
    // flat background track and the streams (players talking), music
    // scales that track.
    float effectsVolume = 1.0f;
    float musicVolume = 1.0f;

    void OnPlay(const AudioVoice& voice) override;
    void OnStop(uint64_t voiceId) override;
    void OnFrame(const AudioListenerState& listener,
                 const std::vector<AudioVoice>& voices) override;

    size_t liveSources() const { return sources_.size(); }
    // Samples of streaming voices handed to the device so far.
    uint64_t streamedSamples() const { return streamed_; }

private:
    explicit OpenAlAudio(Log& log);  // out of line: Device is incomplete here
    bool MakeContext(const int* attributes, std::string* error);
    struct Filters;
    std::unique_ptr<Filters> efx_;  // null without the effects extension
    unsigned BufferFor(const AudioClipPtr& clip);
    void Apply(unsigned source, const AudioVoice& v);
    bool StartStream(const AudioVoice& v);
    // A low-pass on the source's direct path when the voice is muffled
    // (where the device has the effects extension; elsewhere it is only
    // quieter).
    void Muffle(uint64_t id, unsigned source, float highs);
    void FeedStream(unsigned source, const AudioVoice& v);
    void DeleteSource(uint64_t id, unsigned source);

    Log& log_;
    struct Device;
    std::unique_ptr<Device> dev_;
    bool loopback_ = false;
    struct CachedBuffer {
        AudioClipPtr clip;  // kept alive while its buffer exists
        unsigned buffer = 0;
    };
    std::unordered_map<const AudioClip*, CachedBuffer> buffers_;
    std::unordered_map<uint64_t, unsigned> sources_;
    std::unordered_map<uint64_t, unsigned> filters_;  // of muffled voices
    // Streaming voices: their sources play queued buffers; spent ones are
    // refilled, so a voice uses a handful however long it talks.
    struct StreamState {
        std::vector<unsigned> free;  // unqueued buffers ready for new samples
        std::vector<unsigned> all;
        bool started = false;
    };
    std::unordered_map<uint64_t, StreamState> streams_;
    uint64_t streamed_ = 0;
};

}  // namespace karvoth
