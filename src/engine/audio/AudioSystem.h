#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Object.h"

namespace karvoth {

class AudioListener;
class AudioOutputs;
class Microphone;
class AudioSource;
class Engine;

// The sound model of one engine: live voices, the listener, 3D attenuation,
// and the back ends that render it. The recorder is always installed; the
// desktop adds its sound device with AddBackend.
class AudioSystem : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Audio; }
    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;

    void AddBackend(std::unique_ptr<AudioBackend> backend);
    // Swaps one back end for another (a different sound device); the new
    // one hears every live voice from its next frame. False if `old` is not
    // installed.
    bool ReplaceBackend(AudioBackend* old, std::unique_ptr<AudioBackend> backend);

    // The microphone, if the platform has one (a capture device, or a file
    // in headless runs). Time passes for it in the audio phase.
    void SetMicrophone(std::unique_ptr<Microphone> microphone);
    Microphone* microphone() const { return microphone_.get(); }
    // The choice of output device, where the platform offers one.
    void SetOutputs(std::unique_ptr<AudioOutputs> outputs);
    AudioOutputs* outputs() const { return outputs_.get(); }
    AudioRecorder& recorder() { return *recorder_; }

    // Master volume of the listener, 0..1.
    float volume = 1.0f;
    // Time of the whole mix stands still (menus); voices do not advance.
    bool pause = false;

    // Logarithmic roll-off: 1 up to minDistance, then minDistance / d,
    // held at its maxDistance value beyond.
    static float Rolloff(float distance, float minDistance, float maxDistance);
    // What a listener at `listener` hears of a voice, before panning.
    static float GainAt(const AudioVoice& voice, Vector3 listener, float masterVolume = 1.0f);

    const std::vector<AudioVoice>& voices() const { return voices_; }
    const AudioVoice* FindVoice(uint64_t id) const;
    AudioListenerState listenerState() const;
    AudioListener* listener() const;

    void Render(float dt) override;

    // Used by AudioSource and AudioListener.
    uint64_t StartVoice(AudioSource& source, AudioClipPtr clip, float volumeScale, bool oneShot);
    uint64_t StartStreamVoice(AudioSource& source, AudioStreamPtr stream);
    void StopVoice(uint64_t id);
    void StopVoicesOf(const AudioSource* source);
    void SetPaused(uint64_t id, bool paused);
    bool IsLive(uint64_t id) const;
    void RegisterListener(AudioListener* listener);
    void UnregisterListener(AudioListener* listener);

private:
    struct Live {
        AudioVoice voice;
        AudioSource* source = nullptr;
        std::weak_ptr<char> sourceLife;
        float scale = 1.0f;  // one-shot volume scale
        bool paused = false;
        bool fresh = true;  // started this frame: does not advance until the next
        double owed = 0.0;  // streaming: samples of elapsed time not yet taken
    };
    void Refresh(Live& live, const AudioListenerState& listener);
    uint64_t Begin(Live live);
    static void TakeStreamChunk(Live& live, double dt);
    void Emit(void (AudioBackend::*fn)(uint64_t), uint64_t id);

    Engine& engine_;
    std::vector<std::unique_ptr<AudioBackend>> backends_;
    AudioRecorder* recorder_ = nullptr;
    std::vector<Live> live_;
    std::vector<AudioVoice> voices_;  // snapshot of live voices after each frame
    std::vector<Handle<AudioListener>> listeners_;
    uint64_t nextVoice_ = 1;
    std::unique_ptr<Microphone> microphone_;
    std::unique_ptr<AudioOutputs> outputs_;
};

// This engine's audio system, created on first use.
AudioSystem& Audio(Engine& engine);

}  // namespace karvoth
