#pragma once
#include <string_view>

#include "content/SoundSynth.h"
#include "engine/audio/AudioClip.h"

namespace karvoth {

// The sounds that build fear through a level, synthesised on first use and
// kept for the process (each is long; a test world that never loads a level
// never pays for them).

// Stereo room sound of a level's style (LevelStyle::name): room tone, its
// machinery, drips and air, placed left and right. A seamless loop of
// kAmbienceSeconds; empty for the plain style.
inline constexpr float kAmbienceSeconds = 41.0f;
AudioClipPtr LevelAmbienceClip(std::string_view styleName);
// A slow stereo pad in layers (a low drone chord, a tritone that comes and
// goes, a bowed-metal whine): a loop of kScoreSeconds. Its length, the
// ambience's and the level drone's (16 s) share no factor, so the bed they
// make together only comes round again after hours.
inline constexpr float kScoreSeconds = 31.0f;
AudioClipPtr DreadScoreClip();
// The jolt when a watcher first comes within hearing: a low hit under a
// rising string cluster.
AudioClipPtr StingerClip();
// One heartbeat (lub-dub and the pause after), to loop faster as a watcher nears.
AudioClipPtr HeartbeatLoopClip();
// Finishing a level: a latch, a long breath out, a chord that resolves.
synth::Buffer LevelCompleteSound(synth::Rng& rng);

}  // namespace karvoth
