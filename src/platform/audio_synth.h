#pragma once
// The game's built-in sounds, made from oscillators and noise (there are no sound files), each
// when a backend first plays it: a clip's length is known without its samples. Every clip is mono 16-bit at kSynthRate and comes out the same on every run: the
// synthesis has its own fixed-seed noise and never touches the game's random generator.
//
// Loops ("engine", "nitro", "skid", the music tracks) are seamless: every periodic part has a whole
// number of cycles in the clip, filtered noise is run round the loop twice, and note tails that
// pass the end of a music track are folded back onto its start.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace platform::AudioSynth {

inline constexpr int kSynthRate = 22050;

// The names Make() knows, in a fixed order (sound effects first, then "music1".."music3").
const std::vector<std::string>& Names();
// A fresh clip whose samples are made when first read, or null for a name not in Names().
AudioClipRef Make(std::string_view name);

}  // namespace platform::AudioSynth
