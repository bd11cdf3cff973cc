/*
 * Lets race code reach the scene's HUD, cameras and sound through interfaces instead of their
 * classes. Components register themselves, and each lookup resolves the stored handle afresh and
 * gives null when nothing usable is there, so callers must test the result. Sound alone has a
 * fallback, an adapter around the SoundManager.
 */
#include "race/race_links.h"

#include "platform/audio.h"
#include "platform/handle.h"
#include "race/sound_manager.h"

namespace race {
namespace {
platform::Handle<platform::Component> hud, cameras, sound;

template <typename L>
L* Resolve(const platform::Handle<platform::Component>& h) {
  platform::Component* c = h.Get();
  // A component being destroyed counts as missing even while its handle still resolves.
  if (!c || c->IsDestroying()) return nullptr;
  return dynamic_cast<L*>(c);
}
}  // namespace

void RegisterHud(platform::Component* c) { hud = c; }
void RegisterCamera(platform::Component* c) { cameras = c; }
void RegisterSound(platform::Component* c) { sound = c; }
HudLink* Hud() { return Resolve<HudLink>(hud); }
CameraLink* Cameras() { return Resolve<CameraLink>(cameras); }
// Speaks SoundLink for the scene's SoundManager.
class SoundManagerLink final : public SoundLink {
 public:
  // Used unchecked by the methods below. Sound() refreshes it on each call and hands the adapter
  // out only when it is set, so fetch the link anew instead of keeping it.
  SoundManager* sm = nullptr;
  void PlayDefaultSound(DefaultSound which) override {
    switch (which) {
      case DefaultSound::Countdown: sm->PlayDefaultSound(sm->defaultSounds.countdownSound); break;
      case DefaultSound::StartRace: sm->PlayDefaultSound(sm->defaultSounds.startRaceSound); break;
      case DefaultSound::Checkpoint: sm->PlayDefaultSound(sm->defaultSounds.checkpointSound); break;
      case DefaultSound::SpeedTrap: sm->PlayDefaultSound(sm->defaultSounds.speedTrapSound); break;
    }
  }
  void PlayNamedSound2D(const std::string& name) override { sm->PlaySound(name, true); }
  void StartMusic() override { sm->StartMusic(); }
  void SetVolume() override { sm->SetVolume(); }
  void SetListenerVolume(float volume) override { platform::AudioListener::SetVolume(volume); }
  MusicStart musicStart() const override {
    switch (sm->musicStart) {
      // The leading :: names the sound manager's own enum; the unqualified one is the link's.
      case ::MusicStart::BeforeCountdown: return MusicStart::BeforeCountdown;
      case ::MusicStart::AfterCountdown: return MusicStart::AfterCountdown;
      default: return MusicStart::Immediate;
    }
  }
  void SetMusicStart(MusicStart m) override {
    sm->musicStart = m == MusicStart::BeforeCountdown ? ::MusicStart::BeforeCountdown
                     : m == MusicStart::AfterCountdown ? ::MusicStart::AfterCountdown
                                                       : ::MusicStart::Immediate;
  }
};

SoundLink* Sound() {
  // A registered link takes precedence over the SoundManager.
  if (SoundLink* l = Resolve<SoundLink>(sound)) return l;
  static SoundManagerLink adapter;
  adapter.sm = SoundManager::instance();
  return adapter.sm ? &adapter : nullptr;
}

}  // namespace race
