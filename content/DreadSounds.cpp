#include "content/DreadSounds.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace karvoth {

namespace {

using namespace synth;
constexpr float kTau = 6.2831853f;

struct Stereo {
    Buffer l, r;
    explicit Stereo(float seconds) : l(Frames(seconds), 0.0f), r(Frames(seconds), 0.0f) {}
    // `pan` -1 left .. 1 right, equal power.
    void Put(const Buffer& b, float at, float gain, float pan) {
        const float a = (pan + 1.0f) * 0.25f * 3.14159265f;
        Mix(l, b, at, gain * std::cos(a));
        Mix(r, b, at, gain * std::sin(a));
    }
    // Events that start near the end wrap to the start, so the loop has no seam.
    void PutLooped(const Buffer& b, float at, float gain, float pan, float loop) {
        Put(b, at, gain, pan);
        if (at + Seconds(b.size()) > loop) Put(b, at - loop, gain, pan);
    }
    void Trim(float seconds) {
        l.resize(Frames(seconds));
        r.resize(Frames(seconds));
    }
};

// Mix(dst, src, at) with at < 0: the part of src from -at on.
Buffer From(const Buffer& b, float at) {
    if (at >= 0) return b;
    const size_t skip = std::min(b.size(), Frames(-at));
    return Buffer(b.begin() + static_cast<long>(skip), b.end());
}

void Place(Stereo& s, const Buffer& b, float at, float gain, float pan, float loop) {
    if (at < 0) {
        s.Put(From(b, at), 0.0f, gain, pan);
        return;
    }
    s.PutLooped(b, at, gain, pan, loop);
}

// Noise of one side of a room: a band that breathes slowly.
Buffer Air(float seconds, Rng& rng, float lo, float hi, float swell) {
    Buffer b = PinkNoise(seconds, rng);
    Filter(b, Band::HighPass, lo);
    Filter(b, Band::LowPass, hi);
    const float phase = rng.Range(0.0f, kTau);
    // Whole cycles over the loop, so its ends meet.
    const float cycles = std::round(seconds / 9.0f);
    Shape(b, [=](float t) { return 1.0f - swell + swell * (0.5f + 0.5f * std::sin(kTau * cycles * t / seconds + phase)); });
    Normalize(b, 1.0f);
    return b;
}

// A water drop: a short rising ping.
Buffer Drip(Rng& rng) {
    const float hz = rng.Range(1400.0f, 2600.0f);
    Buffer b = Tone(0.12f, [=](float t) { return hz * (1.0f + 2.5f * t); });
    Shape(b, [](float t) { return Perc(t, 0.001f, 0.03f); });
    Reverb(b, 0.5f, 0.7f, 0.4f, 0.5f);
    Normalize(b, 1.0f);
    return b;
}

// Something heavy, far off: a low thud in a big space.
Buffer FarThud(Rng& rng, float hz) {
    Buffer b = Tone(1.2f, [=](float t) { return hz * (1.0f + 0.6f * std::exp(-t / 0.04f)); });
    Shape(b, [](float t) { return Perc(t, 0.003f, 0.18f); });
    Buffer n = PinkNoise(0.4f, rng);
    Filter(n, Band::LowPass, 700.0f);
    Shape(n, [](float t) { return Perc(t, 0.002f, 0.06f); });
    Mix(b, n, 0.0f, 0.5f);
    Reverb(b, 0.6f, 1.6f, 0.6f, 1.2f);
    Normalize(b, 1.0f);
    return b;
}

// A metal squeal (a trolley wheel, a valve): a narrow band that wavers.
Buffer Squeal(Rng& rng, float hz, float seconds) {
    Buffer b = WhiteNoise(seconds, rng);
    SweepFilter(b, Band::BandPass, [=](float t) { return hz * (1.0f + 0.06f * std::sin(t * 23.0f)); }, 30.0f);
    Shape(b, [=](float t) { return Ahr(t, seconds * 0.2f, seconds * 0.5f, seconds * 0.3f); });
    Reverb(b, 0.4f, 1.0f, 0.5f, 0.6f);
    Normalize(b, 1.0f);
    return b;
}

Stereo RoomTone(float len, Rng& rng, float lo, float hi) {
    Stereo s(len);
    Buffer l = Air(len + 1.0f, rng, lo, hi, 0.4f), r = Air(len + 1.0f, rng, lo, hi, 0.4f);
    MakeLoop(l, 1.0f);
    MakeLoop(r, 1.0f);
    Mix(s.l, l, 0.0f, 0.35f);
    Mix(s.r, r, 0.0f, 0.35f);
    return s;
}

// Cold tubes buzzing at twice the mains along a corridor of cells. Its
// events: a steel door far off, water dripping somewhere.
Stereo HoldingWing(float len) {
    Rng rng(9101);
    Stereo s = RoomTone(len, rng, 250.0f, 1800.0f);
    Buffer hum = Saw(len, [](float t) { return 100.0f * (1.0f + 0.002f * std::sin(t * 0.7f)); });
    Filter(hum, Band::BandPass, 1200.0f, 0.9f);
    Shape(hum, [=](float t) { return 0.7f + 0.3f * std::sin(kTau * 3.0f * t / len); });
    Normalize(hum, 1.0f);
    s.Put(hum, 0.0f, 0.09f, -0.5f);
    return s;
}

// Air forced through vents. Its events: a trolley wheel in another
// corridor, drips, a door.
Stereo Ward(float len) {
    Rng rng(9102);
    return RoomTone(len, rng, 600.0f, 4500.0f);
}

// Pumps chugging in the next hall, water rushing in pipes (a machine's beat
// is steady by nature). Its events: knocks in the pipes, steam, drips.
Stereo PumpStation(float len) {
    Rng rng(9103);
    Stereo s = RoomTone(len, rng, 150.0f, 1200.0f);
    Buffer rush = BrownNoise(len + 1.0f, rng);
    Filter(rush, Band::LowPass, 900.0f);
    Filter(rush, Band::HighPass, 120.0f);
    MakeLoop(rush, 1.0f);
    Normalize(rush, 1.0f);
    s.Put(rush, 0.0f, 0.25f, 0.4f);
    // The pump: a beat every 1.37 s, fitted to whole beats per loop.
    const int beats = static_cast<int>(len / 1.37f);
    for (int k = 0; k < beats; ++k) {
        Buffer chug = FarThud(rng, 48.0f);
        Place(s, chug, len * static_cast<float>(k) / static_cast<float>(beats), 0.28f, -0.6f, len);
    }
    return s;
}

template <class Make>
std::vector<AudioClipPtr> Variants(const std::string& name, int count, Make make) {
    std::vector<AudioClipPtr> out;
    for (int i = 0; i < count; ++i) {
        Buffer b = make(i);
        Normalize(b, 1.0f);
        out.push_back(ToClip(name + std::to_string(i + 1), b));
    }
    return out;
}

DreadEvent Event(std::string name, std::vector<AudioClipPtr> variants, float minGap, float maxGap,
                 float volume) {
    DreadEvent e;
    e.name = std::move(name);
    e.variants = std::move(variants);
    e.minGap = minGap;
    e.maxGap = maxGap;
    e.volume = volume;
    return e;
}

DreadEvent Drips(uint32_t seed, float minGap, float maxGap, float volume) {
    Rng rng(seed);
    return Event("Drip", Variants("Drip", 5, [&](int) { return Drip(rng); }), minGap, maxGap,
                 volume);
}

// Every building: metal groaning as it cools, the structure settling.
void BuildingEvents(std::vector<DreadEvent>& out) {
    Rng rng(9110);
    out.push_back(Event("MetalGroan", Variants("MetalGroan", 3, [&](int i) {
        const float base = 85.0f + 14.0f * static_cast<float>(i), phase = rng.Range(0.0f, kTau);
        Buffer g = Fm(3.5f, [=](float t) { return base + 12.0f * std::sin(t * 1.3f + phase); }, 1.41f,
                      [](float t) { return 2.5f + std::sin(t * 2.0f); });
        Filter(g, Band::BandPass, 450.0f, 2.0f);
        Shape(g, [](float t) { return Ahr(t, 1.2f, 0.8f, 1.5f); });
        Reverb(g, 0.4f, 1.6f, 0.6f, 1.0f);
        return g;
    }), 20.0f, 55.0f, 0.035f));
    out.push_back(Event("Settle", Variants("Settle", 2, [&](int i) {
        Buffer knock = FarThud(rng, 100.0f + 15.0f * static_cast<float>(i));
        OnePoleLow(knock, 400.0f);
        Buffer b = knock;
        Mix(b, knock, 0.32f, 0.7f);  // a second, softer, just after
        return b;
    }), 25.0f, 70.0f, 0.06f));
}

std::vector<DreadEvent> MakeEvents(const std::string& style) {
    std::vector<DreadEvent> out;
    if (style == "Holding wing") {
        Rng rng(9121);
        out.push_back(Event("SteelDoor", Variants("SteelDoor", 3, [&](int i) {
            return FarThud(rng, 50.0f + 6.0f * static_cast<float>(i));
        }), 9.0f, 25.0f, 0.12f));
        out.push_back(Drips(9122, 1.5f, 5.0f, 0.045f));
    } else if (style == "Ward") {
        Rng rng(9131);
        out.push_back(Event("Trolley", Variants("Trolley", 3, [&](int) {
            return Squeal(rng, rng.Range(2200.0f, 3200.0f), rng.Range(1.0f, 1.8f));
        }), 14.0f, 35.0f, 0.03f));
        out.push_back(Event("FarDoor", Variants("FarDoor", 2, [&](int i) {
            return FarThud(rng, 65.0f + 8.0f * static_cast<float>(i));
        }), 20.0f, 45.0f, 0.08f));
        out.push_back(Drips(9132, 1.0f, 3.0f, 0.05f));
    } else if (style == "Pump station") {
        Rng rng(9141);
        out.push_back(Event("PipeKnock", Variants("PipeKnock", 3, [&](int i) {
            Buffer knock = FarThud(rng, 150.0f + 20.0f * static_cast<float>(i));
            Filter(knock, Band::HighPass, 200.0f);
            return knock;
        }), 6.0f, 20.0f, 0.09f));
        out.push_back(Event("Steam", Variants("Steam", 2, [&](int) {
            Buffer hiss = WhiteNoise(rng.Range(1.2f, 2.0f), rng);
            Filter(hiss, Band::HighPass, 2500.0f);
            Shape(hiss, [](float t) { return Ahr(t, 0.05f, 0.9f, 0.6f); });
            return hiss;
        }), 10.0f, 30.0f, 0.03f));
        out.push_back(Drips(9142, 3.0f, 9.0f, 0.04f));
    } else {
        return out;
    }
    BuildingEvents(out);
    // The score's own: a tritone that swells and sinks, a high bowed whine.
    Rng rng(9151);
    DreadEvent tritone = Event("Tritone", Variants("Tritone", 2, [&](int i) {
        const float hz = i ? 146.8f : 155.6f, len = 12.0f;
        Buffer tri = Tone(len, [=](float t) { return hz + 0.8f * std::sin(t * 0.9f); });
        Shape(tri, [=](float t) { return std::pow(std::max(0.0f, std::sin(3.14159f * t / len)), 3.0f); });
        return tri;
    }), 25.0f, 60.0f, 0.025f);
    tritone.around = false;
    tritone.pitchSpread = 0.0f;  // it is the chord's own note
    out.push_back(tritone);
    DreadEvent whine = Event("Whine", Variants("Whine", 3, [&](int i) {
        const float hz = 1244.0f * (1.0f + 0.06f * static_cast<float>(i - 1)), wobble = rng.Range(3.5f, 4.8f);
        Buffer w = Fm(7.0f, [=](float t) { return hz + 30.0f * std::sin(t * wobble); }, 1.003f,
                      [](float t) { return 0.8f + 0.5f * std::sin(t * 1.7f); });
        Shape(w, [](float t) { return Ahr(t, 2.5f, 2.0f, 2.5f); });
        Reverb(w, 0.5f, 1.5f, 0.5f, 1.0f);
        return w;
    }), 12.0f, 40.0f, 0.025f);
    whine.around = false;
    out.push_back(whine);
    return out;
}

AudioClipPtr Finish(const std::string& name, Stereo s, float len, float peak) {
    s.Trim(len);
    float m = 0.0f;
    for (float v : s.l) m = std::max(m, std::fabs(v));
    for (float v : s.r) m = std::max(m, std::fabs(v));
    if (m > 0) {
        Gain(s.l, peak / m);
        Gain(s.r, peak / m);
    }
    return ToStereoClip(name, s.l, s.r);
}

template <class Make>
AudioClipPtr Cached(const std::string& key, Make make) {
    static std::mutex mu;
    static std::map<std::string, AudioClipPtr> made;
    std::lock_guard<std::mutex> lock(mu);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    AudioClipPtr clip = make();
    made.emplace(key, clip);
    return clip;
}

}  // namespace

