/*
 * Mirrors the audio model's voices into OpenAL, with one source per voice id and one shared buffer
 * per clip. Both factories open a device and finish in MakeContext. After that OnPlay starts a
 * voice, OnStop ends it, and OnFrame brings the sources in line with the current voice list, so a
 * missed start or stop is made good on the next frame. OpenAL calls act on whichever context is
 * current, so these three make their own current before touching a source.
 */
#include "engine/desktop/OpenAlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "engine/core/Log.h"

namespace karvoth {

// renderSamples stays null for an ordinary output device; OpenLoopback is what fills it in.
struct OpenAlAudio::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

namespace {
// The engine's world is left-handed (+z forward); OpenAL's is right-handed
// (-z forward). Mirroring z keeps left on the left.
void ToAl(Vector3 v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}
}  // namespace

OpenAlAudio::OpenAlAudio(Log& log) : log_(log) {}

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenDevice(Log& log, std::string* error) {
    // Plain new, because make_unique cannot reach the private constructor.
    std::unique_ptr<OpenAlAudio> a(new OpenAlAudio(log));
    a->dev_ = std::make_unique<Device>();
    a->dev_->device = alcOpenDevice(nullptr);
    if (!a->dev_->device) {
        if (error) *error = "no sound device could be opened";
        return nullptr;
    }
    // On failure the half-built object is destroyed on return, and its destructor closes the
    // device opened above.
    if (!a->MakeContext(nullptr, error)) return nullptr;
    const ALCchar* name = alcGetString(a->dev_->device, ALC_DEVICE_SPECIFIER);
    log.Info(std::string("Sound: ") + (name ? name : "default device"));
    return a;
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenLoopback(Log& log, int frequency,
                                                       std::string* error) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        if (error) *error = "ALC_SOFT_loopback is not available";
        return nullptr;
    }
    // Extension functions are looked up at run time, so either pointer may be null and both are
    // checked before use.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    std::unique_ptr<OpenAlAudio> a(new OpenAlAudio(log));
    a->dev_ = std::make_unique<Device>();
    a->dev_->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    a->dev_->device = open ? open(nullptr) : nullptr;
    if (!a->dev_->device || !a->dev_->renderSamples) {
        if (error) *error = "loopback device could not be opened";
        return nullptr;
    }
    a->loopback_ = true;
    // Key and value pairs ended by 0. The sample type and channels must match the int16_t pairs
    // RenderSamples writes. HRTF is off so that the output is plain stereo panning.
    const int attrs[] = {ALC_FREQUENCY,
                         frequency,
                         ALC_FORMAT_CHANNELS_SOFT,
                         ALC_STEREO_SOFT,
                         ALC_FORMAT_TYPE_SOFT,
                         ALC_SHORT_SOFT,
                         ALC_HRTF_SOFT,
                         ALC_FALSE,
                         0};
    if (!a->MakeContext(attrs, error)) return nullptr;
    return a;
}

bool OpenAlAudio::MakeContext(const int* attributes, std::string* error) {
    dev_->context = alcCreateContext(dev_->device, attributes);
    if (!dev_->context || !alcMakeContextCurrent(dev_->context)) {
        if (error) *error = "sound context could not be created";
        return false;
    }
    // The distance model belongs to the context, so it can be set only once the context is
    // current.
    alDistanceModel(AL_NONE);
    return true;
}

// The order matters: OpenAL refuses to delete a buffer that a source still uses, a context should
// not be current when destroyed, and a device cannot be closed while it has a context. Null checks
// let this clean up after a factory that failed halfway.
OpenAlAudio::~OpenAlAudio() {
    if (!dev_) return;
    if (dev_->context) {
        alcMakeContextCurrent(dev_->context);
        for (auto& [id, src] : sources_) {
            ALuint s = src;
            alSourceStop(s);
            alDeleteSources(1, &s);
        }
        for (auto& [clip, cached] : buffers_) {
            ALuint b = cached.buffer;
            alDeleteBuffers(1, &b);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(dev_->context);
    }
    if (dev_->device) alcCloseDevice(dev_->device);
}

void OpenAlAudio::RenderSamples(int16_t* out, int frames) {
    if (!loopback_ || frames <= 0) return;
    // The caller's buffer must hold two values per frame, so 480 frames fill 960 int16_t.
    dev_->renderSamples(dev_->device, out, frames);
}

// Uploads a clip on first use and returns the cached buffer afterwards. The raw pointer works as a
// key because the entry also holds the clip, so the address cannot pass to another one. Returns 0
// on failure and caches nothing, so a later play tries again.
unsigned OpenAlAudio::BufferFor(const AudioClipPtr& clip) {
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.buffer;
    ALuint b = 0;
    alGetError();  // an error left by an earlier call is not this clip's
    alGenBuffers(1, &b);
    const auto& s = clip->samples();
    alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data(),
                 static_cast<ALsizei>(s.size() * sizeof(int16_t)), clip->frequency());
    if (alGetError() != AL_NO_ERROR) {
        log_.Warning("Sound clip " + clip->name() + " could not be loaded into the device");
        alDeleteBuffers(1, &b);
        return 0;
    }
    buffers_[clip.get()] = {clip, b};
    return b;
}

