/*
 * Mirrors the model's voices onto OpenAL sources, one source per voice id. OnFrame carries most of
 * the work: it starts voices that have no source yet, sends gain, pitch and position through
 * Apply, feeds streams and deletes sources whose voice has gone. OnPlay and OnStop do the same for
 * one voice between frames. Clip buffers are shared and cached until destruction, while a stream's
 * buffers and a voice's filter go with its source. OnPlay, OnStop and OnFrame first make this
 * object's context current, because OpenAL calls act on whichever context is current.
 */
#include "engine/desktop/OpenAlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#if __has_include(<AL/efx.h>)
#include <AL/efx.h>
#define KARVOTH_HAVE_EFX 1
#endif

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"

namespace karvoth {

struct OpenAlAudio::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Set by OpenLoopback alone; RenderSamples checks loopback_ before calling through it.
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

// The effects extension's filter calls, looked up once a context exists.
struct OpenAlAudio::Filters {
#ifdef KARVOTH_HAVE_EFX
    LPALGENFILTERS gen = nullptr;
    LPALDELETEFILTERS del = nullptr;
    LPALFILTERI seti = nullptr;
    LPALFILTERF setf = nullptr;
#endif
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

std::vector<std::string> OpenAlAudio::OutputDevices() {
    std::vector<std::string> out{""};
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // A list of names, each ended by a zero, the whole ended by another.
    for (const ALCchar* p = list; p && *p; p += std::strlen(p) + 1) out.emplace_back(p);
    return out;
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenDevice(Log& log, std::string* error,
                                                     const std::string& name) {
    // The constructor is private, so make_unique could not reach it.
    std::unique_ptr<OpenAlAudio> a(new OpenAlAudio(log));
    a->dev_ = std::make_unique<Device>();
    a->dev_->device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!a->dev_->device) {
        if (error)
            *error = name.empty() ? "no sound device could be opened"
                                  : "the sound device '" + name + "' could not be opened";
        return nullptr;
    }
    // If this fails, destroying `a` closes the device that was just opened.
    if (!a->MakeContext(nullptr, error)) return nullptr;
    // Asked of an open device, this returns that device's single name and not a list.
    const ALCchar* opened = alcGetString(a->dev_->device, ALC_DEVICE_SPECIFIER);
    log.Info(std::string("Sound: ") + (opened ? opened : "default device"));
    return a;
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenLoopback(Log& log, int frequency,
                                                       std::string* error) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        if (error) *error = "ALC_SOFT_loopback is not available";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    std::unique_ptr<OpenAlAudio> a(new OpenAlAudio(log));
    a->dev_ = std::make_unique<Device>();
    a->dev_->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    a->dev_->device = open ? open(nullptr) : nullptr;
    // The device may have opened although the render call is missing; the destructor then closes
    // it.
    if (!a->dev_->device || !a->dev_->renderSamples) {
        if (error) *error = "loopback device could not be opened";
        return nullptr;
    }
    a->loopback_ = true;
    // Key and value pairs ended by a zero. The format must stay 16-bit stereo, because
    // RenderSamples writes int16_t pairs. HRTF is off, so the output is plain stereo panning.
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

// Needs dev_->device to be open, and leaves the new context current on success. A context that was
// created but could not be made current stays in dev_ for the destructor to destroy.
bool OpenAlAudio::MakeContext(const int* attributes, std::string* error) {
    dev_->context = alcCreateContext(dev_->device, attributes);
    if (!dev_->context || !alcMakeContextCurrent(dev_->context)) {
        if (error) *error = "sound context could not be created";
        return false;
    }
    alDistanceModel(AL_NONE);
#ifdef KARVOTH_HAVE_EFX
    // This has to follow alcMakeContextCurrent, since alGetProcAddress needs a current context.
    if (alcIsExtensionPresent(dev_->device, "ALC_EXT_EFX")) {
        auto f = std::make_unique<Filters>();
        f->gen = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
        f->del = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
        f->seti = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
        f->setf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
        // All four calls or none: a non-null efx_ means that each pointer can be called without a
        // further check.
        if (f->gen && f->del && f->seti && f->setf) efx_ = std::move(f);
    }
#endif
    return true;
}

void OpenAlAudio::Muffle(uint64_t id, unsigned source, float highs) {
#ifdef KARVOTH_HAVE_EFX
    if (!efx_) return;
    auto it = filters_.find(id);
    // Nearly open counts as open. A voice that never had a filter needs no call, and one that did
    // keeps it in filters_ for the next time it is muffled.
    if (highs >= 0.999f) {
        if (it != filters_.end()) alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        return;
    }
    if (it == filters_.end()) {
        ALuint f = 0;
        alGetError();
        efx_->gen(1, &f);
        // Nothing is stored on failure, so the next Apply for this voice tries again.
        if (alGetError() != AL_NO_ERROR) return;  // out of filters: only quieter
        efx_->seti(f, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        it = filters_.emplace(id, f).first;
    }
    efx_->setf(it->second, AL_LOWPASS_GAIN, 1.0f);
    efx_->setf(it->second, AL_LOWPASS_GAINHF, std::clamp(highs, 0.0f, 1.0f));
    // Attaching copies the filter's settings into the source, so a changed value is heard only
    // after attaching it again.
    alSourcei(source, AL_DIRECT_FILTER, static_cast<ALint>(it->second));
#else
    (void)id, (void)source, (void)highs;
#endif
}

OpenAlAudio::~OpenAlAudio() {
    if (!dev_) return;
    if (dev_->context) {
        // Another instance's context may be current, and the deletions below must reach this one.
        alcMakeContextCurrent(dev_->context);
        // DeleteSource erases the map entry, so the loop takes begin() afresh each time. Sources
        // go before the clip buffers because OpenAL refuses to delete a buffer that is still
        // attached.
        for (auto it = sources_.begin(); it != sources_.end(); it = sources_.begin())
            DeleteSource(it->first, it->second);
        for (auto& [clip, cached] : buffers_) {
            ALuint b = cached.buffer;
            alDeleteBuffers(1, &b);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(dev_->context);
    }
    if (dev_->device) alcCloseDevice(dev_->device);
}

// `out` must hold two values per frame: 100 frames write 200 int16_t.
void OpenAlAudio::RenderSamples(int16_t* out, int frames) {
    if (!loopback_ || frames <= 0) return;
    dev_->renderSamples(dev_->device, out, frames);
}

// Returns 0 on failure without caching it, so a later call tries the clip again. The key is a bare
// address; the clip held in the entry keeps that address from being reused by another clip. `clip`
// must not be null, which OnPlay checks.
unsigned OpenAlAudio::BufferFor(const AudioClipPtr& clip) {
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.buffer;
    ALuint b = 0;
    alGetError();  // an error left by an earlier call is not this clip's
    alGenBuffers(1, &b);
    const auto& s = clip->samples();
    alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data(),
                 static_cast<ALsizei>(s.size() * sizeof(int16_t)), clip->frequency());
    // OpenAL keeps the first error until it is read, so one check covers both the creation and the
    // upload.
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
    // Streams are the players' voices: their volume is the game's own
    // setting, already in the voice's gain, not the effects volume.
    const bool music = v.loop && !v.positional();
    // A looping flat voice with gain 0.5 and musicVolume 0.4 plays at 0.2; a stream with the same
    // gain stays at 0.5.
    const float category = v.stream ? 1.0f : music ? musicVolume : effectsVolume;
    float gain = v.gain * std::clamp(category, 0.0f, 1.0f);
    alSourcef(s, AL_GAIN, std::max(0.0f, gain));
    alSourcef(s, AL_PITCH, std::clamp(v.pitch, 0.05f, 4.0f));
    Muffle(v.id, source, v.highs);
    if (v.positional()) {
        ALfloat p[3];
        ToAl(v.position, p);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(s, AL_POSITION, p);
    } else {
        // Relative to the listener at zero offset, the voice keeps its place when the listener
        // moves or turns. Both branches set the flag, so a voice may change between the two.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
    }
}

// Erases the id from sources_, so a caller must not use an iterator to that entry afterwards. The
// source is deleted before its stream buffers, which cannot be deleted while queued.
void OpenAlAudio::DeleteSource(uint64_t id, unsigned source) {
    ALuint s = source;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);  // detaches queued buffers so they can go
    alDeleteSources(1, &s);
#ifdef KARVOTH_HAVE_EFX
    if (auto f = filters_.find(id); f != filters_.end()) {
        ALuint filter = f->second;
        if (efx_) efx_->del(1, &filter);
        filters_.erase(f);
    }
#endif
    if (auto it = streams_.find(id); it != streams_.end()) {
        for (ALuint b : it->second.all) alDeleteBuffers(1, &b);
        streams_.erase(it);
    }
    sources_.erase(id);
}

bool OpenAlAudio::StartStream(const AudioVoice& v) {
    ALuint s = 0;
    alGetError();
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) {
        log_.Warning("Out of sound sources; " + v.stream->name() + " is not heard");
        return false;
    }
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    // A looping source never reports its buffers as processed, so FeedStream could not recycle
    // them.
    alSourcei(s, AL_LOOPING, AL_FALSE);
    Apply(s, v);
    sources_[v.id] = s;
    streams_[v.id] = {};
    return true;
}

// Queues this frame's samples. Playback starts once two frames wait, so the
// device always has the next frame queued while it plays one: a stream fed
// exactly as fast as it plays never runs dry between frames.
void OpenAlAudio::FeedStream(unsigned source, const AudioVoice& v) {
    ALuint s = source;
    StreamState& st = streams_[v.id];
    ALint processed = 0;
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(s, 1, &b);
        // `free` holds only buffers outside the queue, while `all` keeps every one for
        // DeleteSource.
        st.free.push_back(b);
    }
    if (!v.streamChunk.empty()) {
        ALuint b = 0;
        if (!st.free.empty()) {
            b = st.free.back();
            st.free.pop_back();
        } else {
            alGenBuffers(1, &b);
            st.all.push_back(b);
        }
        alBufferData(b, AL_FORMAT_MONO16, v.streamChunk.data(),
                     static_cast<ALsizei>(v.streamChunk.size() * sizeof(int16_t)),
                     v.stream->frequency());
        alSourceQueueBuffers(s, 1, &b);
        streamed_ += v.streamChunk.size();
    }
    ALint queued = 0, state = 0;
    alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    // On a first start, one queued chunk waits and the second begins playback. After running dry
    // or a pause, one queued buffer is enough to go on.
    if (state != AL_PLAYING && !v.paused && queued >= (st.started ? 1 : 2)) {
        alSourcePlay(s);
        st.started = true;
    } else if (state == AL_PLAYING && v.paused) {
        alSourcePause(s);
    }
}

void OpenAlAudio::OnPlay(const AudioVoice& v) {
    // A repeated id is ignored, so OnPlay and OnFrame can both announce a voice.
    if (sources_.count(v.id)) return;
    // A stream only gets its source here; its samples are queued by FeedStream from OnFrame.
    if (v.stream) {
        alcMakeContextCurrent(dev_->context);
        StartStream(v);
        return;
    }
    if (!v.clip) return;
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
    // A voice already under way joins at its place: playTime 1.5 starts 1.5 seconds into the clip.
    // The offset needs the buffer attached first.
    if (v.playTime > 0) alSourcef(s, AL_SEC_OFFSET, v.playTime);
    alSourcePlay(s);
    sources_[v.id] = s;
}

// An id without a source is ignored, as for a voice that could not be started.
void OpenAlAudio::OnStop(uint64_t id) {
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    alcMakeContextCurrent(dev_->context);
    DeleteSource(id, it->second);
}

void OpenAlAudio::OnFrame(const AudioListenerState& l, const std::vector<AudioVoice>& voices) {
    alcMakeContextCurrent(dev_->context);
    if (l.present) {
        ALfloat p[3], f[3], u[3];
        ToAl(l.position, p);
        // With no rotation, forward (0, 0, 1) is sent as (0, 0, -1).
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
            it = sources_.find(v.id);
            // OnPlay has already applied a new clip voice. A new stream goes on, so that this
            // frame's chunk is queued too.
            if (it == sources_.end() || !v.stream) continue;
        }
        Apply(it->second, v);
        if (v.stream) FeedStream(it->second, v);
    }
    // Drop sources the model no longer knows (ended between notifications).
    std::vector<std::pair<uint64_t, unsigned>> gone;
    for (const auto& [id, source] : sources_)
        if (std::none_of(voices.begin(), voices.end(),
                         [id = id](const AudioVoice& v) { return v.id == id; }))
            gone.emplace_back(id, source);
    // Deleting waits until the scan is over, because DeleteSource changes sources_.
    for (const auto& [id, source] : gone) DeleteSource(id, source);
}

}  // namespace karvoth