AudioClipPtr LevelAmbienceClip(std::string_view styleName) {
    const std::string name(styleName);
    return Cached("ambience " + name, [&]() -> AudioClipPtr {
        const float len = kAmbienceSeconds;
        // Peaks that keep each room as loud as it was when its doors and
        // drips were part of the loop (they no longer set its peak).
        if (name == "Holding wing") return Finish("AmbienceHoldingWing", HoldingWing(len), len, 0.47f);
        if (name == "Ward") return Finish("AmbienceWard", Ward(len), len, 0.71f);
        if (name == "Pump station") return Finish("AmbiencePumpStation", PumpStation(len), len, 0.9f);
        return nullptr;
    });
}

AudioClipPtr DreadScoreClip() {
    return Cached("score", [] {
        const float len = kScoreSeconds;
        Stereo s(len);
        // A low chord whose notes drift apart left and right; what swells
        // over it comes as the level's events.
        const float notes[] = {55.0f, 82.4f, 130.8f};  // A, E, a C over them: minor
        for (int k = 0; k < 3; ++k) {
            for (int side = 0; side < 2; ++side) {
                const float detune = side ? 1.004f : 0.996f;
                const float hz = notes[k] * detune;
                Buffer v = Saw(len, [=](float t) { return hz * (1.0f + 0.003f * std::sin(t * (0.3f + 0.1f * k))); });
                Filter(v, Band::LowPass, 600.0f + 200.0f * k);
                Shape(v, [=](float t) { return 0.6f + 0.4f * std::sin(kTau * (k + 1) * t / len + k); });
                Mix(side ? s.r : s.l, v, 0.0f, 0.25f / (1.0f + k));
            }
        }
        return Finish("DreadScore", s, len, 0.755f);
    });
}

