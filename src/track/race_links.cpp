/*
 * Keeps the engine's one record of registered companions and hands each out only while the
 * component behind it lives.
 */
#include "track/race_links.h"

#include "platform/engine.h"
#include "platform/handle.h"

namespace race {
namespace {
struct Links {
  platform::Handle<platform::Component> hud, cameras, soundOwner;
  SoundLink* sound = nullptr;
};
Links& State() { return platform::Engine::Current().State<Links>(); }

template <typename L>
L* Resolve(const platform::Handle<platform::Component>& h) {
  platform::Component* c = h.Get();
  // A component already being destroyed counts as gone; one that does not derive from L gives null
  // by the cast.
  if (!c || c->IsDestroying()) return nullptr;
  return dynamic_cast<L*>(c);
}
}  // namespace

void RegisterHud(platform::Component* c) { State().hud = c; }
void RegisterCamera(platform::Component* c) { State().cameras = c; }
void RegisterSound(platform::Component* owner, SoundLink* link) {
  Links& l = State();
  l.soundOwner = owner;
  l.sound = link;
}
HudLink* Hud() { return Resolve<HudLink>(State().hud); }
CameraLink* Cameras() { return Resolve<CameraLink>(State().cameras); }
SoundLink* Sound() {
  Links& l = State();
  // The raw link pointer is not cleared when its owner goes, so the owner's handle decides.
  return l.soundOwner ? l.sound : nullptr;
}

}  // namespace race