void OpenAlAudio::Apply(unsigned source, const AudioVoice& v) {
    ALuint s = source;
    // A looping voice without a position counts as music. With voice gain 0.5 and musicVolume 0.4
    // it plays at 0.2, whatever effectsVolume is.
    bool music = v.loop && !v.positional();
    float gain = v.gain * std::clamp(music ? musicVolume : effectsVolume, 0.0f, 1.0f);
    alSourcef(s, AL_GAIN, std::max(0.0f, gain));
    alSourcef(s, AL_PITCH, std::clamp(v.pitch, 0.05f, 4.0f));
    if (v.positional()) {
        ALfloat p[3];
        ToAl(v.position, p);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(s, AL_POSITION, p);
    } else {
        // A relative source at the origin stays on the listener, so the voice does not pan as the
        // listener moves or turns.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
    }
}

void OpenAlAudio::OnPlay(const AudioVoice& v) {
    // A voice that already has a source is left alone, so a start seen by both OnPlay and OnFrame
    // does not play twice.
    if (!v.clip || sources_.count(v.id)) return;
    alcMakeContextCurrent(dev_->context);
    ALuint buffer = BufferFor(v.clip);
    if (!buffer) return;
    ALuint s = 0;
    alGetError();  // an error left by an earlier call is not a lack of sources
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) {
        log_.Warning("Out of sound sources; " + v.clip->name() + " is not heard");
        return;
    }
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(s, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    Apply(s, v);
    // Set before playing, so a voice picked up late joins where the model is: a playTime of 1.5
    // starts 1.5 seconds in.
    if (v.playTime > 0) alSourcef(s, AL_SEC_OFFSET, v.playTime);
    alSourcePlay(s);
    sources_[v.id] = s;
}

void OpenAlAudio::OnStop(uint64_t id) {
    auto it = sources_.find(id);
    // The id may be unknown here, because the voice never got a source or OnFrame has already
    // dropped it.
    if (it == sources_.end()) return;
    alcMakeContextCurrent(dev_->context);
    ALuint s = it->second;
    alSourceStop(s);
    alDeleteSources(1, &s);
    sources_.erase(it);
}

void OpenAlAudio::OnFrame(const AudioListenerState& l, const std::vector<AudioVoice>& voices) {
    alcMakeContextCurrent(dev_->context);
    // Without a listener the last position and orientation stay in force.
    if (l.present) {
        ALfloat p[3], f[3], u[3];
        ToAl(l.position, p);
        ToAl(l.rotation * Vector3::forward(), f);
        ToAl(l.rotation * Vector3::up(), u);
        const ALfloat orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
        alListenerfv(AL_POSITION, p);
        alListenerfv(AL_ORIENTATION, orientation);
    }
    alListenerf(AL_GAIN, 1.0f);  // the model's gains already include the listener volume
    for (const AudioVoice& v : voices) {
        auto it = sources_.find(v.id);
        if (it == sources_.end()) {
            OnPlay(v);
            continue;
        }
        Apply(it->second, v);
    }
    // Drop sources the model no longer knows (ended between notifications).
    for (auto it = sources_.begin(); it != sources_.end();) {
        // Scans the voice list once per source, so the cost grows with the product of the two
        // counts.
        bool live = std::any_of(voices.begin(), voices.end(),
                                [&](const AudioVoice& v) { return v.id == it->first; });
        if (live) {
            ++it;
            continue;
        }
        ALuint s = it->second;
        alSourceStop(s);
        alDeleteSources(1, &s);
        it = sources_.erase(it);
    }
}

}  // namespace karvoth