std::vector<DreadEvent> LevelSoundEvents(std::string_view styleName) {
    static std::mutex mu;
    static std::map<std::string, std::vector<DreadEvent>> made;
    const std::string name(styleName);
    std::lock_guard<std::mutex> lock(mu);
    auto it = made.find(name);
    if (it == made.end()) it = made.emplace(name, MakeEvents(name)).first;
    return it->second;
}

AudioClipPtr StingerClip() {
    return Cached("stinger", [] {
        Rng rng(9301);
        const float len = 3.2f;
        Stereo s(len);
        Buffer hit = FarThud(rng, 40.0f);
        s.Put(hit, 0.0f, 0.9f, 0.0f);
        // A cluster of close, rising, bowed tones: the strings' scrape.
        for (int k = 0; k < 5; ++k) {
            const float hz = 440.0f * std::pow(2.0f, static_cast<float>(k) / 12.0f);
            Buffer v = Saw(2.6f, [=](float t) { return hz * (1.0f + 0.04f * t) * (1.0f + 0.006f * std::sin(t * 37.0f + k)); });
            Filter(v, Band::BandPass, 1800.0f, 0.8f);
            Shape(v, [](float t) { return Ahr(t, 0.08f, 1.2f, 1.2f); });
            s.Put(v, 0.02f, 0.16f, -0.8f + 0.4f * k);
        }
        Reverb(s.l, 0.4f, 1.4f, 0.5f, 0.5f);
        Reverb(s.r, 0.4f, 1.5f, 0.5f, 0.5f);
        return Finish("Stinger", s, len, 0.95f);
    });
}

