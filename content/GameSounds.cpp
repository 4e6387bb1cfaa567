// The game's sounds, synthesised when the content is installed. Each entry of
// the sound table has its own recipe; seeds are fixed, so every player hears
// the same clips and tests can compare them.
#include <cmath>

#include "content/DreadSounds.h"
#include "content/GameContent.h"
#include "content/SoundSynth.h"
#include "core/SoundTable.h"

namespace karvoth {

namespace {

using namespace synth;
constexpr float kTau = 6.2831853f;

// --- Building blocks shared by several recipes.

// A sharp broadband click: a few milliseconds of bright noise.
Buffer Click(Rng& rng, float hz, float decay, float q = 1.2f) {
    Buffer b = WhiteNoise(decay * 6.0f + 0.004f, rng);
    Filter(b, Band::BandPass, hz, q);
    Shape(b, [=](float t) { return Perc(t, 0.0005f, decay); });
    Normalize(b, 1.0f);
    return b;
}

// A low body thump: a falling sine with a little noise on the attack.
Buffer Thump(Rng& rng, float hzFrom, float hzTo, float decay) {
    Buffer b = Tone(decay * 6.0f, [=](float t) { return hzTo + (hzFrom - hzTo) * std::exp(-t / 0.03f); });
    Shape(b, [=](float t) { return Perc(t, 0.002f, decay); });
    Buffer n = WhiteNoise(0.05f, rng);
    OnePoleLow(n, 900.0f);
    Shape(n, [](float t) { return Perc(t, 0.001f, 0.012f); });
    Mix(b, n, 0.0f, 0.6f);
    Normalize(b, 1.0f);
    return b;
}

// Wood under strain: a stick-slip pulse train (irregular period) rung
// through the resonances of a panel.
Buffer Creak(Rng& rng, float seconds, float rateFrom, float rateTo, float pitch) {
    Buffer pulses(Frames(seconds), 0.0f);
    float t = 0.0f;
    while (t < seconds) {
        const float x = t / seconds;
        const float rate = rateFrom + (rateTo - rateFrom) * x + 12.0f * std::sin(x * 19.0f);
        const size_t i = Frames(t);
        if (i < pulses.size()) pulses[i] = rng.Range(0.5f, 1.0f);
        t += (1.0f / std::max(rate, 8.0f)) * rng.Range(0.8f, 1.25f);
    }
    Buffer out(pulses.size(), 0.0f);
    const float res[4] = {380.0f, 820.0f, 1540.0f, 2600.0f};
    const float gains[4] = {1.0f, 0.8f, 0.5f, 0.25f};
    for (int k = 0; k < 4; ++k) {
        Buffer band = pulses;
        Filter(band, Band::BandPass, res[k] * pitch, 14.0f);
        Mix(out, band, 0.0f, gains[k]);
    }
    Shape(out, [=](float s) { return Ahr(s, seconds * 0.15f, seconds * 0.55f, seconds * 0.3f); });
    Normalize(out, 1.0f);
    return out;
}

// Something rubbed along a surface: noise with a rough, grainy amplitude.
Buffer Slide(Rng& rng, float seconds, float centre, float q, float roughness) {
    Buffer b = WhiteNoise(seconds, rng);
    Filter(b, Band::BandPass, centre, q);
    Buffer grain = WhiteNoise(seconds, rng);
    OnePoleLow(grain, 40.0f);
    Normalize(grain, 1.0f);
    for (size_t i = 0; i < b.size(); ++i) b[i] *= 1.0f - roughness + roughness * std::fabs(grain[i]);
    Shape(b, [=](float t) { return Ahr(t, seconds * 0.2f, seconds * 0.5f, seconds * 0.3f); });
    Normalize(b, 1.0f);
    return b;
}

// A short electronic beep with a few odd harmonics (a card reader, an alarm).
Buffer Beep(float hz, float seconds, float brightness) {
    Buffer b = Tone(seconds, [=](float) { return hz; });
    Buffer h3 = Tone(seconds, [=](float) { return hz * 3.0f; });
    Buffer h5 = Tone(seconds, [=](float) { return hz * 5.0f; });
    Mix(b, h3, 0.0f, 0.33f * brightness);
    Mix(b, h5, 0.0f, 0.2f * brightness);
    Shape(b, [=](float t) { return Ahr(t, 0.004f, seconds - 0.02f, 0.016f); });
    Normalize(b, 1.0f);
    return b;
}

// Breath through a throat: noise through vowel formants, shaped by
// inhale/exhale envelopes and roughened by a low growl.
Buffer Breath(Rng& rng, float seconds, float cycle, float growlHz, float darkness) {
    Buffer src = PinkNoise(seconds, rng);
    Buffer out(src.size(), 0.0f);
    const float formants[3] = {600.0f * darkness, 1100.0f * darkness, 2500.0f * darkness};
    const float gains[3] = {1.0f, 0.6f, 0.3f};
    for (int k = 0; k < 3; ++k) {
        Buffer band = src;
        Filter(band, Band::BandPass, formants[k], 5.0f);
        Mix(out, band, 0.0f, gains[k]);
    }
    Buffer growl = Saw(seconds, [=](float t) { return growlHz * (1.0f + 0.1f * std::sin(t * 3.0f)); });
    OnePoleLow(growl, 300.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = Seconds(i);
        const float phase = std::fmod(t, cycle) / cycle;  // 0..1: in (0..0.45), out (0.5..1)
        float env = 0.0f;
        if (phase < 0.45f) env = 0.6f * std::sin(phase / 0.45f * 3.14159f);
        else if (phase > 0.5f) env = std::sin((phase - 0.5f) / 0.5f * 3.14159f);
        const float rough = 0.6f + 0.4f * growl[i];
        out[i] = out[i] * env * rough + growl[i] * env * 0.15f;
    }
    Normalize(out, 1.0f);
    return out;
}

// One heartbeat: the "lub" and the softer "dub".
Buffer Heartbeat(Rng& rng) {
    Buffer b = Thump(rng, 90.0f, 45.0f, 0.06f);
    Buffer dub = Thump(rng, 80.0f, 50.0f, 0.05f);
    Mix(b, dub, 0.26f, 0.6f);
    OnePoleLow(b, 250.0f);
    Normalize(b, 1.0f);
    return b;
}

// --- Recipes, one per use.

Buffer PickUp(Rng& rng) {
    Buffer b = Slide(rng, 0.16f, 2400.0f, 1.0f, 0.5f);
    Gain(b, 0.5f);
    Mix(b, Click(rng, 3200.0f, 0.006f), 0.12f, 0.8f);
    Mix(b, Click(rng, 1800.0f, 0.01f), 0.15f, 0.5f);
    Reverb(b, 0.15f, 0.6f, 0.5f, 0.15f);
    return b;
}

Buffer DoorUse(Rng& rng) {
    Buffer b = Click(rng, 2200.0f, 0.01f);  // the handle
    Gain(b, 0.6f);
    Mix(b, Creak(rng, 0.9f, 35.0f, 70.0f, 1.0f), 0.05f, 0.7f);
    Buffer slam = Thump(rng, 120.0f, 55.0f, 0.12f);
    Buffer rattle = Modes(0.4f, {230.0f, 520.0f, 910.0f}, {0.08f, 0.05f, 0.03f}, {0.5f, 0.4f, 0.3f});
    Mix(slam, rattle, 0.0f, 0.6f);
    Mix(b, slam, 0.95f, 1.0f);
    Reverb(b, 0.35f, 1.0f, 0.4f, 0.6f);
    return b;
}

Buffer DrawerOpen(Rng& rng) {
    Buffer b = Slide(rng, 0.45f, 900.0f, 1.5f, 0.8f);
    Shape(b, [](float t) { return 0.5f + t * 1.2f; });  // pulled faster
    Buffer stop = Modes(0.2f, {310.0f, 740.0f}, {0.04f, 0.02f}, {1.0f, 0.5f});
    Mix(b, stop, 0.44f, 0.8f);
    Reverb(b, 0.2f, 0.7f, 0.5f, 0.25f);
    return b;
}

Buffer DrawerClose(Rng& rng) {
    Buffer b = Slide(rng, 0.3f, 800.0f, 1.5f, 0.8f);
    Buffer shut = Thump(rng, 180.0f, 90.0f, 0.05f);
    Mix(shut, Modes(0.2f, {280.0f, 690.0f}, {0.05f, 0.025f}, {1.0f, 0.5f}), 0.0f, 0.7f);
    Mix(b, shut, 0.28f, 1.2f);
    Reverb(b, 0.2f, 0.7f, 0.5f, 0.25f);
    return b;
}

// A hard sole on tiles: a bright heel click, the ring of the tile, a scuff.
// The game plays a step at a tenth of full volume at the hero's feet, under
// the level's drone, so the step is made dense: the ring and the scuff carry
// most of its energy in the band the drone leaves free, and a soft clip
// lifts the body toward the click's peak.
Buffer Footstep(Rng& rng, int variant) {
    const float pitch = 1.0f + 0.07f * static_cast<float>(variant - 2);
    Buffer b = Click(rng, 3000.0f * pitch, 0.006f, 0.9f);
    Mix(b, Modes(0.16f, {1650.0f * pitch, 2470.0f * pitch, 3900.0f * pitch},
                 {0.04f, 0.028f, 0.016f}, {0.35f, 0.25f, 0.15f}),
        0.0f, 1.2f);
    Buffer heel = Thump(rng, 160.0f, 90.0f, 0.025f);
    Mix(b, heel, 0.0f, 0.45f);
    Buffer scuff = Slide(rng, 0.08f, 4200.0f * pitch, 0.8f, 0.6f);
    Mix(b, scuff, 0.03f + 0.01f * static_cast<float>(variant), 0.3f);
    Normalize(b, 1.0f);
    SoftClip(b, 2.5f);
    Reverb(b, 0.25f, 0.9f, 0.35f, 0.3f);
    return b;
}

Buffer SafeOpen(Rng& rng) {
    Buffer b;
    for (int i = 0; i < 3; ++i)  // tumblers falling in
        Mix(b, Modes(0.08f, {2900.0f + 300.0f * i, 5100.0f}, {0.012f, 0.006f}, {1.0f, 0.4f}),
            0.1f * static_cast<float>(i), 0.5f);
    Buffer latch = Thump(rng, 140.0f, 70.0f, 0.06f);
    Mix(latch, Modes(0.3f, {430.0f, 1210.0f, 2330.0f}, {0.12f, 0.06f, 0.03f}, {0.6f, 0.4f, 0.2f}),
        0.0f, 0.8f);
    Mix(b, latch, 0.36f, 1.0f);
    Buffer hinge = Creak(rng, 0.6f, 60.0f, 110.0f, 2.2f);  // a heavy metal hinge
    Mix(b, hinge, 0.5f, 0.45f);
    Reverb(b, 0.3f, 0.8f, 0.3f, 0.4f);
    return b;
}

Buffer KeyUnlock(Rng& rng) {
    Buffer b = Beep(1250.0f, 0.07f, 0.6f);
    Mix(b, Beep(1870.0f, 0.11f, 0.6f), 0.09f, 1.0f);
    Gain(b, 0.45f);
    Buffer bolt = Thump(rng, 200.0f, 100.0f, 0.03f);
    Mix(bolt, Click(rng, 2600.0f, 0.008f), 0.0f, 0.7f);
    Mix(b, bolt, 0.24f, 0.9f);
    Reverb(b, 0.2f, 0.6f, 0.4f, 0.25f);
    return b;
}

Buffer FlashlightClick(Rng& rng, bool on) {
    const float hz = on ? 3600.0f : 2800.0f;
    Buffer b = Click(rng, hz, 0.003f, 2.0f);
    Mix(b, Click(rng, hz * 0.7f, 0.004f, 2.0f), on ? 0.018f : 0.024f, 0.7f);
    Mix(b, Modes(0.05f, {hz * 1.3f}, {0.008f}, {0.3f}), 0.0f, 1.0f);
    Reverb(b, 0.1f, 0.4f, 0.5f, 0.08f);
    return b;
}

Buffer Death(Rng& rng) {
    Buffer b = Thump(rng, 70.0f, 28.0f, 0.5f);
    Buffer swell = PinkNoise(2.4f, rng);
    SweepFilter(swell, Band::LowPass, [](float t) { return 3000.0f * std::exp(-t * 1.4f) + 80.0f; }, 1.2f);
    Shape(swell, [](float t) { return Perc(t, 0.02f, 0.8f); });
    Mix(b, swell, 0.0f, 0.6f);
    // A sinking, detuned tone: the world leaving.
    Buffer sink = Saw(2.4f, [](float t) { return 220.0f * std::exp(-t * 0.6f); });
    Buffer sink2 = Saw(2.4f, [](float t) { return 233.0f * std::exp(-t * 0.62f); });
    Mix(sink, sink2, 0.0f, 1.0f);
    SweepFilter(sink, Band::LowPass, [](float t) { return 1600.0f * std::exp(-t) + 60.0f; }, 2.0f);
    Shape(sink, [](float t) { return Ahr(t, 0.1f, 1.0f, 1.3f); });
    Mix(b, sink, 0.0f, 0.25f);
    Mix(b, Heartbeat(rng), 0.9f, 0.5f);
    Mix(b, Heartbeat(rng), 1.9f, 0.3f);
    Reverb(b, 0.4f, 1.4f, 0.5f, 1.0f);
    return b;
}

Buffer Revival(Rng& rng) {
    Buffer b;
    const float chord[4] = {261.6f, 329.6f, 392.0f, 523.3f};
    for (int k = 0; k < 4; ++k) {
        const float hz = chord[k];
        Buffer v = Fm(2.0f, [=](float t) { return hz * (1.0f + 0.004f * std::sin(t * 5.0f + k)); }, 2.0f,
                      [](float t) { return 1.5f * std::exp(-t * 2.0f); });
        Shape(v, [=](float t) { return Ahr(t - 0.12f * k, 0.15f, 0.8f, 0.9f); });
        Mix(b, v, 0.0f, 0.22f);
    }
    Buffer air = WhiteNoise(1.2f, rng);  // the first breath back
    SweepFilter(air, Band::BandPass, [](float t) { return 500.0f + 2500.0f * t; }, 2.0f);
    Shape(air, [](float t) { return Ahr(t, 0.7f, 0.1f, 0.4f); });
    Mix(b, air, 0.0f, 0.5f);
    Reverb(b, 0.45f, 1.3f, 0.3f, 0.9f);
    return b;
}

// Level background: a cold machine hum under moving air and far-off metal.
Buffer LevelDrone(Rng& rng) {
    const float len = 16.0f;
    Buffer b = Saw(len, [](float t) { return 41.2f * (1.0f + 0.003f * std::sin(t * 0.39f)); });
    Mix(b, Saw(len, [](float t) { return 41.6f * (1.0f + 0.003f * std::sin(t * 0.27f + 1.0f)); }), 0.0f, 1.0f);
    Mix(b, Saw(len, [](float) { return 61.9f; }), 0.0f, 0.5f);
    SweepFilter(b, Band::LowPass, [](float t) { return 180.0f + 90.0f * std::sin(t * kTau / 16.0f); }, 1.5f);
    Gain(b, 0.5f);
    Buffer air = PinkNoise(len, rng);
    SweepFilter(air, Band::BandPass, [](float t) { return 500.0f + 300.0f * std::sin(t * kTau / 8.0f); }, 1.8f);
    Shape(air, [](float t) { return 0.5f + 0.5f * std::sin(t * kTau / 16.0f * 3.0f); });
    Mix(b, air, 0.0f, 0.35f);
    // Nothing in it stands out, so its loop is not heard coming round: the
    // groans and knocks of a level come at random times (DreadScr's events).
    Reverb(b, 0.35f, 1.6f, 0.6f, 0.0f);
    MakeLoop(b, 1.5f);
    Normalize(b, 0.6f);
    return b;
}

// Menu background: lower and emptier, with a slow heartbeat deep inside.
Buffer MenuDrone(Rng& rng) {
    const float len = 16.0f;
    Buffer b = Tone(len, [](float t) { return 36.7f + 0.3f * std::sin(t * 0.4f); });
    Mix(b, Tone(len, [](float) { return 55.0f; }), 0.0f, 0.5f);
    Mix(b, Tone(len, [](float t) { return 77.8f + 0.5f * std::sin(t * 0.31f); }), 0.0f, 0.25f);  // the tritone
    Gain(b, 0.6f);
    Buffer wind = BrownNoise(len, rng);
    SweepFilter(wind, Band::BandPass, [](float t) { return 300.0f + 200.0f * std::sin(t * kTau / 16.0f * 2.0f); }, 3.0f);
    Mix(b, wind, 0.0f, 0.4f);
    for (float at = 1.0f; at < len - 1.0f; at += 1.6f) Mix(b, Heartbeat(rng), at, 0.22f);
    Buffer bell = Fm(5.0f, [](float) { return 155.6f; }, 3.5f, [](float t) { return 3.0f * std::exp(-t); });
    Shape(bell, [](float t) { return Perc(t, 0.01f, 1.5f); });
    Mix(b, bell, 6.0f, 0.1f);
    Reverb(b, 0.4f, 1.8f, 0.6f, 0.0f);
    MakeLoop(b, 1.5f);
    Normalize(b, 0.6f);
    return b;
}

Buffer Locked(Rng& rng) {
    Buffer b;
    for (int i = 0; i < 4; ++i) {  // the handle jerked against the bolt
        Buffer rattle = Modes(0.12f, {720.0f + 40.0f * i, 1730.0f, 3100.0f}, {0.03f, 0.02f, 0.01f},
                              {0.6f, 0.4f, 0.2f});
        Mix(rattle, Thump(rng, 150.0f, 90.0f, 0.02f), 0.0f, 0.5f);
        Mix(b, rattle, 0.11f * static_cast<float>(i) + rng.Range(0.0f, 0.02f), 1.0f);
    }
    Reverb(b, 0.3f, 0.8f, 0.4f, 0.3f);
    return b;
}

Buffer OxygenAlarm(Rng&) {
    Buffer b;
    for (int i = 0; i < 3; ++i) {
        Mix(b, Beep(880.0f, 0.16f, 1.0f), 0.4f * static_cast<float>(i), 1.0f);
        Mix(b, Beep(660.0f, 0.16f, 1.0f), 0.4f * static_cast<float>(i) + 0.18f, 1.0f);
    }
    Filter(b, Band::LowPass, 4000.0f);
    Reverb(b, 0.2f, 0.7f, 0.4f, 0.2f);
    return b;
}

Buffer OxygenBalloon(Rng& rng) {
    Buffer b = Click(rng, 1900.0f, 0.01f);  // the valve
    Buffer hiss = WhiteNoise(1.1f, rng);
    Filter(hiss, Band::HighPass, 2500.0f, 0.7f);
    Filter(hiss, Band::Peak, 6000.0f, 1.0f, 6.0f);
    Shape(hiss, [](float t) { return Ahr(t, 0.03f, 0.5f, 0.55f); });
    Mix(b, hiss, 0.03f, 0.5f);
    Mix(b, Breath(rng, 0.9f, 1.8f, 0.0f, 1.3f), 0.5f, 0.35f);  // a deep breath in
    return b;
}

Buffer BatteryUsed(Rng& rng) {
    Buffer b = Click(rng, 2500.0f, 0.006f);
    Mix(b, Modes(0.1f, {1900.0f, 4100.0f}, {0.02f, 0.01f}, {0.5f, 0.3f}), 0.0f, 1.0f);
    Mix(b, Click(rng, 3000.0f, 0.005f), 0.16f, 0.9f);
    Mix(b, Thump(rng, 300.0f, 180.0f, 0.015f), 0.16f, 0.4f);
    Buffer whine = Tone(0.5f, [](float t) { return 2000.0f + 6000.0f * t; });  // the charge coming up
    Shape(whine, [](float t) { return Ahr(t, 0.05f, 0.3f, 0.15f); });
    Mix(b, whine, 0.22f, 0.08f);
    Reverb(b, 0.15f, 0.6f, 0.4f, 0.15f);
    return b;
}

// Heavy, wet, dragging steps. The weight is a low thump, but a thump alone
// is felt more than heard: below 100 Hz laptop and phone speakers give
// nothing back and ears cannot place it. What carries down a corridor and
// tells where the thing is comes from the rest of the footfall: the slap of
// a bare sole on concrete, grit crushed under it, claws ticking on the floor
// and the drag of the foot as it lifts.
Buffer MonsterStep(Rng& rng, int variant) {
    const float p = 1.0f + 0.06f * static_cast<float>(variant - 2);
    Buffer b = Thump(rng, 85.0f * p, 38.0f * p, 0.12f);
    Gain(b, 0.8f);
    // The slap: a dull broadband knock, the floor ringing under the weight.
    Buffer slap = PinkNoise(0.2f, rng);
    Filter(slap, Band::BandPass, 420.0f * p, 0.8f);
    Shape(slap, [](float t) { return Perc(t, 0.002f, 0.035f); });
    Normalize(slap, 1.0f);
    Mix(slap, Modes(0.25f, {190.0f * p, 470.0f * p, 1130.0f * p}, {0.07f, 0.04f, 0.02f},
                    {0.6f, 0.45f, 0.25f}),
        0.0f, 1.0f);
    Mix(b, slap, 0.004f, 1.3f);
    // Grit crushed under the sole: a rough, bright crunch.
    Buffer crunch = WhiteNoise(0.18f, rng);
    Filter(crunch, Band::BandPass, 1900.0f * p, 1.1f);
    Buffer grain = WhiteNoise(0.18f, rng);
    OnePoleLow(grain, 120.0f);
    Normalize(grain, 1.0f);
    for (size_t i = 0; i < crunch.size(); ++i) crunch[i] *= 0.3f + 0.7f * std::fabs(grain[i]);
    Shape(crunch, [](float t) { return Perc(t, 0.003f, 0.045f); });
    Normalize(crunch, 1.0f);
    Mix(b, crunch, 0.008f, 0.8f);
    // Claws: a few hard ticks just after the sole lands.
    for (int k = 0; k < 3; ++k)
        Mix(b, Click(rng, rng.Range(2600.0f, 4200.0f), 0.004f, 2.0f),
            0.03f + 0.025f * static_cast<float>(k) + rng.Range(0.0f, 0.01f), 0.5f);
    Buffer drag = Slide(rng, 0.3f, 800.0f * p, 0.9f, 0.9f);
    Mix(b, drag, 0.12f, 0.3f);
    SoftClip(b, 1.5f);
    Reverb(b, 0.35f, 1.3f, 0.5f, 0.5f);
    return b;
}

// Slow, wet breathing through a throat too big for it: the air's rasp (what
// is heard from down a corridor) over a low growl (what is felt up close).
Buffer MonsterBreath(Rng& rng) {
    Buffer b = Breath(rng, 2.6f, 1.3f, 34.0f, 0.7f);
    Gain(b, 0.3f);
    Buffer rasp = Breath(rng, 2.6f, 1.3f, 0.0f, 1.6f);  // the same cycle, brighter, no growl
    Filter(rasp, Band::HighPass, 500.0f, 0.7f);
    Mix(b, rasp, 0.0f, 1.0f);
    SoftClip(b, 2.0f);
    Reverb(b, 0.3f, 1.0f, 0.5f, 0.4f);
    return b;
}

// The stinger when a monster sees you: a string-like cluster that swells
// into a hit.
Buffer MonsterAlarm(Rng& rng) {
    Buffer b;
    const float cluster[5] = {233.1f, 246.9f, 261.6f, 349.2f, 370.0f};
    for (float hz : cluster) {
        Buffer v = Saw(1.6f, [=](float t) { return hz * (1.0f + 0.006f * std::sin(t * 31.0f + hz)); });
        Filter(v, Band::LowPass, 2200.0f, 0.9f);
        Shape(v, [](float t) { return Ahr(t, 0.35f, 0.4f, 0.85f); });
        Mix(b, v, 0.0f, 0.18f);
    }
    Buffer hit = Thump(rng, 65.0f, 32.0f, 0.35f);
    Mix(b, hit, 0.33f, 0.9f);
    Buffer screech = WhiteNoise(0.9f, rng);
    SweepFilter(screech, Band::BandPass, [](float t) { return 5000.0f - 3000.0f * t; }, 8.0f);
    Shape(screech, [](float t) { return Perc(t, 0.02f, 0.3f); });
    Mix(b, screech, 0.33f, 0.35f);
    Reverb(b, 0.4f, 1.4f, 0.4f, 0.8f);
    return b;
}

// A roar-scream: a throat (FM with a rising then falling pitch and vibrato)
// through vowel formants, distorted, over a noise rasp.
Buffer Scream(Rng& rng, float seconds, float basePitch, float peakPitch, float rasp, float vowel) {
    auto pitch = [=](float t) {
        const float x = t / seconds;
        const float contour = x < 0.25f ? x / 0.25f : 1.0f - 0.4f * (x - 0.25f) / 0.75f;
        return (basePitch + (peakPitch - basePitch) * contour) * (1.0f + 0.03f * std::sin(t * 37.0f));
    };
    Buffer src = Saw(seconds, pitch);
    Buffer fm = Fm(seconds, pitch, 1.5f, [](float) { return 2.0f; });
    Mix(src, fm, 0.0f, 0.5f);
    Buffer noise = WhiteNoise(seconds, rng);
    Mix(src, noise, 0.0f, rasp);
    Buffer out(src.size(), 0.0f);
    const float formants[3] = {700.0f * vowel, 1220.0f * vowel, 2600.0f * vowel};
    const float gains[3] = {1.0f, 0.7f, 0.4f};
    for (int k = 0; k < 3; ++k) {
        Buffer band = src;
        Filter(band, Band::BandPass, formants[k], 6.0f);
        Mix(out, band, 0.0f, gains[k]);
    }
    Normalize(out, 1.0f);
    SoftClip(out, 3.0f);
    Shape(out, [=](float t) { return Ahr(t, 0.04f, seconds * 0.5f, seconds * 0.5f - 0.04f); });
    Reverb(out, 0.35f, 1.2f, 0.4f, 0.6f);
    return out;
}

Buffer MonsterScream(Rng& rng) {
    Buffer b = Scream(rng, 1.8f, 95.0f, 210.0f, 0.5f, 0.8f);
    Mix(b, Thump(rng, 60.0f, 30.0f, 0.4f), 0.0f, 0.6f);
    return b;
}

// Paper handled: many tiny crackles through a papery band.
Buffer Paper(Rng& rng, float seconds, int crackles) {
    Buffer b(Frames(seconds), 0.0f);
    for (int i = 0; i < crackles; ++i) {
        Buffer c = Click(rng, rng.Range(2500.0f, 7000.0f), rng.Range(0.002f, 0.008f), 1.5f);
        const float x = rng.Uniform();
        Mix(b, c, seconds * 0.8f * x, rng.Range(0.2f, 0.7f) * std::sin(3.14159f * x));
    }
    Buffer swish = Slide(rng, seconds * 0.6f, 3500.0f, 0.8f, 0.7f);
    Mix(b, swish, seconds * 0.2f, 0.3f);
    Reverb(b, 0.15f, 0.5f, 0.5f, 0.15f);
    return b;
}

Buffer FakeLampBurst(Rng& rng) {
    Buffer b = WhiteNoise(0.12f, rng);  // the pop
    Filter(b, Band::HighPass, 1500.0f);
    Shape(b, [](float t) { return Perc(t, 0.0005f, 0.02f); });
    Normalize(b, 1.0f);
    Mix(b, Thump(rng, 200.0f, 80.0f, 0.03f), 0.0f, 0.6f);
    Buffer zap = Saw(0.25f, [](float) { return 100.0f; });  // the arc
    Mix(zap, WhiteNoise(0.25f, rng), 0.0f, 0.5f);
    Filter(zap, Band::BandPass, 2500.0f, 1.0f);
    Shape(zap, [&](float t) { return Perc(t, 0.001f, 0.06f) * (rng.Uniform() > 0.3f ? 1.0f : 0.2f); });
    Mix(b, zap, 0.0f, 0.5f);
    for (int i = 0; i < 24; ++i) {  // glass falling
        const float hz = rng.Range(3000.0f, 8500.0f);
        Buffer ping = Modes(0.15f, {hz, hz * 1.47f}, {0.03f, 0.015f}, {1.0f, 0.4f});
        Mix(b, ping, 0.08f + rng.Range(0.0f, 0.7f), rng.Range(0.1f, 0.35f));
    }
    Reverb(b, 0.35f, 1.1f, 0.3f, 0.6f);
    return b;
}

// A failing tube: mains buzz switched on and off at random, with crackles.
Buffer LampFlicker(Rng& rng, int variant) {
    const float len = 0.6f + 0.15f * static_cast<float>(variant);
    Buffer buzz = Saw(len, [](float) { return 100.0f; });
    Mix(buzz, Tone(len, [](float) { return 200.0f; }), 0.0f, 0.5f);
    Filter(buzz, Band::Peak, 1200.0f, 1.0f, 8.0f);
    // The gate: on/off segments of random lengths.
    bool on = true;
    size_t next = 0;
    float level = 0.0f;
    for (size_t i = 0; i < buzz.size(); ++i) {
        if (i >= next) {
            on = !on || rng.Uniform() < 0.3f;
            next = i + Frames(rng.Range(0.015f, 0.09f));
        }
        level += ((on ? 1.0f : 0.05f) - level) * 0.05f;
        buzz[i] *= level;
    }
    Gain(buzz, 0.35f);
    for (int i = 0; i < 10 + 3 * variant; ++i)
        Mix(buzz, Click(rng, rng.Range(2000.0f, 6000.0f), 0.003f), rng.Range(0.0f, len - 0.05f),
            rng.Range(0.2f, 0.6f));
    Reverb(buzz, 0.2f, 0.8f, 0.4f, 0.2f);
    return buzz;
}

Buffer WardrobeDoor(Rng& rng) {
    Buffer b = Creak(rng, 0.55f, 50.0f, 90.0f, 1.3f);
    Gain(b, 0.6f);
    Buffer knock = Thump(rng, 160.0f, 90.0f, 0.05f);
    Mix(knock, Modes(0.2f, {260.0f, 610.0f}, {0.06f, 0.03f}, {0.6f, 0.3f}), 0.0f, 0.7f);
    Mix(b, knock, 0.55f, 0.9f);
    Reverb(b, 0.25f, 0.8f, 0.5f, 0.3f);
    return b;
}

// Not used by the game yet: a slow heartbeat, so the entry is never silent.
Buffer HeartbeatClip(Rng& rng) {
    Buffer b;
    for (int i = 0; i < 3; ++i) Mix(b, Heartbeat(rng), 0.85f * static_cast<float>(i), 0.9f);
    Reverb(b, 0.2f, 0.9f, 0.6f, 0.3f);
    return b;
}

Buffer SignPlaced(Rng& rng) {
    Buffer b = Slide(rng, 0.25f, 5200.0f, 6.0f, 0.4f);  // a marker squeak
    Gain(b, 0.5f);
    Mix(b, Click(rng, 1600.0f, 0.01f), 0.26f, 0.8f);
    Reverb(b, 0.15f, 0.6f, 0.4f, 0.15f);
    return b;
}

// Until its own clip comes: a rising three-note chime over a soft swell.
// The exit reached: a latch, a breath out and a chord that resolves.
Buffer LevelComplete(Rng& rng) { return LevelCompleteSound(rng); }

// Two short falling blips: the flashlight is about to go dark.
Buffer LowBattery(Rng&) {
    Buffer b = Beep(1400.0f, 0.08f, 0.7f);
    Mix(b, Beep(1000.0f, 0.1f, 0.7f), 0.14f, 1.0f);
    Filter(b, Band::LowPass, 4500.0f);
    Reverb(b, 0.15f, 0.6f, 0.4f, 0.2f);
    return b;
}

Buffer Make(int32_t index) {
    Rng rng(static_cast<uint32_t>(1000 + index));
    switch (index) {
        case Snd::PickUp: return PickUp(rng);
        case Snd::DoorUse: return DoorUse(rng);
        case Snd::DrawerOpen: return DrawerOpen(rng);
        case Snd::DrawerClose: return DrawerClose(rng);
        case Snd::SafeOpen: return SafeOpen(rng);
        case Snd::KeyUnlock: return KeyUnlock(rng);
        case Snd::FlashlightOn: return FlashlightClick(rng, true);
        case Snd::FlashlightOff: return FlashlightClick(rng, false);
        case Snd::Death: return Death(rng);
        case Snd::Revival: return Revival(rng);
        case Snd::LevelMusic: return LevelDrone(rng);
        case Snd::Locked: return Locked(rng);
        case Snd::OxygenAlarm: return OxygenAlarm(rng);
        case Snd::OxygenBalloonUsed: return OxygenBalloon(rng);
        case Snd::BatteryUsed: return BatteryUsed(rng);
        case Snd::MonsterBreath: return MonsterBreath(rng);
        case Snd::MonsterAlarm: return MonsterAlarm(rng);
        case Snd::MonsterScream: return MonsterScream(rng);
        case Snd::NoteRead: return Paper(rng, 0.5f, 22);
        case Snd::NoteClosed: return Paper(rng, 0.3f, 12);
        case Snd::FakeLampBurst: return FakeLampBurst(rng);
        case Snd::WardrobeDoor: return WardrobeDoor(rng);
        case Snd::MenuMusic: return MenuDrone(rng);
        case Snd::Unused36: return HeartbeatClip(rng);
        case Snd::SignPlaced: return SignPlaced(rng);
        case Snd::LevelComplete: return LevelComplete(rng);
        case Snd::LowBattery: return LowBattery(rng);
        default: break;
    }
    if (index >= Snd::FootstepFirst && index <= Snd::FootstepLast)
        return Footstep(rng, index - Snd::FootstepFirst);
    if (index >= Snd::MonsterStepFirst && index <= Snd::MonsterStepLast)
        return MonsterStep(rng, index - Snd::MonsterStepFirst);
    if (index >= Snd::LampFlickerFirst && index <= Snd::LampFlickerLast)
        return LampFlicker(rng, index - Snd::LampFlickerFirst);
    return {};
}

// Loudness by use. The level drone is a bed under everything a player must
// hear (their own steps at a tenth of full volume, doors, pick-ups, monster
// steps); the menu's drone has nothing to make room for. Steps use the whole
// range; alarms and scares stand out.
float PeakFor(int32_t index) {
    if (index == Snd::LevelMusic) return 0.42f;
    if (index == Snd::MenuMusic) return 0.85f;
    if (index >= Snd::FootstepFirst && index <= Snd::FootstepLast) return 0.97f;
    if (index == Snd::FlashlightOn || index == Snd::FlashlightOff) return 0.5f;
    if (index == Snd::MonsterScream || index == Snd::MonsterAlarm || index == Snd::FakeLampBurst)
        return 0.95f;
    return 0.8f;
}

}  // namespace

AudioClipPtr MakeGameSound(int32_t index) {
    Buffer b = Make(index);
    if (b.empty()) return nullptr;
    if (index != Snd::LevelMusic && index != Snd::MenuMusic) {  // loops keep their ends
        // Trim the reverb tail once it has died away.
        size_t end = b.size();
        while (end > 1 && std::fabs(b[end - 1]) < 1e-4f) --end;
        b.resize(end);
        FadeEdges(b, 0.0f, 0.01f);
    }
    Normalize(b, PeakFor(index));
    return ToClip(std::string(SoundName(index)), b);
}

AudioClipPtr MakeScreamSound(int32_t index) {
    Rng rng(static_cast<uint32_t>(5000 + index));
    Buffer b;
    switch (index) {
        case 0:  // a shriek, high and tearing
            b = Scream(rng, 1.3f, 420.0f, 980.0f, 0.3f, 1.6f);
            break;
        case 1:  // a deep bellow right behind you
            b = Scream(rng, 1.6f, 70.0f, 160.0f, 0.7f, 0.7f);
            Mix(b, Thump(rng, 55.0f, 30.0f, 0.5f), 0.0f, 0.8f);
            break;
        default: {  // a whispering rush that ends in a screech
            b = Breath(rng, 0.9f, 0.9f, 0.0f, 2.0f);
            Buffer s = Scream(rng, 0.8f, 600.0f, 1300.0f, 0.4f, 1.9f);
            Mix(b, s, 0.7f, 1.0f);
            break;
        }
    }
    FadeEdges(b, 0.0f, 0.02f);
    Normalize(b, 0.95f);
    return ToClip("Scream" + std::to_string(index + 1), b);
}

GameAssets MakeGameAssets() {
    GameAssets a;
    a.sounds.reserve(Snd::Count);
    for (int32_t i = 0; i < Snd::Count; ++i) a.sounds.push_back(MakeGameSound(i));
    for (int32_t i = 0; i < 3; ++i) a.screamSounds.push_back(MakeScreamSound(i));
    a.animations = MakeGameAnimations();
    return a;
}

}  // namespace karvoth
