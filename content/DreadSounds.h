#pragma once
#include <string_view>

#include <vector>

#include "content/SoundSynth.h"
#include "engine/audio/AudioClip.h"
#include "world/DreadScr.h"

namespace karvoth {

// The sounds that build fear through a level, synthesised on first use and
// kept for the process (each is long; a test world that never loads a level
// never pays for them).

// Stereo room sound of a level's style (LevelStyle::name): room tone, its
// machinery and air, placed left and right, steady enough that its loop is
// not heard coming round: a seamless loop of kAmbienceSeconds; empty for the
// plain style. What stands out (doors, drips, groans) is in LevelSoundEvents.
inline constexpr float kAmbienceSeconds = 41.0f;
AudioClipPtr LevelAmbienceClip(std::string_view styleName);
// A slow stereo pad, a low drone chord whose notes drift apart: a loop of
// kScoreSeconds. The tritone that comes and goes and the bowed-metal whine
// over it are events, at random times.
inline constexpr float kScoreSeconds = 31.0f;
AudioClipPtr DreadScoreClip();
// What happens now and then in a level of the style: its own events (a far
// steel door and drips in the holding wing; a trolley, a door and drips in
// the ward; pipe knocks, steam and drips in the pump station), the
// building's groans and settling, and the score's swells. Made once; none
// for the plain style.
std::vector<DreadEvent> LevelSoundEvents(std::string_view styleName);
// The jolt when a watcher first comes within hearing: a low hit under a
// rising string cluster.
AudioClipPtr StingerClip();
// One heartbeat (lub-dub and the pause after), to loop faster as a watcher nears.
AudioClipPtr HeartbeatLoopClip();
// Finishing a level: a latch, a long breath out, a chord that resolves.
synth::Buffer LevelCompleteSound(synth::Rng& rng);

}  // namespace karvoth