AudioClipPtr HeartbeatLoopClip() {
    return Cached("heartbeat", [] {
        const float len = 0.9f;
        Buffer b(Frames(len), 0.0f);
        for (auto [at, hz, g] : {std::tuple{0.0f, 62.0f, 1.0f}, std::tuple{0.24f, 55.0f, 0.7f}}) {
            const float pitch = hz;  // clang 14 cannot capture a structured binding
            Buffer beat = Tone(0.25f, [=](float t) { return pitch * (1.0f + 0.5f * std::exp(-t / 0.02f)); });
            Shape(beat, [](float t) { return Perc(t, 0.004f, 0.07f); });
            Mix(b, beat, at, g);
        }
        OnePoleLow(b, 300.0f);
        Normalize(b, 0.9f);
        b.resize(Frames(len));
        return ToClip("Heartbeat", b);
    });
}

Buffer LevelCompleteSound(Rng& rng) {
    // The exit's latch gives, a long breath out, then a chord that rises and
    // resolves (A minor to C major), warm and far from the level's drones.
    Buffer b = Tone(0.08f, [](float t) { return 900.0f - 3000.0f * t; });
    Shape(b, [](float t) { return Perc(t, 0.001f, 0.02f); });
    Buffer sigh = PinkNoise(1.6f, rng);
    Filter(sigh, Band::BandPass, 700.0f, 0.8f);
    Shape(sigh, [](float t) { return Ahr(t, 0.5f, 0.3f, 0.8f); });
    Mix(b, sigh, 0.15f, 0.3f);
    const float first[] = {220.0f, 261.6f, 329.6f}, second[] = {261.6f, 329.6f, 392.0f, 523.3f};
    for (float hz : first) {
        Buffer v = Fm(1.4f, [=](float) { return hz; }, 2.0f, [](float t) { return 0.8f * std::exp(-t); });
        Shape(v, [](float t) { return Ahr(t, 0.15f, 0.6f, 0.6f); });
        Mix(b, v, 0.5f, 0.2f);
    }
    for (float hz : second) {
        Buffer v = Fm(2.2f, [=](float) { return hz; }, 2.0f, [](float t) { return 0.9f * std::exp(-t * 0.8f); });
        Shape(v, [](float t) { return Ahr(t, 0.2f, 0.8f, 1.2f); });
        Mix(b, v, 1.3f, 0.2f);
    }
    Reverb(b, 0.35f, 1.2f, 0.5f, 0.6f);
    return b;
}

}  // namespace karvoth
