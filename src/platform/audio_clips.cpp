// The registry of clips by name: built-in sounds are synthesised on first use and kept for the run.
#include <algorithm>
#include <map>
#include <string>

#include "platform/audio.h"
#include "platform/audio_synth.h"
#include "platform/log.h"

namespace platform::AudioClips {

namespace {
// The transparent std::less<> lets find() take a string_view without building a std::string.
std::map<std::string, AudioClipRef, std::less<>>& Registry() {
  static std::map<std::string, AudioClipRef, std::less<>> r;
  return r;
}
bool IsBuiltIn(std::string_view name) {
  const auto& n = AudioSynth::Names();
  return std::find(n.begin(), n.end(), name) != n.end();
}
}  // namespace

AudioClipRef Get(std::string_view name) {
  auto& r = Registry();
  if (auto it = r.find(name); it != r.end()) return it->second;
  // Reached only when the map has no entry, so a clip registered under a built-in name wins over
  // the synthesised one.
  if (AudioClipRef made = AudioSynth::Make(name)) {
    r.emplace(std::string(name), made);
    return made;
  }
  Log::Errorf("Audio: no clip named \"{}\"", name);
  return nullptr;
}

// Answers without making a clip or logging an error, unlike Get().
bool Has(std::string_view name) {
  const auto& r = Registry();
  return r.find(name) != r.end() || IsBuiltIn(name);
}

void Register(AudioClipRef clip) {
  if (!clip) return;
  // The key is copied from the clip's name before the pointer is moved into the slot.
  Registry()[clip->name] = std::move(clip);
}

std::vector<std::string> Names() {
  std::vector<std::string> out = AudioSynth::Names();
  for (const auto& [name, clip] : Registry()) out.push_back(name);
  std::sort(out.begin(), out.end());
  // A built-in already fetched through Get() is in both lists; unique() drops only neighbours,
  // hence the sort first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<AudioClipRef> MusicPlaylist() {
  return {Get("music1"), Get("music2"), Get("music3")};
}

}  // namespace platform::AudioClips
